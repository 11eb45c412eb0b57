#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds the client and starts it in this desktop session.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" run
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVIK_BUILD_TESTS=OFF -DTALVIK_BUILD_BENCH=OFF >/dev/null
cmake --build "$root/build" -j"$(nproc)"
# The Chinese catalogue is looked up in the working directory.
cd "$root/build/translations" 2>/dev/null || cd "$root/build"
exec "$root/build/talvik-client" "$@"
