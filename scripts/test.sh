#!/usr/bin/env bash
# Installs what is missing, checks the formatting of every source file,
# builds every test with AddressSanitizer and UndefinedBehaviorSanitizer
# (warnings are errors), runs them all, runs every fuzz target over its
# seeds, then runs the threaded suites once more under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

# Every source file as .clang-format lays it out.
find src tests tools bench \( -name '*.cpp' -o -name '*.h' \) -print0 |
  xargs -0 clang-format --dry-run --Werror

jobs=$(nproc)
# The compiler cache keys objects on paths relative to this checkout, so a
# fresh clone in another folder reuses what an earlier build compiled.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# The sanitizers' own advice: -O1 keeps every report and its stack while the
# tests, most of their time in our code and its header-only libraries, run
# about a seventh faster than at -O0.
sanitized_flags="-O1 -g"

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="$sanitized_flags" \
  -DQUORVANE_SANITIZE=address -DQUORVANE_WERROR=ON
cmake --build build-asan -j "$jobs"
# QUORVANE_TEST_REPEAT=N has each test pass N times in a row, each time
# beside the rest of the suite: a check for failures a busy machine brings.
ctest --test-dir build-asan -j "$jobs" --output-on-failure --repeat until-fail:"${QUORVANE_TEST_REPEAT:-1}"

# Every fuzz target over its committed seeds, then a few seconds from them.
bash tests/fuzz/run.sh --seeds

# Suites whose code runs on more than one thread, again under ThreadSanitizer.
tsan_suites=$(sed -n 's/^tsan-suite: *//p' tests/TSAN_SUITES 2>/dev/null || true)
if [ -n "$tsan_suites" ]; then
  cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="$sanitized_flags" \
    -DQUORVANE_SANITIZE=thread -DQUORVANE_WERROR=ON
  # shellcheck disable=SC2086
  cmake --build build-tsan -j "$jobs" --target quorvane-standin $tsan_suites
  # die_after_fork=0: a test that starts a program forks while threads run; the
  # child only executes the program, which the sanitizer cannot know.
  export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:die_after_fork=0:suppressions=$PWD/tests/tsan.supp"
  # Half as many at once as cores: the tests that bound a decode's or a
  # reading's cost by its processor time saw it grow by half again with a
  # sanitized test on every core beside them.
  ctest --test-dir build-tsan -j "$(((jobs + 1) / 2))" --output-on-failure -R "^($(echo $tsan_suites | tr ' ' '|'))\\."
fi
