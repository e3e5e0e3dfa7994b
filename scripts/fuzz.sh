#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer over all the code) into ./build-fuzz and runs
# each for the given number of seconds (default 30), starting from its seed
# corpus in fuzz/corpus/<target>/. The corpus in the repository is only
# read: new inputs go to a scratch folder. A crash, a sanitizer report or a
# failed property stops the target and fails the script; the input that did
# it is kept in build-fuzz/crashes/<target>/ — add it to the target's corpus
# once the fault is mended, as its regression case.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-30}"
scripts/deps.sh

compiler_c=clang
compiler_cxx=clang++
if ! command -v clang++ >/dev/null && command -v clang++-14 >/dev/null; then
  compiler_c=clang-14
  compiler_cxx=clang++-14
fi
instrument="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
CC="$compiler_c" CXX="$compiler_cxx" cmake -S . -B build-fuzz \
  -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
  -DCMAKE_CXX_FLAGS="$instrument" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DTALLYMERE_BUILD_GUI=OFF -DTALLYMERE_BUILD_TESTS=OFF -DTALLYMERE_BUILD_BENCH=OFF \
  -DTALLYMERE_BUILD_FUZZ=ON >/dev/null
cmake --build build-fuzz -j "$(nproc)" --target fuzz_targets

export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
failed=()
for corpus in fuzz/corpus/*/; do
  target=$(basename "$corpus")
  work="build-fuzz/work/$target"
  crashes="build-fuzz/crashes/$target"
  rm -rf "$work"
  mkdir -p "$work" "$crashes"
  echo "== $target: ${seconds}s"
  if ! "build-fuzz/bin/$target" "$work" "$corpus" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -max_len=65536 -artifact_prefix="$crashes/" -print_final_stats=1 >"build-fuzz/$target.log" 2>&1; then
    tail -n 40 "build-fuzz/$target.log"
    failed+=("$target")
  else
    grep -E "^(#[0-9]+ +DONE|stat::number_of_executed_units)" "build-fuzz/$target.log" | tail -n 1
  fi
done
if [ ${#failed[@]} -ne 0 ]; then
  echo "Fuzz targets that failed: ${failed[*]} (inputs in build-fuzz/crashes/)"
  exit 1
fi
