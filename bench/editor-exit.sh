#!/usr/bin/env bash
# How long the changer waits for the editor after "更新": the editor is
# started from the tray icon of a running changer (a private 1024x768 Xvfb
# with a tray host) and "更新" saves and closes it. Each run prints
#   saved -> editor ended -> changer reloaded   (ms)
# where "saved" is the moment the new data file is in place under its name
# (inotify; the sync of its folder still follows), "ended" the moment the
# editor's process is gone (pidfd) and "reloaded" the changer's trace line.
#
# With SYNC_DELAY_MS=N every fsync and fdatasync of the editor takes N ms
# longer (strace fault injection), as on a busy or slow disk.
#
# usage: bench/editor-exit.sh [BUILD_DIR] [EDITOR]
#   BUILD_DIR/bin holds Tokinoe, TokinoeEditer, tokinoe-cli and the fonts
#   configuration (default: build); EDITOR is another TokinoeEditer to
#   measure in its place (an older build, say).
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${RUNS:-5}
delay_ms=${SYNC_DELAY_MS:-0}
source bench/private-session.sh
tools=(python3)
((delay_ms > 0)) && tools+=(strace)
private_session editor-exit "${1:-build}" 1024x768 "${tools[@]}"
editor=${2:-$build/bin/TokinoeEditer}
cp "$editor" "$app/TokinoeEditer.bin"
cp "$build/bin/qtbase_ja.qm" "$app/" 2>/dev/null || true
if ((delay_ms > 0)); then
  cat >"$app/TokinoeEditer" <<EOF
#!/bin/sh
exec strace -f -qq --seccomp-bpf -o /dev/null -e trace=fsync,fdatasync \\
  -e inject=fsync,fdatasync:delay_exit=$((delay_ms * 1000)) "\$(dirname "\$0")/TokinoeEditer.bin"
EOF
  chmod +x "$app/TokinoeEditer"
else
  mv "$app/TokinoeEditer.bin" "$app/TokinoeEditer"
fi
export HOME=$work/home
mkdir -p "$HOME"

# A schedule of four pictures, so the editor has thumbnails to make.
convert -size 1600x1200 gradient:'#2b6cc4'-'#f4a259' "$work/a.jpg"
entries=""
for i in 1 2 3 4; do
  entries+="${entries:+,}{\"ImagePath\":\"$work/a.jpg\",\"Hours\":16777215}"
done
"$build/bin/tokinoe-cli" import <(echo "{\"Entries\":[$entries]}") "$app/WallPaper.dat"

cat >"$work/wait-exit.py" <<'EOF'
# wait-exit.py PID DATA_FILE COMMAND...: runs COMMAND, then prints when
# DATA_FILE was last put in place under its name (inotify, realtime) and
# when process PID ended (realtime and monotonic).
import ctypes, os, select, struct, subprocess, sys, time
libc = ctypes.CDLL(None, use_errno=True)
IN_CLOSE_WRITE, IN_MOVED_TO = 0x8, 0x80
ino = libc.inotify_init1(os.O_NONBLOCK)
folder, name = os.path.split(sys.argv[2])
libc.inotify_add_watch(ino, folder.encode(), IN_CLOSE_WRITE | IN_MOVED_TO)
pid = os.pidfd_open(int(sys.argv[1]))
click = subprocess.Popen(sys.argv[3:])
placed = None
while True:
    ready, _, _ = select.select([ino, pid], [], [])
    if ino in ready:
        data = os.read(ino, 65536)
        at = time.time()
        while data:
            _, mask, _, size = struct.unpack_from("iIII", data)
            event = data[16:16 + size].rstrip(b"\0").decode()
            data = data[16 + size:]
            if event == name:
                placed = at
    if pid in ready:
        break
now, mono = time.time(), time.monotonic()
click.wait()
print(f"{placed or 0:.6f} {now:.6f} {mono * 1000:.3f}")
EOF

wait_for() {
  local found=""
  for _ in $(seq 200); do
    found=$(eval "$1" 2>/dev/null | head -1 || true)
    [[ -n $found ]] && { echo "$found"; return; }
    sleep 0.05
  done
  echo "editor-exit: timed out waiting for: $1" >&2
  exit 1
}

(cd "$app" && exec ./Tokinoe) 2>"$work/changer.log" &
changer=$!
pids+=("$changer")
wait_for "grep ' cycle\$' '$work/changer.log'" >/dev/null
icon=$(wait_for "xdotool search --onlyvisible --class Tokinoe")

# The watcher wakes at once on a busy machine only with a real-time
# priority; without one, short times read as 0.
realtime=""
chrt -f 20 true 2>/dev/null && realtime="chrt -f 20"

rows=()
for run in $(seq "$runs"); do
  before=$(grep -c ' editor-ended$' "$work/changer.log" || true)
  xdotool mousemove --window "$icon" 5 5 click 1
  window=$(wait_for "xdotool search --onlyvisible --name '壁紙登録'")
  child=$(wait_for "pgrep -P $changer -f TokinoeEditer")
  sleep 1
  eval "$(xdotool getwindowgeometry --shell "$window")"
  $realtime python3 "$work/wait-exit.py" "$child" "$app/WallPaper.dat" \
    xdotool mousemove $((X + 418)) $((Y + 513)) click 1 >"$work/exit"
  read -r written ended ended_mono <"$work/exit"
  wait_for "[ \$(grep -c ' editor-ended\$' '$work/changer.log') -gt $before ] && echo y" >/dev/null
  reloaded=$(grep ' editor-ended$' "$work/changer.log" | tail -1 | awk '{print $2}')
  rows+=("$(awk -v w="$written" -v e="$ended" -v em="$ended_mono" -v r="$reloaded" \
    'BEGIN { printf "%6.0f %6.0f", (e - w) * 1000, r - em }')")
  sleep 0.8
done

echo
echo "The editor ended from the changer's tray icon, $runs runs, sync delay ${delay_ms} ms"
echo "  editor: $editor"
echo "  saved -> ended   ended -> changer reloaded   (ms)"
for row in "${rows[@]}"; do
  read -r a b <<<"$row"
  printf '  %8s %17s\n' "$a" "$b"
done
