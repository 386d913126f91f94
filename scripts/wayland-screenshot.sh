#!/usr/bin/env bash
# Renders the window as a native Wayland client against the simulated router
# (port open, configuration received) into docs/screenshot-wayland.png.
# weston runs on its headless backend (scripts/wayland-compositor.sh); the
# picture is weston's own screenshot of its output (weston-screenshooter,
# which weston offers with --debug), cut to the window at the plain
# background's edge, so it shows the window with the decorations Qt draws
# for it on Wayland. Nothing outside a Wayland client can click in it, so
# the window picks the simulator's port itself (build/tests/screenshot_window).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-"$top/docs/screenshot-wayland.png"}
say() { echo "wayland-screenshot.sh: $*"; }
die() { echo "wayland-screenshot.sh: $*" >&2; exit 1; }
source "$top/scripts/lib/processes.sh"

"$top/scripts/install-deps.sh"
KT9_BUILD_TARGETS="kt9sim screenshot_window" "$top/scripts/build.sh" "$top/build" >/dev/null

work=$(mktemp -d)
cleanup() {
  stop_started
  "$top/scripts/wayland-compositor.sh" stop "$work/wayland"
  rm -rf "$work"
}
trap cleanup EXIT

"$top/scripts/wayland-compositor.sh" start "$work/wayland" >/dev/null
export XDG_RUNTIME_DIR="$work/wayland/runtime" WAYLAND_DISPLAY=kt9-wayland
say "weston (headless) on $WAYLAND_DISPLAY"

# A short name, so that the whole of it fits in the list.
link="/tmp/kt9-$$"
"$top/build/src/sim/kt9sim" --link "$link" --log "$work/commands.log" >"$work/sim.out" &
started+=($!)
wait_for 20 test -s "$work/sim.out" || die "kt9sim did not start"
say "simulated KT-9 on $(head -n 1 "$work/sim.out")"

# English captions whatever the machine's language is.
LC_ALL=C.UTF-8 LANGUAGE=en QT_QPA_PLATFORM=wayland \
  "$top/build/tests/screenshot_window" --port "$link" >"$work/window.out" &
started+=($!)
wait_for 20 grep -qx ready "$work/window.out" || die "the window did not show the configuration"
# The reply is on screen a frame after the strip says so.
sleep 1

(cd "$work" && weston-screenshooter)
shot=$(ls "$work"/wayland-screenshot-*.png)
pngtopnm "$shot" | pnmcrop -quiet | pnmtopng >"$out"
say "wrote $out"
