#!/usr/bin/env bash
# Installs what is missing, builds Quaddle and starts it.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh" run
# Said explicitly, so that a build folder once configured otherwise builds the plain program again.
"$here/scripts/build.sh" "$here/build" -DQUADDLE_TESTS=OFF -DQUADDLE_BENCH=OFF \
    -DQUADDLE_TEST_HOOKS=OFF -DQUADDLE_WERROR=OFF
# Under Wayland the window runs through XWayland, which sets DISPLAY.
if [ -z "${DISPLAY:-}" ]; then
    echo "Quaddle is built ($here/build/app/quaddle) but there is no display to show its window on:" >&2
    echo "start it from a desktop session." >&2
    exit 1
fi
exec "$here/build/app/quaddle"
