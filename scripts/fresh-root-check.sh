#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs scripts/test.sh the way a new user would, on a minimal Debian root of the release named
# by the first argument, bookworm (Debian 12, the default), trixie (Debian 13) or forky (Debian's
# next release, today's testing, where the client is built on Qt 6 and DTK 6): debootstrap's
# minbase with only git, ca-certificates, iproute2 and util-linux, nothing of Qt or a compiler.
# Whatever scripts/install-deps.sh forgets fails here, even on a machine that has it all.
# The root's apt sources are this host's Debian mirrors, with the suite names of the release
# asked for: the same mirror serves both releases, so a Debian 12 host checks Debian 13 too.
#
# The tests use `unshare -rn`, which the kernel refuses to a chrooted process, so the root gets
# its own mount (and PID) namespace and is pivot_root'ed into instead of chroot'ed.
# The finished base root is kept as a tarball in $FRESH_ROOT_CACHE (default: a fixed directory
# under $TMPDIR or /tmp), so every run after the first starts within seconds.
# Needs root. Ends with the same closing line as scripts/test.sh and exits with its status.
# With more arguments, runs that command in the clone instead (e.g. `trixie bash`, to look
# around).
set -uo pipefail
# The whole script is one block, read before any of it runs: bash otherwise reads a script as it
# goes, and a checkout that changes this file during a run would have it execute the namespace
# set-up out of place, on the host.
{
repo=$(cd "$(dirname "$0")/.." && pwd)
suite=${1:-bookworm}
case $suite in
    bookworm | trixie | forky) ;;
    *)
        echo "usage: $0 [bookworm|trixie|forky] [command...]" >&2
        exit 2
        ;;
esac
[ $# -eq 0 ] || shift
include=git,ca-certificates,iproute2,util-linux
cache=${FRESH_ROOT_CACHE:-${TMPDIR:-/tmp}/talvik-fresh-root-cache}

fail() {
    echo "fresh-root-check: $*" >&2
    echo "tests: 0 passed, 1 failed, 0 skipped"
    exit 1
}

[ "$(id -u)" -eq 0 ] || fail "needs root (debootstrap, mounts and pivot_root)"
for tool in debootstrap git unshare mount pivot_root tar; do
    command -v "$tool" >/dev/null || fail "missing tool: $tool (scripts/install-deps.sh installs it)"
done

# Prints "URI SUITE" for each Debian source of this host, from both apt formats.
host_sources() {
    local f
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$f" ] || continue
        # deb [options] URI SUITE COMPONENTS...
        sed -E -n 's/^[[:space:]]*deb[[:space:]]+(\[[^]]*\][[:space:]]+)?([^[:space:]]+)[[:space:]]+([^[:space:]]+).*/\2 \3/p' "$f"
    done
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        awk '
            function flush(  i, j, nu, ns, u, s) {
                if (types ~ /(^| )deb( |$)/ && enabled != "no") {
                    nu = split(uris, u, " "); ns = split(suites, s, " ")
                    for (i = 1; i <= nu; i++) for (j = 1; j <= ns; j++) print u[i], s[j]
                }
                types = uris = suites = ""; enabled = ""
            }
            /^[[:space:]]*#/ { next }
            /^[[:space:]]*$/ { flush(); next }
            {
                key = tolower($1); sub(/:$/, "", key); $1 = ""; sub(/^ +/, "")
                if (key == "types") types = $0
                else if (key == "uris") uris = $0
                else if (key == "suites") suites = $0
                else if (key == "enabled") enabled = tolower($0)
            }
            END { flush() }' "$f"
    done
}

# The root gets this host's Debian mirrors for the release, its updates and its security suite:
# the host's own release's sources (bookworm, bookworm-updates, bookworm-security on Debian 12)
# with the release's name put in, since one mirror serves every release.
# shellcheck disable=SC1091 # the running system's own file
host_suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
[ -n "$host_suite" ] || fail "no VERSION_CODENAME in /etc/os-release: cannot find this host's Debian sources"
sources=$(host_sources |
    awk -v h="$host_suite" -v s="$suite" '
        $2 == h { print $1, s }
        $2 == h "-updates" { print $1, s "-updates" }
        $2 == h "-security" { print $1, s "-security" }' | sort -u)
mirror=$(awk -v s="$suite" '$2 == s { print $1; exit }' <<<"$sources")
[ -n "$mirror" ] || fail "no apt source for $host_suite in /etc/apt/sources.list{,.d}: cannot pick a mirror"

# The cache key changes with the suite, the extra packages and the mirror.
key=$(printf '%s\n' "$suite" "$include" "$mirror" | sha256sum | cut -c1-12)
tarball="$cache/$suite-minbase-$key.tar"

work=$(mktemp -d "${TMPDIR:-/tmp}/talvik-fresh-root.XXXXXX") || fail "mktemp"
chmod 755 "$work"
rootfs="$work/root"

# shellcheck disable=SC2317 # run by the trap
cleanup() {
    local status=$?
    # The namespaces' mounts vanish with their last process; nothing is mounted here, so
    # --one-file-system only guards against a mistake.
    if findmnt -rn -o TARGET | grep -q "^$work"; then
        echo "fresh-root-check: still mounted under $work, left in place" >&2
    else
        rm -rf --one-file-system "$work"
    fi
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

started=$SECONDS
mkdir -p "$rootfs"
# The cached root is unpacked as root: only a directory of root's own, writable by nobody else,
# is trusted to hold it.
[ -d "$cache" ] || mkdir -m 700 "$cache" || fail "cannot make $cache"
{ [ ! -L "$cache" ] && [ "$(stat -c %u "$cache")" = 0 ] && [ $((0$(stat -c %a "$cache") & 022)) -eq 0 ]; } ||
    fail "$cache is not root's own directory: not trusted with the cached root"
if [ -f "$tarball" ]; then
    echo "=== fresh root: unpacking $tarball"
    tar --numeric-owner -xpf "$tarball" -C "$rootfs" || fail "unpacking the cached root"
else
    echo "=== fresh root: debootstrap --variant=minbase $suite $mirror (once, then cached)"
    # debootstrap of Debian 12 has no script of forky's own; sid's builds every later suite.
    script=()
    [ -e "/usr/share/debootstrap/scripts/$suite" ] || script=(/usr/share/debootstrap/scripts/sid)
    if ! debootstrap --variant=minbase --include="$include" "$suite" "$rootfs" "$mirror" \
        "${script[@]}" >"$work/debootstrap.log" 2>&1; then
        tail -n 30 "$work/debootstrap.log"
        fail "debootstrap"
    fi
    rm -rf "$rootfs/var/cache/apt/archives/"*.deb
    if ! tar --numeric-owner -cpf "$tarball.$$" -C "$rootfs" . || ! mv "$tarball.$$" "$tarball"; then
        rm -f "$tarball.$$"
        fail "caching the root"
    fi
fi

# What a new machine has beyond the packages: its apt sources, a resolver and a hosts file.
{
    while read -r uri s; do
        [ -n "$uri" ] && echo "deb $uri $s main"
    done <<<"$sources"
} >"$rootfs/etc/apt/sources.list"
rm -f "$rootfs/etc/apt/sources.list.d/"*
# The archive reached from here is a snapshot: a testing suite's Release file is past its
# Valid-Until there, and apt would refuse it as stale. This is for the snapshot only; a live
# mirror keeps its Release files fresh.
if [ "$suite" = forky ]; then
    echo 'Acquire::Check-Valid-Until "false";' >"$rootfs/etc/apt/apt.conf.d/99snapshot-valid-until"
fi
cp -L /etc/resolv.conf "$rootfs/etc/resolv.conf"
[ -s "$rootfs/etc/hosts" ] || printf '127.0.0.1\tlocalhost\n::1\tlocalhost ip6-localhost ip6-loopback\n' \
    >"$rootfs/etc/hosts"
# As in any build root, packages installed there start no daemons: no init runs to own them.
printf '#!/bin/sh\nexit 101\n' >"$rootfs/usr/sbin/policy-rc.d"
chmod 755 "$rootfs/usr/sbin/policy-rc.d"

# A clean clone: only what is committed goes in, as a new user's checkout.
git clone --quiet --no-hardlinks "$repo" "$rootfs/root/talvik-client" || fail "git clone"
echo "=== fresh root ready in $((SECONDS - started))s: $(git -C "$rootfs/root/talvik-client" log -1 --format='%h %s')"

# Inside new mount and PID namespaces: the root bound onto itself, the kernel's file systems,
# a tmpfs /tmp, then pivot_root. The PID namespace ends every process of the run with it.
# shellcheck disable=SC2016 # expanded by the inner shell
unshare --mount --propagation private --pid --fork -- /bin/bash -c '
    set -e
    r=$1
    mount --bind "$r" "$r"
    mount -t proc proc "$r/proc"
    mount --rbind /sys "$r/sys"
    mount --rbind /dev "$r/dev"
    mount -t tmpfs -o mode=1777 tmpfs "$r/tmp"
    cd "$r"
    mkdir -p .oldroot
    pivot_root . .oldroot
    cd /
    umount -l /.oldroot
    rmdir /.oldroot
    set +e
    exec env -i HOME=/root USER=root LOGNAME=root LANG=C.UTF-8 TERM="${TERM:-dumb}" \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        ${CI:+CI=$CI} /bin/bash -c "cd /root/talvik-client && exec \"\$@\"" in-root "${@:2}"
' fresh-root "$rootfs" "${@:-scripts/test.sh}" 2>&1 | tee "$work/test.log"
status=${PIPESTATUS[0]}
[ $# -eq 0 ] || exit "$status"

# The run inside already ended with its closing line; one without it failed before its end.
closing='^tests: [0-9]+ passed, [0-9]+ failed(, [0-9]+ skipped)?$'
if ! grep -qE "$closing" "$work/test.log"; then
    echo "tests: 0 passed, 1 failed, 0 skipped" >>"$work/test.log"
    [ "$status" -ne 0 ] || status=1
fi
echo "fresh-root-check: $suite, $((SECONDS - started))s in all"
grep -E "$closing" "$work/test.log" | tail -n 1
exit "$status"
}
