#!/usr/bin/env bash
# Installs the Debian packages the tool, the simulator and the tests need;
# with --windows also those of the Windows build, its packages and its tests
# under Wine. Quiet when everything is already there.
set -euo pipefail

packages=(
  cmake make g++ pkgconf ccache clang-format
  qt6-base-dev qt6-serialport-dev libgl-dev qt6-l10n-tools qt6-tools-dev
  libbenchmark-dev
  clang libclang-rt-14-dev
  # install rules and the Debian package, and the checks run on them
  librsvg2-bin desktop-file-utils appstream man-db dpkg-dev fakeroot file lintian
  # the README's screenshot
  xvfb xauth xdotool x11-apps netpbm
  # the start-up benchmark watches the X server for the window's map
  libxcb1-dev libxcb-damage0-dev
  # the window as a native Wayland client, under a headless compositor
  qt6-wayland weston
)
if [[ "${1:-}" == "--windows" ]]; then
  packages+=(
    # the cross compiler (winpthreads thread model) and Qt's host tools
    ninja-build g++-mingw-w64-x86-64-posix qt6-base-dev-tools
    # the .ico made from the SVG, the zip and the installer
    icoutils zip nsis bc
    # the tests under Wine; fonts-wine gives the window Windows-like fonts
    wine wine64 fonts-wine
  )
fi

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
as_root=()
[[ $(id -u) -eq 0 ]] || as_root=(sudo)
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends \
  "${missing[@]}" >/dev/null
