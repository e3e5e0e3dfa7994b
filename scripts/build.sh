#!/usr/bin/env bash
# Configures and builds into ./build. TALLYMERE_WERROR=ON (as CI sets it)
# turns compiler warnings into errors.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALLYMERE_WERROR="${TALLYMERE_WERROR:-OFF}" >/dev/null
cmake --build build -j "$(nproc)"
