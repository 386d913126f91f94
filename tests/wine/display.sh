#!/usr/bin/env bash
# The virtual X server the test programs share under Wine (a CTest fixture):
#   display.sh start DIR   starts Xvfb on a free display and writes its
#                          number to DIR/display, its pid to DIR/pid
#   display.sh stop DIR    ends it
# Qt's offscreen platform has no fonts on Windows, so the window tests use
# the real Windows platform, drawn by Wine on this server. An Xvfb left by
# an interrupted run ends on its own after an hour.
set -euo pipefail
action=${1:?usage: display.sh start|stop DIR}
dir=${2:?usage: display.sh start|stop DIR}
readonly lifetime=3600

case "$action" in
  start)
    "$0" stop "$dir"
    mkdir -p "$dir"
    rm -f "$dir/display"
    # Detached from CTest's pipes, so that this step ends while Xvfb runs.
    setsid timeout "$lifetime" Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp \
      3>"$dir/display" </dev/null >"$dir/xvfb.log" 2>&1 &
    echo $! >"$dir/pid"
    for _ in $(seq 100); do
      [[ -s "$dir/display" ]] && { echo "Xvfb on :$(cat "$dir/display")"; exit 0; }
      sleep 0.1
    done
    echo "display.sh: Xvfb did not start:" >&2
    cat "$dir/xvfb.log" >&2
    exit 1
    ;;
  stop)
    if [[ -f "$dir/pid" ]]; then
      kill "$(cat "$dir/pid")" 2>/dev/null || true
      rm -f "$dir/pid" "$dir/display"
    fi
    ;;
  *)
    echo "usage: display.sh start|stop DIR" >&2
    exit 2
    ;;
esac
