#!/usr/bin/env bash
# Makes the Wine prefix of a build tree once: make-prefix.sh PREFIX. A
# prefix that was finished before is kept. Exit 77 = no Wine.
set -euo pipefail
prefix=$(realpath -m "${1:?usage: make-prefix.sh PREFIX}")
if ! command -v wine >/dev/null; then
  echo "skipped: wine is not installed (scripts/install-deps installs it)"
  exit 77
fi
ready=$prefix/.tokinoe-prefix-ready
[[ -e $ready ]] && exit 0

rm -rf "$prefix"
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
wine wineboot --init
# Windows without an X server: Wine's null display driver.
wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null
wineserver -w
touch "$ready"
echo "made the Wine prefix $prefix"
