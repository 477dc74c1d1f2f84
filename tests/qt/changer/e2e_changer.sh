#!/usr/bin/env bash
# End to end: the real Tokinoe in a temporary install folder, on a private
# Xvfb with a tray host (trayer), clicked with xdotool; the X root window is
# read back with ImageMagick. The tray cases put the icon in the trays of
# desktop panels instead (XFCE, MATE, LXQt) on a session bus of their own;
# the sway cases run the changer in a headless sway session, read back with
# grim. Every server and panel the test starts is stopped again, whatever
# happens.
#
# usage: e2e_changer.sh CASE TOKINOE BIN_DIR
#   CASE: boundaries | erase | first-start | instance-sigterm | gnome | sound | hand-off
#         | box-tray | bad-sound | session-save | display-lost | box-sigterm | outside-edits
#         | sway | wayland-unknown | monitors | tray-xfce | tray-xfce-xembed | tray-mate
#         | tray-lxqt
#   BIN_DIR holds tokinoe-cli, tokinoe-fonts.conf and (for hand-off and
#   outside-edits) TokinoeEditer.
# Exit 77 (skipped) when a tool the case needs is missing.
# With E2E_SHOTS=DIR, the screenshots are kept in DIR.
set -euo pipefail
source "$(dirname "$0")/../../support/sound-and-load.sh"

case_name=$1
tokinoe=$2
bin=$3

need() {
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "e2e_changer: $tool is not installed"; exit 77; }
  done
}
need Xvfb trayer xdotool import convert

fail() {
  echo "e2e_changer $case_name: $*" >&2
  if [[ -f ${work:-}/changer.log ]]; then
    echo "--- changer output:" >&2
    tail -n 40 "$work/changer.log" >&2
  fi
  exit 1
}

work=$(mktemp -d)
app=$work/app
pids=()
# The processes that $1 started, and theirs: a panel's plugins, the services
# that a session bus started on demand.
descendants() {
  local child
  for child in $(pgrep -P "$1"); do
    descendants "$child"
    echo "$child"
  done
}
cleanup() {
  local pid all=()
  for pid in "${pids[@]}"; do
    all+=($(descendants "$pid") "$pid")
  done
  for pid in "${all[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$app" "$work/run" "$work/config" "$work/cache" "$work/home"
chmod 700 "$work/run"
cp "$tokinoe" "$app/Tokinoe"
cp "$bin/tokinoe-fonts.conf" "$app/"

# A session of our own: no desktop, no session bus, our own marker folder for
# the single-instance lock, autostart entries and wallpaper copies.
unset XDG_CURRENT_DESKTOP XDG_SESSION_DESKTOP DESKTOP_SESSION WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
unset FAKETIME FAKETIME_DONT_FAKE_MONOTONIC LD_PRELOAD
export XDG_RUNTIME_DIR=$work/run XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache
export HOME=$work/home
export QT_QPA_PLATFORM=xcb TOKINOE_TRACE=1

Width=320
Height=240

start_xvfb() {
  # Xvfb picks a free display itself and tells us which. Without -noreset the
  # server resets whenever its last client leaves, and a client connecting
  # during the reset is hung up on: the first `xdotool search` below often
  # comes and goes before trayer has connected. The font path is the
  # server's own fonts alone: X clients drawn with core fonts (xsm) look the
  # same whichever fonts the machine has installed.
  Xvfb -displayfd 3 -screen 0 ${Width}x${Height}x24 -noreset -nolisten tcp -fp built-ins \
    3>"$work/display" >"$work/xvfb.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 400); do
    [[ -s $work/display ]] && break
    sleep 0.05
  done
  [[ -s $work/display ]] || fail "Xvfb did not start"
  export DISPLAY=":$(cat "$work/display")"
}

start_x() {
  start_xvfb
  trayer --edge top --align left --widthtype pixel --width 80 --heighttype pixel --height 24 \
    --SetDockType true --expand false >"$work/trayer.log" 2>&1 &
  pids+=($!)
  # Generous: on a fresh machine the first GTK start builds the font cache.
  local trayer_pid=$!
  for _ in $(seq 600); do
    xdotool search --class trayer >/dev/null 2>&1 && return
    kill -0 "$trayer_pid" 2>/dev/null || break
    sleep 0.05
  done
  fail "trayer did not start: $(cat "$work/trayer.log")"
}

# The schedule, as JSON for tokinoe-cli, into the install folder.
write_schedule() {
  printf '%s\n' "$1" >"$work/schedule.json"
  "$bin/tokinoe-cli" import "$work/schedule.json" "${2:-$app/WallPaper.dat}" || fail "import failed"
}

changer_pid=""
start_changer() {
  (cd "$app" && exec "$@" ./Tokinoe) >>"$work/changer.log" 2>&1 &
  changer_pid=$!
  pids+=("$changer_pid")
}

icon=""
wait_icon() {
  for _ in $(seq 400); do
    icon=$(xdotool search --onlyvisible --class Tokinoe 2>/dev/null | head -1 || true)
    [[ -n $icon ]] && return
    sleep 0.05
  done
  fail "the tray icon did not appear"
}

click_icon() {
  xdotool mousemove --window "$icon" 5 5 click "$1"
}

# With E2E_SHOTS=DIR, screenshot $1 is kept there as CASE-$2.png.
keep_shot() {
  if [[ -n ${E2E_SHOTS:-} ]]; then
    mkdir -p "$E2E_SHOTS"
    cp "$1" "$E2E_SHOTS/$case_name-$2.png"
  fi
}

# "#RRGGBB" of the root window at the screen's centre; the screenshot is kept
# when E2E_SHOTS names a folder. (Called in $(...): the count lives in a file.)
root_colour() {
  local shot
  shot=$(($(cat "$work/shots" 2>/dev/null || echo 0) + 1))
  echo "$shot" >"$work/shots"
  local png=$work/root-$shot.png
  import -window root "$png" 2>/dev/null || { echo none; return; }
  keep_shot "$png" "$shot"
  convert "$png" -format "#%[hex:p{$((Width / 2)),$((Height / 2))}]" info:
}

wait_colour() {
  local want=$1 seconds=$2 got=""
  for _ in $(seq $((seconds * 10))); do
    got=$(root_colour)
    [[ $got == "$want" ]] && return
    sleep 0.1
  done
  fail "the root window shows $got, not $want"
}

bmp_colour() {
  convert "BMP:$1" -format "%wx%h #%[hex:p{$((Width / 2)),$((Height / 2))}]" info:
}

wait_exit() {
  local pid=$1 seconds=$2
  for _ in $(seq $((seconds * 20))); do
    kill -0 "$pid" 2>/dev/null || { wait "$pid"; return $?; }
    sleep 0.05
  done
  fail "the changer did not end"
}

still_running() {
  kill -0 "$changer_pid" 2>/dev/null
}

# A PulseAudio of our own with a null sink.
start_pulse() {
  start_null_sink "$work/pulse.log" || fail "PulseAudio did not start: $(cat "$work/pulse.log")"
}

# The id of the first visible window whose name matches $1, within $2 s.
wait_window() {
  local found=""
  for _ in $(seq $(($2 * 20))); do
    found=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1 || true)
    [[ -n $found ]] && { echo "$found"; return; }
    sleep 0.05
  done
  fail "no window named $1 appeared"
}

# An editor beside the changer that notes each start in editor-starts, waits
# for a go file, and leaves next.dat as the new schedule when there is one.
stand_in_editor() {
  cat >"$app/TokinoeEditer" <<'EOF'
#!/bin/sh
folder=$(dirname "$0")
echo started >>"$folder/editor-starts"
while [ ! -e "$folder/editor-go" ]; do sleep 0.05; done
rm -f "$folder/editor-go"
if [ -f "$folder/next.dat" ]; then mv "$folder/next.dat" "$folder/WallPaper.dat"; fi
EOF
  chmod +x "$app/TokinoeEditer"
}

# --- Desktop panels as tray hosts --------------------------------------------
# Each panel holds its tray alone, at its start, on top of the screen. Their
# helpers start on our session bus; GTK's accessibility bus and GIO's virtual
# file systems are left out.

start_panel_session() {
  need compare dbus-send
  Width=640
  Height=480
  start_xvfb
  export NO_AT_BRIDGE=1 GIO_USE_VFS=local
  start_bus
}

# xfce4-panel with its "systray" plugin, a host of both kinds.
start_xfce_panel() {
  need xfce4-panel
  local channels=$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml
  mkdir -p "$channels"
  cat >"$channels/xfce4-panel.xml" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="26"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
EOF
  # Without a window manager the panel would wait five seconds for one.
  xfce4-panel --disable-wm-check >"$work/panel.log" 2>&1 &
  pids+=($!)
}

# mate-panel with its notification area (its settings from a key file).
start_mate_panel() {
  need mate-panel
  mkdir -p "$XDG_CONFIG_HOME/glib-2.0/settings"
  cat >"$XDG_CONFIG_HOME/glib-2.0/settings/keyfile" <<'EOF'
[org/mate/panel/general]
toplevel-id-list=['top']
object-id-list=['tray']

[org/mate/panel/toplevels/top]
orientation='top'
size=24
expand=true

[org/mate/panel/objects/tray]
object-type='applet'
applet-iid='NotificationAreaAppletFactory::NotificationArea'
toplevel-id='top'
position=0
locked=true
EOF
  GSETTINGS_BACKEND=keyfile mate-panel >"$work/panel.log" 2>&1 &
  pids+=($!)
}

# lxqt-panel with its status notifier plugin.
start_lxqt_panel() {
  need lxqt-panel
  mkdir -p "$XDG_CONFIG_HOME/lxqt"
  cat >"$XDG_CONFIG_HOME/lxqt/panel.conf" <<'EOF'
[General]
__userfile__=true
panels=panel1

[panel1]
plugins=statusnotifier
position=Top
desktop=0
panelSize=26
iconSize=22

[statusnotifier]
type=statusnotifier
alignment=Left
EOF
  lxqt-panel >"$work/panel.log" 2>&1 &
  pids+=($!)
}

# Until a StatusNotifier host has registered on our bus.
wait_sni_host() {
  for _ in $(seq 300); do
    dbus-send --session --print-reply --dest=org.kde.StatusNotifierWatcher /StatusNotifierWatcher \
      org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierWatcher \
      string:IsStatusNotifierHostRegistered 2>/dev/null | grep -q 'boolean true' && return
    sleep 0.05
  done
  fail "no StatusNotifier host came up: $(tail -n 5 "$work/panel.log")"
}

# The part $1 (WxH+X+Y) of the screen into $2 once two looks in a row agree,
# so that nothing still being drawn is taken; the whole screen stays in
# $work/screen.png.
steady_shot() {
  local previous=$work/steady-previous.png
  rm -f "$previous"
  for _ in $(seq 100); do
    if import -window root "$work/screen.png" 2>/dev/null; then
      convert "$work/screen.png" -crop "$1" +repage "$2"
      [[ -f $previous && $(compare -metric AE "$previous" "$2" null: 2>&1) == 0 ]] && return
      cp "$2" "$previous"
    fi
    sleep 0.05
  done
  fail "the screen at $1 does not settle"
}

# The panel's window (the widest shown window of class $1) once it has come
# to rest on the screen (mate-panel slides in), and how it looks then,
# before the changer starts.
panel_strip=""
panel_geometry() {
  local id X Y WIDTH HEIGHT widest=0 found=""
  for id in $(xdotool search --onlyvisible --class "$1" 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$id" 2>/dev/null)" || continue
    if ((WIDTH > widest && X >= 0 && Y >= 0)); then
      widest=$WIDTH
      found="${WIDTH}x$HEIGHT+$X+$Y"
    fi
  done
  if ((widest >= Width / 2)); then echo "$found"; fi
}
note_panel() {
  local seen=""
  for _ in $(seq 200); do
    panel_strip=$(panel_geometry "$1")
    if [[ -n $panel_strip && $panel_strip == "$seen" ]]; then
      steady_shot "$panel_strip" "$work/panel-before.png"
      [[ $(panel_geometry "$1") == "$panel_strip" ]] && return
    fi
    seen=$panel_strip
    sleep 0.05
  done
  fail "the panel did not come to rest on the screen (${panel_strip:-not shown})"
}

# The centre of the changer's icon in an SNI host (icon_x, icon_y): where the
# panel's strip has come to differ from before, once that part is the size of
# an icon and stays so.
icon_x=0
icon_y=0
find_sni_icon() {
  local box="" previous=""
  for _ in $(seq 200); do
    if import -window root "$work/screen.png" 2>/dev/null; then
      box=$(convert "$work/panel-before.png" \( "$work/screen.png" -crop "$panel_strip" +repage \) \
        -compose difference -composite -fuzz 5% -format '%@' info: 2>/dev/null || true)
      if [[ $box =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] &&
        ((BASH_REMATCH[1] >= 8 && BASH_REMATCH[1] <= 48 && BASH_REMATCH[2] >= 8 &&
          BASH_REMATCH[2] <= 36)); then
        if [[ $box == "$previous" ]]; then
          local place=${panel_strip#*+}
          icon_x=$((${place%+*} + BASH_REMATCH[3] + BASH_REMATCH[1] / 2))
          icon_y=$((${place#*+} + BASH_REMATCH[4] + BASH_REMATCH[2] / 2))
          keep_shot "$work/screen.png" icon
          return
        fi
        previous=$box
      fi
    fi
    sleep 0.05
  done
  keep_shot "$work/screen.png" no-icon
  fail "the changer's icon did not show in the panel (what changed: ${box:-nothing})"
}

# The top-level windows shown now, on the screen (toolkits keep tiny
# helper windows mapped outside it).
shown_windows() {
  local id X Y WIDTH HEIGHT
  for id in $(xdotool search --onlyvisible --maxdepth 1 '' 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$id" 2>/dev/null)" || continue
    if ((X >= 0 && Y >= 0 && X < Width && Y < Height)); then echo "$id"; fi
  done | sort
}

# A right click on the SNI icon, and the host's menu that it opens: its place
# and size in menu_geometry (WxH+X+Y), its look in $work/$1.png. The changer's
# menu has one item.
menu_geometry=""
menu_window=""
open_sni_menu() {
  local before now menu="" X Y WIDTH HEIGHT
  before=$(shown_windows)
  xdotool mousemove "$icon_x" "$icon_y" click 3
  for _ in $(seq 100); do
    now=$(shown_windows)
    menu=$(comm -13 <(echo "$before") <(echo "$now") | head -1)
    [[ -n $menu ]] && break
    sleep 0.05
  done
  [[ -n $menu ]] || fail "the right click opened no menu"
  menu_window=$menu
  eval "$(xdotool getwindowgeometry --shell "$menu")"
  menu_geometry="${WIDTH}x$HEIGHT+$X+$Y"
  steady_shot "$menu_geometry" "$work/$1.png"
  keep_shot "$work/screen.png" "$1"
  ((HEIGHT >= 16 && HEIGHT <= 60)) ||
    fail "the menu ($menu_geometry) is not the changer's menu of one item"
}

# Escape closes the menu opened last.
close_menu() {
  xdotool key Escape
  for _ in $(seq 100); do
    shown_windows | grep -qx "$menu_window" || return 0
    sleep 0.05
  done
  fail "Escape did not close the menu"
}

# A click on the one item of the menu opened last.
choose_menu_item() {
  local size=${menu_geometry%%+*} place=${menu_geometry#*+}
  xdotool mousemove $((${place%+*} + ${size%x*} / 2)) $((${place#*+} + ${size#*x} / 2)) click 1
}

# "終了" of the SNI icon's menu ends the changer: its close steps run once
# and the data file is saved (a save replaces it by a new file).
end_through_menu() {
  local inode
  inode=$(stat -c %i "$app/WallPaper.dat")
  open_sni_menu menu
  choose_menu_item
  wait_exit "$changer_pid" 5 || fail "the changer ended with a failure status"
  grep -c ' closed$' "$work/changer.log" | grep -qx 1 || fail "the close steps did not run exactly once"
  [[ $(stat -c %i "$app/WallPaper.dat") != "$inode" ]] || fail "WallPaper.dat was not saved"
}

# A right click on an XEmbed icon ends the changer at once (its close steps
# once, the data file saved), and no menu shows first: no popup window is
# mapped meanwhile.
end_by_right_click_without_menu() {
  need xev xprop
  local inode watch popups
  inode=$(stat -c %i "$app/WallPaper.dat")
  xev -root -event substructure -event property >"$work/maps" 2>&1 &
  watch=$!
  pids+=("$watch")
  # The watch runs once it reports a change that we make.
  for _ in $(seq 100); do
    xprop -root -f _TOKINOE_E2E 8s -set _TOKINOE_E2E ready
    grep -q _TOKINOE_E2E "$work/maps" && break
    sleep 0.05
  done
  grep -q _TOKINOE_E2E "$work/maps" || fail "xev did not start"
  if [[ -n ${E2E_SHOTS:-} ]]; then
    import -window root "$work/screen.png" && keep_shot "$work/screen.png" icon
  fi
  click_icon 3
  wait_exit "$changer_pid" 5 || fail "the changer ended with a failure status"
  kill "$watch"
  grep -c ' closed$' "$work/changer.log" | grep -qx 1 || fail "the close steps did not run exactly once"
  [[ $(stat -c %i "$app/WallPaper.dat") != "$inode" ]] || fail "WallPaper.dat was not saved"
  popups=$(grep -A1 '^MapNotify' "$work/maps" | grep -c 'override YES' || true)
  [[ $popups -eq 0 ]] || fail "$popups popup windows were shown on the right click"
}

# A folder of two red bitmaps and a schedule whose one entry rotates through
# them and blanks the desktop at the end: each cycle moves the entry on and
# saves that progress at once. The entry turns when the hour differs from the
# one it last turned at; 255 is no hour, so the first cycle turns it at any
# time of day (0 would not in the hour after midnight).
rotating_schedule() {
  mkdir -p "$app/pics"
  convert -size 16x16 xc:red "BMP3:$app/pics/1.bmp"
  convert -size 16x16 xc:red "BMP3:$app/pics/2.bmp"
  write_schedule "{\"Entries\":[{\"Hours\":16777215,\"BackColor\":$Red,\"ByFolder\":1,\"LastTurn\":255,
    \"ImagePath\":\"$app/pics/1.bmp\",\"EraseOnExit\":1}]}"
}

# The file name of the picture the data file holds for the rotating entry.
saved_picture() {
  "$bin/tokinoe-cli" dump "$app/WallPaper.dat" | grep -o '"ImagePath": "[^"]*pics/[^"]*"' | head -1 |
    sed 's|.*/||; s|"$||'
}

# The data file's identity and time of writing, which each save (a new
# file renamed over the name) changes. Not the identity alone: two saves in
# a row may hand the first file's number to the second.
data_file_version() {
  stat -c '%i %.9Y' "$app/WallPaper.dat"
}

# The first cycle's progress in the file; then the file's version.
progress_saved_then_file() {
  for _ in $(seq 100); do [[ $(saved_picture) == 2.bmp ]] && break; sleep 0.05; done
  [[ $(saved_picture) == 2.bmp ]] || fail "the folder's progress did not reach the file at once"
  data_file_version
}

# libfaketime's library, to be preloaded into the changer itself (so that
# signals reach it); the case is skipped without it.
faketime_lib() {
  local candidate
  for candidate in /usr/lib/*/faketime/libfaketime.so.1 /usr/lib/faketime/libfaketime.so.1; do
    [[ -e $candidate ]] && { echo "$candidate"; return; }
  done
  echo "e2e_changer: libfaketime is not installed" >&2
  exit 77
}

# The real editor beside the changer on an 800x600 screen, and a changer
# whose clock libfaketime (loaded into the changer itself, so that signals
# reach it) holds in January at $1. Entry 1 has no schedule yet; entry 2
# (January, grey) shows first. Once entry 1 names January too, it wins the
# tie by its lower number.
start_with_editor() {
  local lib
  lib=$(faketime_lib)
  [[ -x $bin/TokinoeEditer ]] || fail "no TokinoeEditer in $bin"
  cp "$bin/TokinoeEditer" "$app/"
  Width=800
  Height=600
  start_x
  write_schedule "{\"Entries\":[{\"BackColor\":$Red},{\"Months\":1,\"BackColor\":$Gray}]}"
  start_changer env LD_PRELOAD="$lib" FAKETIME="$1"
}

# In the editor's window, once it shows: "１月" of the entry shown first,
# then "更新", which saves and closes it.
tick_january_in_editor() {
  local editor="" X Y
  for _ in $(seq 300); do
    editor=$(xdotool search --onlyvisible --name "壁紙登録" 2>/dev/null | head -1 || true)
    [[ -n $editor ]] && break
    sleep 0.1
  done
  [[ -n $editor ]] || fail "the editor window did not appear"
  sleep 0.5
  eval "$(xdotool getwindowgeometry --shell "$editor")"
  xdotool mousemove $((X + 60)) $((Y + 193)) click 1
  sleep 0.3
  xdotool mousemove $((X + 418)) $((Y + 513)) click 1
}

# A Wayland session: sway headless with its software renderer, a session
# bus, and the X server sway starts for X clients on demand (Xwayland), whose
# display is the session's DISPLAY as in any sway session. sway refuses to
# run as root: there the whole session, the changer included, runs as nobody.
as_user=()
sway_display=""
start_sway() {
  need sway swaymsg swaybg grim Xwayland xprop
  printf 'output HEADLESS-1 resolution %sx%s\nexec echo "$DISPLAY" >%s\n' \
    "$Width" "$Height" "$work/run/x-display" >"$work/sway.conf"
  if [[ $(id -u) -eq 0 ]]; then
    need setpriv
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    chown -R 65534:65534 "$work"
  fi
  (
    unset DISPLAY
    export WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman
    exec "${as_user[@]}" sway -c "$work/sway.conf"
  ) >"$work/sway.log" 2>&1 &
  pids+=($!)
  local socket="" wayland=""
  for _ in $(seq 200); do
    socket=$(find "$work/run" -maxdepth 1 -name 'sway-ipc.*.sock' | head -1)
    wayland=$(find "$work/run" -maxdepth 1 -type s -name 'wayland-*' -printf '%f\n' | head -1)
    [[ -n $socket && -n $wayland && -s $work/run/x-display ]] && break
    sleep 0.05
  done
  [[ -n $socket && -n $wayland && -s $work/run/x-display ]] ||
    fail "sway did not start: $(tail -n 20 "$work/sway.log")"
  export SWAYSOCK=$socket WAYLAND_DISPLAY=$wayland
  sway_display=$(cat "$work/run/x-display")
  start_bus
}

# A session bus of our own (as the session's user), for everything started
# after it.
start_bus() {
  need dbus-daemon
  local bus
  bus=$("${as_user[@]}" dbus-daemon --session --fork --print-address=1 --print-pid=1) ||
    fail "the session bus did not start"
  pids+=("$(sed -n 2p <<<"$bus")")
  export DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p <<<"$bus")
}

# The changer as a native Wayland client of that session, its clock held by
# libfaketime from $2 on; $1 is the session's XDG_CURRENT_DESKTOP.
start_wayland_changer() {
  local lib
  lib=$(faketime_lib)
  start_changer "${as_user[@]}" env LD_PRELOAD="$lib" FAKETIME="$2" QT_QPA_PLATFORM=wayland \
    XDG_CURRENT_DESKTOP="$1" XDG_SESSION_TYPE=wayland DISPLAY="$sway_display"
}

# What sway shows at three points (two corners and the centre), through grim.
sway_colours() {
  local shot
  shot=$(($(cat "$work/shots" 2>/dev/null || echo 0) + 1))
  echo "$shot" >"$work/shots"
  local png=$work/sway-$shot.png
  grim -t png "$png" 2>/dev/null || { echo none; return; }
  keep_shot "$png" "$shot"
  convert "$png" -format "#%[hex:p{4,4}] #%[hex:p{$((Width / 2)),$((Height / 2))}] #%[hex:p{$((Width - 5)),$((Height - 5))}]" info:
}

wait_sway_colour() {
  local want=$1 seconds=$2 got=""
  for _ in $(seq $((seconds * 10))); do
    got=$(sway_colours)
    [[ $got == "$want $want $want" ]] && return
    sleep 0.1
  done
  fail "sway shows $got, not $want"
}

wait_bmp_colour() {
  local want=$1 seconds=$2 got=""
  for _ in $(seq $((seconds * 10))); do
    got=$(bmp_colour "$app/OriginalPaper.bmp" 2>/dev/null || true)
    [[ $got == "${Width}x$Height $want" ]] && return
    sleep 0.1
  done
  fail "OriginalPaper.bmp is $got, not $want"
}

# The X server of the session (Xwayland) has no wallpaper pixmap on its root
# window: nothing was set there.
x_root_untouched() {
  local out
  out=$(DISPLAY=$sway_display "${as_user[@]}" xprop -root _XROOTPMAP_ID ESETROOT_PMAP_ID 2>&1) ||
    fail "Xwayland's root window cannot be read: $out"
  ! grep -q PIXMAP <<<"$out" || fail "the changer set the X root window: $out"
}

# Colour values are 0x00BBGGRR.
Gray=8421504      # #808080
Red=255           # #FF0000
Blue=16711680     # #0000FF

case $case_name in

boundaries)
  # At 60 times speed from 06:52: the start-up cycle draws the hour's grey,
  # 07:00 turns it red and 07:05 blue, eight and thirteen seconds later.
  # The grey is looked for while it lasts: on a busy machine starting the
  # changer and reading the screen take seconds, and at this speed every
  # second of the machine's is a minute of the changer's.
  need faketime
  start_x
  write_schedule "{\"Entries\":[
    {\"Hours\":64,\"BackColor\":$Gray},
    {\"Hours\":128,\"Minutes\":1,\"BackColor\":$Red},
    {\"Hours\":128,\"Minutes\":2,\"BackColor\":$Blue}]}"
  touch -d 2000-01-01 "$app/WallPaper.dat"
  start_changer faketime -f '@2026-01-05 06:52:00 x60'
  wait_icon
  wait_colour "#808080" 8
  wait_colour "#FF0000" 10
  [[ $(bmp_colour "$app/OriginalPaper.bmp") == "${Width}x$Height #FF0000" ]] ||
    fail "OriginalPaper.bmp is $(bmp_colour "$app/OriginalPaper.bmp")"
  wait_colour "#0000FF" 10
  # Start-up, 06:55 (the same entry: nothing drawn), 07:00 and 07:05: the
  # timer ran to the boundaries, not in between.
  cycles=$(grep -c ' cycle$' "$work/changer.log" || true)
  [[ $cycles -eq 4 ]] || fail "$cycles cycles ran instead of 4"
  sets=$(grep -c ' wallpaper-set$' "$work/changer.log" || true)
  [[ $sets -eq 3 ]] || fail "the wallpaper was set $sets times instead of 3"
  click_icon 3
  wait_exit "$changer_pid" 5 || fail "the changer ended with a failure status"
  [[ $(find "$app/WallPaper.dat" -newermt 2001-01-01) ]] || fail "WallPaper.dat was not written"
  [[ $(stat -c %s "$app/WallPaper.dat") -eq 153602 ]] || fail "WallPaper.dat has the wrong size"
  [[ $(root_colour) == "#0000FF" ]] || fail "the wallpaper did not stay after the end"
  ;;

erase)
  # In trayer, an XEmbed host: the right click ends the changer at once,
  # and the entry's erase blanks the desktop.
  start_x
  write_schedule "{\"Entries\":[{\"Hours\":16777215,\"BackColor\":$Red,\"EraseOnExit\":1}]}"
  start_changer
  wait_icon
  wait_colour "#FF0000" 5
  end_by_right_click_without_menu
  [[ $(root_colour) == "#000000" ]] || fail "the root window was not blanked"
  [[ $(bmp_colour "$app/OriginalPaper.bmp") == "${Width}x$Height #000000" ]] ||
    fail "OriginalPaper.bmp is $(bmp_colour "$app/OriginalPaper.bmp")"
  ;;

first-start)
  # No data file: the log-on entry is written and the editor (a stand-in
  # that waits for a go file and may leave a new schedule) is started.
  start_x
  stand_in_editor
  start_changer
  wait_icon
  entry=$XDG_CONFIG_HOME/autostart/Tokinoe.desktop
  for _ in $(seq 50); do [[ -f $app/editor-starts ]] && break; sleep 0.1; done
  [[ -f $entry ]] || fail "no autostart entry"
  grep -qx "Name=ときのえ" "$entry" || fail "the autostart entry has no Name=ときのえ"
  grep -q "^Exec=.*$app/Tokinoe" "$entry" || fail "the autostart entry does not start $app/Tokinoe"
  [[ $(wc -l <"$app/editor-starts" 2>/dev/null) -eq 1 ]] || fail "the editor was not started"
  [[ ! -e $app/WallPaper.dat ]] || fail "the changer wrote a data file while the editor ran"

  # Both buttons are ignored while the editor runs.
  click_icon 1
  sleep 0.5
  click_icon 3
  sleep 1
  still_running || fail "a right click ended the changer while the editor ran"
  [[ $(wc -l <"$app/editor-starts") -eq 1 ]] || fail "a second editor was started"

  # The editor leaves a red schedule and ends: the changer applies it.
  write_schedule "{\"Entries\":[{\"Hours\":16777215,\"BackColor\":$Red}]}" "$app/next.dat"
  touch "$app/editor-go"
  wait_colour "#FF0000" 5

  # Clicks work again: the left one starts the editor after saving.
  rm -f "$app/WallPaper.dat"
  click_icon 1
  for _ in $(seq 50); do [[ $(wc -l <"$app/editor-starts") -eq 2 ]] && break; sleep 0.1; done
  [[ $(wc -l <"$app/editor-starts") -eq 2 ]] || fail "a left click did not start the editor"
  [[ -f $app/WallPaper.dat ]] || fail "the schedule was not saved before the editor started"
  touch "$app/editor-go"
  sleep 1
  click_icon 3
  wait_exit "$changer_pid" 5 || fail "the changer ended with a failure status"
  ;;

instance-sigterm)
  start_x
  write_schedule "{\"Entries\":[{\"Hours\":16777215,\"BackColor\":$Blue}]}"
  start_changer
  wait_icon
  wait_colour "#0000FF" 5
  first=$changer_pid
  # The second instance ends at once, silently, and the first runs on.
  start=$(date +%s%N)
  start_changer
  wait_exit "$changer_pid" 2 || fail "the second instance ended with a failure status"
  elapsed_ms=$((($(date +%s%N) - start) / 1000000))
  kill -0 "$first" 2>/dev/null || fail "the first instance ended"
  icons=$(xdotool search --onlyvisible --class Tokinoe | wc -l)
  [[ $icons -eq 1 ]] || fail "$icons tray icons"
  echo "second instance ended after $elapsed_ms ms"

  # Saves replace the file by a rename: a new file shows the save.
  inode=$(stat -c %i "$app/WallPaper.dat")
  kill -TERM "$first"
  wait_exit "$first" 5 || fail "SIGTERM ended the changer with a failure status"
  [[ $(stat -c %i "$app/WallPaper.dat") != "$inode" ]] || fail "SIGTERM did not save WallPaper.dat"
  grep -c ' closed$' "$work/changer.log" | grep -qx 1 || fail "the close steps did not run exactly once"
  ;;

gnome)
  # The changer driving the GNOME setter on a session bus of its own.
  need dbus-run-session gsettings
  export QT_QPA_PLATFORM=offscreen
  write_schedule "{\"RunMode\":1,\"Entries\":[{\"Hours\":16777215,\"BackColor\":$Red}]}"
  dbus-run-session -- bash -c '
    set -e
    export XDG_CURRENT_DESKTOP=GNOME GSETTINGS_BACKEND=dconf
    cd "$1"
    timeout 30 ./Tokinoe >>"$2/changer.log" 2>&1
    gsettings get org.gnome.desktop.background picture-uri >"$2/uri"
    gsettings get org.gnome.desktop.background picture-uri-dark >"$2/uri-dark"
    gsettings get org.gnome.desktop.background picture-options >"$2/options"
  ' gnome "$app" "$work" || fail "the GNOME session failed"
  uri=$(tr -d "'" <"$work/uri")
  [[ $uri == "file://$XDG_CACHE_HOME/"* ]] || fail "picture-uri is $uri"
  [[ $(tr -d "'" <"$work/uri-dark") == "$uri" ]] || fail "picture-uri-dark is $(cat "$work/uri-dark")"
  [[ $(cat "$work/options") == "'zoom'" ]] || fail "picture-options is $(cat "$work/options")"
  cmp -s "${uri#file://}" "$app/OriginalPaper.bmp" || fail "$uri is not the composed wallpaper"
  ;;

sound)
  # A real playback on a PulseAudio null sink, to its end.
  need pulseaudio pactl sox
  start_x
  start_pulse
  sox -n -r 44100 -c 2 -b 16 "$app/チャイム.wav" synth 1.5 sine 440 2>/dev/null
  write_schedule "{\"Entries\":[{\"Hours\":16777215,\"BackColor\":$Red,\"SoundPath\":\"$app/チャイム.wav\"}]}"
  start_changer
  playing=0
  for _ in $(seq 100); do
    if [[ $(pactl list short sink-inputs | wc -l) -gt 0 ]]; then playing=1; break; fi
    sleep 0.05
  done
  [[ $playing -eq 1 ]] || fail "no stream reached PulseAudio"
  for _ in $(seq 100); do
    grep -q ' sound-over$' "$work/changer.log" && break
    sleep 0.05
  done
  grep -q ' sound-over$' "$work/changer.log" || fail "the playback did not end"
  started=$(awk '/ sound-started$/ {print $2}' "$work/changer.log")
  over=$(awk '/ sound-over$/ {print $2}' "$work/changer.log")
  played_ms=$(awk -v a="$started" -v b="$over" 'BEGIN { printf "%d", b - a }')
  [[ $played_ms -ge 1400 ]] || fail "the playback ended after $played_ms ms of a 1.5 s sound"
  ! grep -q '^Tokinoe:' "$work/changer.log" || fail "the changer reported an error"
  for _ in $(seq 40); do
    [[ $(pactl list short sink-inputs | wc -l) -eq 0 ]] && break
    sleep 0.05
  done
  [[ $(pactl list short sink-inputs | wc -l) -eq 0 ]] || fail "the player was not closed at the end"
  kill -TERM "$changer_pid"
  wait_exit "$changer_pid" 5 || fail "SIGTERM ended the changer with a failure status"
  echo "played $played_ms ms of a 1.5 s sound"
  ;;

hand-off)
  # The real editor, started from the tray: a box ticked there and saved
  # with "更新" is applied by the changer once the editor has ended. The
  # clock is held in January so that ticking "１月" decides the match.
  start_with_editor '@2026-01-05 06:58:00'
  wait_icon
  wait_colour "#808080" 5
  click_icon 1
  tick_january_in_editor
  wait_colour "#FF0000" 10
  months=$(od -An -tu1 -j262 -N1 "$app/WallPaper.dat" | tr -d ' ')
  [[ $months -eq 1 ]] || fail "the editor saved Months $months for entry 1"
  still_running || fail "the changer ended"
  click_icon 3
  wait_exit "$changer_pid" 5 || fail "the changer ended with a failure status"
  ;;

box-tray)
  # An error box opens at the first cycle (a picture that is no picture) and
  # stays open: the changer keeps its icon working, and a right click ends
  # it cleanly with the box still on the screen.
  start_x
  printf 'not a bitmap' >"$app/broken.bmp"
  write_schedule "{\"Entries\":[{\"Hours\":16777215,\"BackColor\":$Red,\"ImagePath\":\"$app/broken.bmp\"}]}"
  start_changer
  wait_icon
  wait_window '^ときのえ$' 5 >/dev/null  # the error box
  grep -q 'broken.bmp' "$work/changer.log" || fail "the reason did not reach the error output"
  click_icon 3
  wait_exit "$changer_pid" 5 || fail "the changer ended with a failure status"
  grep -c ' closed$' "$work/changer.log" | grep -qx 1 || fail "the close steps did not run exactly once"
  ;;

bad-sound)
  # A sound file that the media library cannot play: the entry's program is
  # not started, the box is Japanese, with the library's words as its reason.
  need pulseaudio pactl
  start_x
  start_pulse
  printf 'this is no sound at all\n%.0s' $(seq 200) >"$app/bad.wav"
  printf '#!/bin/sh\ntouch "%s/program-ran"\n' "$app" >"$app/run.sh"
  chmod +x "$app/run.sh"
  write_schedule "{\"Entries\":[{\"Hours\":16777215,\"BackColor\":$Red,
    \"SoundPath\":\"$app/bad.wav\",\"ProgramPath\":\"$app/run.sh\"}]}"
  start_changer
  wait_icon
  wait_window '^ときのえ$' 5 >/dev/null  # the error box
  sleep 1
  [[ ! -e $app/program-ran ]] || fail "the program was started although the sound cannot play"
  grep -q "音声ファイル「$app/bad.wav」を再生できませんでした。" "$work/changer.log" ||
    fail "the Japanese text is not in the output"
  grep -q '^理由: .' "$work/changer.log" || fail "the library's reason is missing"
  click_icon 3
  wait_exit "$changer_pid" 5 || fail "the changer ended with a failure status"
  ;;

session-save)
  # The changer started by a real session manager (xsm), whose buttons are
  # clicked: a checkpoint saves the schedule and the changer runs on; the
  # shutdown that follows ends it, with its close steps run once.
  need xsm iceauth
  Width=640
  Height=480
  start_x
  rotating_schedule
  cat >"$work/start-changer" <<EOF
#!/bin/sh
echo \$\$ >"$work/changer.pid"
cd "$app" && exec ./Tokinoe >>"$work/changer.log" 2>&1
EOF
  chmod +x "$work/start-changer"
  # A fresh HOME has no saved session: xsm starts what .xsmstartup lists.
  echo "$work/start-changer" >"$HOME/.xsmstartup"
  xsm >"$work/xsm.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do [[ -s $work/changer.pid ]] && break; sleep 0.05; done
  [[ -s $work/changer.pid ]] || fail "xsm did not start the changer: $(cat "$work/xsm.log")"
  changer_pid=$(cat "$work/changer.pid")
  pids+=("$changer_pid")
  wait_icon
  wait_colour "#FF0000" 5
  grep -qz '^SESSION_MANAGER=' "/proc/$changer_pid/environ" || fail "xsm gave the changer no SESSION_MANAGER"
  saved=$(progress_saved_then_file)
  # No window manager: xsm's window goes where nothing covers it.
  xsm_window=$(wait_window '^xsm: ' 5)
  # The clicks below are at xsm's own layout in the server's built-in font;
  # the machine's fonts (Ghostscript's Type 1 fonts, say) would make it
  # larger and move every button.
  geometry=$(xdotool getwindowgeometry "$xsm_window" | sed -n 's/^ *Geometry: //p')
  [[ $geometry == 164x50 ]] || fail "xsm's window is $geometry, not 164x50: drawn with the machine's fonts"
  xdotool windowmove "$xsm_window" 200 100
  sleep 0.3

  # "Checkpoint", a session name, and the dialog's "Checkpoint" (save type
  # Both, the default).
  xdotool mousemove --window "$xsm_window" 40 37 click 1
  dialog=$(wait_window '^Checkpoint$' 5)
  xdotool mousemove --window "$dialog" 152 14 click 1
  xdotool type tokinoe
  xdotool mousemove --window "$dialog" 39 109 click 1
  for _ in $(seq 100); do [[ $(data_file_version) != "$saved" ]] && break; sleep 0.05; done
  [[ $(data_file_version) != "$saved" ]] || fail "the checkpoint did not save the schedule"
  sleep 1
  still_running || fail "the checkpoint ended the changer"
  xdotool search --onlyvisible --class Tokinoe >/dev/null || fail "the checkpoint removed the tray icon"
  [[ $(root_colour) == "#FF0000" ]] || fail "the checkpoint changed the wallpaper"
  ! grep -q ' closed$' "$work/changer.log" || fail "the checkpoint ran the close steps"

  # "Shutdown" > "With Checkpoint" (a menu: pressed, moved, released), then
  # the dialog's "Shutdown".
  xdotool mousemove --window "$xsm_window" 120 37 mousedown 1
  sleep 0.3
  xdotool mousemove --window "$xsm_window" 135 57 mouseup 1
  dialog=$(wait_window '^Shutdown$' 5)
  xdotool mousemove --window "$dialog" 39 109 click 1
  for _ in $(seq 100); do still_running || break; sleep 0.05; done
  still_running && fail "the shutdown did not end the changer"
  grep -c ' closed$' "$work/changer.log" | grep -qx 1 || fail "the close steps did not run exactly once"
  [[ $(root_colour) == "#000000" ]] || fail "the shutdown did not blank the wallpaper"
  ;;

display-lost)
  # The X server ends under the running changer: the schedule is still
  # saved, and the program ends with status 0 as at any session end.
  start_x
  rotating_schedule
  start_changer
  wait_icon
  wait_colour "#FF0000" 5
  saved=$(progress_saved_then_file)
  kill -TERM "${pids[0]}"  # Xvfb, started first
  status=0
  wait_exit "$changer_pid" 10 || status=$?
  [[ $(data_file_version) != "$saved" ]] || fail "the schedule was not saved"
  [[ $status -eq 0 ]] || fail "the changer ended with status $status"
  grep -q 'the display is gone' "$work/changer.log" || fail "the lost display was not reported"
  grep -q 'not erased' "$work/changer.log" || fail "the skipped erase was not reported"
  ! grep -q ' closed$' "$work/changer.log" || fail "the close steps ran against a gone display"
  ;;

box-sigterm)
  # A first start whose log-on registration fails shows a box; SIGTERM
  # while it is open ends the program: the box goes, the real editor beside
  # it is not started.
  [[ -x $bin/TokinoeEditer ]] || fail "no TokinoeEditer in $bin"
  cp "$bin/TokinoeEditer" "$app/"
  start_x
  # A file where the autostart folder belongs: the entry cannot be written.
  : >"$XDG_CONFIG_HOME/autostart"
  start_changer
  wait_window "^ときのえ$" 10 >/dev/null
  kill -TERM "$changer_pid"
  wait_exit "$changer_pid" 5 || fail "SIGTERM ended the changer with a failure status"
  sleep 1
  if editor=$(pgrep -f "^$app/TokinoeEditer"); then
    kill $editor
    fail "the editor was started after the signal"
  fi
  grep -c ' closed$' "$work/changer.log" | grep -qx 1 || fail "the close steps did not run exactly once"
  ;;

outside-edits)
  # WallPaper.dat written while the changer runs, by the real editor started
  # by hand, by tokinoe-cli import (both replace it by a rename) and by a
  # copy over it (written in place): each is applied at the next cycle, and
  # the changer's own save at the end does not bring its older copy back.
  # The changer's clock runs at 60 times speed, so a cycle comes every five
  # seconds; libfaketime is loaded into the changer itself.
  start_with_editor '@2026-01-05 06:58:00 x60'
  wait_icon
  wait_colour "#808080" 5

  # The editor, started by hand beside the changer: "１月" of entry 1, then
  # "更新", which saves and closes it.
  (cd "$app" && exec ./TokinoeEditer) >>"$work/editor.log" 2>&1 &
  editor_pid=$!
  pids+=("$editor_pid")
  tick_january_in_editor
  wait_exit "$editor_pid" 10 || fail "the editor ended with a failure status"
  wait_colour "#FF0000" 10
  grep -q ' reloaded$' "$work/changer.log" || fail "the changer did not read the editor's file"

  # An import, then a copy written over the file in place.
  write_schedule "{\"Entries\":[{\"Hours\":16777215,\"BackColor\":$Blue}]}"
  wait_colour "#0000FF" 10
  write_schedule "{\"Entries\":[{\"Hours\":16777215,\"BackColor\":$Gray}]}" "$work/grey.dat"
  inode=$(stat -c %i "$app/WallPaper.dat")
  cp "$work/grey.dat" "$app/WallPaper.dat"
  [[ $(stat -c %i "$app/WallPaper.dat") == "$inode" ]] || fail "cp did not write in place"
  wait_colour "#808080" 10

  # A last import lands while the changer is held, and the termination
  # comes with it: whether the changer reads the file first or not, its
  # save must not put the grey schedule back.
  write_schedule "{\"Entries\":[{\"Hours\":16777215,\"BackColor\":$Red}]}" "$work/red.dat"
  kill -STOP "$changer_pid"
  cp "$work/red.dat" "$app/WallPaper.dat"
  kill -CONT "$changer_pid"
  kill -TERM "$changer_pid"
  wait_exit "$changer_pid" 5 || fail "SIGTERM ended the changer with a failure status"
  [[ $("$bin/tokinoe-cli" dump "$app/WallPaper.dat") == "$("$bin/tokinoe-cli" dump "$work/red.dat")" ]] ||
    fail "the changer's save replaced the schedule written while it ran"
  ;;

sway)
  # sway headless: the changer, a Wayland client without a tray host (no
  # StatusNotifier watcher on the session bus), sets each change through
  # sway's IPC and keeps its schedule; grim reads back what sway shows. The
  # clock runs at ten times speed from 08:03:40, so 08:05 comes eight seconds in.
  write_schedule "{\"Entries\":[
    {\"Hours\":256,\"Minutes\":1,\"BackColor\":$Red},
    {\"Hours\":256,\"Minutes\":2,\"BackColor\":$Blue}]}"
  start_sway
  start_wayland_changer sway '@2026-01-05 08:03:40 x10'
  wait_sway_colour "#FF0000" 10
  wait_sway_colour "#0000FF" 15
  still_running || fail "the changer ended"
  ! grep -q '^Tokinoe:' "$work/changer.log" || fail "the changer reported an error"
  x_root_untouched
  kill -TERM "$changer_pid"
  wait_exit "$changer_pid" 5 || fail "SIGTERM ended the changer with a failure status"
  grep -c ' closed$' "$work/changer.log" | grep -qx 1 || fail "the close steps did not run exactly once"
  ;;

wayland-unknown)
  # The same sway session under a desktop name the changer knows no setter
  # for, and without sway's socket: the changer says so once, keeps
  # composing its schedule, and leaves both sway and the X root window as
  # they are.
  write_schedule "{\"Entries\":[
    {\"Hours\":256,\"Minutes\":1,\"BackColor\":$Red},
    {\"Hours\":256,\"Minutes\":2,\"BackColor\":$Blue}]}"
  start_sway
  unset SWAYSOCK
  start_wayland_changer Unknown '@2026-01-05 08:03:40 x10'
  wait_bmp_colour "#FF0000" 10
  wait_bmp_colour "#0000FF" 15
  still_running || fail "the changer ended"
  cycles=$(grep -c ' composed$' "$work/changer.log" || true)
  [[ $cycles -eq 2 ]] || fail "$cycles cycles composed a wallpaper instead of 2"
  told=$(grep -c '^Tokinoe:' "$work/changer.log" || true)
  [[ $told -eq 1 ]] || fail "$told messages instead of one"
  grep -qx 'Tokinoe: この Wayland のデスクトップ（Unknown）で壁紙を設定する方法がわからないため、壁紙は変わりません' \
    "$work/changer.log" || fail "the message does not say why the wallpaper stays"
  shown=$(sway_colours)
  [[ $shown != *"#FF0000"* && $shown != *"#0000FF"* ]] || fail "sway shows the schedule's colour: $shown"
  x_root_untouched
  kill -TERM "$changer_pid"
  wait_exit "$changer_pid" 5 || fail "SIGTERM ended the changer with a failure status"
  ;;

monitors)
  # Two monitors of different sizes on one wide X screen (RandR monitors,
  # which Qt reports as two screens), no monitor below the right one. The
  # X root window shows, on each monitor, the entry composed for that
  # monitor's own size (its picture tiled from its own corner, its caption
  # centred on it, its calendar in its bottom-right corner), as
  # tokinoe-cli renders it; black where no monitor is.
  need xrandr compare
  lib=$(faketime_lib)
  Width=2880
  Height=900
  start_xvfb
  xrandr --setmonitor left 1600/423x900/238+0+0 screen >/dev/null
  xrandr --setmonitor right 1280/339x720/190+1600+0 none >/dev/null
  # A 300x200 tile of four colours: 1600 is no multiple of it.
  convert -size 150x100 xc:'#E08020' xc:'#2080E0' +append \
    \( -size 150x100 xc:'#20A040' xc:'#A020A0' +append \) -append BMP3:"$app/tile.bmp"
  write_schedule "{\"RunMode\":1,\"Entries\":[{\"Hours\":16777215,
    \"ImagePath\":\"$app/tile.bmp\",\"Layout\":2,
    \"CaptionText\":\"左と右の画面\",\"CaptionPos\":5,\"FontColor\":16777215,\"FontSize\":36,\"Outline\":1,
    \"CalendarOn\":1,\"CalendarPos\":8}]}"

  # One run of the changer (one cycle, then it ends) and a shot of the root
  # window into $work/$1.png.
  run_once() {
    start_changer env LD_PRELOAD="$lib" FAKETIME='@2026-01-05 08:00:00'
    wait_exit "$changer_pid" 20 || fail "the changer ended with a failure status"
    ! grep -q '^Tokinoe:' "$work/changer.log" || fail "the changer reported an error"
    import -window root "$work/$1.png"
    keep_shot "$work/$1.png" "$1"
  }
  # The part WxH+X+Y of shot $1 is the entry as tokinoe-cli composes it for WxH.
  shows_own_composition() {
    local size=${2%%+*} differing
    [[ -f $work/expected-$size.bmp ]] ||
      "$bin/tokinoe-cli" render "$app/WallPaper.dat" 0 "$work/expected-$size.bmp" \
        --size "$size" --date 2026-01-05 || fail "tokinoe-cli render failed"
    convert "$work/$1.png" -crop "$2" +repage "$work/shown.png"
    differing=$(compare -metric AE "$work/shown.png" "BMP:$work/expected-$size.bmp" null: 2>&1 || true)
    [[ $differing == 0 ]] ||
      fail "$1: the monitor at $2 does not show its own composition ($differing pixels differ)"
  }
  # The part WxH+X+Y of shot $1 is black.
  black() {
    [[ $(convert "$work/$1.png" -crop "$2" +repage -format '%[fx:maxima]' info:) == 0 ]] ||
      fail "$1: the root window is not black at $2, where no monitor is"
  }

  run_once beside
  shows_own_composition beside 1600x900+0+0
  shows_own_composition beside 1280x720+1600+0
  black beside 1280x180+1600+720
  [[ $(bmp_colour "$app/OriginalPaper.bmp" | cut -d' ' -f1) == 2880x900 ]] ||
    fail "OriginalPaper.bmp is not the size of the whole desktop"

  # A smaller projector mirroring the left monitor, in place of the right
  # one: what both show is the left monitor's composition alone.
  xrandr --delmonitor right >/dev/null
  xrandr --setmonitor mirror 1024/270x768/203+0+0 none >/dev/null
  run_once mirrored
  shows_own_composition mirrored 1600x900+0+0
  black mirrored 1280x900+1600+0
  ;;

tray-xfce)
  # The user's first start: the changer comes after the panel, and its icon
  # is a StatusNotifierItem in xfce4-panel's tray. The left click starts the
  # editor; while that runs the menu's "終了" is greyed; afterwards it ends
  # the changer.
  start_panel_session
  start_xfce_panel
  wait_sni_host
  note_panel Xfce4-panel
  stand_in_editor
  write_schedule "{\"Entries\":[{\"Hours\":16777215,\"BackColor\":$Red}]}"
  start_changer
  find_sni_icon
  wait_colour "#FF0000" 5
  xdotool mousemove "$icon_x" "$icon_y" click 1
  for _ in $(seq 100); do [[ -f $app/editor-starts ]] && break; sleep 0.05; done
  [[ $(wc -l <"$app/editor-starts" 2>/dev/null) -eq 1 ]] || fail "the left click did not start the editor"
  open_sni_menu menu-editing
  close_menu
  touch "$app/editor-go"
  # Idle again: the cycle half a second after the editor's end has run.
  for _ in $(seq 100); do
    [[ $(grep -c ' cycle$' "$work/changer.log") -ge 2 ]] && break
    sleep 0.05
  done
  [[ $(grep -c ' cycle$' "$work/changer.log") -ge 2 ]] || fail "the changer did not take up its cycles again"
  end_through_menu
  [[ $(compare -metric AE "$work/menu-editing.png" "$work/menu.png" null: 2>&1) != 0 ]] ||
    fail "the menu looked the same while the editor ran"
  ;;

tray-xfce-xembed)
  # Started at log-on, before the panel: the icon is an XEmbed one in the
  # same tray, and the right click ends the changer at once.
  start_panel_session
  write_schedule "{\"Entries\":[{\"Hours\":16777215,\"BackColor\":$Red}]}"
  start_changer
  wait_colour "#FF0000" 5
  start_xfce_panel
  wait_icon
  end_by_right_click_without_menu
  ;;

tray-mate)
  # mate-panel's notification area as the StatusNotifier host.
  start_panel_session
  start_mate_panel
  wait_sni_host
  note_panel Mate-panel
  write_schedule "{\"Entries\":[{\"Hours\":16777215,\"BackColor\":$Red}]}"
  start_changer
  find_sni_icon
  wait_colour "#FF0000" 5
  end_through_menu
  ;;

tray-lxqt)
  # lxqt-panel's status notifier as the host.
  start_panel_session
  start_lxqt_panel
  wait_sni_host
  note_panel lxqt-panel
  write_schedule "{\"Entries\":[{\"Hours\":16777215,\"BackColor\":$Red}]}"
  start_changer
  find_sni_icon
  wait_colour "#FF0000" 5
  end_through_menu
  ;;

*)
  echo "e2e_changer: unknown case $case_name" >&2
  exit 2
  ;;
esac
echo "e2e_changer $case_name: passed"
