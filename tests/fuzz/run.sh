#!/usr/bin/env bash
# Builds the libFuzzer targets in build-fuzz/ (clang, ASan+UBSan) and runs them.
#
#   tests/fuzz/run.sh [SECONDS] [TARGET...]   fuzz each target for SECONDS (default 60)
#   tests/fuzz/run.sh --seeds [TARGET...]     run each target over its committed seeds,
#                                             then fuzz it briefly from them (the test command)
#   tests/fuzz/run.sh --release ...           the same, built without sanitizers at -O2 in
#                                             build-fuzz-release/, where a target's time and
#                                             memory limits (fuzz.release.options) are a
#                                             Release build's costs
#
# Without TARGET names every target runs. New inputs go to <build>/corpus/<name>,
# findings to <build>/findings/<name>/; the committed seeds are only read.
# QUORVANE_FUZZ_FLAGS adds libFuzzer flags (e.g. "-fork=2" or "-runs=10000000").
set -euo pipefail
cd "$(dirname "$0")/../.."

release=0
if [ "${1:-}" = "--release" ]; then
  release=1
  shift
fi
seeds_only=0
seconds=60
if [ "${1:-}" = "--seeds" ]; then
  seeds_only=1
  seconds=${QUORVANE_FUZZ_SEED_SECONDS:-5}
  shift
elif [[ "${1:-}" =~ ^[0-9]+$ ]]; then
  seconds=$1
  shift
fi

export CC=${QUORVANE_FUZZ_CC:-clang-14} CXX=${QUORVANE_FUZZ_CXX:-clang++-14}
options_file=fuzz.options
if [ "$release" = 1 ]; then
  build=build-fuzz-release
  options_file=fuzz.release.options
  # Coverage for libFuzzer and nothing else: times are those of a Release build.
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
    -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link -DQUORVANE_SANITIZE= -DQUORVANE_BUILD_TESTS=OFF \
    -DQUORVANE_BUILD_FUZZ=ON >/dev/null
else
  build=build-fuzz
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Fuzz -DCMAKE_CXX_FLAGS_FUZZ="-O1 -g" \
    -DQUORVANE_SANITIZE=fuzz -DQUORVANE_BUILD_TESTS=OFF -DQUORVANE_BUILD_FUZZ=ON >/dev/null
fi
cmake --build "$build" -j "${QUORVANE_BUILD_JOBS:-$(nproc)}" --target fuzz_all

targets=("$@")
[ ${#targets[@]} -gt 0 ] || mapfile -t targets < <(grep -v '^$' "$build/fuzz-targets.txt")

# A target's memory limit bounds what its code holds: freed memory the
# sanitizer keeps back to catch late uses is held to a small share of it.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}:quarantine_size_mb=64"
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
for name in "${targets[@]}"; do
  seeds="tests/fuzz/$name/corpus"
  # Folders of the repository whose files are seeds too (seed-folders, one a
  # line), read where they are rather than copied.
  extra_seeds=()
  [ -f "tests/fuzz/$name/seed-folders" ] && mapfile -t extra_seeds < "tests/fuzz/$name/seed-folders"
  # Seeds that stand for costly inputs, too slow under the sanitizers.
  [ "$release" = 1 ] && [ -d "tests/fuzz/$name/costly" ] && extra_seeds+=("tests/fuzz/$name/costly")
  binary="$build/tests/fuzz/$name/fuzz_$name"
  findings="$build/findings/$name"
  mkdir -p "$findings"
  flags=(-artifact_prefix="$findings/" -max_len=65536)
  [ -f "tests/fuzz/$name/fuzz.dict" ] && flags+=(-dict="tests/fuzz/$name/fuzz.dict")
  # libFuzzer runs an input a second time, to look for a leak, whenever it
  # allocated more than it freed (a page's first fonts and caches do). With
  # the sanitizer's leak check off, as the test command has it, that second
  # run can find nothing: it is not made.
  [[ "$ASAN_OPTIONS" == *detect_leaks=0* ]] && flags+=(-detect_leaks=0)
  # A target's own limits (time, memory, input length) come after, and win.
  options="tests/fuzz/$name/$options_file"
  [ -f "$options" ] || options="tests/fuzz/$name/fuzz.options"
  # shellcheck disable=SC2207
  [ -f "$options" ] && flags+=($(cat "$options"))
  if [ "$seeds_only" = 1 ]; then
    scratch=$(mktemp -d)
    log="$findings/seeds.log"
    started=$SECONDS
    # libFuzzer runs every seed before it fuzzes, whatever the time given
    # (and fails on the first that fails): one run does both.
    if ! "$binary" "${flags[@]}" -max_total_time="$seconds" -print_final_stats=1 "$scratch" "$seeds" \
         "${extra_seeds[@]}" >"$log" 2>&1; then
      rm -rf "$scratch"
      tail -n 60 "$log"
      echo "fuzz_$name failed; the input is in $findings/"
      exit 1
    fi
    rm -rf "$scratch"
    # The seeds' own pass can take minutes under the sanitizers: the time
    # told is all of it, not the fuzzing's share alone.
    echo "fuzz_$name: $(sed -n 's/^stat::number_of_executed_units: *//p' "$log") runs, its seeds first;" \
      "$((SECONDS - started))s in all"
  else
    echo "== $name: ${seconds}s"
    corpus="$build/corpus/$name"
    mkdir -p "$corpus"
    # shellcheck disable=SC2086
    "$binary" "${flags[@]}" -max_total_time="$seconds" -print_final_stats=1 ${QUORVANE_FUZZ_FLAGS:-} \
      "$corpus" "$seeds" "${extra_seeds[@]}"
  fi
done
