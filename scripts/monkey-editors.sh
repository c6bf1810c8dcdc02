#!/usr/bin/env bash
# Runs each plug-in's Standalone under a monkey on a virtual display: random clicks, drags, wheel
# turns, typing, pastes of garbage and window sizes from 1 x 1 to 8000 x 8000 for a bounded time,
# then a request to quit. Meant for the sanitizer build: any sanitizer report, a crash, or an
# application that does not quit fails the run. The seed is printed; pass it again to repeat a run.
#
#   scripts/monkey-editors.sh [build-dir] [seconds-each] [seed]
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build-asan-ubsan}
seconds=${2:-90}
seed=${3:-$(date +%s)}
monkey="$build/tests/monkey/kestrune-monkey"
[ -x "$monkey" ] || { echo "monkey-editors: no $monkey (build kestrune-monkey)" >&2; exit 1; }
command -v xvfb-run >/dev/null || { echo "monkey-editors: xvfb-run is missing" >&2; exit 1; }

supp=$PWD/tests/sanitize
failed=0
for plugin in KestruneDriftloom KestruneGloamdeep; do
    app=$(find "$build/host/${plugin}_artefacts" -path "*/Standalone/$plugin" -type f | head -1)
    [ -n "$app" ] || { echo "monkey-editors: no Standalone of $plugin in $build" >&2; exit 1; }

    # The application runs as nobody when this runs as root: its folders must be open to it.
    scratch=$(mktemp -d)
    mkdir -p "$scratch/home" "$scratch/presets"
    chmod -R 0777 "$scratch"

    # Leaks are the suite's to find; here a leak report at exit would only repeat the libraries'.
    export ASAN_OPTIONS="detect_leaks=0 halt_on_error=1 abort_on_error=0 strict_string_checks=1 log_path=$scratch/sanitizer"
    export UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1 suppressions=$supp/ubsan.supp log_path=$scratch/sanitizer"

    status=0
    # -ac: the application, running as another user, may use the display without its cookie.
    xvfb-run -a -s "-ac -screen 0 1920x1200x24" \
        "$monkey" --app "$app" --window "$plugin" --seconds "$seconds" --seed "$seed" --scratch "$scratch" || status=$?

    reports=$(find "$scratch" -maxdepth 1 -name 'sanitizer.*' | sort)
    if [ -n "$reports" ]; then
        echo "monkey-editors: $plugin: sanitizer reports:"
        for r in $reports; do cat "$r"; done
        status=1
    fi
    if [ "$status" -ne 0 ]; then
        echo "monkey-editors: $plugin FAILED (seed $seed); its output:"
        tail -n 40 "$scratch/app.log" || true
        failed=1
    else
        echo "monkey-editors: $plugin: no report"
    fi
    rm -rf "$scratch"
done

exit "$failed"
