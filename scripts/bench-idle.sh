#!/usr/bin/env bash
# What an idle window costs, against what any Qt window costs: context
# switches per second of all the program's threads (voluntary + involuntary,
# from /proc/PID/task/*/status) and CPU (% of one core), over SECONDS
# (default 20) per measurement, in ROUNDS (default 3) interleaved rounds.
# Each round starts, in turn and one at a time: the bare window (Wine only),
# the bare window with the same controls and a no-op 1 s timer
# (bench/startup/bare_window.cpp), and kt9config, measured with no port open,
# with a port open to the simulated router (configured, idle), and after
# "Disable" is picked again. The pointer is parked outside every window
# before each measurement: Wine polls for it leaving a window it is over.
# The Linux window (build/) and the window under Wine (build-windows/, the
# router on a mapped COM7, the prefix's Wine server counted apart) side by
# side; the last lines give kt9config's figures as a ratio of the bare
# window with the timer's.
#
# Usage: bench-idle.sh [--seconds N] [--rounds N] [--linux-only | --wine-only]
#                      [--before DIR] [--threads] [-- ARGS...]
#   --before DIR  also measures DIR/kt9config and DIR/kt9config.exe (copies
#                 of an earlier build) in the same rounds, as "before".
#   --threads     also prints, after each measurement, each thread's switches
#                 per second and its name: which thread wakes.
#   ARGS go to every kt9config window (e.g. -style fusion).
# Needs build/src/app/kt9config, build/src/sim/kt9sim and
# build/bench/bench_bare_window (scripts/build.sh), and
# build-windows/src/app/kt9config.exe with build-windows/tests/wine/*.exe
# (scripts/windows.sh --test, or a build of the targets kt9config,
# bare_window and bare_timer_window in build-windows/).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
source "$top/tests/wine/xwindow.sh"
source "$top/scripts/lib/processes.sh"
seconds=20
rounds=3
run_linux=true
run_wine=true
before=""
show_threads=false
tool_args=()
while (($#)); do
  case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --linux-only) run_wine=false; shift ;;
    --wine-only) run_linux=false; shift ;;
    --) shift; tool_args=("$@"); break ;;
    --before) before=$(cd "$2" && pwd); shift 2 ;;
    --threads) show_threads=true; shift ;;
    -h | --help) sed -n '2,29p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "bench-idle.sh: unknown option '$1' (try --help)" >&2; exit 2 ;;
  esac
done

readonly sim=$top/build/src/sim/kt9sim
readonly linux_tool=$top/build/src/app/kt9config
readonly linux_bare_timer=$top/build/bench/bench_bare_window
readonly wine_tool=$top/build-windows/src/app/kt9config.exe
readonly wine_bare=$top/build-windows/tests/wine/bare_window.exe
readonly wine_bare_timer=$top/build-windows/tests/wine/bare_timer_window.exe
readonly wine_run=$top/build-windows/wine-run
readonly title="KT-9 Configuration"
# Seconds from a change of state (start-up, a port opened or released) to
# rest; the strip's message alone lasts four ticks.
readonly settle=6
readonly bare_title="Bare Qt window"
# The port list's first entry ("Disable"); End then picks the last (the router).
readonly list_first_entry=(40 80)
readonly screen=(1024 768)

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

if [[ -n "$before" ]]; then
  $run_linux && { [[ -x "$before/kt9config" ]] || die "$before/kt9config is missing"; }
  $run_wine && { [[ -f "$before/kt9config.exe" ]] || die "$before/kt9config.exe is missing"; }
fi
if $run_linux; then
  for file in "$linux_tool" "$sim" "$linux_bare_timer"; do
    [[ -x "$file" ]] || die "$file is missing: build kt9config, kt9sim and bench_bare_window into build/ first"
  done
fi
if $run_wine; then
  [[ -x "$sim" ]] || die "$sim is missing: build kt9sim into build/ first"
  for file in "$wine_tool" "$wine_bare" "$wine_bare_timer" "$wine_run"; do
    [[ -f "$file" ]] || die "$file is missing: build it into build-windows/ first"
  done
fi

Xvfb -displayfd 3 -screen 0 "${screen[0]}x${screen[1]}x24" -nolisten tcp 3>"$work/display" \
  2>"$work/xvfb.log" &
started+=($!)
wait_for 10 test -s "$work/display" || die "Xvfb did not start"
export DISPLAY=:$(cat "$work/display")
root_window=$(($(xwininfo -root | awk '/Window id:/ { print $4 }')))

# Context switches of each thread of PID: "TID COUNT PREEMPTED" lines.
thread_switches() {
  local task
  for task in /proc/"$1"/task/*; do
    awk -v tid="${task##*/}" '/^(non)?voluntary_ctxt_switches/ { n += $2 }
      /^nonvoluntary_ctxt_switches/ { p = $2 }
      END { if (NR) print tid, n + 0, p + 0 }' "$task/status" 2>/dev/null || true
  done
}
# The switches since BEFORE (thread_switches output) of the threads alive
# now: a thread that ended meanwhile takes its count with it.
switches_since() {
  awk 'NR == FNR { before[$1] = $2; next } { n += $2 - before[$1] } END { print n + 0 }' \
    <(echo "$2") <(thread_switches "$1")
}
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
# Each thread's switches per second since BEFORE, with its name, busiest
# first.
thread_rates() {
  local task tid
  for task in /proc/"$1"/task/*; do
    tid=${task##*/}
    printf '%s %s %s %s\n' "$tid" "$(thread_switches "$1" | awk -v t="$tid" '$1 == t { print $2 }')" \
      "$(tr ' ' '_' <"$task/comm" 2>/dev/null)" \
      "$(awk '/^nonvoluntary_ctxt_switches/ { print $2 }' "$task/status" 2>/dev/null)"
  done | awk -v s="$3" 'NR == FNR { before[$1] = $2; forced[$1] = $3; next }
      { printf "    thread %-7s %-18s %6.1f/s (%.1f/s preempted)\n", $1, $3,
               ($2 - before[$1]) / s, ($4 - forced[$1]) / s }' \
    <(echo "$2") - | sort -k4 -rn
}

# The bottom right corner of the screen, where no window of these programs
# reaches; checked, since a window under the pointer keeps Wine polling.
pointer_parked() {
  local -A at
  eval "$(xdotool getmouselocation --shell | sed 's/^/at[/; s/=/]=/')"
  ((at[X] == screen[0] - 1 && at[Y] == screen[1] - 1)) || return 1
  ((at[WINDOW] == root_window)) || die "a window covers the corner the pointer is parked in"
}
park_pointer() {
  xdotool mousemove $((screen[0] - 1)) $((screen[1] - 1))
  wait_for 5 pointer_parked || die "the pointer did not move to the corner"
}

# Sums over the rounds, by "PLATFORM|STATE|ROLE": switches, CPU ticks and
# seconds. ROLE is "program" or "server".
declare -A sum_switches sum_ticks sum_seconds
states=()
hz=$(getconf CLK_TCK)

# measure PLATFORM STATE PID [SERVER_PID]: one sample over $seconds.
measure() {
  local platform=$1 state=$2 pid=$3 server=${4:-}
  park_pointer
  local -A s0 c0
  local role
  local -A of=([program]=$pid)
  [[ -n "$server" ]] && of[server]=$server
  for role in "${!of[@]}"; do
    s0[$role]=$(thread_switches "${of[$role]}")
    c0[$role]=$(cpu_ticks "${of[$role]}")
  done
  sleep "$seconds"
  local key
  if $show_threads; then
    echo "  $platform, $state, program:" >&2
    thread_rates "$pid" "${s0[program]}" "$seconds" >&2
  fi
  for role in "${!of[@]}"; do
    key="$platform|$state|$role"
    [[ -v "sum_seconds[$key]" ]] || states+=("$key")
    sum_switches[$key]=$((${sum_switches[$key]:-0} + $(switches_since "${of[$role]}" "${s0[$role]}")))
    sum_ticks[$key]=$((${sum_ticks[$key]:-0} + $(cpu_ticks "${of[$role]}") - c0[$role]))
    sum_seconds[$key]=$((${sum_seconds[$key]:-0} + seconds))
  done
}

click() { xdotool mousemove --sync --window "$1" "$2" "$3" click 1; }

# start_sim NAME ARGS...: the device it serves is the first line of
# $work/NAME.out, what it hears goes to $work/NAME.log.
start_sim() {
  local name=$1
  shift
  "$sim" --log "$work/$name.log" "$@" >"$work/$name.out" &
  started+=($!)
  wait_for 10 test -s "$work/$name.out" || die "kt9sim did not start"
}

# run_program TITLE COMMAND...: starts it, waits for its window; sets
# $program and $window.
run_program() {
  local wanted=$1
  shift
  "$@" >>"$work/programs.out" 2>&1 &
  program=$!
  started+=("$program")
  window=$(find_window "$wanted" 120) || die "no window '$wanted' from $*"
  sleep "$settle" # start-up settles
}

end_program() {
  kill "$program" 2>/dev/null && wait "$program" 2>/dev/null || true
  # The next one starts once this window has gone.
  wait_for 30 bash -c '! xdotool search --onlyvisible --name "$0" >/dev/null 2>&1' "$1" || true
}

# bare PLATFORM STATE TITLE COMMAND...: a bare window, idle.
bare() {
  local platform=$1 state=$2 wanted=$3
  shift 3
  run_program "$wanted" "$@"
  measure "$platform" "$state" "$program" "$server"
  end_program "$wanted"
}

# tool PLATFORM NAME SIM_LOG COMMAND...: kt9config in its three states.
tool() {
  local platform=$1 name=$2 sim_log=$3
  shift 3
  run_program "$title" "$@"
  measure "$platform" "$name, no port" "$program" "$server"
  local opened=0
  for _ in $(seq 20); do
    click "$window" "${list_first_entry[@]}"
    xdotool key End
    wait_for 3 grep -q 'KT9GET;' "$sim_log" && { opened=1; break; }
  done
  ((opened)) || die "$platform: the window did not open the router's port"
  # At rest: the configuration has arrived, the reads that follow a reply
  # have ended, and the strip's message has expired (four ticks).
  sleep "$settle"
  measure "$platform" "$name, port open (configured)" "$program" "$server"
  click "$window" "${list_first_entry[@]}"
  sleep "$settle"
  measure "$platform" "$name, after Disable" "$program" "$server"
  end_program "$title"
}

server=""
if $run_wine; then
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
  # The prefix's server works in a folder named after the prefix's device
  # and inode.
  server_dir=$(printf 'server-%x-%x' "$(stat -c %d "$prefix")" "$(stat -c %i "$prefix")")
  for pid in $(pgrep wineserver); do
    [[ $(readlink "/proc/$pid/cwd") == */"$server_dir" ]] && wine_server=$pid
  done
  [[ -n "${wine_server:-}" ]] || die "found no Wine server for $prefix"
fi
if $run_linux; then
  start_sim linux-sim --link "$work/kt9"
fi

for ((round = 1; round <= rounds; round++)); do
  echo "bench-idle.sh: round $round of $rounds" >&2
  if $run_linux; then
    server=""
    export QT_QPA_PLATFORM=xcb
    bare Linux "bare window + 1 s timer" "$bare_title" "$linux_bare_timer"
    : >"$work/linux-sim.log"
    KT9_EXTRA_PORTS=$work/kt9 tool Linux kt9config "$work/linux-sim.log" "$linux_tool" \
      "${tool_args[@]}"
    if [[ -n "$before" ]]; then
      : >"$work/linux-sim.log"
      KT9_EXTRA_PORTS=$work/kt9 tool Linux "kt9config before" "$work/linux-sim.log" \
        "$before/kt9config" "${tool_args[@]}"
    fi
    unset QT_QPA_PLATFORM
  fi
  if $run_wine; then
    server=$wine_server
    bare Wine "bare window" "$bare_title" "$wine_run" "$wine_bare"
    bare Wine "bare window + 1 s timer" "$bare_title" "$wine_run" "$wine_bare_timer"
    : >"$work/wine-sim.log"
    tool Wine kt9config "$work/wine-sim.log" "$wine_run" "$wine_tool" "${tool_args[@]}"
    if [[ -n "$before" ]]; then
      : >"$work/wine-sim.log"
      tool Wine "kt9config before" "$work/wine-sim.log" "$wine_run" "$before/kt9config.exe" \
        "${tool_args[@]}"
    fi
  fi
done

rate() { echo "${sum_switches[$1]} / ${sum_seconds[$1]}" | bc -l; }
printf '%-8s %-36s %-8s %11s %9s\n' platform state process switches CPU
for key in "${states[@]}"; do
  IFS='|' read -r platform state role <<<"$key"
  printf '%-8s %-36s %-8s %9.1f/s %7.3f %%\n' "$platform" "$state" "$role" "$(rate "$key")" \
    "$(echo "${sum_ticks[$key]} * 100 / $hz / ${sum_seconds[$key]}" | bc -l)"
done
echo
echo "kt9config / bare window + 1 s timer (switches per second):"
for key in "${states[@]}"; do
  IFS='|' read -r platform state role <<<"$key"
  [[ $state == kt9config* ]] || continue
  floor="$platform|bare window + 1 s timer|$role"
  if ((sum_switches[$floor] == 0)); then
    printf '%-8s %-36s %-8s %7s\n' "$platform" "$state" "$role" "-"
  else
    printf '%-8s %-36s %-8s %6.2fx\n' "$platform" "$state" "$role" \
      "$(echo "$(rate "$key") / $(rate "$floor")" | bc -l)"
  fi
done
