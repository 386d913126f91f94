#!/usr/bin/env bash
# Writes docs/debug-log-example.txt: a debug log as the window saves it for a
# support request, after a session with the simulated router (read, save,
# Defaults, a radio poll, restart, the port opened again). Builds what it needs into build/.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
KT9_BUILD_TARGETS="kt9sim tst_savelog" "$top/scripts/build.sh" "$top/build" >/dev/null
KT9_KEEP_DEBUG_LOG="$top/docs/debug-log-example.txt" QT_QPA_PLATFORM=offscreen \
  KT9SIM_PATH="$top/build/src/sim/kt9sim" \
  "$top/build/src/app/autotests/tst_savelog" savedLogTellsWhatWasSentAndReceived >/dev/null 2>&1
echo "$top/docs/debug-log-example.txt"
