#!/usr/bin/env bash
# Writes the factory presets with kestrune-render's "--write-preset", so every file comes from the
# plug-ins' own preset writer. Edit the tables below and run this again to change them.
#   presets/factory/make-factory-presets.sh [path/to/kestrune-render]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
render=${1:-$here/../../build/tools/kestrune-render}

# preset PLUGIN FOLDER NAME NAME=VALUE...: parameters not named keep the plug-in's defaults.
preset() {
    local plugin=$1 folder=$2 name=$3
    shift 3
    local args=()
    for setting in "$@"; do
        args+=(--set "$setting")
    done
    mkdir -p "$here/$folder"
    "$render" --plugin "$plugin" "${args[@]}" --write-preset "$here/$folder/$name.kpreset" >/dev/null
}

dl() { preset driftloom "KestruneDriftloom/$1" "$2" "${@:3}"; }
gd() { preset gloamdeep "KestruneGloamdeep/$1" "$2" "${@:3}"; }

rm -rf "$here/KestruneDriftloom" "$here/KestruneGloamdeep"

# Modulation modes are k/11: Up 1, Up/Down 2, TZFlange+ 3, TZFlange- 4, TriFlange 5, Ocho 6,
# Doubler 7, VariUp 8, VariUpDown 9, Ensemble360 10, Symphonic 11. Rate 0.5 is 0 Hz; above rises,
# below falls. Feedback 0.5 is 0 %.
dl "Barber Pole" "Endless Rise" wetDry=0.5 rate=0.615 depth=0.5 feedback=0.75 manual=0.5 Mode=0.0909090909
dl "Barber Pole" "Endless Fall" wetDry=0.5 rate=0.385 depth=0.5 feedback=0.75 manual=0.5 Mode=0.0909090909
dl "Barber Pole" "Mirror Sweep" wetDry=0.5 rate=0.63 depth=0.55 feedback=0.7 manual=0.5 Mode=0.1818181818
dl "Barber Pole" "Eight Phase Shimmer" wetDry=0.55 rate=0.66 depth=0.45 feedback=0.65 Mode=0.5454545455
dl "Barber Pole" "Glitch Stairs" wetDry=0.5 rate=0.68 depth=0.55 feedback=0.6 Mode=0.7272727273
dl "Barber Pole" "Glitch Mirror" wetDry=0.5 rate=0.64 depth=0.5 feedback=0.6 Mode=0.8181818182
dl "Flangers" "Jet Flange" wetDry=0.5 rate=0.65 depth=0.45 feedback=0.9 manual=0.6 Mode=0.4545454545
dl "Flangers" "Negative Jet" wetDry=0.5 rate=0.66 depth=0.45 feedback=0.1 manual=0.6 Mode=0.4545454545
dl "Flangers" "Through-Zero Sweep" wetDry=0.5 rate=0.64 depth=0.4 feedback=0.6 Mode=0.2727272727
dl "Flangers" "Through-Zero Hollow" wetDry=0.5 rate=0.655 depth=0.4 feedback=0.35 Mode=0.3636363636
dl "Chorus and Doubling" "Lush Ensemble" wetDry=0.55 rate=0.7 depth=0.45 feedback=0.6 Mode=0.9090909091
dl "Chorus and Doubling" "Symphonic Strings" wetDry=0.6 rate=0.69 depth=0.5 feedback=0.55 Mode=1
dl "Chorus and Doubling" "Vocal Doubler" wetDry=0.45 rate=0.72 depth=0.35 feedback=0.5 manual=0.72 Mode=0.6363636364
dl "Chorus and Doubling" "Wide Doubler" wetDry=0.5 rate=0.7 depth=0.3 feedback=0.5 manual=0.78 Mode=0.6363636364

# Reverb/delay modes are (m + 1)/24 for mode m: Gemini 0, Hydra 1, Great Annihilator 4,
# Andromeda 5, Triangulum 8, Cassiopeia 12, Orion 13, Aquarius 14, Pisces 15, Scorpio 16, Leo 18,
# Virgo 19, Pleiades 20. Delay_Ms runs 0..300 ms up to 0.5 and 600 ms at 0.76. DelaySync 0.5 is a
# note, 0.75 dotted, 1 triplet; DelayNote takes its note names, each at its own step n/7.
gd "Delays" "Slapback" Mix=0.3 Delay_Ms=0.2 Feedback=0.1 Density=0 HighCut=0.6 LowCut=0.05 \
    ModRate=0.3 ModDepth=0.1 Mode=0.625
gd "Delays" "Dotted Eighth" Mix=0.3 DelaySync=0.75 DelayNote=1/8 Feedback=0.45 Density=0.1 \
    HighCut=0.5 LowCut=0.05 ModDepth=0.2 Mode=0.625
gd "Delays" "Quarter Note Echo Verb" Mix=0.35 DelaySync=0.5 DelayNote=1/4 Feedback=0.5 Density=0.3 \
    HighCut=0.55 Mode=0.6666666667
gd "Delays" "Ping-Pong Triangulum" Mix=0.35 Delay_Ms=0.075 Feedback=0.6 Density=0 HighCut=0.6 \
    LowCut=0.05 Mode=0.375
gd "Delays" "Tape Wobble" Mix=0.35 Delay_Ms=0.5 Feedback=0.5 Density=0 HighCut=0.35 LowCut=0.1 \
    ModRate=0.4 ModDepth=0.8 Mode=0.625
gd "Delays" "Scattered Taps" Mix=0.35 Delay_Ms=0.55 DelayWarp=0.6 Feedback=0.45 Density=0.5 \
    Mode=0.7083333333
gd "Delays" "Sparse Whispers" Mix=0.35 Delay_Ms=0.45 DelayWarp=0.4 Feedback=0.5 Density=0.3 \
    Mode=0.8333333333
gd "Reverbs" "Small Room" Mix=0.25 Delay_Ms=0.08 DelayWarp=0.6 Feedback=0.35 Density=0.9 \
    HighCut=0.7 Mode=0.875
gd "Reverbs" "Long Ambient Wash" Mix=0.5 Delay_Ms=0.7 DelayWarp=0.7 Feedback=0.85 Density=0.85 \
    HighCut=0.55 ModRate=0.25 ModDepth=0.6 Mode=0.25
gd "Reverbs" "Great Annihilator" Mix=0.55 Delay_Ms=0.76 DelayWarp=0.8 Feedback=0.9 Density=0.9 \
    Mode=0.2083333333
gd "Reverbs" "Dark Cathedral" Mix=0.4 Delay_Ms=0.3 DelayWarp=0.6 Feedback=0.85 Density=0.8 \
    HighCut=0.25 Mode=0.7916666667
gd "Reverbs" "Bright Plate" Mix=0.3 Delay_Ms=0.15 DelayWarp=0.5 Feedback=0.6 Density=0.9 \
    HighCut=0.8 Mode=0.5416666667
gd "Reverbs" "Orion Bloom" Mix=0.4 Delay_Ms=0.35 DelayWarp=0.5 Feedback=0.7 Density=0.75 Mode=0.5833333333
gd "Reverbs" "Gemini Cloud" Mix=0.35 Delay_Ms=0.4 DelayWarp=0.5 Feedback=0.55 Density=1 Mode=0.0416666667
gd "Reverbs" "Hydra Echo Hall" Mix=0.35 Delay_Ms=0.45 DelayWarp=0.5 Feedback=0.6 Density=0.6 \
    Mode=0.0833333333

echo "wrote the factory presets below $here"
