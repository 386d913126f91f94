# shellcheck shell=bash
# Sourced by the scripts that start helper processes (a display server, the
# simulated router, the window) and wait for them.

# wait_for SECONDS COMMAND...: runs the command every 0.1 s until it succeeds;
# fails, silently, once SECONDS have passed. Some callers expect it to fail.
wait_for() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}

# Background processes to end when the script ends: add each with
# started+=($!) and call stop_started from the exit trap. The last started
# ends first: the window before its display server. wait gives the status
# of the killed process, which must not end the cleanup.
started=()
stop_started() {
  local i
  for ((i = ${#started[@]} - 1; i >= 0; i--)); do
    kill "${started[i]}" 2>/dev/null && wait "${started[i]}" 2>/dev/null || true
  done
}
