#!/usr/bin/env bash
# Builds everything and runs the whole test suite, then the real-time stress test under
# ThreadSanitizer in its own build folder.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh

jobs=$(nproc)
# run.sh shares the build folder with the tests and benchmarks switched off.
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DKESTRUNE_TESTS=ON -DKESTRUNE_BENCH=ON
cmake --build build -j"$jobs"

./scripts/check-format.sh
./scripts/check-links.sh

ctest --test-dir build --output-on-failure -j"$jobs"

./scripts/check-package.sh build

./scripts/tsan-stress.sh
