# Sourced by the Wine scripts. find_window TITLE [SECONDS]: waits until a
# visible X window with that title is mapped and prints its id. It asks
# again every 20 ms rather than using xdotool's --sync, which gives up with
# BadWindow when one of the short-lived windows Wine makes at start-up
# vanishes under it.
find_window() {
  local wanted=$1 timeout=${2:-60}
  local deadline=$((SECONDS + timeout)) id
  while ((SECONDS < deadline)); do
    id=$(xdotool search --onlyvisible --name "$wanted" 2>/dev/null | head -n 1 || true)
    [[ -n "$id" ]] && { echo "$id"; return 0; }
    sleep 0.02
  done
  return 1
}
