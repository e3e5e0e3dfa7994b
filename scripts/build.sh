#!/usr/bin/env bash
# Configures and builds into ./build: the given targets, or everything.
# TALLYMERE_WERROR=ON (as CI sets it) turns compiler warnings into errors.
# CMake's own progress is shown, so that a first build does not look hung.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALLYMERE_WERROR="${TALLYMERE_WERROR:-OFF}"
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build build -j "$(nproc)" "${targets[@]}"
