#!/usr/bin/env bash
# Start-up of kt9config.exe under Wine against a bare Qt window built and
# deployed the same way: both are started alternately (one interleaved run)
# under a private virtual X server, each timed from the start of the process
# until its window is mapped. Prints each time, the medians and their ratio.
#
# Usage: startup.sh BUILD_DIR [STARTS]   (BUILD_DIR: a Windows build, default
#        5 starts of each; one uncounted start of each warms the caches first)
set -euo pipefail
source "$(dirname "$0")/xwindow.sh"
build=$(cd "${1:?usage: startup.sh BUILD_DIR [STARTS]}" && pwd)
starts=${2:-5}
wine_run=$build/wine-run
tool=$build/src/app/kt9config.exe
bare=$build/tests/wine/bare_window.exe
for file in "$wine_run" "$tool" "$bare"; do
  [[ -e "$file" ]] || { echo "startup.sh: $file is missing (build the Windows tests first)" >&2; exit 1; }
done

work=$(mktemp -d)
xvfb_pid=""
app_pid=""
cleanup() {
  [[ -n "$app_pid" ]] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display and writes its number to fd 3.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.1; done
export DISPLAY=:$(cat "$work/display")
export LC_ALL=C.UTF-8

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# Starts one program, waits for its window and ends it; prints milliseconds.
time_start() {
  local program=$1 title=$2
  local started
  started=$(now_ms)
  "$wine_run" "$program" >/dev/null 2>&1 &
  app_pid=$!
  find_window "$title" 120 >/dev/null ||
    { echo "startup.sh: no window '$title' from $program" >&2; exit 1; }
  echo $(($(now_ms) - started))
  kill "$app_pid" 2>/dev/null || true
  wait "$app_pid" 2>/dev/null || true
  app_pid=""
  # The next start begins once this window has gone.
  for _ in $(seq 100); do
    xdotool search --onlyvisible --name "$title" >/dev/null 2>&1 || return 0
    sleep 0.05
  done
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

# Keep one Wine server for the whole run, so that no start pays for it.
# (The first command creates the prefix if need be; its server is let go.)
"$wine_run" cmd /c exit >/dev/null 2>&1
"$wine_run" wineserver -w
"$wine_run" wineserver -p
trap '"$wine_run" wineserver -k 2>/dev/null || true; cleanup' EXIT

echo "warming up (one uncounted start of each)"
time_start "$bare" "Bare Qt window" >/dev/null
time_start "$tool" "KT-9 Configuration" >/dev/null

: >"$work/bare"
: >"$work/tool"
for run in $(seq "$starts"); do
  bare_ms=$(time_start "$bare" "Bare Qt window")
  tool_ms=$(time_start "$tool" "KT-9 Configuration")
  echo "start $run: bare Qt window $bare_ms ms, kt9config.exe $tool_ms ms"
  echo "$bare_ms" >>"$work/bare"
  echo "$tool_ms" >>"$work/tool"
done
bare_median=$(median <"$work/bare")
tool_median=$(median <"$work/tool")
echo "median to window mapped: bare Qt window $bare_median ms, kt9config.exe $tool_median ms"
awk -v t="$tool_median" -v b="$bare_median" 'BEGIN { printf "ratio kt9config.exe / bare window: %.2f\n", t / b }'
