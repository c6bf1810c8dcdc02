#!/usr/bin/env bash
# Fuzzes each state harness for SECONDS (default 120) from its committed corpus, with the harnesses the
# test build made. What the fuzzer finds goes to a scratch folder, never into the corpus; an input that
# crashes a harness, hangs it or makes it allocate without bound is copied into its corpus, where CTest
# runs it from then on, and fails the run.
#   scripts/fuzz.sh [SECONDS] [HARNESS_DIR]     HARNESS_DIR defaults to build/tests/fuzz/harness
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-120}
harnesses=${2:-build/tests/fuzz/harness}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kestrune-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# The harness list lives in one place, shared with the build and CTest.
names=$(sed -n 's/^ *\([a-z0-9_]*\)$/\1/p' tests/fuzz/fuzzers.cmake)
[ -n "$names" ] || { echo "fuzz: no harnesses listed in tests/fuzz/fuzzers.cmake" >&2; exit 1; }

status=0
for name in $names; do
    corpus=tests/fuzz/corpus/$name
    log=$scratch/$name.log
    mkdir -p "$scratch/$name"
    if ! "$harnesses/fuzz_$name" -dict=tests/fuzz/state.dict -max_total_time="$seconds" -timeout=10 \
        -malloc_limit_mb=256 -rss_limit_mb=2048 -artifact_prefix="$scratch/found-" \
        "$scratch/$name" "$corpus" >"$log" 2>&1; then
        tail -n 60 "$log"
        for found in "$scratch"/found-*; do
            [ -e "$found" ] || continue
            kept=$corpus/${found##*/found-}
            mv "$found" "$kept"
            echo "fuzz: $name: kept $kept as a test; fix the fault and commit it"
        done
        status=1
    fi
    done_line=$(sed -n 's/^Done \([0-9]*\) runs in \([0-9]*\) second.*/\1 runs in \2 s/p' "$log")
    echo "fuzz: $name: ${done_line:-stopped at a finding}"
done
exit $status
