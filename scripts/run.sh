#!/usr/bin/env bash
# Installs what is missing, builds, and starts the configuration tool.
# By default a simulated KT-9 (kt9sim) is attached on a pseudo-terminal and
# listed in the port list; pass --no-sim to talk only to real ports.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
say() { echo "run.sh: $*"; }

say "checking the build dependencies"
"$top/scripts/install-deps.sh"
say "configuring and building kt9config, kt9ctl and kt9sim into $top/build (the first build takes a few minutes)"
KT9_BUILD_TARGETS="kt9config kt9ctl kt9sim" "$top/scripts/build.sh" "$top/build"

tool="$top/build/src/app/kt9config"
ctl="$top/build/src/ctl/kt9ctl"
sim="$top/build/src/sim/kt9sim"
say "built: $tool"
say "       $ctl"
say "       $sim"

if [[ "${1:-}" == "--no-sim" ]]; then
  say "starting kt9config"
  exec "$tool"
fi

workdir=$(mktemp -d "${TMPDIR:-/tmp}/kt9sim.XXXXXX")
link="$workdir/kt9sim"
cleanup() {
  [[ -n "${sim_pid:-}" ]] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  rm -rf "$workdir"
}
trap cleanup EXIT

say "starting the simulated KT-9 (kt9sim)"
"$sim" --link "$link" --log "$workdir/commands.log" >"$workdir/stdout" &
sim_pid=$!
for _ in $(seq 100); do
  [[ -s "$workdir/stdout" ]] && break
  kill -0 "$sim_pid" 2>/dev/null || { echo "kt9sim failed to start" >&2; exit 1; }
  sleep 0.05
done
device=$(head -n 1 "$workdir/stdout")
say "simulated KT-9 on $device, listed as $link; commands it receives: $workdir/commands.log"

say "starting kt9config"
KT9_EXTRA_PORTS="$link${KT9_EXTRA_PORTS:+,$KT9_EXTRA_PORTS}" "$tool"
