#!/usr/bin/env bash
# Installs what is missing, builds Quaddle and runs every test: once in a normal build, once under
# AddressSanitizer and UndefinedBehaviorSanitizer, then the fuzz targets for a fixed number of runs.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh"

jobs=$(nproc)

echo "== normal build"
"$here/scripts/build.sh" "$here/build-test"
ctest --test-dir "$here/build-test" --output-on-failure -j"$jobs"

echo "== AddressSanitizer and UndefinedBehaviorSanitizer"
"$here/scripts/build.sh" "$here/build-asan" -DQUADDLE_SANITIZE=ON
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
LSAN_OPTIONS=suppressions="$here/tests/lsan.supp" \
    ctest --test-dir "$here/build-asan" --output-on-failure -j"$jobs"

echo "== fuzz targets (short run)"
"$here/scripts/build.sh" "$here/build-fuzz" -DQUADDLE_FUZZ=ON -DQUADDLE_GUI=OFF \
    -DCMAKE_CXX_COMPILER=clang++ -DQUADDLE_WERROR=ON
ctest --test-dir "$here/build-fuzz" --output-on-failure -L fuzz
