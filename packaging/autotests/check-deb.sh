#!/usr/bin/env bash
# Builds the Debian package, unpacks it into a scratch root, runs the programs
# from there, and lets lintian look at it (errors fail; warnings are listed in
# the README).
# Usage: check-deb.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >/dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
arch=$(dpkg --print-architecture)
deb="$work/out/kt9config_${version}_${arch}.deb"
[[ -f "$deb" ]] || { echo "no $deb; built: $(ls "$work/out")"; exit 1; }

# Dependencies come from the binaries, and no maintainer script is needed.
dpkg-deb -f "$deb" Depends | grep -q 'libqt6serialport6'
dpkg-deb -f "$deb" Recommends | grep -qw 'qt6-wayland'
if dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -Eq 'preinst|postinst|prerm|postrm'; then
  echo "unexpected maintainer scripts"; exit 1
fi

root="$work/root"
dpkg-deb -x "$deb" "$root"
QT_QPA_PLATFORM=offscreen "$root/usr/bin/kt9config" --version | grep -qx "kt9config $version"
"$root/usr/bin/kt9sim" --help | grep -q -- '--link'
rm -rf "$root"
[[ ! -e "$root" ]]

if command -v lintian >/dev/null; then
  report=$(lintian --tag-display-limit 0 "$deb" 2>&1 || true)
  echo "$report"
  if grep -q '^E: ' <<<"$report"; then
    echo "lintian reports errors"; exit 1
  fi
fi
echo "package $deb checks out"
