#!/usr/bin/env bash
# How much the render tool costs outside the plug-in's processing, for a 60 s stereo 48 kHz float
# file through every reverb/delay network. The tool's cost is the whole process (start-up, reading,
# converting, writing, set-up and the plug-in's construction) less the time the plug-in spends in its
# block calls, which --stats reports. It is given in wall-clock time, what a user waits for, and in
# CPU time, and compared with the processing time of the cheapest network. Each figure is the
# smallest of a few runs.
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

# Prints "wall cpu pluginWall pluginCpu" in seconds, each the smallest over the runs.
measure() {
    local i line start end times
    for ((i = 0; i < runs; ++i)); do
        rm -f "$work/out.wav"
        TIMEFORMAT='%3U %3S'
        start=$EPOCHREALTIME
        times=$( { time "$tool" "$@" --stats "$in" "$work/out.wav" > "$work/stats.txt" 2> /dev/null; } 2>&1)
        end=$EPOCHREALTIME
        line=$(grep "in the plug-in" "$work/stats.txt")
        # "  60.000 s of audio in 0.052 s (1154x realtime); in the plug-in 0.043 s, 0.043 s CPU"
        awk -v s="$start" -v e="$end" -v t="$times" -v l="$line" 'BEGIN {
            split(t, c, " "); n = split(l, f, " ")
            printf "%.4f %.4f %s %s\n", e - s, c[1] + c[2], f[n - 4], f[n - 2] }'
    done | sort -n -k1,1 | awk 'NR == 1 { w = $1; c = $2; pw = $3; pc = $4 }
        NR > 1 { if ($2 < c) c = $2; if ($3 < pw) pw = $3; if ($4 < pc) pc = $4 }
        END { printf "%.4f %.4f %.4f %.4f\n", w, c, pw, pc }'
}

printf '%-24s %8s %8s %9s %9s %10s\n' "" "wall" "CPU" "plug-in" "tool wall" "tool CPU"
show() {
    printf '%-24s %7.1fms %7.1fms %8.1fms %8.1fms %9.1fms\n' "$1" "$(awk -v x="$2" 'BEGIN { print 1000 * x }')" \
        "$(awk -v x="$3" 'BEGIN { print 1000 * x }')" "$(awk -v x="$4" 'BEGIN { print 1000 * x }')" \
        "$(awk -v a="$2" -v b="$4" 'BEGIN { print 1000 * (a - b) }')" \
        "$(awk -v a="$3" -v b="$5" 'BEGIN { print 1000 * (a - b) }')"
}

read -r w c pw pc <<< "$(measure --plugin gloamdeep --bypass)"
show "bypassed" "$w" "$c" "$pw" "$pc"

names=(Gemini Hydra Centaurus Sagittarius "Great Annihilator" Andromeda Lyra Capricorn Triangulum
       "Large Magellanic Cloud" "Cirrus Major" "Cirrus Minor" Cassiopeia Orion Aquarius Pisces Scorpio Libra
       Leo Virgo Pleiades Polaris)
best=""
for m in "${!names[@]}"; do
    # The normalised value the mode menu sends, (m + 1) / 24.
    read -r w c pw pc <<< "$(measure --plugin gloamdeep --set "Mode=$(awk -v m="$m" 'BEGIN { printf "%.9g", (m + 1) / 24 }')")"
    show "${names[m]}" "$w" "$c" "$pw" "$pc"
    if [[ -z $best ]] || awk -v a="$pw" -v b="${best%% *}" 'BEGIN { exit !(a < b) }'; then
        best="$pw $w $c $pc ${names[m]}"
    fi
done

read -r pw w c pc name <<< "$best"
awk -v pw="$pw" -v w="$w" -v c="$c" -v pc="$pc" -v name="$name" 'BEGIN {
    printf "cheapest network: %s, processing %.1f ms; in its render the tool costs %.1f ms wall = %.1f %%, %.1f ms CPU = %.1f %%\n",
        name, 1000 * pw, 1000 * (w - pw), 100 * (w - pw) / pw, 1000 * (c - pc), 100 * (c - pc) / pc
    exit !(w - pw <= 0.2 * pw)
}'
