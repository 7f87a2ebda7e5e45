#!/usr/bin/env bash
# How often an idle Quaddle wakes: the returns from poll of all its threads over some seconds,
# counted by strace, with the window shown on a private Xvfb display with openbox and nothing
# happening. Prints the figure.
#   bench/idle-wakeups.sh [program] [seconds]   (defaults: build-test/app/quaddle, 10)
set -euo pipefail
program=$(realpath "${1:-build-test/app/quaddle}")
seconds=${2:-10}
dir=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$dir"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$dir/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 200); do [ -s "$dir/display" ] && break; sleep 0.05; done
export DISPLAY=:$(cat "$dir/display")
# A home of its own: no settings file, no other copy to hand over to.
export HOME=$dir/home XDG_RUNTIME_DIR=$dir/runtime XDG_CONFIG_HOME=$dir/home/.config
mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
openbox >/dev/null 2>&1 &
pids+=($!)
(cd "$dir" && exec "$program") >/dev/null 2>&1 &
quaddle=$!
pids+=("$quaddle")
xdotool search --sync --name '^Quaddle$' >/dev/null
sleep 1  # the start's own events die down

timeout -s INT "$seconds" strace -f -qq -p "$quaddle" -o "$dir/trace" \
    -e trace=poll,ppoll,select,pselect6,epoll_wait,epoll_pwait -e signal=none || true
# One line per return; a call that another thread's line interrupts ends in a "resumed" line.
wakeups=$(grep -v -c 'unfinished' "$dir/trace" || true)
echo "idle wake-ups in ${seconds} s: ${wakeups} (returns from poll, all threads)"
