#!/usr/bin/env bash
# Installs what is missing, builds, and starts Tallymere.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
# Only the two programs: the tests and benchmarks are ./test.sh's work.
scripts/build.sh tallymere tallymere-cli
if [ -x build/bin/tallymere ]; then
  exec build/bin/tallymere "$@"
fi
exec build/bin/tallymere-cli --help
