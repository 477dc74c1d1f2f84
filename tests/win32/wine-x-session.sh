# Sourced by the tests that run Windows programs under Wine's X11 driver on
# a private X server. The caller keeps a temporary folder in `work`, the
# processes it starts in the array `pids`, and a `fail` function.

# The prefix (made by make-prefix.sh PREFIX x11), with no chatter and no
# offer to install Mono or Gecko; a server left from an earlier run of it
# would keep that run's display.
wine_x_prefix() {
  export WINEPREFIX=$1 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  unset WAYLAND_DISPLAY LC_ALL LC_CTYPE LC_MESSAGES
  stop_wine_session
}

# Every Windows process of the prefix goes with its server.
stop_wine_session() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
}

# A private Xvfb of WxH, which picks a free display itself and tells us
# which; DISPLAY names it. Without -noreset the server resets whenever its
# last client leaves, hanging up on one that connects meanwhile.
start_private_xvfb() {
  Xvfb -displayfd 3 -screen 0 "$1x24" -noreset -nolisten tcp \
    3>"$work/display" >"$work/xvfb.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 400); do
    [[ -s $work/display ]] && break
    sleep 0.05
  done
  [[ -s $work/display ]] || fail "Xvfb did not start"
  export DISPLAY=":$(cat "$work/display")"
}

# The session's first program hands its outputs to Wine's own processes,
# which would keep a pipe of ours open: it starts with none.
start_wine_session() {
  wineserver -p
  wine cmd /c exit </dev/null >/dev/null 2>&1
}

# What a test of one window under the X11 driver starts with: a temporary
# folder `work`, the processes it starts in `pids`, `fail` (its name, the
# program's last output from work/out.txt), everything ended at the exit,
# the prefix PREFIX, and a private Xvfb of WxH with Wine's session on it;
# `shot NAME` takes a screenshot to work/NAME.png, kept in E2E_SHOTS as
# TEST-NAME.png when that names a folder; `colour` and `count` read it. A
# machine without the tools skips the test (77).
wine_x_window_test() {  # TEST PREFIX WxH
  local tool
  for tool in wine wineserver Xvfb xdotool import convert; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
  done
  wine_x_test_name=$1
  work=$(mktemp -d "/tmp/tokinoe-$1-XXXXXX")
  pids=()
  trap wine_x_window_test_end EXIT
  # Defined here, not on sourcing, so that a test with its own keeps it.
  fail() {
    echo "$wine_x_test_name: $*" >&2
    [[ -f $work/out.txt ]] && { echo "--- program output:" >&2; tail -n 20 "$work/out.txt" >&2; }
    exit 1
  }
  # The colour at X Y of screenshot $1, as "#RRGGBB".
  colour() { convert "$1" -crop "1x1+$2+$3" +repage -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}' | head -1; }
  # How many pixels of the W x H box at X Y of screenshot $1 match the fx
  # condition $6.
  count() {
    convert "$1" -crop "$2x$3+$4+$5" +repage -fx "$6" -format '%[fx:mean*w*h]' info: | cut -d. -f1
  }
  shot() {
    import -window root "$work/$1.png" || fail "no screenshot"
    if [[ -n ${E2E_SHOTS:-} ]]; then
      mkdir -p "$E2E_SHOTS"
      cp "$work/$1.png" "$E2E_SHOTS/${wine_x_test_name%_x11}-$1.png"
    fi
  }
  wine_x_prefix "$2"
  export LANG=C.UTF-8
  start_private_xvfb "$3"
  start_wine_session
}
wine_x_window_test_end() {
  stop_wine_session
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
