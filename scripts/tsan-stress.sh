#!/usr/bin/env bash
# Builds the real-time test binary alone with ThreadSanitizer in build-tsan and runs its thread
# storm for both plug-ins. Any report fails the run; the suppressions cover JUCE's code only.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRUNE_SANITIZE=thread -DKESTRUNE_BENCH=OFF
cmake --build build-tsan -j"$jobs" --target kestrune_realtime_tests

export TSAN_OPTIONS="halt_on_error=1 abort_on_error=0 exitcode=66 second_deadlock_stack=1 suppressions=$PWD/tests/realtime/tsan.supp"
./build-tsan/tests/realtime/kestrune_realtime_tests --gtest_filter='HostBlocks/Storm.*:HostBlocks/Vst3Storm.*:HostBlocks/ClapStorm.*:Lifecycle.*:EditorRefresh.*'
