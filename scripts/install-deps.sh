#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian 12 or 13 packages (Qt 5 and DTK 5), or on Debian's next release, forky,
# which has no DTK 5 (Qt 6 and DTK 6), that building, running and testing the client need
# ("install-deps.sh run": only what building and running it needs; "install-deps.sh bench": also
# what scripts/bench.sh and scripts/profile-startup.sh need on top of the tests' packages).
# Runs apt-get only for what is missing; uses sudo when not already root.
set -euo pipefail

# The few packages whose names differ between the releases, chosen by the release's number;
# forky (testing, which has no number yet) gets the Qt 6 flavour.
# shellcheck disable=SC1091 # the running system's own file
release=$(. /etc/os-release && echo "${VERSION_ID:-${VERSION_CODENAME:-}}")
flavour=qt5
case $release in
    12) plasma_qt5_theme=plasma-integration ;;
    # From Debian 13 on, plasma-integration is Plasma 6's theme for Qt 6 programs.
    13) plasma_qt5_theme=plasma5-integration ;;
    *) flavour=qt6 ;;
esac

# Building and running the client.
if [ $flavour = qt5 ]; then
    packages=(
        cmake g++ make pkg-config
        qtbase5-dev qttools5-dev qttools5-dev-tools libxcb1-dev
        libdtkwidget-dev
        # the icon is drawn from its SVG with Qt SVG; fontconfig is read ahead at start-up;
        # Chinese labels need a CJK font
        libqt5svg5-dev libfontconfig-dev fonts-wqy-microhei
        # the tray item of the client's own exports its menu with libdbusmenu-qt5; Qt's choice
        # of tray kind and its XEmbed tray lookup are read through Qt's private headers
        libdbusmenu-qt5-dev qtbase5-private-dev
        # DTK asks GSettings for its schema at start; where no compiled schemas are installed at
        # all (DTK 5.7 ships none of its own), GLib prints critical warnings instead of answering
        gsettings-desktop-schemas
        # the HTTP exchange inflates compressed replies with zlib
        zlib1g-dev
    )
else
    packages=(
        cmake g++ make pkg-config
        # lrelease and lupdate are in qt6-l10n-tools, their CMake package in qt6-tools-dev
        qt6-base-dev qt6-base-private-dev qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools
        libxcb1-dev libdtk6widget-dev
        qt6-svg-dev qt6-svg-plugins libfontconfig-dev fonts-wqy-microhei
        # LXQt's fork of libdbusmenu-qt, the one built on Qt 6
        libdbusmenu-lxqt-dev
        gsettings-desktop-schemas zlib1g-dev
    )
fi
# Everything the tests need on top, unless only the client is wanted ("run").
if [ $flavour = qt5 ]; then
    xembed_tray=(trayer) plasma_theme=("$plasma_qt5_theme") qt_wayland=(qtwayland5)
    deepin_integration=(dde-qt5integration qt5dxcb-plugin)
else
    # trayer is gone from forky; stalonetray is an XEmbed tray that also runs on a bare Xvfb.
    # Deepin's Qt 6 platform plugin comes with dde-qt6integration (dde-qtplatform-plugins).
    xembed_tray=(stalonetray) plasma_theme=(plasma-integration) qt_wayland=(qt6-wayland)
    deepin_integration=(dde-qt6integration)
fi
if [ "${1:-test}" != run ]; then
    packages+=(
        # GUI and end-to-end tests: a display, a tray host, keyboard and mouse, screenshots
        xvfb xauth "${xembed_tray[@]}" xdotool x11-utils imagemagick
        # a window manager that frames the dialogs, for where they open again
        openbox
        # network tests: private namespaces, a scripted peer, TLS test certificates
        iproute2 util-linux python3 openssl
        # fuzzing
        clang libclang-rt-dev
        # llvm-symbolizer, which clang's sanitizers run: without it they print bare addresses
        # and no suppression in scripts/lsan.supp matches
        llvm
        # the Debian package and its checks
        debhelper dpkg-dev fakeroot lintian desktop-file-utils
        # dpkg-buildpackage checks for build-essential even with g++ and make there;
        # appstreamcli validates the AppStream metadata
        build-essential appstream
        # scripts/fresh-root-check.sh builds a minimal Debian root
        debootstrap
        # desktop tests: a private session bus, xfce4-panel's status tray and its settings
        # daemon, KDE Plasma's platform theme for Qt 5, the tests' own bus services, and the Qt integration of
        # a Deepin session with its chameleon style; once installed that integration takes
        # over every Qt program of the machine, so the other tests run under
        # scripts/with-integration.sh default
        dbus-daemon xfce4-panel xfconf "${plasma_theme[@]}" python3-gi gir1.2-glib-2.0
        "${deepin_integration[@]}"
        # the screen-reader test: an accessibility bus of its own, read over AT-SPI
        at-spi2-core python3-pyatspi
        # the native Wayland test: a headless sway compositor and Qt's Wayland platform plugin
        sway "${qt_wayland[@]}"
        # the memory test takes a core of the running client with gcore
        gdb
    )
fi
if [ "${1:-test}" = bench ]; then
    # instruction counts of the start-up; Qt's screen set-up reads hwdata's pnp.ids, as on a
    # desktop, where the freed-block overwriting meets a buffer that shrinks line by line
    packages+=(valgrind hwdata)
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
