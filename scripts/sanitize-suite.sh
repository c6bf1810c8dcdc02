#!/usr/bin/env bash
# Builds the whole tree with AddressSanitizer and UndefinedBehaviorSanitizer in build-asan-ubsan and
# runs the whole CTest suite there. The benchmarks are left out: nothing in the suite runs them. So are
# the fuzz harnesses: they are built with both sanitizers already, and ./test.sh replays their corpora.
# Any report fails the run; the suppressions in tests/sanitize cover third-party code only.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
# -O1 with line tables: reports still name file and line, and the build takes far less time than -O2 -g.
cmake -S . -B build-asan-ubsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DKESTRUNE_SANITIZE=address,undefined -DKESTRUNE_TESTS=ON \
    -DKESTRUNE_BENCH=OFF -DKESTRUNE_FUZZ=OFF
cmake --build build-asan-ubsan -j"$jobs"

supp=$PWD/tests/sanitize
export ASAN_OPTIONS="detect_leaks=1 abort_on_error=0 halt_on_error=1 strict_string_checks=1 detect_stack_use_after_return=1"
export UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1 suppressions=$supp/ubsan.supp"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp print_suppressions=0"
ctest --test-dir build-asan-ubsan --output-on-failure -j"$jobs"
