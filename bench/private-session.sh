# Sourced by the changer's benchmark scripts: checks their tools and the
# built files, then starts a private session (a temporary install folder,
# Xvfb at the given size, trayer) that is torn down when the script ends.
#
#   private_session NAME BUILD_DIR WIDTHxHEIGHT TOOL...
# sets build, work, app, pids and DISPLAY.

private_session() {
  local name=$1 size=$3
  build=$(realpath "$2")
  shift 3
  local tool file
  for tool in Xvfb trayer "$@"; do
    command -v "$tool" >/dev/null || { echo "$name: $tool is not installed" >&2; exit 1; }
  done
  for file in Tokinoe tokinoe-cli tokinoe-fonts.conf; do
    [[ -e $build/bin/$file ]] || { echo "$name: $build/bin/$file is missing" >&2; exit 1; }
  done

  work=$(mktemp -d)
  pids=()
  trap private_session_end EXIT

  app=$work/app
  mkdir -p "$app" "$work/run"
  chmod 700 "$work/run"
  cp "$build/bin/Tokinoe" "$build/bin/tokinoe-fonts.conf" "$app/"
  unset XDG_CURRENT_DESKTOP WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS LD_PRELOAD FAKETIME
  export XDG_RUNTIME_DIR=$work/run XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache
  export QT_QPA_PLATFORM=xcb TOKINOE_TRACE=1

  Xvfb -displayfd 3 -screen 0 "${size}x24" -noreset -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.05; done
  export DISPLAY=":$(cat "$work/display")"
  trayer --edge top --align right --widthtype pixel --width 60 --heighttype pixel --height 24 >/dev/null 2>&1 &
  pids+=($!)
  sleep 0.5
}

private_session_end() {
  local pid
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  wait 2>/dev/null || true
  rm -rf "$work"
}
