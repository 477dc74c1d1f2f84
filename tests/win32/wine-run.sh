#!/usr/bin/env bash
# Runs a Windows program under Wine in the given prefix (made by
# make-prefix.sh): wine-run.sh PREFIX PROGRAM [ARGS...]. Exit 77 = no Wine.
set -uo pipefail
prefix=${1:?usage: wine-run.sh PREFIX PROGRAM [ARGS...]}
shift
if ! command -v wine >/dev/null; then
  echo "skipped: wine is not installed (scripts/install-deps installs it)"
  exit 77
fi
export WINEPREFIX=$(realpath -m "$prefix")
# No debug chatter, no offer to install Mono or Gecko, and windows through
# Wine's display-less driver (the prefix is set up for it), so that no X
# server is needed.
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
exec wine "$@"
