#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a command as on a machine that has Deepin's Qt integration but not librsvg, which the
# integration's SVG icon engine needs and does not depend on: librsvg is hidden behind an
# empty file (/dev/null) in a private mount namespace. Exits 77 (skipped) without that integration.
set -euo pipefail
if [ "${1:-}" = --inside ]; then
    shift
    for lib in /usr/lib/*/librsvg-2.so*; do
        if [ -f "$lib" ] && [ ! -L "$lib" ]; then
            mount --bind /dev/null "$lib"
        fi
    done
    exec "$@"
fi
# The engine of Qt 5's or of Qt 6's integration, whichever the test was built with has.
arch=$(gcc -dumpmachine 2>/dev/null || echo x86_64-linux-gnu)
plugins=$(qtpaths --plugin-dir 2>/dev/null || echo /usr/lib/"$arch"/qt5/plugins)
if [ -n "${TALVIK_QT_PLUGIN_DIR:-}" ]; then
    plugins=$TALVIK_QT_PLUGIN_DIR
fi
if [ ! -e "$plugins/iconengines/libdsvgicon.so" ]; then
    echo "Deepin's SVG icon engine is not installed: nothing to check"
    exit 77
fi
exec unshare -r --mount --propagation private "$0" --inside "$@"
