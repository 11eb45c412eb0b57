#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a command under one Qt desktop integration:
#   with-integration.sh default CMD...  Qt's own platform plugin, theme and style, even where
#                                       Deepin's integration is installed;
#   with-integration.sh deepin CMD...   the integration a Deepin session uses.
# Once dde-qt5integration and qt5dxcb-plugin are installed they take over every DTK program
# (the dxcb plugin also answers to "xcb", the chameleon style wins over -style), so for the
# default integration their plugin files are hidden, in a private mount namespace of the
# command's own, behind a file that is no library. Nothing outside that namespace changes, and it works
# for a user who is not root.
set -euo pipefail

usage() { echo "usage: $0 default|deepin COMMAND [ARG...]" >&2; exit 2; }
[ $# -ge 2 ] || usage
mode=$1; shift

# Qt 5's and Qt 6's plugin directories, those that exist: the client is built with either.
plugin_dirs() {
    local arch dir
    arch=$(gcc -dumpmachine 2>/dev/null || echo x86_64-linux-gnu)
    for dir in "$(qtpaths --plugin-dir 2>/dev/null || true)" /usr/lib/"$arch"/qt5/plugins \
        /usr/lib/"$arch"/qt6/plugins; do
        [ -n "$dir" ] && [ -d "$dir" ] && echo "$dir"
    done | sort -u
}

# The plugin files the Deepin packages install (dde-qt5integration and qt5dxcb-plugin, or
# dde-qt6integration), as this machine has them.
deepin_plugins() {
    local dirs
    mapfile -t dirs < <(plugin_dirs)
    [ ${#dirs[@]} -gt 0 ] || return 0
    find "${dirs[@]}" \( -name 'libdxcb.so' -o -name 'libqdeepin.so' -o -name 'libchameleon.so' \
        -o -name 'libdsvgicon.so' -o -name 'libdtkbuiltin.so' -o -name 'libxdgicon.so' \
        -o -name 'libdsvg.so' \) -type f 2>/dev/null | sort
}

case $mode in
default)
    if [ "${TALVIK_DEEPIN_HIDDEN:-}" = 1 ]; then
        # Inside the namespace: cover each plugin, then become the command.
        empty=$(mktemp)
        # A few bytes that are no library: Qt 6 warns of a plugin file it cannot map (an
        # empty one), and silently skips one that is not ELF.
        echo 'not a plugin' >"$empty"
        trap 'rm -f "$empty"' EXIT
        while read -r plugin; do
            [ -n "$plugin" ] && mount --bind "$empty" "$plugin"
        done < <(deepin_plugins)
        # The bind mounts keep the empty file's inode alive; its name may go.
        rm -f "$empty"
        trap - EXIT
        outer_uid=${TALVIK_DEEPIN_HIDDEN_UID:-0}
        gid=${TALVIK_DEEPIN_HIDDEN_GID_SAVED:-0}
        unset TALVIK_DEEPIN_HIDDEN TALVIK_DEEPIN_HIDDEN_UID TALVIK_DEEPIN_HIDDEN_GID_SAVED
        if [ "$outer_uid" -ne 0 ]; then
            # Back to the caller's own ids, in a user namespace nested in this one.
            exec unshare --map-user="$outer_uid" --map-group="$gid" "$@"
        fi
        exec "$@"
    fi
    # Drop what a Deepin session would have set; any other desktop stays as the caller has it.
    [ "${QT_QPA_PLATFORMTHEME:-}" != deepin ] || unset QT_QPA_PLATFORMTHEME
    case ${QT_QPA_PLATFORM:-} in *dxcb*) unset QT_QPA_PLATFORM ;; esac
    [ "${XDG_CURRENT_DESKTOP:-}" != Deepin ] || unset XDG_CURRENT_DESKTOP
    if [ -z "$(deepin_plugins)" ]; then
        exec "$@"
    fi
    export TALVIK_DEEPIN_HIDDEN=1
    # -r maps the caller to root in a user namespace, which may mount in its own namespace.
    if [ "$(id -u)" -eq 0 ]; then
        exec unshare --mount --propagation private "$0" default "$@"
    fi
    export TALVIK_DEEPIN_HIDDEN_UID=$(id -u) TALVIK_DEEPIN_HIDDEN_GID_SAVED=$(id -g)
    exec unshare -r --mount --propagation private "$0" default "$@"
    ;;
deepin)
    if [ -z "$(deepin_plugins)" ]; then
        echo "$0: the Deepin integration (dde-qt5integration and qt5dxcb-plugin, or dde-qt6integration) is not installed" >&2
        exit 3
    fi
    export XDG_CURRENT_DESKTOP=Deepin QT_QPA_PLATFORMTHEME=deepin QT_QPA_PLATFORM="dxcb;xcb"
    exec "$@"
    ;;
*)
    usage
    ;;
esac
