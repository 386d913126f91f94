#!/usr/bin/env bash
# Renders docs/screenshot-windows.png (or the file given): kt9config.exe as
# the installer installs it, under Wine and a virtual X server, with the
# simulated router's configuration received on COM7. Builds what it needs
# (the Windows packages, and kt9sim and kt9ctl for Linux) and takes the
# picture during the Wine end-to-end test.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath "${1:-"$top/docs/screenshot-windows.png"}")
"$top/scripts/windows.sh"
KT9_BUILD_TARGETS="kt9sim kt9ctl" "$top/scripts/build.sh" "$top/build" >/dev/null
installer=$(ls "$top"/build-windows/kt9config-*-win64.exe)
KT9_WINE_SCREENSHOT=$out "$top/tests/wine/endtoend.sh" "$installer" "$top/build"
