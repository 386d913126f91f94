#!/usr/bin/env bash
# What kt9config.exe asks of the Wine server at rest, second by second: the
# prefix's server runs with its request trace on (wineserver -d1), the window
# idles with no port, then with a port open to the simulated router on COM7
# (configured), the pointer parked outside it. For each state it prints, per
# second, the requests of the program's threads and its wake-ups (the main
# thread's waits that block: select with a timeout other than 0), the last
# second's requests as the server traced them, then every request by name
# over all the seconds.
#
# Usage: wine-requests.sh [--seconds N]   (default 10 per state)
# Needs build/src/sim/kt9sim and build-windows/src/app/kt9config.exe.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
source "$top/tests/wine/xwindow.sh"
source "$top/scripts/lib/processes.sh"
seconds=10
case "${1:-}" in
  --seconds) seconds=$2 ;;
  "") ;;
  -h | --help) sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
  *) echo "wine-requests.sh: unknown option '$1' (try --help)" >&2; exit 2 ;;
esac
readonly sim=$top/build/src/sim/kt9sim
readonly wine_tool=$top/build-windows/src/app/kt9config.exe
readonly wine_run=$top/build-windows/wine-run
readonly list_first_entry=(40 80)
for file in "$sim" "$wine_tool" "$wine_run"; do
  [[ -e "$file" ]] || { echo "wine-requests.sh: $file is missing" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/kt9-wine-requests.XXXXXX")
export WINEPREFIX=$work/prefix LC_ALL=C.UTF-8 LANGUAGE=en
cleanup() {
  stop_started
  "$wine_run" wineserver -k >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
die() { echo "wine-requests.sh: $*" >&2; exit 1; }

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
started+=($!)
wait_for 10 test -s "$work/display" || die "Xvfb did not start"
export DISPLAY=:$(cat "$work/display")

"$wine_run" wineboot --init >/dev/null 2>&1
"$wine_run" wineserver -w
"$top/tests/wine/prefix-fonts.sh" "$WINEPREFIX"
# A server of the prefix's own, in the foreground, tracing every request.
"$wine_run" wineserver -f -p -d1 2>"$work/trace" &
started+=($!)
"$sim" --log "$work/sim.log" >"$work/sim.out" &
started+=($!)
wait_for 10 test -s "$work/sim.out" || die "kt9sim did not start"
ln -sfn "$(head -n 1 "$work/sim.out")" "$WINEPREFIX/dosdevices/com7"
"$wine_run" reg add 'HKLM\HARDWARE\DEVICEMAP\SERIALCOMM' /v '\Device\Serial7' /t REG_SZ \
  /d COM7 /f >/dev/null 2>&1

"$wine_run" "$wine_tool" >"$work/tool.out" 2>&1 &
tool=$!
started+=("$tool")
window=$(find_window "KT-9 Configuration" 120) || die "the window did not show"
sleep 3

# The server's ids of the program's threads: its first thread names the
# program's Unix pid, and the server answers each new thread's id to the
# thread that asked for it. The first thread first.
threads() {
  awk -v pid="$tool" '
    { id = substr($0, 1, index($0, ":") - 1) }
    $0 ~ ": init_first_thread\\( unix_pid=" pid "," && !(id in ours) { ours[id] = ++n }
    $0 ~ ": new_thread\\(\\) = 0 " && (id in ours) && match($0, /tid=[0-9a-f]+/) {
      ours[substr($0, RSTART + 4, RLENGTH - 4)] = ++n
    }
    END { for (t in ours) print ours[t], t }' "$work/trace" | sort -n | cut -d' ' -f2
}

# record STATE: the trace, cut at each second.
record() {
  local state=$1 second cuts=()
  xdotool mousemove 1023 767
  sleep 1
  for ((second = 0; second <= seconds; second++)); do
    cuts+=("$(stat -c %s "$work/trace")")
    ((second < seconds)) && sleep 1
  done
  local ids main
  ids=$(threads | paste -sd'|')
  [[ -n "$ids" ]] || die "found no thread of kt9config.exe in the trace"
  main=$(threads | head -n 1)
  echo "== kt9config.exe, $state: requests of its threads per second (the main thread's waits that block)"
  for ((second = 0; second < seconds; second++)); do
    tail -c +$((cuts[second] + 1)) "$work/trace" | head -c $((cuts[second + 1] - cuts[second])) |
      grep -E "^($ids): [a-z_]+\( " >"$work/slice" || true
    printf '  second %2d: %4d requests, %2d wake-ups\n' $((second + 1)) "$(wc -l <"$work/slice")" \
      "$(grep "^$main: select( " "$work/slice" | grep -vc "timeout=0," || true)"
  done
  echo "  the last second, request by request:"
  sed 's/^/    /' "$work/slice" | cut -c1-150
  echo "  by request, over $seconds s:"
  tail -c +$((cuts[0] + 1)) "$work/trace" | head -c $((cuts[seconds] - cuts[0])) |
    grep -oE "^($ids): [a-z_]+\( " | sed 's/^.*: //; s/( $//' | sort | uniq -c | sort -rn |
    awk '{ printf "    %5d %s\n", $1, $2 }'
}

record "no port"
opened=0
for _ in $(seq 20); do
  xdotool mousemove --sync --window "$window" "${list_first_entry[@]}" click 1
  xdotool key End
  wait_for 3 grep -q 'KT9GET;' "$work/sim.log" && { opened=1; break; }
done
((opened)) || die "the window did not open COM7"
sleep 3 # the configuration arrives
record "COM7 open, configured"
