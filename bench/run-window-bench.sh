#!/usr/bin/env bash
# Runs the window benchmarks on a private Xvfb display with openbox: launch to first paint, idle
# memory, and how long a mouse event waits during a conversion. Prints the figures.
#   bench/run-window-bench.sh [build dir]   (a build with tests, as scripts/test.sh makes)
set -euo pipefail
build=${1:-build-test}
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>/tmp/quaddle-bench-display &
xvfb=$!
trap 'kill $openbox $xvfb 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -s /tmp/quaddle-bench-display ] && break; sleep 0.05; done
export DISPLAY=:$(cat /tmp/quaddle-bench-display)
openbox >/dev/null 2>&1 &
openbox=$!
sleep 1
export QT_QPA_PLATFORM=xcb
"$build/bench/bench_startup" "$build/app/quaddle" 10
"$build/bench/bench_event_wait" 60
