#!/usr/bin/env bash
# Resident memory at start: kt9config against two bare Qt windows, each
# started alone under a private Xvfb and read AFTER seconds (default 5) after
# its start, in ROUNDS (default 3) interleaved rounds:
#   bare      the bare window of the start-up benchmark
#             (bench/startup/bare_window.cpp): a list, a combo box, check
#             boxes and a text, and a 1 s timer;
#   controls  the same with every other kind of control kt9config shows
#             (bench/startup/bare_controls_window.cpp): group boxes,
#             captions, radio buttons, an editable combo box, push buttons
#             with the style's glyphs, a status bar with a second field;
#             it returns the heap's free pages 2 s after start, as kt9config
#             does.
# Prints the medians of the resident totals (/proc/PID/smaps_rollup), then
# where kt9config's extra lies: resident KiB per mapping (each library, the
# heap, anonymous memory) from /proc/PID/smaps of the last round, the
# mappings where kt9config differs from either by at least 64 KiB.
#
# Usage: bench-memory.sh [--after SECONDS] [--rounds N] [--kt9config PATH] [BUILD_DIR]
#   BUILD_DIR: a Linux build with src/app/kt9config, bench/bench_bare_window
#   and bench/bench_bare_controls (default build/); --kt9config measures
#   another kt9config (a copy of an earlier build) against those windows.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
source "$top/tests/wine/xwindow.sh"
source "$top/scripts/lib/processes.sh"
after=5
rounds=3
build=$top/build
tool=""
while (($#)); do
  case "$1" in
    --after) after=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --kt9config) tool=$(realpath "$2"); shift 2 ;;
    -h | --help) sed -n '2,23p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "bench-memory.sh: unknown option '$1' (try --help)" >&2; exit 2 ;;
    *) build=$(cd "$1" && pwd); shift ;;
  esac
done
[[ -n "$tool" ]] || tool=$build/src/app/kt9config
readonly tool
readonly bare=$build/bench/bench_bare_window
readonly controls=$build/bench/bench_bare_controls
for file in "$tool" "$bare" "$controls"; do
  [[ -x "$file" ]] || { echo "bench-memory.sh: $file is missing: build it first" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/kt9-bench-memory.XXXXXX")
trap 'stop_started; rm -rf "$work"' EXIT
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
started+=($!)
wait_for 10 test -s "$work/display" || { echo "bench-memory.sh: Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(cat "$work/display") QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 LANGUAGE=en

# Resident KiB per mapping of PID: "KIB NAME" lines, anonymous mappings
# (no path) summed as [anonymous].
mappings() {
  awk '
    /^[0-9a-f]+-[0-9a-f]+ / { name = (NF >= 6) ? $6 : "[anonymous]"; next }
    /^Rss:/ { rss[name] += $2 }
    END { for (n in rss) if (rss[n] > 0) print rss[n], n }' "/proc/$1/smaps"
}

# sample NAME PROGRAM: the resident total in KiB, and the mappings into
# $work/NAME.maps.
sample() {
  local name=$1 program=$2
  "$program" >"$work/$name.out" 2>&1 &
  local pid=$!
  started+=("$pid")
  sleep "$after"
  awk '/^Rss:/ { print $2 }' "/proc/$pid/smaps_rollup" >>"$work/$name.totals"
  mappings "$pid" >"$work/$name.maps"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
}

for ((round = 1; round <= rounds; round++)); do
  sample bare "$bare"
  sample controls "$controls"
  sample kt9config "$tool"
done

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
bare_kib=$(median <"$work/bare.totals")
controls_kib=$(median <"$work/controls.totals")
tool_kib=$(median <"$work/kt9config.totals")
mib() { echo "$1 / 1024" | bc -l; }
printf 'resident %s s after start (median of %s):\n' "$after" "$rounds"
printf '  %-34s %6.1f MiB\n' "bare window" "$(mib "$bare_kib")"
printf '  %-34s %6.1f MiB\n' "bare window, kt9config's controls" "$(mib "$controls_kib")"
printf '  %-34s %6.1f MiB\n' "kt9config" "$(mib "$tool_kib")"
printf '  %-34s %6.1f MiB\n' "kt9config - bare window" "$(mib "($tool_kib - $bare_kib)")"
printf '  %-34s %6.1f MiB\n' "kt9config - kt9config's controls" "$(mib "($tool_kib - $controls_kib)")"
echo
echo "per mapping, last round (KiB resident; differences of 64 KiB or more):"
printf '  %8s %8s %9s %10s %10s  %s\n' bare controls kt9config "-bare" "-controls" mapping
# Library paths differ between the programs only by the program's own file,
# which is named as such.
for name in bare controls kt9config; do
  program=$bare
  [[ $name == controls ]] && program=$controls
  [[ $name == kt9config ]] && program=$tool
  sed "s#$program\$#[program]#" "$work/$name.maps" | awk -v n="$name" '{ print n, $1, $2 }'
done | awk '
  { kib[$3, $1] = $2; seen[$3] = 1 }
  END {
    for (m in seen) {
      b = kib[m, "bare"] + 0; c = kib[m, "controls"] + 0; k = kib[m, "kt9config"] + 0
      if (k - b >= 64 || b - k >= 64 || k - c >= 64 || c - k >= 64)
        printf "%d %8d %8d %9d %+10d %+10d  %s\n", k - c, b, c, k, k - b, k - c, m
    }
  }' | sort -n -r | cut -d" " -f2- | sed 's/^/  /'
echo
echo "loaded by kt9config only:"
join -v2 -1 2 -2 2 -o 0,2.1 \
  <(cat "$work/bare.maps" "$work/controls.maps" | sed "s#$bare\$#[program]#; s#$controls\$#[program]#" | sort -k2 -u) \
  <(sed "s#$tool\$#[program]#" "$work/kt9config.maps" | sort -k2) |
  awk '{ printf "  %8d KiB  %s\n", $2, $1 }'
