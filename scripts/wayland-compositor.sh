#!/usr/bin/env bash
# A Wayland desktop without a screen: weston on its headless backend, for the
# window's tests (a CTest fixture) and its Wayland screenshot.
#   wayland-compositor.sh start DIR   starts weston with DIR/runtime as its
#                                     XDG_RUNTIME_DIR and the socket kt9-wayland
#   wayland-compositor.sh stop DIR    ends it
# Clients connect with XDG_RUNTIME_DIR=DIR/runtime WAYLAND_DISPLAY=kt9-wayland.
# It draws with pixman, so that a screenshot has pixels, and offers weston's
# debug interfaces (--debug): the scene graph and the screenshooter. A weston
# left by an interrupted run ends on its own after an hour.
set -euo pipefail
action=${1:?usage: wayland-compositor.sh start|stop DIR}
dir=${2:?usage: wayland-compositor.sh start|stop DIR}
readonly socket=kt9-wayland
readonly lifetime=3600

case "$action" in
  start)
    command -v weston >/dev/null || {
      echo "wayland-compositor.sh: weston is not installed: run scripts/install-deps.sh" >&2
      exit 1
    }
    "$0" stop "$dir"
    mkdir -p "$dir"
    rm -rf "$dir/runtime"
    # Wayland clients insist on a runtime folder that only its owner reads.
    mkdir -m 0700 "$dir/runtime"
    # A plain background and no panel, so that a screenshot is cut to the
    # window by its border; no idle fade to black during a long run.
    cat >"$dir/weston.ini" <<'INI'
[core]
idle-time=0

[shell]
background-color=0xff4a5561
panel-position=none
locking=false
INI
    # Detached from CTest's pipes, so that this step ends while weston runs.
    XDG_RUNTIME_DIR="$dir/runtime" setsid timeout "$lifetime" \
      weston --backend=headless-backend.so --socket="$socket" --use-pixman \
      --width=1280 --height=1024 --debug --config="$dir/weston.ini" \
      --log="$dir/weston.log" </dev/null >/dev/null 2>&1 &
    echo $! >"$dir/pid"
    for _ in $(seq 100); do
      if [[ -S "$dir/runtime/$socket" ]]; then
        echo "weston on XDG_RUNTIME_DIR=$dir/runtime WAYLAND_DISPLAY=$socket"
        exit 0
      fi
      kill -0 "$(cat "$dir/pid")" 2>/dev/null || break
      sleep 0.1
    done
    echo "wayland-compositor.sh: weston did not start:" >&2
    cat "$dir/weston.log" >&2 || true
    exit 1
    ;;
  stop)
    if [[ -f "$dir/pid" ]]; then
      kill "$(cat "$dir/pid")" 2>/dev/null || true
      rm -f "$dir/pid"
    fi
    ;;
  *)
    echo "usage: wayland-compositor.sh start|stop DIR" >&2
    exit 2
    ;;
esac
