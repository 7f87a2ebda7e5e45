#!/usr/bin/env bash
# Makes the screenshot that the AppStream metainfo names: the real program on a private X server
# (Xvfb with openbox), its menu opened from the keyboard, the screen grabbed once it has settled.
#   make-screenshot.sh PROGRAM GRABBER OUTPUT.png
# The screen's size is the one the metainfo gives for the image.
set -euo pipefail
program=$1 grabber=$2 output=$3
width=640 height=360

scratch=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT

# -displayfd: Xvfb writes its display number there once it accepts connections.
mkfifo "$scratch/display"
Xvfb -displayfd 3 -screen 0 "${width}x${height}x24" -nolisten tcp -br 3>"$scratch/display" \
    2>"$scratch/xvfb.log" &
pids+=($!)
read -r number <"$scratch/display" || true
[ -n "${number:-}" ] || { cat "$scratch/xvfb.log" >&2; exit 1; }

mkdir -p "$scratch/config/Quaddle" "$scratch/runtime"
chmod 700 "$scratch/runtime"
# The drop window where the menu, opened beside it, fits on the screen.
printf '[Options]\nLeft=%d\nTop=%d\n' 90 60 >"$scratch/config/Quaddle/Quaddle.ini"
session() {
    env -i HOME="$scratch" PATH="/usr/bin:/bin" LC_ALL=C.UTF-8 DISPLAY=":$number" \
        XDG_CONFIG_HOME="$scratch/config" XDG_RUNTIME_DIR="$scratch/runtime" \
        ASAN_OPTIONS=detect_leaks=0 "$@"
}
session openbox >/dev/null 2>&1 &
pids+=($!)
# The window manager is there once it has named itself on the root window.
for _ in $(seq 300); do
    session xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
done
session "$program" >/dev/null 2>&1 &
pids+=($!)

window=$(session timeout 60 xdotool search --sync --onlyvisible --name '^Quaddle$' | head -n1)
program_pid=$(session xdotool getwindowpid "$window")
session timeout 20 xdotool windowactivate --sync "$window"
# The menu, its Quality submenu and the presets: each a window of the program's own.
open_menu() {
    session xdotool key "$1"
    for _ in $(seq 300); do
        [ "$(session xdotool search --onlyvisible --pid "$program_pid" 2>/dev/null | wc -l)" -ge "$2" ] &&
            return
        sleep 0.1
    done
}
open_menu shift+F10 2
open_menu q 3
open_menu p 4
session "$grabber" "$output"
