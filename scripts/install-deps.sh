#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing the client need
# ("install-deps.sh run": only what building and running it needs).
# Runs apt-get only for what is missing; uses sudo when not already root.
set -euo pipefail

# Building and running the client.
packages=(
    cmake g++ make pkg-config
    qtbase5-dev qttools5-dev qttools5-dev-tools libqt5x11extras5-dev libxcb1-dev
    libdtkwidget-dev
    # the SVG icon renders only with the svg image plugin; Chinese labels need a CJK font
    libqt5svg5 fonts-wqy-microhei
)
# Everything the tests need on top, unless only the client is wanted ("run").
if [ "${1:-test}" != run ]; then
    packages+=(
        # GUI and end-to-end tests: a display, a tray host, keyboard and mouse, screenshots
        xvfb xauth trayer xdotool x11-utils imagemagick
        # desktop glue tests: a private session bus, the Deepin desktop's chameleon style
        dbus-daemon dde-qt5integration
        # network tests: private namespaces, a scripted peer, TLS test certificates
        iproute2 util-linux python3 openssl
        # fuzzing
        clang libclang-rt-14-dev
        # the Debian package and its checks
        debhelper dpkg-dev fakeroot lintian desktop-file-utils
    )
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
