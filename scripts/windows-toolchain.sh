#!/usr/bin/env bash
# Gets Qt 6.4.2 for x86_64-w64-mingw32 into a cache outside the work tree and
# prints its prefix (the only line on standard output; progress goes to
# standard error). The cache folder is named after the Qt version, the target
# and the mingw compiler's version, so a new compiler gets a new Qt.
#
# Where the Qt comes from, fastest first:
#   1. the folder already in the cache;
#   2. ../shared/toolchain/qt-6.4.2-mingw64.tar.xz beside the work tree, when
#      its SHA-256 matches (a few seconds to unpack);
#   3. built here: qtbase from Debian's source package (apt-get source
#      qt6-base, with deb-src enabled) and Qt Serial Port from
#      ../shared/toolchain/qtserialport-everywhere-src-6.4.2.tar.xz (about
#      40 minutes on two cores). KT9_QT_SOURCES may name another folder that
#      holds that tarball.
#
# Options: --from-sources skips the prebuilt Qt (to check that path).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
say() { echo "windows-toolchain.sh: $*" >&2; }
die() { say "error: $*"; exit 1; }

readonly qt_version=6.4.2
readonly triplet=x86_64-w64-mingw32
readonly prebuilt_sha256=1b9f9af98c49f9b18fbc67233177596f1fb3b9ddb07b669b9fd061b4c9799d3b
readonly serialport_sha256=682626d3ae07074df0f707dab880f1eab1c133a04d5bed688a3ec63af305ae89
readonly serialport_tarball=qtserialport-everywhere-src-$qt_version.tar.xz
readonly shared_toolchain=$top/../shared/toolchain
readonly sources=${KT9_QT_SOURCES:-$shared_toolchain}
readonly mingw_toolchain_file=$top/cmake/mingw-w64-x86_64.cmake
readonly host_cmake_dir=/usr/lib/x86_64-linux-gnu/cmake

from_sources=false
[[ "${1:-}" == "--from-sources" ]] && from_sources=true

command -v $triplet-g++-posix >/dev/null ||
  die "$triplet-g++-posix is missing (Debian package g++-mingw-w64-x86-64-posix)"
gcc_version=$($triplet-g++-posix -dumpfullversion)
cache_root=${XDG_CACHE_HOME:-$HOME/.cache}/kt9config
prefix=$cache_root/qt-$qt_version-mingw64-gcc$gcc_version
stamp=$prefix/.kt9-toolchain-complete

mkdir -p "$cache_root"
# One builder at a time; a second run waits and then finds the cache filled.
exec 9>"$cache_root/.lock"
flock 9

if [[ -f "$stamp" ]]; then
  say "Qt $qt_version for $triplet is in $prefix ($(cat "$stamp"))"
  echo "$prefix"
  exit 0
fi

# Everything is made in a staging folder beside the cache entry and renamed
# into place at the end, so an interrupted run leaves no half-filled Qt.
staging=$prefix.partial
rm -rf "$staging"

sha256_of() { sha256sum "$1" | cut -d' ' -f1; }

unpack_prebuilt() {
  local tarball=$shared_toolchain/qt-$qt_version-mingw64.tar.xz
  say "checking $tarball"
  [[ $(sha256_of "$tarball") == "$prebuilt_sha256" ]] || {
    say "its SHA-256 does not match; building from sources instead"
    return 1
  }
  say "unpacking the prebuilt Qt (82 MiB unpacked) into $prefix"
  mkdir -p "$staging"
  # The archive holds one folder, qt-6.4.2-mingw64/.
  tar -xJf "$tarball" -C "$staging" --strip-components=1 \
    --record-size=1M --checkpoint=16 --checkpoint-action='echo=unpacked %{}T'
  echo "prebuilt, SHA-256 $prebuilt_sha256" >"$staging/.kt9-toolchain-complete"
}

# Adds deb-src entries for the Debian archives apt already uses, unless
# apt can already fetch source packages.
enable_deb_src() {
  apt-get source --print-uris qt6-base >/dev/null 2>&1 && return 0
  local as_root=()
  [[ $(id -u) -eq 0 ]] || as_root=(sudo)
  local list=/etc/apt/sources.list.d/kt9config-deb-src.sources
  say "enabling Debian's source packages in $list"
  local entries=""
  if [[ -f /etc/apt/sources.list.d/debian.sources ]]; then
    entries=$(sed 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources)
    echo "$entries" | "${as_root[@]}" tee "$list" >/dev/null
  elif [[ -f /etc/apt/sources.list ]]; then
    list=/etc/apt/sources.list.d/kt9config-deb-src.list
    grep -E '^deb .*debian' /etc/apt/sources.list | sed 's/^deb /deb-src /' |
      "${as_root[@]}" tee "$list" >/dev/null
  fi
  [[ -s "$list" ]] || die "found no Debian archive in apt's sources to add deb-src for"
  "${as_root[@]}" apt-get update -qq
}

build_from_sources() {
  local serialport=$sources/$serialport_tarball
  [[ -f "$serialport" ]] || die "$serialport is missing (Qt Serial Port's source, which Debian does not serve here)"
  [[ $(sha256_of "$serialport") == "$serialport_sha256" ]] ||
    die "$serialport: SHA-256 does not match $serialport_sha256"
  for tool in cmake ninja apt-get; do
    command -v $tool >/dev/null || die "$tool is missing"
  done
  [[ -x /usr/lib/qt6/libexec/moc && -d $host_cmake_dir/Qt6 ]] ||
    die "the host's Qt $qt_version tools are missing (Debian packages qt6-base-dev qt6-base-dev-tools)"

  local work
  work=$(mktemp -d "$cache_root/build.XXXXXX")
  # The build folders are large; they go once Qt is installed.
  trap 'rm -rf "$work"' EXIT

  enable_deb_src
  say "downloading Debian's source package qt6-base into $work"
  (cd "$work" && apt-get source --download-only -qq qt6-base)
  local orig
  orig=$(ls "$work"/qt6-base_$qt_version*.orig.tar.xz 2>/dev/null | head -n 1)
  [[ -n "$orig" ]] || die "Debian's qt6-base is not version $qt_version (the host tools must match)"
  # The upstream source as Debian took it, without Debian's patches: the
  # patches are for Linux builds.
  say "unpacking $(basename "$orig")"
  mkdir "$work/qtbase"
  tar -xJf "$orig" -C "$work/qtbase" --strip-components=1

  local common=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$staging"
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=$host_cmake_dir)
  local started=$SECONDS
  say "configuring qtbase for $triplet (about a minute)"
  # Only what the programs and their tests use. The +dfsg source lacks the
  # Wintab headers, hence no tablet events.
  cmake -S "$work/qtbase" -B "$work/build-qtbase" "${common[@]}" \
    -DCMAKE_TOOLCHAIN_FILE="$mingw_toolchain_file" \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF \
    -DFEATURE_concurrent=OFF -DINPUT_opengl=no -DFEATURE_vulkan=OFF -DFEATURE_xml=OFF \
    -DFEATURE_tabletevent=OFF >"$work/configure-qtbase.log" ||
    die "configuring qtbase failed; see $work/configure-qtbase.log"
  say "building qtbase (about 1,100 steps, some 40 minutes on two cores)"
  cmake --build "$work/build-qtbase" --parallel "$(nproc)"
  cmake --install "$work/build-qtbase" >/dev/null

  say "building Qt Serial Port"
  tar -xJf "$serialport" -C "$work"
  cmake -S "$work/qtserialport-everywhere-src-$qt_version" -B "$work/build-qtserialport" "${common[@]}" \
    -DCMAKE_TOOLCHAIN_FILE="$staging/lib/cmake/Qt6/qt.toolchain.cmake" \
    -DQT_CHAINLOAD_TOOLCHAIN_FILE="$mingw_toolchain_file" >"$work/configure-qtserialport.log" ||
    die "configuring Qt Serial Port failed; see $work/configure-qtserialport.log"
  cmake --build "$work/build-qtserialport" --parallel "$(nproc)"
  cmake --install "$work/build-qtserialport" >/dev/null
  say "built Qt in $(((SECONDS - started) / 60)) min"
  echo "built from $(basename "$orig") and $serialport_tarball" >"$staging/.kt9-toolchain-complete"
}

started=$SECONDS
if $from_sources || [[ ! -f $shared_toolchain/qt-$qt_version-mingw64.tar.xz ]] || ! unpack_prebuilt; then
  rm -rf "$staging"
  build_from_sources
fi
rm -rf "$prefix"
mv "$staging" "$prefix"
say "Qt $qt_version for $triplet ready in $prefix after $((SECONDS - started)) s ($(du -sh "$prefix" | cut -f1))"
echo "$prefix"
