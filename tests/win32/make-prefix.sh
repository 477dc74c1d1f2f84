#!/usr/bin/env bash
# Makes a Wine prefix of a build tree once: make-prefix.sh PREFIX [x11]. A
# prefix that was finished before is kept. By default its windows go to
# Wine's display-less driver; with x11, to the X server of $DISPLAY when a
# program runs (the tray, clicks and screenshots of the desktop tests).
# Exit 77 = no Wine.
set -euo pipefail
prefix=$(realpath -m "${1:?usage: make-prefix.sh PREFIX [x11]}")
driver=${2:-null}
if ! command -v wine >/dev/null; then
  echo "skipped: wine is not installed (scripts/install-deps installs it)"
  exit 77
fi
# The name changes with what the prefix must hold, so that an older prefix
# is made again.
ready=$prefix/.tokinoe-prefix-ready-2
[[ -e $ready ]] && exit 0

rm -rf "$prefix"
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
wine wineboot --init
if [[ $driver == null ]]; then
  # Windows without an X server: Wine's null display driver.
  wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null
else
  wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d x11 /f >/dev/null
  # No window decorations of Wine's own and no grabbing of the pointer: the
  # test's window manager, if any, and xdotool place and click.
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d Y /f >/dev/null
fi
# The typefaces schedule files name, drawn with the IPA fonts of the build
# machine (fonts-ipafont-gothic, fonts-ipafont-mincho) as the Linux
# programs' fontconfig file maps them: its aliases, each a family and then
# the one it prefers, become the prefix's font replacements. In a UTF-8
# locale, so that the Japanese names reach the registry whole.
fonts_conf=$(dirname "$0")/../../fonts/tokinoe-fonts.conf
grep -o '<family>[^<]*</family>' "$fonts_conf" | sed 's/<[^>]*>//g' | paste - - |
  while IFS=$'\t' read -r face ipa; do
    LANG=C.UTF-8 wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$face" /d "$ipa" /f >/dev/null
  done
wineserver -w
touch "$ready"
echo "made the Wine prefix $prefix"
