#!/usr/bin/env bash
# The wallpaper that the platform layer sets outlives the session: after
# Wine's server has ended (and so written the user's registry to disk, as a
# log-off does), a fresh process reads the same path back from the system
# and from the registry, and the registry file names it.
# Usage: wallpaper_persists.sh PREFIX TEST_PROGRAM. Exit 77 = no Wine.
set -euo pipefail
prefix=$(realpath -m "${1:?usage: wallpaper_persists.sh PREFIX TEST_PROGRAM}")
program=${2:?usage: wallpaper_persists.sh PREFIX TEST_PROGRAM}
here=$(cd "$(dirname "$0")" && pwd)
command -v wine >/dev/null || { echo "skipped: wine is not installed"; exit 77; }

work=$(mktemp -d /tmp/tokinoe-wallpaper-XXXXXX)
trap 'rm -rf "$work"' EXIT
name="壁紙 保存 $(basename "$work").bmp"
printf 'BM' >"$work/$name"
# Wine shows the build machine's root as drive Z:.
windows_path="Z:${work//\//\\}\\$name"

"$here/../win32/wine-run.sh" "$prefix" "$program" --child set-wallpaper "$windows_path"
WINEPREFIX=$prefix wineserver -w

if ! grep -a -q "^\"Wallpaper\"=\".*$(basename "$work").bmp\"" "$prefix/user.reg"; then
  echo "FAILED: the user's registry file does not name the wallpaper:"
  grep -a '"Wallpaper"=' "$prefix/user.reg" || true
  exit 1
fi

"$here/../win32/wine-run.sh" "$prefix" "$program" --child report-wallpaper "Z:${work//\//\\}\\report.txt"
expected=$(printf '%s\n%s' "$windows_path" "$windows_path")
actual=$(cat "$work/report.txt")
if [[ $actual != "$expected" ]]; then
  echo "FAILED: after the session the wallpaper reads back as"
  echo "$actual"
  echo "instead of"
  echo "$expected"
  exit 1
fi
echo "the wallpaper $windows_path outlived the session"
