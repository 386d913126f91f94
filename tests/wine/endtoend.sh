#!/usr/bin/env bash
# The Windows programs as a user gets them, under Wine, against the simulated
# router: the NSIS installer installs them silently into a fresh Wine prefix;
# kt9sim (a Linux program) serves a pseudo-terminal that the prefix sees as
# COM7. kt9ctl.exe must print what the Linux kt9ctl prints for the same
# commands, with the same exit statuses, and the window must list COM7, find
# the router with and without Auto, and store an edited configuration with
# Save.
#
# The pseudo-terminal gets modem lines (the kt9modemlines preload), so that
# Wine treats COM7 as it treats an adapter: a wait for input then lasts
# until input comes, where without modem lines it ends at once.
#
# Usage: endtoend.sh INSTALLER LINUX_BUILD_DIR
#   INSTALLER        kt9config-<version>-win64.exe (cpack in the Windows build)
#   LINUX_BUILD_DIR  a Linux build with src/sim/kt9sim, src/ctl/kt9ctl and
#                    src/testsupport/libkt9modemlines.so
# KT9_WINE_SCREENSHOT=FILE.png also keeps a picture of the window with the
# configuration received.
set -euo pipefail
installer=$(realpath "${1:?usage: endtoend.sh INSTALLER LINUX_BUILD_DIR}")
linux_build=$(realpath "${2:?usage: endtoend.sh INSTALLER LINUX_BUILD_DIR}")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/xwindow.sh"
source "$here/../../scripts/lib/processes.sh"
sim=$linux_build/src/sim/kt9sim
linux_ctl=$linux_build/src/ctl/kt9ctl
modem_lines=$linux_build/src/testsupport/libkt9modemlines.so
for file in "$installer" "$sim" "$linux_ctl" "$modem_lines"; do
  [[ -x "$file" || -f "$file" ]] || { echo "endtoend.sh: $file is missing" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/kt9-wine-e2e.XXXXXX")
export WINEPREFIX=$work/prefix WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# English texts in the window and in Wine.
export LC_ALL=C.UTF-8 LANGUAGE=en
readonly install_dir='C:\kt9'
readonly wine_ctl="$install_dir\\bin\\kt9ctl.exe"
readonly wine_tool="$install_dir\\bin\\kt9config.exe"
readonly com_port=COM7
readonly missing_com_port=COM9
readonly title="KT-9 Configuration"

xvfb_pid=""
sim_pid=""
tool_pid=""
say() { echo "endtoend.sh: $*"; }
# Every Windows program runs with the modem-lines preload; the Linux ones
# see the plain pseudo-terminal.
wine() { LD_PRELOAD=$modem_lines command wine "$@"; }
stop() { [[ -n "$1" ]] && kill "$1" 2>/dev/null && wait "$1" 2>/dev/null || true; }
cleanup() {
  stop "$tool_pid"
  stop "$sim_pid"
  wineserver -k >/dev/null 2>&1 || true
  stop "$xvfb_pid"
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  say "FAIL: $*"
  [[ -f "$work/sim.log" ]] && { say "the simulator's log:"; cat "$work/sim.log"; }
  [[ -s "$work/tool.out" ]] && { say "kt9config.exe's output:"; cat "$work/tool.out"; }
  exit 1
}
pass() { say "ok: $*"; }

# Starts kt9sim with the given options on a new pseudo-terminal and points
# the prefix's COM7 at it.
start_sim() {
  stop "$sim_pid"
  : >"$work/sim.out"
  "$sim" --log "$work/sim.log" "$@" >"$work/sim.out" &
  sim_pid=$!
  wait_for 10 test -s "$work/sim.out" || fail "kt9sim did not start"
  device=$(head -n 1 "$work/sim.out")
  ln -sfn "$device" "$WINEPREFIX/dosdevices/${com_port,,}"
}

# --- a fresh prefix, a display, and the installed programs ----------------
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
wait_for 10 test -s "$work/display" || fail "Xvfb did not start"
export DISPLAY=:$(cat "$work/display")

say "creating a Wine prefix in $WINEPREFIX"
# The server stays up for the whole test: the COM7 entry added to the
# registry below lives only as long as it does.
wineboot --init >/dev/null 2>&1
wineserver -w
"$here/prefix-fonts.sh" "$WINEPREFIX"
wineserver -p >/dev/null 2>&1

say "installing $(basename "$installer") silently into $install_dir"
wine "$installer" /S "/D=$install_dir" >/dev/null 2>&1 || fail "the installer failed"
installed=$WINEPREFIX/drive_c/kt9
for file in bin/kt9config.exe bin/kt9ctl.exe bin/Qt6Core.dll bin/platforms/qwindows.dll Uninstall.exe; do
  [[ -f "$installed/$file" ]] || fail "the installer did not install $file"
done
[[ -n $(find "$WINEPREFIX/drive_c" -iname "$title.lnk" -path '*Start Menu*') ]] ||
  fail "the installer made no Start-menu entry"
pass "installed, with an uninstaller and a Start-menu entry"

start_sim
wine reg add 'HKLM\HARDWARE\DEVICEMAP\SERIALCOMM' /v '\Device\Serial7' /t REG_SZ /d "$com_port" /f \
  >/dev/null 2>&1 || fail "could not list $com_port in the registry"

# --- kt9ctl.exe against the Linux kt9ctl ----------------------------------
# Output with the port's name in it reads the same on both systems.
normalise() { tr -d '\r' | sed -e "s#$device#PORT#g" -e "s#$com_port#PORT#g"; }

# same [--fresh] EXPECTED_STATUS ARGS...: runs kt9ctl with ARGS on Linux
# (PORT is the simulator's device, NOPORT a missing one) and under Wine (COM7
# and COM9), and compares standard output and exit status. --fresh restores
# the router's defaults between the two, so that a command which changes the
# router finds it under Wine as it was on Linux (set says what it changed).
same() {
  local fresh=false
  [[ $1 == --fresh ]] && { fresh=true; shift; }
  local expected=$1
  shift
  local linux_args=("${@//NOPORT//dev/kt9-missing}")
  local wine_args=("${@//NOPORT/$missing_com_port}")
  linux_args=("${linux_args[@]//PORT/$device}")
  wine_args=("${wine_args[@]//PORT/$com_port}")
  local linux_status=0 wine_status=0
  (cd "$work" && "$linux_ctl" "${linux_args[@]}") >"$work/linux.raw" 2>"$work/linux.err" || linux_status=$?
  if $fresh; then
    "$linux_ctl" defaults --port "$device" >/dev/null 2>&1 || fail "kt9ctl defaults failed between the runs"
  fi
  # A hung kt9ctl.exe fails here instead of at the test's own time limit.
  (cd "$work" && LD_PRELOAD=$modem_lines timeout 120 wine "$wine_ctl" "${wine_args[@]}") \
    >"$work/wine.raw" 2>"$work/wine.err" || wine_status=$?
  normalise <"$work/linux.raw" >"$work/linux.out"
  normalise <"$work/wine.raw" >"$work/wine.out"
  diff -u "$work/linux.out" "$work/wine.out" >"$work/diff" ||
    fail "kt9ctl $* prints differently under Wine:"$'\n'"$(cat "$work/diff")"$'\n'"$(cat "$work/wine.err")"
  [[ $linux_status == "$wine_status" ]] ||
    fail "kt9ctl $*: status $linux_status on Linux, $wine_status under Wine ($(cat "$work/wine.err"))"
  [[ $linux_status == "$expected" ]] ||
    fail "kt9ctl $*: status $linux_status, expected $expected ($(cat "$work/linux.err"))"
  pass "kt9ctl $* (status $expected)"
}

ports=$(wine "$wine_ctl" ports | tr -d '\r')
grep -qw "$com_port" <<<"$ports" || fail "kt9ctl.exe ports does not list $com_port:"$'\n'"$ports"
pass "kt9ctl.exe ports lists $com_port"

same 0 get --port PORT
same 0 get --port PORT --json
same 0 find PORT
same --fresh 0 set --port PORT rts=usb,com2 listen=none isolated=yes
same 0 get --port PORT --auto
"$linux_ctl" export --port "$device" >"$work/profile.json"
same 0 apply profile.json --port PORT
echo '{"format": "kt9-config", "version": 1' >"$work/broken.json"
same 5 apply broken.json --port PORT
same 2 set --port PORT listen=com3 isolated=yes
same 2 get --port PORT --baud 1234
same 3 get --port NOPORT
same 4 get --port PORT --baud 19200
start_sim --ignore rts
same 1 set --port PORT rts=all
# A port with nothing behind it: every speed is tried and the search ends
# as on Linux, where Wine's open used to wait for input that never came.
start_sim --silent
same 4 find PORT

# --- the window -----------------------------------------------------------
# Positions in the window's client area, which is the X window under Xvfb
# without a window manager: the port list's third entry (COM7, after "Disable" and COM1), the
# Auto box, COM1's DTR box, Save.
readonly list_third_entry=(40 111)
readonly auto_box=(406 39)
readonly com1_dtr_box=(358 175)
readonly save_button=(454 321)

start_tool() {
  stop "$tool_pid"
  LD_PRELOAD=$modem_lines command wine "$wine_tool" >"$work/tool.out" 2>&1 &
  tool_pid=$!
  # Generous: a loaded machine has been seen to take over 10 s.
  window=$(find_window "$title" 120) || fail "kt9config.exe showed no window"
}
click() { xdotool mousemove --sync --window "$window" "$1" "$2" click 1; }

# The share of lime pixels the status strip shows with "Configuration
# received", in thousandths of the window.
lime_pixels() {
  xwd -silent -id "$window" | xwdtopnm 2>/dev/null | pnmnoraw |
    awk 'NR > 3 { for (i = 1; i <= NF; i += 3) if ($i == 0 && $(i + 1) == 255 && $(i + 2) == 0) n++ } END { print n + 0 }'
}
shows_received() { (($(lime_pixels) > 500)); }

# Whether the Baud rate box's field holds text: dark pixels in its edit area
# (the field is white, the text black; the arrow is left out).
readonly baud_text_area=(285 36 70 16) # left top width height
baud_text_pixels() {
  xwd -silent -id "$window" | xwdtopnm 2>/dev/null |
    pnmcut -left "${baud_text_area[0]}" -top "${baud_text_area[1]}" \
      -width "${baud_text_area[2]}" -height "${baud_text_area[3]}" | pnmnoraw |
    awk 'NR > 3 { for (i = 1; i <= NF; i += 3) if ($i < 96 && $(i + 1) < 96 && $(i + 2) < 96) n++ } END { print n + 0 }'
}
shows_baud_text() { (($(baud_text_pixels) > 20)); }

# Picks COM7, the list's third entry, with one click: a click on another
# entry followed by a key lets Wine deliver the mouse release after the key,
# which picks the port a second time, reopening it at the speed the Baud
# rate box shows by then. The list fills on the first tick: try until the
# router hears the tool. The first request goes out on the tick after the
# port opens: a try waits several ticks for it.
pick_com7() {
  # Clicks until the window opens the port, and not once more: the list is
  # empty until the window's first tick, but a click on the open port
  # reopens it at the speed the Baud rate box names by then, which after a
  # configuration is the record's, not the one the router answers at.
  # A second click sent while the first is still on its way does that too,
  # and on a loaded machine the way takes seconds: each try waits long.
  local opened_before
  opened_before=$(opened)
  for _ in $(seq 6); do
    click "${list_third_entry[@]}"
    wait_for 20 test "$(opened)" -gt "$opened_before" && return 0
  done
  fail "kt9config.exe did not open $com_port from its port list"
}
opened() { grep -c '^# port opened on the PC side' "$work/sim.log" || true; }

# The configuration the router holds now, as the Linux kt9ctl prints it
# (one space between the columns), into FILE. Not while the window holds the
# port: it would be in use.
router_config() {
  "$linux_ctl" get --port "$device" --baud "$1" 2>"$work/config.err" | tr -s ' ' >"$2"
}

# save_edited SPEED: ticks COM1's DTR box off in the window, presses Save and
# checks that the router stored exactly that ($work/before holds what the
# router had).
save_edited() {
  local speed=$1
  local saves_before
  saves_before=$(grep -c '^KT9CMD' "$work/sim.log" || true)
  click "${com1_dtr_box[@]}"
  click "${save_button[@]}"
  wait_for 10 test "$(grep -c '^KT9CMD' "$work/sim.log")" -gt "$saves_before" ||
    fail "Save did not reach the router"
  stop "$tool_pid"
  tool_pid=""
  # Wine lets go of the port a moment after the program has ended.
  wait_for 10 router_config "$speed" "$work/after" ||
    fail "could not read the router after the save: $(cat "$work/config.err")"
  grep -q '^COM1 [a-z]* on ' "$work/before" || fail "COM1 DTR was not on before the edit"
  diff <(sed 's/^\(COM1 [a-z]* \)on /\1off /' "$work/before") "$work/after" >/dev/null ||
    fail "the router did not store the window's edit:"$'\n'"$(diff "$work/before" "$work/after")"
}

start_sim --record '01 05 0f 00 00 01'
router_config 9600 "$work/before" || fail "could not read the router: $(cat "$work/config.err")"
start_tool
pick_com7
wait_for 15 shows_received || fail "the window did not show the configuration at 9600 baud"
shows_baud_text || fail "the Baud rate box shows no text after the configuration"
if [[ -n "${KT9_WINE_SCREENSHOT:-}" ]]; then
  xwd -silent -id "$window" | xwdtopnm 2>/dev/null | pnmtopng >"$KT9_WINE_SCREENSHOT"
  say "wrote $KT9_WINE_SCREENSHOT"
fi
save_edited 9600
pass "the window lists $com_port, shows the router's configuration at 9600 baud and saves an edit"

start_sim --baud 38400 --record '03 05 0f 00 00 01'
router_config 38400 "$work/before" || fail "could not read the router: $(cat "$work/config.err")"
start_tool
click "${auto_box[@]}"
pick_com7
wait_for 20 shows_received || fail "the window did not find the router at 38400 baud with Auto"
save_edited 38400
pass "with Auto the window finds the router at 38400 baud and saves an edit"

# A router whose record names 19200 baud while it answers at 9600: the window
# opened at 9600 without Auto stays configured (the Baud rate box showing the
# record's speed, in text a user can read), asks nothing more, and Save
# reaches the router.
gets() { grep -c 'KT9GET;' "$work/sim.log" || true; }
start_sim --record '02 05 0f 00 00 01'
router_config 9600 "$work/before" || fail "could not read the router: $(cat "$work/config.err")"
start_tool
pick_com7
wait_for 15 shows_received || fail "the window did not show the configuration naming 19200 baud"
configured_gets=$(gets)
# Searching again would ask once a second.
if wait_for 4 test "$(gets)" -gt "$configured_gets"; then
  fail "the window went back to searching after the configuration naming 19200 baud"
fi
shows_baud_text || fail "the Baud rate box shows no text after the configuration"
save_edited 9600
pass "a configuration naming another speed than the port's stays configured, and Save reaches the router"

# COM12, and COM names in any case: kt9ctl.exe lists the port and reaches the
# router however the name is written, and the window opens it from its list.
readonly high_com_port=COM12
start_sim --record '01 05 0f 00 00 01'
ln -sfn "$device" "$WINEPREFIX/dosdevices/${high_com_port,,}"
wine reg delete 'HKLM\HARDWARE\DEVICEMAP\SERIALCOMM' /v '\Device\Serial7' /f >/dev/null 2>&1 ||
  fail "could not take $com_port off the registry's list"
wine reg add 'HKLM\HARDWARE\DEVICEMAP\SERIALCOMM' /v '\Device\Serial12' /t REG_SZ \
  /d "$high_com_port" /f >/dev/null 2>&1 || fail "could not list $high_com_port in the registry"
ports=$(wine "$wine_ctl" ports | tr -d '\r')
grep -qw "$high_com_port" <<<"$ports" || fail "kt9ctl.exe ports does not list $high_com_port:"$'\n'"$ports"
for name in COM12 com12 Com12 '\\.\com12'; do
  wine "$wine_ctl" get --port "$name" >"$work/high.out" 2>"$work/high.err" ||
    fail "kt9ctl.exe get --port $name failed: $(cat "$work/high.err")"
  grep -q '^COM1 ' "$work/high.out" || fail "kt9ctl.exe get --port $name printed no configuration"
done
pass "kt9ctl.exe lists $high_com_port and reaches the router as COM12, com12, Com12 and \\\\.\\com12"
router_config 9600 "$work/before" || fail "could not read the router: $(cat "$work/config.err")"
start_tool
pick_com7
wait_for 15 shows_received || fail "the window did not show the configuration on $high_com_port"
save_edited 9600
pass "the window opens $high_com_port from its list, shows the configuration and saves an edit"

say "uninstalling"
wine "$installed/Uninstall.exe" /S >/dev/null 2>&1 || fail "the uninstaller failed"
# The uninstaller runs on from a copy of itself and returns at once.
wait_for 60 test ! -e "$installed/bin/kt9config.exe" || fail "the uninstaller left kt9config.exe"
pass "the uninstaller removes the programs"

say "all passed"
