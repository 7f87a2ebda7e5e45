#!/usr/bin/env bash
# Installs what is missing, builds Quaddle and runs every test: once in a normal build, once under
# AddressSanitizer and UndefinedBehaviorSanitizer, then the fuzz targets for a fixed number of runs.
# Last comes the packager's build: a plain Release build without options must print no warning.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh" test

jobs=$(nproc)
# Everything a developer wants; each defaults to off for packagers.
developer=(-DQUADDLE_TESTS=ON -DQUADDLE_BENCH=ON -DQUADDLE_TEST_HOOKS=ON -DQUADDLE_WERROR=ON)

echo "== formatting"
cd "$here"
find app components engine tests bench dist -name '*.cpp' -o -name '*.h' |
    xargs clang-format --dry-run --Werror

echo "== normal build"
"$here/scripts/build.sh" "$here/build-test" "${developer[@]}" -DQUADDLE_SCREENSHOT=ON

echo "== static checks (.clang-tidy)"
find app components engine -name '*.cpp' |
    xargs -P"$jobs" -n4 clang-tidy -p "$here/build-test" --quiet

ctest --test-dir "$here/build-test" --output-on-failure -j"$jobs"

# The soak runs once, in the normal build: the end-to-end tests already drive the program under
# the sanitizers, and the time the soak takes is better spent on its steps than on a second copy.
echo "== AddressSanitizer and UndefinedBehaviorSanitizer"
"$here/scripts/build.sh" "$here/build-asan" "${developer[@]}" -DQUADDLE_SANITIZE=ON
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
LSAN_OPTIONS=suppressions="$here/tests/lsan.supp" \
    ctest --test-dir "$here/build-asan" --output-on-failure -j"$jobs" -LE soak

echo "== fuzz targets (short run)"
"$here/scripts/build.sh" "$here/build-fuzz" "${developer[@]}" -DQUADDLE_FUZZ=ON -DQUADDLE_GUI=OFF \
    -DCMAKE_CXX_COMPILER=clang++
ctest --test-dir "$here/build-fuzz" --output-on-failure -L fuzz

echo "== packager's build (plain Release, no options): no warnings"
dir=$here/build-release
# A warning shows only when its file is compiled. The log outlives an interrupted run, and a run
# that finds a warning cleans the build, so that the next run compiles the file and shows it again.
log=$dir/warnings.log
mkdir -p "$dir"
# Configure's messages go to stderr: shown and logged, its chatter is not.
cmake -S "$here" -B "$dir" -DCMAKE_BUILD_TYPE=Release 2>&1 >/dev/null | tee -a "$log" >&2
cmake --build "$dir" -j"$jobs" 2>&1 | tee -a "$log"
if grep -q -E 'warning:|CMake Warning' "$log"; then
    cmake --build "$dir" --target clean
    rm -f "$log"
    echo "!! the packager's build prints warnings (above)" >&2
    exit 1
fi
rm -f "$log"
