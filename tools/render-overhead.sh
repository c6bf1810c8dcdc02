#!/usr/bin/env bash
# How much the render tool costs outside the plug-in's processing: CPU time (user + system) of a
# bypassed render of a 60 s stereo 48 kHz float file against full renders with every reverb/delay
# network. The overhead is the bypassed time over the processing time of the cheapest network.
#
#   tools/render-overhead.sh [path/to/kestrune-render] [runs]
set -euo pipefail

tool=${1:-build/tools/kestrune-render}
runs=${2:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

in="$work/in.wav"
if command -v sox > /dev/null; then
    sox -n -r 48000 -c 2 -b 32 -e floating-point "$in" synth 60 pinknoise vol 0.5
elif command -v python3 > /dev/null; then
    python3 - "$in" << 'PY'
import random, struct, sys
n = 60 * 48000
random.seed(1)
data = struct.pack("<%df" % (2 * n), *(random.uniform(-0.5, 0.5) for _ in range(2 * n)))
header = struct.pack("<4sI4s4sIHHIIHH4sI", b"RIFF", 36 + len(data), b"WAVE", b"fmt ", 16, 3, 2, 48000,
                     48000 * 8, 8, 32, b"data", len(data))
open(sys.argv[1], "wb").write(header + data)
PY
else
    echo "render-overhead: needs sox or python3 to make the test file" >&2
    exit 1
fi

# The smallest CPU time in seconds of a few runs of the tool with these arguments.
cpu() {
    local best="" t
    for ((i = 0; i < runs; ++i)); do
        TIMEFORMAT='%3U %3S'
        t=$( { time "$tool" "$@" "$in" "$work/out.wav" > /dev/null 2>&1; } 2>&1 | awk '{ print $1 + $2 }')
        if [[ -z $best ]] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then
            best=$t
        fi
    done
    echo "$best"
}

bypassed=$(cpu --plugin gloamdeep --bypass)
printf '%-24s %7.3f s\n' "bypassed" "$bypassed"

names=(Gemini Hydra Centaurus Sagittarius "Great Annihilator" Andromeda Lyra Capricorn Triangulum
       "Large Magellanic Cloud" "Cirrus Major" "Cirrus Minor" Cassiopeia Orion Aquarius Pisces Scorpio Libra
       Leo Virgo Pleiades Polaris)
cheapest="" cheapestName=""
for m in "${!names[@]}"; do
    # The normalised value the mode menu sends, (m + 1) / 24, so older builds of the tool run this too.
    t=$(cpu --plugin gloamdeep --set "Mode=$(awk -v m="$m" 'BEGIN { printf "%.9g", (m + 1) / 24 }')")
    printf '%-24s %7.3f s  %6.0fx realtime\n' "${names[m]}" "$t" "$(awk -v t="$t" 'BEGIN { print 60 / t }')"
    if [[ -z $cheapest ]] || awk -v a="$t" -v b="$cheapest" 'BEGIN { exit !(a < b) }'; then
        cheapest=$t cheapestName=${names[m]}
    fi
done

awk -v b="$bypassed" -v c="$cheapest" -v name="$cheapestName" 'BEGIN {
    processing = c - b
    printf "cheapest network: %s, processing %.3f s; tool overhead %.3f s = %.1f %% of it\n", name, processing, b, 100 * b / processing
    exit !(b <= 0.2 * processing)
}'
