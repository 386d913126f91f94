#!/usr/bin/env bash
# Builds the Windows programs and their packages into build-windows/:
# kt9config.exe and kt9ctl.exe cross-compiled with mingw-w64 against Qt 6.4.2,
# with the DLLs and plugins they need beside them, packed as a zip
# (kt9config-<version>-win64.zip) and an NSIS installer
# (kt9config-<version>-win64.exe).
#
#   --test   then runs the portable test programs under Wine, and the
#            end-to-end test: the installer, kt9ctl.exe and the window
#            against kt9sim (built natively into build/) on a mapped COM port.
#
# Installs the packages it needs first, and gets Qt for Windows on first use
# (scripts/windows-toolchain.sh: seconds from the prebuilt Qt, some 40
# minutes when it has to be built from sources).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$top/build-windows
say() { echo "windows.sh: $*"; }

run_tests=false
case "${1:-}" in
  "") ;;
  --test) run_tests=true ;;
  -h | --help)
    sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'
    exit 0
    ;;
  *)
    echo "windows.sh: unknown option '$1' (try --help)" >&2
    exit 2
    ;;
esac

started=$SECONDS
step_started=$SECONDS
step() {
  say "$* (after $((SECONDS - started)) s)"
  step_started=$SECONDS
}
step_done() { say "  done in $((SECONDS - step_started)) s"; }

step "checking the packages of the Windows build"
"$top/scripts/install-deps.sh" --windows
step_done

step "getting Qt 6.4.2 for Windows (cached after the first run)"
qt=$("$top/scripts/windows-toolchain.sh")
step_done

step "configuring $build"
testing=OFF
linux_build=()
if $run_tests; then
  testing=ON
  linux_build=(-DKT9_LINUX_BUILD="$top/build")
fi
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$qt/lib/cmake/Qt6/qt.toolchain.cmake" \
  -DQT_CHAINLOAD_TOOLCHAIN_FILE="$top/cmake/mingw-w64-x86_64.cmake" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DBUILD_TESTING=$testing "${linux_build[@]}" "${launcher[@]}" >/dev/null
step_done

if $run_tests; then
  step "building kt9config.exe, kt9ctl.exe and the test programs"
  cmake --build "$build" -j"$(nproc)"
else
  step "building kt9config.exe and kt9ctl.exe"
  cmake --build "$build" -j"$(nproc)" --target kt9config kt9ctl
fi
step_done

step "packing the zip and the NSIS installer"
(cd "$build" && cpack -G "ZIP;NSIS" >/dev/null)
for package in "$build"/kt9config-*-win64.zip "$build"/kt9config-*-win64.exe; do
  say "  $package ($(du -h "$package" | cut -f1))"
done
step_done

if $run_tests; then
  step "building kt9sim, kt9ctl and the modem-lines preload for Linux into $top/build, for the end-to-end test"
  KT9_BUILD_TARGETS="kt9sim kt9ctl kt9modemlines" "$top/scripts/build.sh" "$top/build"
  step_done

  step "running the tests under Wine (the first run creates a Wine prefix, about 30 s)"
  ctest --test-dir "$build" --output-on-failure -j2
  step_done
fi

say "finished in $((SECONDS - started)) s"
