#!/usr/bin/env bash
# Builds everything and runs the whole test suite, then the real-time stress test under
# ThreadSanitizer in its own build folder.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh

jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$jobs"

./scripts/check-format.sh

ctest --test-dir build --output-on-failure -j"$jobs"

./scripts/tsan-stress.sh
