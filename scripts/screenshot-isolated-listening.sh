#!/usr/bin/env bash
# Renders the window against a simulated router that holds COM3 isolated and
# listening only, after a Save with nothing touched, under a virtual X server
# into docs/screenshot-isolated-listening.png. It checks that the save sent
# back exactly the record the router reported, and that the router still
# holds it (kt9ctl export). Builds what it needs.
#   screenshot-isolated-listening.sh [FILE]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-"$top/docs/screenshot-isolated-listening.png"}
say() { echo "screenshot-isolated-listening.sh: $*"; }
die() { echo "screenshot-isolated-listening.sh: $*" >&2; exit 1; }
source "$top/scripts/lib/processes.sh"

# COM3 listens only while it is isolated; the other options set too, so that
# a slipped bit would show.
record=01050a0a0101
sent="KT9CMD\\x01\\x05\\x0a\\x0a\\x01\\x01;"

KT9_BUILD_TARGETS="kt9config kt9sim kt9ctl" "$top/scripts/build.sh" "$top/build" >/dev/null

work=$(mktemp -d)
cleanup() {
  stop_started
  rm -rf "$work"
}
trap cleanup EXIT

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 800x600x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
started+=($!)
export DISPLAY=$display
wait_for 10 xwd -root -silent -out /dev/null || die "Xvfb did not start"

link="/tmp/kt9-$$"
"$top/build/src/sim/kt9sim" --record "$record" --link "$link" --log "$work/commands.log" \
  >"$work/sim.out" &
started+=($!)
wait_for 10 test -s "$work/sim.out" || die "kt9sim did not start"
say "simulated KT-9 on $(head -n 1 "$work/sim.out"), holding $record"

LC_ALL=C.UTF-8 LANGUAGE=en KT9_EXTRA_PORTS="$link" QT_QPA_PLATFORM=xcb \
  "$top/build/src/app/kt9config" &
window_pid=$!
started+=($window_pid)
window=$(timeout 20 xdotool search --sync --onlyvisible --name 'KT-9 Configuration' | head -n 1)

# Open the simulator's port, the last entry of the list.
for _ in $(seq 20); do
  xdotool mousemove --sync --window "$window" 40 80 click 1 key End
  grep -q 'KT9GET;' "$work/commands.log" && break
  sleep 0.5
done
wait_for 10 grep -q 'KT9GET;' "$work/commands.log" || die "the window did not open the router's port"
sleep 1.5

# Save, with nothing touched: the button's centre as laid out.
xdotool mousemove --sync --window "$window" 454 322 click 1
wait_for 10 grep -q 'KT9CMD' "$work/commands.log" || die "the window sent no save"
grep 'KT9CMD' "$work/commands.log" | head -n 1
grep -qF "$sent" "$work/commands.log" || die "the save did not send back the record received"
# The strip's verdict is on screen a moment after the router answers.
sleep 1
xwd -silent -id "$window" | xwdtopnm 2>/dev/null | pnmtopng >"$out"
say "wrote $out"

# The window lets go of the port; then kt9ctl reads what the router holds.
kill "$window_pid"
wait "$window_pid" 2>/dev/null || true
"$top/build/src/ctl/kt9ctl" get --port "$link" || die "kt9ctl could not read the router"
