#!/usr/bin/env bash
# Puts the licence line "SPDX-License-Identifier: GPL-3.0-or-later" at the top of every source,
# script and build file, in each file's own comment syntax: after a shebang, a Python coding
# line or an XML declaration, which must stay first. Files that already have it are left alone.
#   add-spdx.sh [FILE...]          every tracked file when none is given
#   add-spdx.sh --check [FILE...]  only lists what lacks the line, or has no known comment
#                                  syntax, and fails if anything does
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
licence='SPDX-License-Identifier: GPL-3.0-or-later'
check=false
if [ "${1:-}" = --check ]; then
    check=true
    shift
fi

# The comment syntax for a path (relative to the top): slashes, hash, xml, semicolon (INI); "skip" for data,
# documents and pictures, which carry no such line; "unknown" for anything not yet decided.
kind() {
    case $1 in
    tests/data/* | fuzz/corpus/* | *.png | *.svg | *.ts | *.json | *.md | LICENSE | \
        debian/changelog | debian/copyright | debian/source/* | debian/*.manpages | debian/*.examples | debian/*.1 | \
        .gitignore | .clang-format) echo skip ;;
    *.cpp | *.h) echo slashes ;;
    CMakeLists.txt | */CMakeLists.txt | *.cmake | *.sh | *.py | *.supp | *.desktop.in | \
        .ci/run | debian/rules | debian/control) echo hash ;;
    *.xml | *.qrc) echo xml ;;
    *.ini) echo semicolon ;;
    *) echo unknown ;;
    esac
}

has_line() { head -n 5 "$1" | grep -qF "$licence"; }

# Inserts the line after the lines that must stay first.
insert() {
    local file=$1 comment=$2 tmp
    tmp=$(mktemp)
    awk -v comment="$comment" '
        function put() { if (!done) { print comment; done = 1 } }
        NR == 1 && /^#!/ { print; next }
        NR <= 2 && /^#.*coding[:=]/ { print; next }
        NR == 1 && /^<\?xml/ { print; next }
        { put(); print }
        END { put() }' "$file" >"$tmp"
    cat "$tmp" >"$file" # keeps the file's mode
    rm -f "$tmp"
}

cd "$root"
if [ $# -eq 0 ]; then
    if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        mapfile -t files < <(git ls-files)
    else
        mapfile -t files < <(find . -path ./.git -prune -o -path './build*' -prune -o \
            -path './obj-*' -prune -o -type f -print | sed 's|^\./||' | sort)
    fi
else
    files=("$@")
fi

missing=0
for f in "${files[@]}"; do
    [ -f "$f" ] || continue
    k=$(kind "$f")
    [ "$k" = skip ] && continue
    if [ "$k" = unknown ]; then
        echo "no comment syntax known for: $f"
        missing=$((missing + 1))
        continue
    fi
    has_line "$f" && continue
    if $check; then
        echo "no licence line: $f"
        missing=$((missing + 1))
        continue
    fi
    case $k in
    slashes) insert "$f" "// $licence" ;;
    hash) insert "$f" "# $licence" ;;
    xml) insert "$f" "<!-- $licence -->" ;;
    semicolon) insert "$f" "; $licence" ;;
    esac
    echo "added: $f"
done
if $check; then
    [ "$missing" -eq 0 ] && echo "every file carries the licence line"
    [ "$missing" -eq 0 ]
elif [ "$missing" -gt 0 ]; then
    echo "$missing file(s) of an unknown kind: add them to kind() in $0"
    exit 1
fi
