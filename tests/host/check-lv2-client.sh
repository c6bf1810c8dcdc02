#!/usr/bin/env bash
# Runs both LV2 plug-ins through a real LV2 client, as its users run them, and compares what comes
# out with kestrune-render at the same settings: bit for bit for the reverb/delay, by level per
# channel and per band for the modulation plug-in, whose noise the clients cannot seed.
# usage: check-lv2-client.sh gstreamer|ecasound|lv2file|ffmpeg RENDER DRIFTLOOM_BUNDLE GLOAMDEEP_BUNDLE
# Exits 77 (skipped) only when the client is not installed.
set -euo pipefail

client=$1
render=$2
driftloom=$3
gloamdeep=$4

case "$client" in
    gstreamer)
        command -v gst-launch-1.0 > /dev/null && command -v gst-inspect-1.0 > /dev/null \
            || { echo "gst-launch-1.0 is not installed"; exit 77; } ;;
    ecasound | lv2file | ffmpeg)
        command -v "$client" > /dev/null || { echo "$client is not installed"; exit 77; } ;;
    *)
        echo "unknown client $client"; exit 2 ;;
esac
command -v sox > /dev/null || { echo "sox is needed to make the signal and read the results"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Only the built bundles and the LV2 vocabularies: never an installed copy of the plug-ins.
mkdir "$work/lv2"
ln -s "$driftloom" "$gloamdeep" "$work/lv2/"
for spec in atom buf-size core instance-access options parameters port-groups port-props presets \
    state time ui units urid; do
    [ -d "/usr/lib/lv2/$spec.lv2" ] && ln -s "/usr/lib/lv2/$spec.lv2" "$work/lv2/"
done
export LV2_PATH="$work/lv2"
# A registry of its own, so the scan sees these bundles and leaves the user's cache alone.
export GST_REGISTRY="$work/gst-registry.bin"

if [ "$client" = gstreamer ] && ! gst-inspect-1.0 lv2 > /dev/null 2>&1; then
    echo "GStreamer's lv2 element is not installed (gstreamer1.0-plugins-bad)"
    exit 77
fi
if [ "$client" = ffmpeg ] && ! grep -q " lv2 " <<< "$(ffmpeg -hide_banner -filters 2> /dev/null)"; then
    echo "this ffmpeg has no lv2 filter"
    exit 77
fi

# Two tones, a different one per channel, with a pluck that sets the reverbs ringing.
sox -n -r 48000 -c 2 -b 32 -e floating-point "$work/in.wav" \
    synth 1.5 sine 330 sine 523 tremolo 5 60 fade 0 1.5 0.3 pad 0.05 0.4 vol 0.5

# The client's output for a plug-in at the listed values; the enabled port is on.
run_client() {
    local plugin=$1 uri=$2 out=$3 list=$4
    case "$client" in
        gstreamer)
            local properties=()
            while IFS= read -r setting; do properties+=("$setting"); done < "$list"
            gst-launch-1.0 -q filesrc location="$work/in.wav" ! wavparse ! audioconvert \
                ! "$(echo "$uri" | tr ':' '-')" "${properties[@]}" enabled=true \
                ! audioconvert ! audio/x-raw,format=F32LE ! wavenc ! filesink location="$out" ;;
        ecasound)
            # Control ports in port order: the parameters, then enabled.
            local params
            params=$(cut -d= -f2 "$list" | paste -sd, -)
            ecasound -q -f:f32_le,2,48000 -i "$work/in.wav" -o "$out" -elv2:"$uri,$params,1" > "$work/ecasound.txt" 2>&1 \
                || { cat "$work/ecasound.txt"; return 1; } ;;
        lv2file)
            local args=()
            while IFS= read -r setting; do args+=(-p "${setting/=/:}"); done < "$list"
            lv2file -i "$work/in.wav" -o "$out" "${args[@]}" "$uri" > "$work/lv2file.txt" 2>&1 \
                || { cat "$work/lv2file.txt"; return 1; } ;;
        ffmpeg)
            local controls
            controls=$(paste -sd'|' "$list")
            ffmpeg -hide_banner -loglevel error -y -i "$work/in.wav" \
                -af "lv2=p=${uri//:/\\\\:}:c=${controls}|enabled=1" -c:a pcm_f32le "$out" ;;
    esac
}

run_render() {
    local plugin=$1 out=$2 list=$3
    shift 3
    local args=()
    while IFS= read -r setting; do args+=(--set "$setting"); done < "$list"
    "$render" --plugin "$plugin" "${args[@]}" "$@" "$work/in.wav" "$out" > /dev/null
}

samples() { sox -V1 "$1" -t f32 -; }
rms() { sox -V1 "$1" -n remix "$2" "${@:3}" stats 2>&1 | awk '$1 == "RMS" && $2 == "lev" { print $4 }'; }

failed=0
check() {
    local plugin=$1 uri=$2 exact=$3
    shift 3
    local name="$plugin $*"
    local list="$work/values.txt"
    # Every parameter's normalised value after the settings, as kestrune-render lists it: both
    # sides then read the same decimal texts.
    local args=()
    for setting in "$@"; do args+=(--set "$setting"); done
    "$render" --plugin "$plugin" "${args[@]}" --list | awk -F'\t' '{ print $2 "=" $3 }' > "$list"

    run_client "$plugin" "$uri" "$work/client.wav" "$list" || { echo "$name: $client failed"; failed=1; return; }
    run_render "$plugin" "$work/render.wav" "$list" --seed 1

    local n
    n=$(samples "$work/client.wav" | wc -c)
    if [ "$n" -ne "$(samples "$work/in.wav" | wc -c)" ]; then
        echo "$name: $client wrote $n bytes of samples for $(samples "$work/in.wav" | wc -c) in"
        failed=1
        return
    fi
    local wet
    wet=$(sox -V1 -m -v 1 "$work/client.wav" -v -1 "$work/in.wav" -n stats 2>&1 | awk '$1 == "RMS" && $2 == "lev" { print $4 }')
    if awk -v w="$wet" 'BEGIN { exit !(w == "-inf" || w < -60) }'; then
        echo "$name: $client's output is the dry input ($wet dB from it)"
        failed=1
        return
    fi

    if [ "$exact" = exact ]; then
        if ! cmp -s <(samples "$work/client.wav") <(samples "$work/render.wav" | head -c "$n"); then
            echo "$name: $client's output differs from kestrune-render's"
            failed=1
            return
        fi
        echo "$name: bit-identical to kestrune-render ($((n / 8)) frames)"
        return
    fi

    # The modulation plug-in adds noise at -96 dBFS that the clients cannot seed: what is left after
    # subtracting the render must be that noise alone, and every band per channel at its level.
    local residual
    residual=$(sox -V1 -m -v 1 "$work/client.wav" -v -1 "$work/render.wav" -n trim 0 "$((n / 8))s" stat 2>&1 \
        | awk '$1 == "RMS" && $2 == "amplitude:" { print $3 }')
    if ! awk -v r="$residual" 'BEGIN { exit !(r != "" && r < 1e-4) }'; then
        echo "$name: $client's output is $residual RMS away from kestrune-render's"
        failed=1
        return
    fi
    local worst=0
    for channel in 1 2; do
        for band in "sinc -400" "sinc 400-3000" "sinc 3000"; do
            local a b
            # shellcheck disable=SC2086
            a=$(rms "$work/client.wav" "$channel" $band)
            # shellcheck disable=SC2086
            b=$(sox -V1 "$work/render.wav" -n trim 0 "$((n / 8))s" remix "$channel" $band stats 2>&1 \
                | awk '$1 == "RMS" && $2 == "lev" { print $4 }')
            worst=$(awk -v a="$a" -v b="$b" -v w="$worst" 'BEGIN { d = a - b; if (d < 0) d = -d;
                if (a == "" || b == "") d = 99; print (d > w ? d : w) }')
        done
    done
    if awk -v w="$worst" 'BEGIN { exit !(w > 0.05) }'; then
        echo "$name: band levels differ from kestrune-render's by up to $worst dB"
        failed=1
        return
    fi
    echo "$name: $residual RMS from kestrune-render, band levels within $worst dB ($((n / 8)) frames)"
}

check gloamdeep urn:kestrune:gloamdeep exact Mode=Orion Mix=0.4 Feedback=0.7 Delay_Ms=0.35 DelayWarp=0.5
check gloamdeep urn:kestrune:gloamdeep exact Mode=Hydra Mix=0.6 Density=0.5 Width=0.3 LowCut=0.1
check driftloom urn:kestrune:driftloom level wetDry=0.6 depth=0.7 feedback=0.8 Mode=Up
check driftloom urn:kestrune:driftloom level wetDry=0.5 rate=0.7 Mode=Ocho

exit "$failed"
