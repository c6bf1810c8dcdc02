#!/usr/bin/env bash
# Makes docs/gallery.md and its pictures from the render tool: every KestruneGloamdeep network's
# impulse response (spectrogram, energy decay curve, decay time, initial delay, stereo correlation)
# and every KestruneDriftloom mode's spectrogram of pink noise. Renders are seeded and sox runs in
# its repeatable mode, so the same build makes the same pictures again.
#
#   scripts/make-gallery.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
render=$build/tools/kestrune-render
[ -x "$render" ] || { echo "make-gallery: no $render (build kestrune-render)" >&2; exit 1; }
./scripts/install-deps.sh --docs

out=docs/gallery
page=docs/gallery.md
rm -rf "$out"
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

rate=48000
seed=1
ir_seconds=40   # rendered: the longest tail at these settings (Orion) falls by 50 dB in about 34 s
shown_seconds=10 # shown, the same for every network so they compare
noise_seconds=8

networks=("Gemini" "Hydra" "Centaurus" "Sagittarius" "Great Annihilator" "Andromeda" "Large Magellanic Cloud"
    "Triangulum" "Lyra" "Capricorn" "Cirrus Major" "Cirrus Minor" "Cassiopeia" "Orion" "Aquarius" "Pisces"
    "Scorpio" "Libra" "Leo" "Virgo" "Pleiades")
modes=("Up" "Up/Down" "TZFlange+" "TZFlange-" "TriFlange" "Ocho" "Doubler" "VariUp" "VariUpDown" "Ensemble360"
    "Symphonic")

reverb_settings=(--set "Mix=100 %" --set "Feedback=30 %" --set "Density=50 %" --set "Delay_Ms=300 ms")
reverb_text="Mix 100 %, Feedback 30 %, Density 50 %, Delay 300 ms; every other control at its default"
modulation_settings=(--set "wetDry=50 %" --set "rate=0.5 Hz" --set "depth=2 ms" --set "feedback=50 %")
modulation_text="Mix 50 %, Rate 0.50 Hz, Depth 2.00 ms, Feedback 50 %, Manual 0.00 ms"

slug() { tr 'A-Z' 'a-z' <<< "$1" | sed -E 's/\+/-plus/; s/-$/-minus/; s/[^a-z0-9]+/-/g; s/-+$//'; }

# One full-scale sample, then silence: the tool's --tail gives the rest.
python3 - "$work/impulse.wav" "$rate" <<'EOF'
import struct, sys

data = struct.pack("<f", 1.0) + bytes(4 * 47)
fmt = struct.pack("<HHIIHH", 3, 1, int(sys.argv[2]), int(sys.argv[2]) * 4, 4, 32)
with open(sys.argv[1], "wb") as f:
    f.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(data)) + b"WAVE")
    f.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data)
EOF
sox -R -n -r "$rate" -c 1 -b 32 -e floating-point "$work/pink.wav" synth "$noise_seconds" pinknoise vol 0.5

# Decay figures of a stereo impulse response given as raw 32-bit floats: prints "rt60 t5 t35 delay
# correlation" and writes the energy decay curve (time in s, level in dB) every millisecond.
analyse() {
    python3 - "$1" "$rate" "$2" <<'EOF'
import array, math, operator, sys

path, rate, curve = sys.argv[1], int(sys.argv[2]), sys.argv[3]
samples = array.array("f")
with open(path, "rb") as f:
    samples.frombytes(f.read())
left, right = samples[0::2], samples[1::2]

# Both channels' energy in 1 ms blocks; the decay curve needs no finer steps.
step = rate // 1000
energy = []
for i in range(0, len(left), step):
    l, r = left[i:i + step], right[i:i + step]
    energy.append(sum(map(operator.mul, l, l)) + sum(map(operator.mul, r, r)))

# Schroeder's backward integration, in dB below the whole.
remaining, total = [0.0] * len(energy), 0.0
for k in range(len(energy) - 1, -1, -1):
    total += energy[k]
    remaining[k] = total
level = [10.0 * math.log10(r / total) if r > 0.0 else -300.0 for r in remaining]

# T30: a straight line fitted from -5 dB to -35 dB, extended to -60 dB. The integral stops where the
# render stops, which bends the curve down in its last seconds: the response must have fallen by
# 50 dB with two seconds to spare, or the fit would see the bend.
k5 = next(k for k, v in enumerate(level) if v <= -5.0)
k35 = next((k for k, v in enumerate(level) if v <= -35.0), None)
k50 = next((k for k, v in enumerate(level) if v <= -50.0), len(level))
if k35 is None or k50 > len(level) - 2000:
    sys.exit(f"{path}: the energy does not fall by 50 dB two seconds before the end; render a longer tail")
xs = [k / 1000.0 for k in range(k5, k35 + 1)]
ys = level[k5:k35 + 1]
mx, my = sum(xs) / len(xs), sum(ys) / len(ys)
slope = sum((x - mx) * (y - my) for x, y in zip(xs, ys)) / sum((x - mx) ** 2 for x in xs)

# Initial delay: the first sample within 40 dB of the loudest.
peak = max(max(left), -min(left), max(right), -min(right))
first = next(i for i in range(len(left)) if max(abs(left[i]), abs(right[i])) >= peak * 0.01)

correlation = sum(map(operator.mul, left, right)) / math.sqrt(
    sum(map(operator.mul, left, left)) * sum(map(operator.mul, right, right)))

with open(curve, "w") as f:
    for k, v in enumerate(level):
        f.write(f"{k / 1000.0:.3f} {max(v, -200.0):.2f}\n")
print(f"{-60.0 / slope:.2f} {k5 / 1000.0:.3f} {k35 / 1000.0:.3f} {first * 1000.0 / rate:.1f} {correlation:.2f}")
EOF
}

# Energy decay curve with its T30 line, the same size as the spectrogram beside it.
plot_decay() {
    local curve=$1 png=$2 title=$3 rt60=$4 t5=$5 t35=$6 width=$7 height=$8
    gnuplot <<EOF
set terminal pngcairo size $width,$height font "DejaVu Sans,10"
set output "$png"
set title "$title: energy decay, RT60 (T30) $rt60 s\\nblue: Schroeder integral of L + R; dashed: T30 fit, -5 to -35 dB, extended"
set xlabel "Time (s)"
set ylabel "Energy remaining (dB)"
set xrange [0:$shown_seconds]
set yrange [-80:0]
set ytics 10
set grid lc rgb "#d0d0d0"
unset key
slope = -60.0 / $rt60
y5 = -5.0
fit_line(x) = (x >= $t5 && y5 + slope * (x - $t5) >= -60) ? y5 + slope * (x - $t5) : 1/0
plot "$curve" using 1:2 with lines lw 2 lc rgb "#1f5fa8", fit_line(x) with lines dt 2 lw 2 lc rgb "#c0392b"
EOF
}

{
    echo "# Gallery"
    echo
    echo "<!-- Written by scripts/make-gallery.sh; edit the script, not this page. -->"
    echo
    echo "What sets the modes apart, measured with the render tool (\`kestrune-render\`) and drawn by \`sox\` and \`gnuplot\`. \`scripts/make-gallery.sh build\` makes this page and its pictures again, the same every time."
    echo
    echo "## KestruneGloamdeep: the networks"
    echo
    echo "Each network's response to one full-scale sample at $((rate / 1000)) kHz, rendered with a ${ir_seconds} s tail at these settings: $reverb_text. Modulation is on at its defaults, so the tails move a little."
    echo
    echo "- **RT60** is the time the energy takes to fall by 60 dB, from a straight line fitted to the energy decay curve between -5 dB and -35 dB (T30). The curve is the backward integral of both channels' energy (Schroeder's method)."
    echo "- **Initial delay** is the time of the first output sample within 40 dB of the loudest one."
    echo "- **Correlation** is the correlation of the left and right responses over the whole tail: 1 is the same in both, 0 unrelated, -1 opposite."
    echo "- The spectrograms show the left channel over the first ${shown_seconds} s (Hann window, levels in dB below the loudest moment of the response); the decay curves show the same ${shown_seconds} s."
    echo
    echo "| Network | RT60 (T30) | Initial delay | Correlation |"
    echo "|---|---|---|---|"
} > "$page"

sections=$work/sections.md
: > "$sections"
for name in "${networks[@]}"; do
    id=$(slug "$name")
    "$render" --plugin gloamdeep --seed "$seed" "${reverb_settings[@]}" --set "Mode=$name" \
        --tail "$ir_seconds" "$work/impulse.wav" "$work/$id.wav" > /dev/null
    sox -V1 "$work/$id.wav" -t raw -e floating-point -b 32 "$work/$id.f32"
    figures=$(analyse "$work/$id.f32" "$work/$id.edc")
    read -r rt60 t5 t35 delay correlation <<< "$figures"

    sox -V1 "$work/$id.wav" -n remix 1 trim 0 "$shown_seconds" gain -n \
        spectrogram -x 480 -y 257 -z 100 -t "KestruneGloamdeep $name: impulse response, left" \
        -c "$reverb_text" -o "$work/$id-spectrogram.png"
    size=$(identify -format '%w %h' "$work/$id-spectrogram.png")
    plot_decay "$work/$id.edc" "$work/$id-decay.png" "$name" "$rt60" "$t5" "$t35" $size
    convert "$work/$id-spectrogram.png" "$work/$id-decay.png" +append -strip -colors 128 "PNG8:$out/gloamdeep-$id.png"

    printf '| [%s](#%s) | %s s | %s ms | %s |\n' "$name" "$id" "$rt60" "$delay" "$correlation" >> "$page"
    {
        echo "### $name"
        echo
        echo "RT60 $rt60 s · initial delay $delay ms · correlation $correlation"
        echo
        echo "![$name: spectrogram and energy decay of its impulse response](gallery/gloamdeep-$id.png)"
        echo
    } >> "$sections"
    echo "make-gallery: $name: RT60 $rt60 s, initial delay $delay ms, correlation $correlation"
done
{ echo; cat "$sections"; } >> "$page"

{
    echo "## KestruneDriftloom: the modes"
    echo
    echo "${noise_seconds} s of pink noise (sox's, at -6 dB, mono) through each mode, rendered with \`--seed $seed\` at these settings: $modulation_text. The spectrograms show both output channels (left above right) up to 8 kHz, where the notches and their movement are easiest to see: rising or falling notches for the barber-pole modes, sweeps through zero delay, the spread of the doubler and the ensembles."
    echo
} >> "$page"

for name in "${modes[@]}"; do
    id=$(slug "$name")
    "$render" --plugin driftloom --seed "$seed" "${modulation_settings[@]}" --set "Mode=$name" \
        "$work/pink.wav" "$work/$id.wav" > /dev/null
    sox -V1 "$work/$id.wav" -n rate 16k spectrogram -x 800 -y 129 -z 60 \
        -t "KestruneDriftloom $name: pink noise" -c "$modulation_text" -o "$work/$id.png"
    convert "$work/$id.png" -strip -colors 128 "PNG8:$out/driftloom-$id.png"
    {
        echo "### $name"
        echo
        echo "![$name: spectrogram of pink noise through it](gallery/driftloom-$id.png)"
        echo
    } >> "$page"
    echo "make-gallery: $name"
done

sed -i '$ { /^$/d }' "$page"
echo "make-gallery: wrote $page and $(ls "$out" | wc -l) pictures, $(du -sh "$out" | cut -f1) in all"
