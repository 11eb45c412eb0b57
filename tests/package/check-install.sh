#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs a build into a scratch DESTDIR and checks that every file the desktop needs lands
# where the desktop entries and the session look for it.
#   check-install.sh <build dir> <prefix> <full sysconfdir> <full datadir>
set -euo pipefail
build=$1 prefix=$2 sysconfdir=$3 datadir=$4
dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT

DESTDIR=$dest cmake --install "$build" >/dev/null

status=0
expect() {
    if [ ! -f "$dest$1" ]; then
        echo "not installed: $1"
        status=1
    fi
}
expect "$prefix/bin/talvik-client"
expect "$datadir/applications/talvik-client.desktop"
expect "$sysconfdir/xdg/autostart/talvik-client.desktop"
expect "$datadir/icons/hicolor/scalable/apps/talvik-client.svg"
expect "$datadir/talvik-client/translations/Talvik_zh_CN.qm"
expect "$datadir/metainfo/example.morvex.talvik_client.metainfo.xml"

# Both entries must start the program where the catalogue was installed.
for entry in "$datadir/applications/talvik-client.desktop" "$sysconfdir/xdg/autostart/talvik-client.desktop"; do
    [ -f "$dest$entry" ] || continue
    path=$(sed -n 's/^Path=//p' "$dest$entry")
    if [ ! -f "$dest$path/Talvik_zh_CN.qm" ]; then
        echo "$entry: Path=$path holds no Talvik_zh_CN.qm"
        status=1
    fi
done

# Nothing of the tests or benchmarks is installed.
unexpected=$(find "$dest" -type f | grep -E '/(tst_|bench_)|testsupport' || true)
if [ -n "$unexpected" ]; then
    echo "installed but not meant to be: $unexpected"
    status=1
fi
[ "$status" -ne 0 ] || echo "install layout ok under $prefix"
exit "$status"
