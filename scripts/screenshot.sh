#!/usr/bin/env bash
# Renders the window against the simulated router (port open, configuration
# received) under a virtual X server into docs/screenshot.png, the picture the
# README shows and the AppStream metadata points at. Builds what it needs.
#   screenshot.sh [FILE]          kt9config, the port clicked with xdotool
#   screenshot.sh --dark [FILE]   the window under a dark theme's palette, into
#                                 docs/screenshot-dark.png (build/tests/
#                                 screenshot_window, which picks the port itself)
#   screenshot.sh --isolated-listening [FILE]
#                                 a router holding COM3 isolated and listening
#                                 only, after a Save with nothing touched, into
#                                 docs/screenshot-isolated-listening.png; checks
#                                 that the save sent back exactly the record
#                                 received and that the router still holds it
#   screenshot.sh --empty-port [FILE]
#                                 the window moved from a configured router to
#                                 a port with nothing behind it, into
#                                 docs/screenshot-empty-port.png: the router's
#                                 options marked as not read there, no
#                                 firmware, the state field searching
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
mode=plain
case "${1:-}" in
  --dark) mode=dark; shift ;;
  --isolated-listening) mode=isolated; shift ;;
  --empty-port) mode=empty; shift ;;
esac
case $mode in
  dark) out=${1:-"$top/docs/screenshot-dark.png"} ;;
  isolated) out=${1:-"$top/docs/screenshot-isolated-listening.png"} ;;
  empty) out=${1:-"$top/docs/screenshot-empty-port.png"} ;;
  *) out=${1:-"$top/docs/screenshot.png"} ;;
esac
# The simulated router's record: its default, or for the isolated picture
# COM3 listening only while isolated, with the other options set too so that
# a slipped bit would show.
sim_record=()
sent=""
if [[ $mode == isolated || $mode == empty ]]; then
  sim_record=(--record 01050a0a0101)
  sent="KT9CMD\\x01\\x05\\x0a\\x0a\\x01\\x01;"
fi
say() { echo "screenshot.sh: $*"; }
die() { echo "screenshot.sh: $*" >&2; exit 1; }
source "$top/scripts/lib/processes.sh"

"$top/scripts/install-deps.sh"
KT9_BUILD_TARGETS="kt9config kt9sim kt9ctl screenshot_window" "$top/scripts/build.sh" "$top/build" >/dev/null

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

# A short name, so that the whole of it fits in the list.
link="/tmp/kt9-$$"
"$top/build/src/sim/kt9sim" "${sim_record[@]}" --link "$link" --log "$work/commands.log" >"$work/sim.out" &
started+=($!)
wait_for 10 test -s "$work/sim.out" || die "kt9sim did not start"
say "simulated KT-9 on $(head -n 1 "$work/sim.out")"

# A second port with nothing behind it, listed before the router's.
ports=$link
if [[ $mode == empty ]]; then
  empty="/tmp/kt9-$$-empty"
  "$top/build/src/sim/kt9sim" --silent --link "$empty" --log "$work/empty.log" >"$work/empty.out" &
  started+=($!)
  wait_for 10 test -s "$work/empty.out" || die "the silent kt9sim did not start"
  ports="$empty,$link"
fi

if [[ $mode == dark ]]; then
  LC_ALL=C.UTF-8 LANGUAGE=en QT_QPA_PLATFORM=xcb \
    "$top/build/tests/screenshot_window" --port "$link" --dark >"$work/window.out" &
  started+=($!)
  window=$(timeout 20 xdotool search --sync --onlyvisible --name 'KT-9 Configuration' | head -n 1)
  wait_for 10 grep -qx ready "$work/window.out" || die "the window did not show the configuration"
  # The reply is on screen a moment after the strip says so.
  sleep 1
  xwd -silent -id "$window" | xwdtopnm 2>/dev/null | pnmtopng >"$out"
  say "wrote $out"
  exit 0
fi

# English captions whatever the machine's language is.
LC_ALL=C.UTF-8 LANGUAGE=en KT9_EXTRA_PORTS="$ports" QT_QPA_PLATFORM=xcb \
  "$top/build/src/app/kt9config" &
window_pid=$!
started+=($window_pid)
window=$(timeout 20 xdotool search --sync --onlyvisible --name 'KT-9 Configuration' | head -n 1)

# The simulator's link is the last entry of the port list: click the list's
# first entry ("Disable") to give it the focus, then pick the last with End.
# The window may take a moment to take input after it shows: try again.
for _ in $(seq 20); do
  xdotool mousemove --sync --window "$window" 40 80 click 1 key End
  grep -q 'KT9GET;' "$work/commands.log" && break
  sleep 0.5
done
wait_for 10 grep -q 'KT9GET;' "$work/commands.log" || die "the window did not open the router's port"
# The reply is on screen a moment after the router has heard the request.
sleep 1

if [[ $mode == isolated ]]; then
  # Save, with nothing touched: the button's centre as laid out.
  xdotool mousemove --sync --window "$window" 454 322 click 1
  wait_for 10 grep -q 'KT9CMD' "$work/commands.log" || die "the window sent no save"
  grep -qF "$sent" "$work/commands.log" || die "the save did not send back the record received"
  # The strip's verdict is on screen a moment after the router answers.
  sleep 1
fi

if [[ $mode == empty ]]; then
  # Up: the port before the router's, where nothing answers. The window asks
  # there once a second; the picture is taken once it has asked twice.
  xdotool key --window "$window" Up
  wait_for 10 grep -q 'KT9GET;' "$work/empty.log" || die "the window did not open the empty port"
  asked_twice() { (($(grep -c 'KT9GET;' "$work/empty.log") >= 2)); }
  wait_for 10 asked_twice || die "the window did not search on the empty port"
fi

xwd -silent -id "$window" | xwdtopnm 2>/dev/null | pnmtopng >"$out"
say "wrote $out"

if [[ $mode == isolated ]]; then
  # The window lets go of the port; then kt9ctl reads what the router holds.
  kill "$window_pid"
  wait "$window_pid" 2>/dev/null || true
  "$top/build/src/ctl/kt9ctl" get --port "$link" || die "kt9ctl could not read the router"
fi
