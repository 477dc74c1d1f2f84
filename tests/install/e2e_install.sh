#!/usr/bin/env bash
# End to end: Tokinoe installed as a desktop program, owned by root and used
# by an ordinary user (nobody, 65534), on a private Xvfb.
#
# usage: e2e_install.sh CASE BUILD_DIR
#   install  `cmake --install` into a fresh prefix: the layout, the desktop
#            entries, icons and AppStream data pass their validators, and a
#            user's first start keeps everything in the user's own folder,
#            names the installed command in the log-on entry and starts the
#            installed editor.
#   package  `cpack -G DEB`, installed with dpkg into a throwaway root: its
#            dependencies, one change cycle (RunMode 1) from the user's
#            folder, and a removal that leaves that folder alone.
# Exit 77 (skipped) when not run as root (the test must own the install and
# become another user) or when a tool the case needs is missing.
set -euo pipefail

case_name=$1
build=$2

skip() { echo "e2e_install: $*"; exit 77; }
need() {
  for tool in "$@"; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
  done
}
[[ $(id -u) -eq 0 ]] || skip "needs root: the install must be root's and the user someone else"
need Xvfb setpriv import convert

fail() {
  echo "e2e_install $case_name: $*" >&2
  for log in changer.log editor.log cli.log; do
    if [[ -s ${work:-}/$log ]]; then
      echo "--- $log:" >&2
      tail -n 30 "$work/$log" >&2
    fi
  done
  exit 1
}

work=$(mktemp -d)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
# The ordinary user must be able to reach what it runs.
chmod 755 "$work"

# The user's own home and runtime folder; nothing else of theirs exists.
User=65534
home=$work/home
mkdir -p "$home" "$work/run"
chown "$User:$User" "$home" "$work/run"
chmod 700 "$work/run"
userdata=$home/.config/tokinoe

# Runs a command as the user, in a clean session of their own. Each step
# execs the next, so a command started in the background has its own pid.
as_user_command() {
  user_command=(setpriv --reuid=$User --regid=$User --clear-groups --
    env -i PATH=/usr/bin:/bin HOME="$home" XDG_RUNTIME_DIR="$work/run"
    DISPLAY="${DISPLAY:-}" QT_QPA_PLATFORM=xcb TOKINOE_TRACE=1 LANG=C.UTF-8 "$@")
}
as_user() {
  as_user_command "$@"
  "${user_command[@]}"
}

start_x() {
  Xvfb -displayfd 3 -screen 0 320x240x24 -noreset -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 400); do
    [[ -s $work/display ]] && break
    sleep 0.05
  done
  [[ -s $work/display ]] || fail "Xvfb did not start"
  export DISPLAY=":$(cat "$work/display")"
}

root_colour() {
  import -window root "$work/root.png" 2>/dev/null || { echo none; return; }
  convert "$work/root.png" -format "#%[hex:p{160,120}]" info:
}

# Waits until `pid` has ended; fails after `seconds`.
wait_exit() {
  local pid=$1 seconds=$2
  for _ in $(seq $((seconds * 10))); do
    kill -0 "$pid" 2>/dev/null || { wait "$pid" 2>/dev/null || true; return; }
    sleep 0.1
  done
  fail "process $pid did not end within ${seconds}s"
}

# Folder $1 holds the program folder, the commands, desktop entries, icons
# and AppStream data of an install under prefix $2 (as the files are put
# there, $1 and $2 differ for a package).
check_layout() {
  local root=$1 programs=$1/lib/tokinoe
  for file in Tokinoe TokinoeEditer tokinoe-cli tokinoe-cli-qt tokinoe-fonts.conf ReadMe.txt ヘルプ.html qtbase_ja.qm; do
    [[ -f $programs/$file ]] || fail "lib/tokinoe/$file is missing"
  done
  local pair
  for pair in tokinoe:Tokinoe tokinoe-editer:TokinoeEditer tokinoe-cli:tokinoe-cli; do
    local command=${pair%%:*} program=${pair#*:}
    [[ -L $root/bin/$command ]] || fail "bin/$command is not a link"
    [[ $(readlink -f "$root/bin/$command") == "$(readlink -f "$programs/$program")" ]] ||
      fail "bin/$command leads to $(readlink "$root/bin/$command")"
  done
  local size
  for size in 16 22 24 32 48 64 128 256; do
    local png=$root/share/icons/hicolor/${size}x${size}/apps/tokinoe.png
    [[ $(identify -format '%wx%h' "$png" 2>/dev/null) == "${size}x${size}" ]] ||
      fail "the ${size}x${size} icon is missing or of another size"
  done
  local editor_entry=$root/share/applications/tokinoe-editer.desktop
  grep -qx 'Name\[ja\]=ときのえ　（壁紙登録）' "$editor_entry" || fail "the editor's menu entry has no Japanese name"
  grep -q '^Name=' "$editor_entry" || fail "the editor's menu entry has no English name"
  grep -qx 'Exec=tokinoe-editer' "$editor_entry" || fail "the editor's menu entry does not start tokinoe-editer"
  grep -qx 'Exec=tokinoe' "$root/share/applications/tokinoe.desktop" || fail "the changer's menu entry does not start tokinoe"
  if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$root/share/applications/"*.desktop || fail "desktop-file-validate refused an entry"
  else
    echo "e2e_install: desktop-file-validate is not installed; the entries were not validated"
  fi
  if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net "$root/share/metainfo/"*.metainfo.xml ||
      fail "appstreamcli refused the metainfo"
  else
    echo "e2e_install: appstreamcli is not installed; the metainfo was not validated"
  fi
}

# Nothing of a user may land in the program folder: the listing taken
# after the install ($2) still holds.
listing() { (cd "$1/lib/tokinoe" && find . -printf '%p %s %T@\n' | sort); }
check_program_folder_clean() {
  local programs=$1/lib/tokinoe
  for name in WallPaper.dat OriginalPaper.bmp; do
    [[ ! -e $programs/$name ]] || fail "$name was written beside the programs"
  done
  [[ $(listing "$1") == "$2" ]] || fail "the program folder changed: $(diff <(echo "$2") <(listing "$1") || true)"
}

# RunMode 1 and one entry for every hour: one cycle draws this colour.
Green=65280 # #00FF00

case $case_name in

install)
  prefix=$work/prefix
  cmake --install "$build" --prefix "$prefix" >"$work/install.log" || fail "cmake --install failed: $(tail "$work/install.log")"
  [[ $(stat -c %U "$prefix/lib/tokinoe/Tokinoe") == root ]] || fail "the install is not root's"
  check_layout "$prefix"
  installed=$(listing "$prefix")

  # The command-line tool tells the user which data file the programs use.
  as_user "$prefix/bin/tokinoe-cli" --help >"$work/help.txt" 2>"$work/cli.log" || fail "tokinoe-cli --help failed"
  grep -qxF "  $userdata/WallPaper.dat" "$work/help.txt" || fail "tokinoe-cli --help names $(grep WallPaper.dat "$work/help.txt" | tail -1)"
  # The document the editor shows names that folder (as the user's home
  # spells it) and the program's own folder, for a portable copy.
  readme=$prefix/lib/tokinoe/ReadMe.txt
  grep -qF "~/.config/tokinoe/" "$readme" || fail "ReadMe.txt does not name ~/.config/tokinoe/"
  grep -qF "プログラムと同じフォルダ" "$readme" || fail "ReadMe.txt does not name the program's folder"

  # The user's first start: the folder is made with the user's rights, the
  # log-on entry names the installed command, the installed editor opens.
  start_x
  as_user_command "$prefix/bin/tokinoe"
  "${user_command[@]}" >"$work/changer.log" 2>&1 &
  changer=$!
  pids+=("$changer")
  for _ in $(seq 300); do
    grep -q 'editor-started' "$work/changer.log" && break
    kill -0 "$changer" 2>/dev/null || fail "the changer ended"
    sleep 0.1
  done
  grep -q 'editor-started' "$work/changer.log" || fail "the editor was not started"
  # The changer's child, once it has become the installed editor.
  editor=""
  for _ in $(seq 100); do
    for child in $(pgrep -P "$changer" || true); do
      if [[ $(readlink "/proc/$child/exe" 2>/dev/null) == "$prefix/lib/tokinoe/TokinoeEditer" ]]; then
        editor=$child
      fi
    done
    [[ -n $editor ]] && break
    sleep 0.1
  done
  [[ -n $editor ]] || fail "the installed editor is not running as the changer's child"
  pids+=("$editor")
  entry=$home/.config/autostart/Tokinoe.desktop
  [[ -f $entry ]] || fail "no log-on entry was written"
  grep -qxF "Exec=\"$prefix/bin/tokinoe\"" "$entry" || fail "the log-on entry says $(grep Exec "$entry")"
  [[ -d $userdata && $(stat -c '%u %a' "$userdata") == "$User 700" ]] ||
    fail "the user's folder is $(stat -c '%u %a' "$userdata" 2>&1)"
  kill -TERM "$editor"
  wait_exit "$editor" 20
  kill -TERM "$changer"
  wait_exit "$changer" 20
  check_program_folder_clean "$prefix" "$installed"
  ;;

package)
  need cpack dpkg dpkg-deb dpkg-shlibdeps
  # Built once, straight from the build tree; the package's own work folder
  # stays out of it.
  (cd "$build" && cpack -G DEB -B "$work/package") >"$work/cpack.log" 2>&1 ||
    fail "cpack failed: $(tail -n 20 "$work/cpack.log")"
  deb=$(ls "$work/package/"*.deb)
  # One version: the package's is the one the programs and ReadMe.txt show.
  version=$(dpkg-deb -f "$deb" Version)
  dpkg-deb -x "$deb" "$work/unpacked"
  [[ $(head -1 "$work/unpacked/usr/lib/tokinoe/ReadMe.txt") == *"Version $version" ]] ||
    fail "ReadMe.txt does not show the package's version $version"
  for program in Tokinoe TokinoeEditer; do
    grep -qaF "$version" "$work/unpacked/usr/lib/tokinoe/$program" ||
      fail "$program does not show the package's version $version"
  done
  depends=$(dpkg-deb -f "$deb" Depends)
  for dependency in fonts-ipafont-gothic fonts-ipafont-mincho xdg-utils libqt6widgets6 libqt6gui6 libc6; do
    [[ $depends == *"$dependency"* ]] || fail "the package does not depend on $dependency: $depends"
  done

  # A throwaway root with a dpkg database of its own; the packages the
  # dependencies name are this machine's and not in that database.
  root=$work/root
  mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
  touch "$root/var/lib/dpkg/status"
  dpkg --root="$root" --force-depends --force-script-chrootless -i "$deb" >"$work/dpkg.log" 2>&1 ||
    fail "dpkg -i failed: $(cat "$work/dpkg.log")"
  check_layout "$root/usr"
  installed=$(listing "$root/usr")

  # The user's schedule, imported into the user's own folder by the
  # installed tool, then one cycle of the installed changer.
  printf '{"RunMode":1,"Entries":[{"Hours":16777215,"BackColor":%d}]}\n' $Green >"$work/schedule.json"
  chmod 644 "$work/schedule.json"
  as_user "$root/usr/bin/tokinoe-cli" import "$work/schedule.json" 2>"$work/cli.log" || fail "the import failed"
  [[ -f $userdata/WallPaper.dat ]] || fail "the import did not write $userdata/WallPaper.dat"
  # render runs the Qt part of the tool installed beside it, found through the link in bin/.
  as_user "$root/usr/bin/tokinoe-cli" render 0 "$userdata/render.bmp" --size 8x8 --date 2026-12-15 \
    2>"$work/cli.log" || fail "render failed: $(cat "$work/cli.log")"
  [[ $(od -An -tx1 -j54 -N3 "$userdata/render.bmp" | tr -d ' ') == 00ff00 ]] ||
    fail "render drew $(od -An -tx1 -j54 -N3 "$userdata/render.bmp")"
  start_x
  as_user timeout 30 "$root/usr/bin/tokinoe" >"$work/changer.log" 2>&1 || fail "the changer did not end by itself"
  grep -q 'wallpaper-set' "$work/changer.log" || fail "the changer set no wallpaper"
  [[ $(stat -c %u "$userdata/OriginalPaper.bmp" 2>/dev/null) == "$User" ]] ||
    fail "the wallpaper was not composed in the user's folder"
  [[ $(root_colour) == "#00FF00" ]] || fail "the root window shows $(root_colour)"
  check_program_folder_clean "$root/usr" "$installed"

  # Removing the package takes its files and leaves the user's alone.
  sum=$(md5sum <"$userdata/WallPaper.dat")
  dpkg --root="$root" --force-depends --force-script-chrootless -r tokinoe >>"$work/dpkg.log" 2>&1 ||
    fail "dpkg -r failed: $(tail "$work/dpkg.log")"
  [[ ! -e $root/usr/lib/tokinoe && ! -e $root/usr/bin/tokinoe ]] || fail "the removal left the programs"
  [[ $(md5sum <"$userdata/WallPaper.dat") == "$sum" && -f $userdata/OriginalPaper.bmp ]] ||
    fail "the removal touched the user's folder"
  ;;

*)
  echo "e2e_install: unknown case $case_name" >&2
  exit 2
  ;;
esac
echo "e2e_install $case_name: passed"
