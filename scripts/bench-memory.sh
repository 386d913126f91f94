#!/usr/bin/env bash
# Resident memory at start: kt9config against the bare Qt window with the
# same controls (bench/startup/bare_window.cpp), each started alone under a
# private Xvfb and read AFTER seconds (default 5) after its start, in ROUNDS
# (default 3) interleaved rounds; the medians of the resident total
# (/proc/PID/smaps_rollup), then where kt9config's extra lies: resident KiB
# per mapping (each library, the heap, anonymous memory), from
# /proc/PID/smaps of the last round, the mappings that differ by at least
# 64 KiB, largest difference first.
#
# Usage: bench-memory.sh [--after SECONDS] [--rounds N] [--kt9config PATH] [BUILD_DIR]
#   BUILD_DIR: a Linux build with src/app/kt9config and
#   bench/bench_bare_window (default build/); --kt9config measures another
#   kt9config (a copy of an earlier build) against that bare window.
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
    -h | --help) sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "bench-memory.sh: unknown option '$1' (try --help)" >&2; exit 2 ;;
    *) build=$(cd "$1" && pwd); shift ;;
  esac
done
[[ -n "$tool" ]] || tool=$build/src/app/kt9config
readonly tool
readonly bare=$build/bench/bench_bare_window
for file in "$tool" "$bare"; do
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
  sample kt9config "$tool"
done

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
bare_kib=$(median <"$work/bare.totals")
tool_kib=$(median <"$work/kt9config.totals")
printf 'resident %s s after start (median of %s):\n' "$after" "$rounds"
printf '  %-28s %8.1f MiB\n' "bare window, same controls" "$(echo "$bare_kib / 1024" | bc -l)"
printf '  %-28s %8.1f MiB\n' "kt9config" "$(echo "$tool_kib / 1024" | bc -l)"
printf '  %-28s %8.1f MiB\n' "difference" "$(echo "($tool_kib - $bare_kib) / 1024" | bc -l)"
echo
echo "per mapping, last round (KiB resident; differences of 64 KiB or more):"
printf '  %8s %8s %8s  %s\n' bare kt9config diff mapping
# Library paths differ between the two programs only by the program's own
# file, which is named as such.
join -a1 -a2 -e0 -o 0,1.1,2.1 -1 2 -2 2 \
  <(sed "s#$bare\$#[program]#" "$work/bare.maps" | sort -k2) \
  <(sed "s#$tool\$#[program]#" "$work/kt9config.maps" | sort -k2) |
  awk '{ d = $3 - $2; if (d >= 64 || d <= -64) print d, $2, $3, $1 }' | sort -n -r |
  awk '{ printf "  %8d %8d %+8d  %s\n", $2, $3, $1, $4 }'
echo
echo "loaded by kt9config only:"
join -v2 -1 2 -2 2 -o 0,2.1 \
  <(sed "s#$bare\$#[program]#" "$work/bare.maps" | sort -k2) \
  <(sed "s#$tool\$#[program]#" "$work/kt9config.maps" | sort -k2) |
  awk '{ printf "  %8d KiB  %s\n", $2, $1 }'
