#!/usr/bin/env bash
# Runs the fuzz targets for longer than the tests do: fuzz-long.sh [seconds per target] [build dir]
# (defaults: 600 seconds, build-fuzz). New inputs are kept between runs in <build dir>/fuzz-long/,
# and a failing input is left in <build dir>/fuzz-long/artifacts/ with its name printed.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-600}
dir=${2:-$here/build-fuzz}

"$here/scripts/install-deps.sh"
cmake -S "$here" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUADDLE_TESTS=ON -DQUADDLE_FUZZ=ON -DQUADDLE_GUI=OFF -DCMAKE_CXX_COMPILER=clang++ >/dev/null
targets=$here/tests/fuzz/targets.txt
# shellcheck disable=SC2046
cmake --build "$dir" --target $(grep -v '^#' "$targets" | cut -d' ' -f1)

status=0
while read -r name seeds max_len; do
    [[ -z $name || $name == \#* ]] && continue
    corpus="$dir/fuzz-long/$name"
    artifacts="$dir/fuzz-long/artifacts"
    mkdir -p "$corpus" "$artifacts"
    echo "== $name for $seconds s"
    if ! "$dir/tests/fuzz/$name" -max_total_time="$seconds" -timeout=10 -max_len="$max_len" \
        -dict="$here/tests/fuzz/$seeds.dict" -artifact_prefix="$artifacts/$name-" \
        -print_final_stats=1 "$corpus" "$here/tests/fuzz/corpus/$seeds"; then
        echo "!! $name failed; see $artifacts"
        status=1
    fi
done <"$targets"
exit $status
