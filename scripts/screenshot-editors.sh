#!/usr/bin/env bash
# Opens each plug-in's Standalone build on a virtual display and saves screenshots of its window:
# at the default size, and after dragging the resize corner out to twice that size, cropped to the
# editor.
#
#   scripts/screenshot-editors.sh [build-dir] [out-dir]
#
# The pictures in docs/images come from `scripts/screenshot-editors.sh build docs/images`.
# Needs xvfb-run, xdotool and ImageMagick's import, which scripts/install-deps.sh --docs installs.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
out=${2:-out/screenshots}
mkdir -p "$out"
out=$(cd "$out" && pwd)

./scripts/install-deps.sh --docs
for tool in xvfb-run xdotool import convert; do
    command -v "$tool" >/dev/null || { echo "screenshot-editors: $tool is missing" >&2; exit 1; }
done

# The Standalone keeps its settings in HOME and the editor makes preset folders; both stay private.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

shoot() {
    local plugin=$1 width=$2 height=$3
    local app="$build/host/${plugin}_artefacts/Release/Standalone/$plugin"
    [ -x "$app" ] || { echo "screenshot-editors: no $app (build ${plugin}_Standalone)" >&2; return 1; }

    HOME="$scratch" KESTRUNE_PRESET_ROOT="$scratch/presets" xvfb-run -a -s "-screen 0 2400x1400x24" \
        bash -c '
            set -euo pipefail
            app=$1 plugin=$2 out=$3 width=$4 height=$5
            "$app" >/dev/null 2>&1 &
            pid=$!
            trap "kill $pid 2>/dev/null || true" EXIT

            window=
            for _ in $(seq 1 100); do
                window=$(xdotool search --onlyvisible --name "^$plugin\$" 2>/dev/null | head -1 || true)
                [ -n "$window" ] && break
                sleep 0.2
            done
            [ -n "$window" ] || { echo "no window for $plugin" >&2; exit 1; }
            # Top left, so the window still fits the screen at twice its size.
            xdotool windowmove --sync "$window" 0 0
            sleep 1.5
            import -window "$window" "$out/$plugin-default.png"

            # The editor sits at the bottom of the Standalone window; its resize corner is the
            # window'"'"'s bottom-right corner.
            eval "$(xdotool getwindowgeometry --shell "$window")"
            xdotool mousemove --sync $((X + WIDTH - 5)) $((Y + HEIGHT - 5))
            xdotool mousedown 1
            for step in $(seq 1 10); do
                xdotool mousemove --sync $((X + WIDTH - 5 + width * step / 10)) $((Y + HEIGHT - 5 + height * step / 10))
                sleep 0.05
            done
            xdotool mouseup 1
            sleep 1.5
            import -window "$window" "$out/$plugin-scale2.png"
        ' _ "$app" "$plugin" "$out" "$width" "$height"

    # Only the editor: the Standalone's title bar and its audio-input notice sit above it.
    convert "$out/$plugin-default.png" -gravity South -crop "${width}x${height}+0+1" +repage -strip \
        "$out/$plugin-default.png"
    convert "$out/$plugin-scale2.png" -gravity South -crop "$((width * 2))x$((height * 2))+0+1" +repage -strip \
        "$out/$plugin-scale2.png"
    echo "saved $out/$plugin-default.png and $out/$plugin-scale2.png"
}

shoot KestruneDriftloom 470 260
shoot KestruneGloamdeep 820 435
