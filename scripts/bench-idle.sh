#!/usr/bin/env bash
# What an idle window costs: context switches per second of all the
# program's threads (voluntary + involuntary, from /proc/PID/task/*/status)
# and CPU (% of one core), each over SECONDS (default 30), in three states:
# no port open, a port open to the simulated router (configured, idle), and
# after "Disable" is picked again. The Linux window (build/) and the window
# under Wine (build-windows/, the router on a mapped COM7) side by side; for
# Wine the prefix's Wine server is counted on its own line.
#
# Usage: bench-idle.sh [--seconds N] [--linux-only | --wine-only] [-- ARGS...]
#   ARGS go to both windows (e.g. -style fusion).
# Needs build/src/app/kt9config and build/src/sim/kt9sim (scripts/build.sh)
# and build-windows/src/app/kt9config.exe (scripts/windows.sh).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
source "$top/tests/wine/xwindow.sh"
source "$top/scripts/lib/processes.sh"
seconds=30
run_linux=true
run_wine=true
tool_args=()
while (($#)); do
  case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --linux-only) run_wine=false; shift ;;
    --wine-only) run_linux=false; shift ;;
    --) shift; tool_args=("$@"); break ;;
    -h | --help) sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "bench-idle.sh: unknown option '$1' (try --help)" >&2; exit 2 ;;
  esac
done

readonly sim=$top/build/src/sim/kt9sim
readonly linux_tool=$top/build/src/app/kt9config
readonly wine_tool=$top/build-windows/src/app/kt9config.exe
readonly wine_run=$top/build-windows/wine-run
readonly title="KT-9 Configuration"
# The port list's first entry ("Disable"); End then picks the last (the router).
readonly list_first_entry=(40 80)

work=$(mktemp -d "${TMPDIR:-/tmp}/kt9-bench-idle.XXXXXX")
export LC_ALL=C.UTF-8 LANGUAGE=en
prefix=""
cleanup() {
  stop_started
  [[ -n "$prefix" ]] && WINEPREFIX=$prefix "$wine_run" wineserver -k >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT
die() { echo "bench-idle.sh: $*" >&2; exit 1; }

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
started+=($!)
wait_for 10 test -s "$work/display" || die "Xvfb did not start"
export DISPLAY=:$(cat "$work/display")

# Context switches of all the threads of PID, and its CPU ticks.
switches() {
  cat /proc/"$1"/task/*/status 2>/dev/null |
    awk '/^(non)?voluntary_ctxt_switches/ { n += $2 } END { print n + 0 }'
}
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# measure LABEL PID...: one line per pid, over $seconds.
measure() {
  local label=$1 pid
  shift
  local -A s0 c0
  for pid in "$@"; do s0[$pid]=$(switches "$pid"); c0[$pid]=$(cpu_ticks "$pid"); done
  sleep "$seconds"
  local hz
  hz=$(getconf CLK_TCK)
  for pid in "$@"; do
    local s1 c1
    s1=$(switches "$pid")
    c1=$(cpu_ticks "$pid")
    printf '%-34s %-12s %9.1f/s %7.2f %%\n' "$label" "$(cat "/proc/$pid/comm")" \
      "$(echo "($s1 - ${s0[$pid]}) / $seconds" | bc -l)" \
      "$(echo "($c1 - ${c0[$pid]}) * 100 / $hz / $seconds" | bc -l)"
  done
}

click() { xdotool mousemove --sync --window "$1" "$2" "$3" click 1; }

# bench NAME WINDOW PIDS...: the three states.
bench() {
  local name=$1 window=$2
  shift 2
  sleep 3 # start-up settles
  measure "$name, no port" "$@"
  local gets=0
  for _ in $(seq 20); do
    click "$window" "${list_first_entry[@]}"
    xdotool key End
    wait_for 3 grep -q 'KT9GET;' "$work/sim.log" && { gets=1; break; }
  done
  ((gets)) || die "$name: the window did not open the router's port"
  sleep 3 # the configuration arrives
  measure "$name, port open (configured)" "$@"
  click "$window" "${list_first_entry[@]}"
  sleep 2
  measure "$name, after Disable" "$@"
}

# start_sim NAME ARGS...: the device it serves is the first line of
# $work/NAME.out.
start_sim() {
  local name=$1
  shift
  : >"$work/sim.log"
  "$sim" --log "$work/sim.log" "$@" >"$work/$name.out" &
  started+=($!)
  wait_for 10 test -s "$work/$name.out" || die "kt9sim did not start"
}

printf '%-34s %-12s %11s %9s\n' state process switches CPU
if $run_linux; then
  [[ -x "$linux_tool" && -x "$sim" ]] || die "build kt9config and kt9sim into build/ first"
  start_sim linux-sim --link "$work/kt9"
  KT9_EXTRA_PORTS=$work/kt9 QT_QPA_PLATFORM=xcb "$linux_tool" "${tool_args[@]}" \
    >"$work/linux.out" 2>&1 &
  tool=$!
  started+=("$tool")
  window=$(find_window "$title" 60) || die "the Linux window did not show"
  bench Linux "$window" "$tool"
  kill "$tool"
fi

if $run_wine; then
  [[ -f "$wine_tool" && -x "$wine_run" ]] || die "build kt9config.exe into build-windows/ first"
  prefix=$work/prefix
  export WINEPREFIX=$prefix
  "$wine_run" wineboot --init >/dev/null 2>&1
  "$wine_run" wineserver -w
  "$top/tests/wine/prefix-fonts.sh" "$prefix"
  # Kept running: the registry entry for COM7 lives as long as the server.
  "$wine_run" wineserver -p >/dev/null 2>&1
  start_sim wine-sim
  ln -sfn "$(head -n 1 "$work/wine-sim.out")" "$prefix/dosdevices/com7"
  "$wine_run" reg add 'HKLM\HARDWARE\DEVICEMAP\SERIALCOMM' /v '\Device\Serial7' /t REG_SZ \
    /d COM7 /f >/dev/null 2>&1
  "$wine_run" "$wine_tool" "${tool_args[@]}" >"$work/wine.out" 2>&1 &
  tool=$!
  started+=("$tool")
  window=$(find_window "$title" 120) || die "the window under Wine did not show"
  # The prefix's server works in a folder named after the prefix's device
  # and inode.
  server_dir=$(printf 'server-%x-%x' "$(stat -c %d "$prefix")" "$(stat -c %i "$prefix")")
  server=""
  for pid in $(pgrep wineserver); do
    [[ $(readlink "/proc/$pid/cwd") == */"$server_dir" ]] && server=$pid
  done
  [[ -n "$server" ]] || die "found no Wine server for $prefix"
  bench Wine "$window" "$tool" "$server"
fi
