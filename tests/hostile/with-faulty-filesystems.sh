#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a test with file systems that refuse writes, in a mount namespace of its own that ends
# with it, for root and ordinary users alike. For each NAME in TALVIK_FAULTY_HOMES:
#   $TALVIK_READONLY_HOME/NAME  a home on a file system mounted read-only
#   $TALVIK_FULL_HOME/NAME      a home on a small file system of its own, filled to the last
#                               block by NAME/filler (remove it and there is room again)
#   $TALVIK_NEARLY_FULL_HOME/NAME  the same with one block left free: room for a small write,
#                               not for a save
# each holding .config/talvikclient.ini with target_printer=http://kept:8077.
# The test then runs without any capability, so that permission bits hold for it even when it
# was started as root.
set -eu
exec unshare --user --map-root-user --mount --propagation private sh -eu -c '
    base=$(mktemp -d)
    homes=${TALVIK_FAULTY_HOMES:-home}
    settings() {
        mkdir -p "$1/.config"
        printf "[General]\ntarget_printer=http://kept:8077\n" >"$1/.config/talvikclient.ini"
    }
    mkdir "$base/readonly" "$base/full" "$base/nearlyfull"
    mount -t tmpfs -o size=1m,mode=0700 talvik-readonly "$base/readonly"
    for name in $homes; do
        settings "$base/readonly/$name"
        mkdir "$base/full/$name"
        mount -t tmpfs -o size=128k,mode=0700 talvik-full "$base/full/$name"
        settings "$base/full/$name"
        dd if=/dev/zero of="$base/full/$name/filler" bs=4k 2>/dev/null || true
        mkdir "$base/nearlyfull/$name"
        mount -t tmpfs -o size=128k,mode=0700 talvik-nearly-full "$base/nearlyfull/$name"
        settings "$base/nearlyfull/$name"
        dd if=/dev/zero of="$base/nearlyfull/$name/filler" bs=4k 2>/dev/null || true
        truncate -s -4096 "$base/nearlyfull/$name/filler"
    done
    mount -o remount,ro,bind "$base/readonly"
    export TALVIK_READONLY_HOME="$base/readonly" TALVIK_FULL_HOME="$base/full"
    export TALVIK_NEARLY_FULL_HOME="$base/nearlyfull"
    status=0
    setpriv --bounding-set=-all --inh-caps=-all -- "$@" || status=$?
    for name in $homes; do umount "$base/full/$name" "$base/nearlyfull/$name"; done
    umount "$base/readonly"
    rm -rf "$base"
    exit $status
' sh "$@"
