# SPDX-License-Identifier: GPL-3.0-or-later
"""The client's home: its settings file, runtime directory and XDG directories."""

import os
import re


def _ini_quote(value):
    if value == "" or re.search(r'[,;="\\]', value) or value != value.strip():
        return '"' + value.replace("\\", "\\\\").replace('"', '\\"') + '"'
    return value


def _ini_unquote(value):
    if len(value) >= 2 and value[0] == '"' and value[-1] == '"':
        return re.sub(r'\\(.)', r'\1', value[1:-1])
    return value


class Home:
    """The client's USER-relative home: settings file, runtime directory and XDG dirs."""

    def __init__(self, root, name="user"):
        self.root = os.path.join(root, name)
        self.runtime_dir = os.path.join(self.root, "runtime")
        os.makedirs(os.path.join(self.root, ".config"))
        os.makedirs(self.runtime_dir)
        os.chmod(self.runtime_dir, 0o700)
        for sub in ("home", "xdg-config", "xdg-cache", "xdg-data"):
            os.makedirs(os.path.join(self.root, sub))
        if not os.path.isdir("/home"):
            raise RuntimeError("the settings path trick needs /home to exist")
        # The client reads "/home/" + USER + "/.config/talvikclient.ini".
        self.user = "../" + os.path.abspath(self.root)[1:]

    @property
    def settings_path(self):
        return os.path.join(self.root, ".config", "talvikclient.ini")

    def write_settings(self, **values):
        lines = ["[General]"] + ["%s=%s" % (k, _ini_quote(v)) for k, v in values.items()]
        with open(self.settings_path, "w", encoding="utf-8") as f:
            f.write("\n".join(lines) + "\n")

    def read_settings(self):
        values = {}
        if not os.path.exists(self.settings_path):
            return values
        with open(self.settings_path, encoding="utf-8") as f:
            for line in f:
                line = line.rstrip("\n")
                if "=" in line and not line.startswith("["):
                    key, value = line.split("=", 1)
                    values[key] = _ini_unquote(value)
        return values

    def env(self):
        return {
            "USER": self.user,
            "XDG_RUNTIME_DIR": self.runtime_dir,
            "HOME": os.path.join(self.root, "home"),
            "XDG_CONFIG_HOME": os.path.join(self.root, "xdg-config"),
            "XDG_CACHE_HOME": os.path.join(self.root, "xdg-cache"),
            "XDG_DATA_HOME": os.path.join(self.root, "xdg-data"),
        }
