#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the client against the print-system simulator on this desktop, without touching the
# real settings or the instance already in the tray:
#   tools/try-with-simulator.sh [client binary]     (default: talvik-client on PATH)
# Client and simulator share a private network namespace, where the fixed ports 80 (sign-in)
# and 8090 (quota) are free and need no privileges; the online link in it
# (tests/support/with-online-link.sh) makes the client see the network as up. The print
# station listens on 127.0.0.1:9100. The client starts with a scratch settings file that
# already points at all three; sign in as one of the users of tools/printsim-example.json (or
# $PRINTSIM_DATA). The client reaches the X server through its socket file in /tmp/.X11-unix,
# which exists on an ordinary X or Xwayland session; an X server listening only on an abstract
# socket is not reachable from the namespace. Quit the client from its tray menu; the
# simulator's request log is printed as it goes.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
client=${1:-talvik-client}
data=${PRINTSIM_DATA:-$here/printsim-example.json}
station_port=9100
# A path is taken from where the script was started (it changes directory later); a bare
# name is looked up on PATH.
case $client in
*/*)
    [ -f "$client" ] && [ -x "$client" ] || { echo "no client binary: $client" >&2; exit 1; }
    client=$(cd "$(dirname "$client")" && pwd)/$(basename "$client")
    ;;
*)
    command -v "$client" >/dev/null || { echo "no client binary: $client" >&2; exit 1; }
    client=$(command -v "$client")
    ;;
esac
[ -n "${DISPLAY:-}" ] || { echo "DISPLAY is not set" >&2; exit 1; }
display_number=${DISPLAY#*:}
display_socket=/tmp/.X11-unix/X${display_number%%.*}
[ -S "$display_socket" ] || echo "warning: no $display_socket: the client may not reach the display" >&2

# The catalogue is loaded from the working directory: a client given by its path (a build)
# starts beside its own catalogue, one found on PATH beside the installed one.
built_dir=$(dirname "$client")/translations
installed_dir=/usr/share/talvik-client/translations
case ${1:-talvik-client} in
*/*) candidates=("$built_dir" "$installed_dir") ;;
*) candidates=("$installed_dir" "$built_dir") ;;
esac
start_dir=$PWD
for dir in "${candidates[@]}"; do
    if [ -d "$dir" ]; then
        start_dir=$dir
        break
    fi
done

scratch=$(mktemp -d /tmp/talvik-try.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/.config" "$scratch/runtime"
chmod 700 "$scratch/runtime"
cat >"$scratch/.config/talvikclient.ini" <<EOF
[General]
target_printer=http://127.0.0.1:$station_port
server_url=http://127.0.0.1
EOF
echo "settings: $scratch/.config/talvikclient.ini (removed at the end)"

export TRY_SIM="$here/printsim.py" TRY_DATA="$data" TRY_PORT=$station_port TRY_DIR="$start_dir"
# shellcheck disable=SC2016 # expanded by the inner shell
"$here/../tests/support/with-online-link.sh" \
    env USER="../${scratch#/}" XDG_RUNTIME_DIR="$scratch/runtime" bash -c '
    set -e
    /usr/bin/python3 "$TRY_SIM" --data "$TRY_DATA" --station-port "$TRY_PORT" &
    sim=$!
    trap "kill $sim" EXIT
    sleep 0.5
    cd "$TRY_DIR"
    "$0"
' "$client"
