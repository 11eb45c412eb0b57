#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs a build into a scratch DESTDIR and checks that every file the desktop needs lands
# where the desktop entries and the session look for it.
# Then installs it again under another prefix given at install time, where the entries must
# follow.
#   check-install.sh <build dir> <prefix> <full sysconfdir> <full datadir> <sysconfdir> <datadir>
# (the last two as configured: relative to the prefix, or absolute)
set -euo pipefail
build=$1 prefix=$2 sysconfdir=$3 datadir=$4 sysconfdir_as_set=$5 datadir_as_set=$6
dest=$(mktemp -d)
moved=$(mktemp -d)
trap 'rm -rf "$dest" "$moved"' EXIT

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

# Under a prefix given only at install time.
other=/opt/talvik-elsewhere
under_other() { case $1 in /*) echo "$1" ;; *) echo "$other/$1" ;; esac; }
DESTDIR=$moved cmake --install "$build" --prefix "$other" >/dev/null
other_data=$(under_other "$datadir_as_set")
other_sysconf=$(under_other "$sysconfdir_as_set")
for entry in "$other_data/applications/talvik-client.desktop" "$other_sysconf/xdg/autostart/talvik-client.desktop"; do
    if [ ! -f "$moved$entry" ]; then
        echo "not installed under --prefix $other: $entry"
        status=1
        continue
    fi
    path=$(sed -n 's/^Path=//p' "$moved$entry")
    if [ "$path" != "$other_data/talvik-client/translations" ] || [ ! -f "$moved$path/Talvik_zh_CN.qm" ]; then
        echo "$entry under --prefix $other: Path=$path is not its translations folder"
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
