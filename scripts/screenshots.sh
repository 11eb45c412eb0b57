#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Renews the README screenshots in docs/images from the built client, run under Xvfb with the
# trayer tray host in a private network namespace (a loopback quota service on port 8090 lists
# two devices). Usage: scripts/screenshots.sh [build dir] [--keys]
#   --keys  shows the translation keys instead of loading the Chinese catalogue.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"
language=zh_CN
for arg in "$@"; do
    case "$arg" in
        --keys) language=keys ;;
        *) build=$(cd "$arg" && pwd) ;;
    esac
done
[ -x "$build/talvik-client" ] || { echo "no talvik-client in $build: build it first" >&2; exit 1; }
mkdir -p "$root/docs/images"

# The display comes from tests/support/with-xvfb.sh; the client reaches it from the namespace
# through its socket file.
exec "$root/tests/support/with-xvfb.sh" --screen 1024x768x24 \
    unshare -rn env TALVIK_E2E_OUTER_NETNS="$(readlink /proc/self/ns/net)" TALVIK_CLIENT="$build/talvik-client" \
    TALVIK_QM_DIR="$build/translations" LANGUAGE_CHOICE="$language" \
    SOURCE_ROOT="$root" /usr/bin/python3 - <<'EOF'
import os
import shutil
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

root = os.environ["SOURCE_ROOT"]
sys.path.insert(0, os.path.join(root, "tests", "e2e"))
import talvik_e2e as e2e

use_catalogue = os.environ["LANGUAGE_CHOICE"] != "keys"
words = {}
if use_catalogue:
    tree = ElementTree.parse(os.path.join(root, "translations", "Talvik_zh_CN.ts"))
    for message in tree.iter("message"):
        words[message.findtext("source")] = message.findtext("translation")


def title(key):
    return words.get(key, key)


out = os.path.join(root, "docs", "images")
work = tempfile.mkdtemp(prefix="talvik-screenshots-")
desktop = None
peer = None
client = None
try:
    e2e.network_loopback_only()
    devices = (b'{"code":200,"data":['
               b'{"brand":"Ricoh","devicename":"Hall MP C3004","ip":"10.20.0.31"},'
               b'{"brand":"Canon","devicename":"Library iR-ADV C5535","ip":"10.20.0.32"}]}')
    peer = e2e.Peer({"/quota/findDeviceInfo?isRoam=0": (200, devices)}, port=8090)
    desktop = e2e.Desktop(work, display=os.environ["DISPLAY"])
    home = e2e.Home(work)
    home.write_settings(target_printer="http://192.168.10.20:8077", current_user="alice",
                        server_url="http://127.0.0.1", direct_info="")
    desktop.start_tray()
    client = e2e.Client(desktop, home, cwd=e2e.QM_DIR if use_catalogue else home.root)
    client.wait_icon()
    client.wait_log("network disconnected at application start")

    def shoot(window, name):
        desktop.screenshot(window, os.path.join(out, name))
        print("wrote docs/images/" + name)

    menu = client.open_menu()
    shoot(menu.window, "menu.png")
    desktop.key("Escape")

    client.open_menu().click_entry(0)
    printer = desktop.find_window_by_name(title("printerinfo"))
    x, y, _, _ = desktop.geometry(printer)
    # The direct-output box: fourth row, right of its 100 px label.
    desktop.click(x + 10 + 100 + 30 + 8, y + 10 + 3 * (50 + 20) + 25)
    direct = desktop.find_window_by_name(title("directprinter"))
    dx, dy, _, _ = desktop.geometry(direct)
    e2e.wait_until(lambda: len(peer.received()) == 1, 20, "the device query")
    desktop.click(dx + 60, dy + 50)  # the first device row
    shoot(direct, "direct-printer-dialog.png")
    desktop.key("Return")
    e2e.wait_until(lambda: direct not in desktop.visible_windows(e2e.CLIENT_CLASS), 20,
                   "the device list to close")
    desktop.move(0, 700)
    shoot(printer, "printer-dialog.png")
    desktop.key("Escape")

    client.open_menu().click_entry(1)
    user = desktop.find_window_by_name(title("signin"))
    ux, uy, _, _ = desktop.geometry(user)
    desktop.click(ux + 10 + 100 + 30 + 150, uy + 10 + 50 + 20 + 25)  # the password field
    desktop.type("secret")
    desktop.move(0, 700)
    shoot(user, "user-dialog.png")
    desktop.key("Escape")
    client.wait_log("user dialog is cancelled")

    client.open_menu().click_entry(2)
    preference = desktop.find_window_by_name(title("preference"))
    shoot(preference, "preference-dialog.png")
    desktop.key("Escape")
    client.wait_log("pref dialog is cancelled.")

    if client.exit_through_menu() != 0:
        raise SystemExit("the client did not exit with status 0")
finally:
    if client is not None:
        client.stop()
    if peer is not None:
        peer.close()
    if desktop is not None:
        desktop.close()
    shutil.rmtree(work, ignore_errors=True)
EOF
