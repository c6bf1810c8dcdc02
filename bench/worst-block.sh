#!/usr/bin/env bash
# The worst block, not the average: the CPU time of every run() call of our LV2 plug-ins and of two
# peers, as a distribution, in the minimal block-based LV2 host (lv2-blockhost.c) with its -T
# timing, alone and with host automation every 0.67 s (500 blocks of 64, 62 of 512) of the
# parameters that clear memory (Mode, and Clear for KestruneGloamdeep) or that peers rebuild state for.
#
#   bench/worst-block.sh [BUILD_DIR] [ROUNDS] [BLOCKS]   (defaults: build 3 "64 512"; from the project root)
#
# BLOCKHOST_SRC names lv2-blockhost.c (default: shared/tools/peer-bench beside the checkout). Every
# configuration runs ROUNDS times, round-robin, on 20 s of stereo pink noise at 48 kHz. The blocks
# that carried automation are the ones that matter: "changed/median" is their median over the median
# block, the figure that stays steady on a shared machine (at most 4 is the goal for ours). Spacing
# the changes in time rather than in blocks keeps about 30 of them at every block size, so the median
# is not just the first use of each mode's code. Parameters are named by symbol, so the same lines
# drive control ports and LV2 patch parameters alike.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
rounds=${2:-3}
blocks=${3:-"64 512"}
here=$(cd "$(dirname "$0")" && pwd)
src=${BLOCKHOST_SRC:-$here/../../shared/tools/peer-bench/lv2-blockhost.c}
[ -f "$src" ] || { echo "worst-block: no lv2-blockhost.c at $src (set BLOCKHOST_SRC)" >&2; exit 1; }

need=()
for p in calf-plugins dragonfly-reverb-lv2 liblilv-dev lv2-dev libsndfile1-dev sox gcc pkg-config; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
    sudo_=(); [ "$(id -u)" -eq 0 ] || sudo_=(sudo)
    "${sudo_[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_[@]}" apt-get install -y --no-install-recommends "${need[@]}" >/dev/null
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
gcc -O2 -o "$work/blockhost" "$src" $(pkg-config --cflags --libs lilv-0 sndfile) -lm
sox -n -r 48000 -c 2 -b 32 -e floating-point "$work/pink.wav" synth 20 pinknoise vol 0.1 2>/dev/null

mkdir -p "$work/lv2"
for p in KestruneDriftloom KestruneGloamdeep; do
    b=$(find "$build/" -type d -name "$p.lv2" | head -n 1)
    [ -n "$b" ] || { echo "worst-block: no $p.lv2 under $build" >&2; exit 1; }
    ln -s "$b" "$work/lv2/$p.lv2"
done
export LV2_PATH="$work/lv2:/usr/lib/lv2"

drift="-c wetDry 0.5 -c rate 0.7 -c depth 0.6 -c feedback 0.7"
gloam="-c Mix 0.5 -c Feedback 0.7 -c Density 0.75"
# name|uri|settings and automation
configs=(
    "Driftloom|urn:kestrune:driftloom|$drift"
    "Driftloom, Mode|urn:kestrune:driftloom|$drift -a @ -A Mode"
    "Driftloom, 5 knobs every block|urn:kestrune:driftloom|$drift -a 1 -A wetDry -A rate -A depth -A feedback -A manual"
    "Gloamdeep|urn:kestrune:gloamdeep|$gloam"
    "Gloamdeep, Mode|urn:kestrune:gloamdeep|$gloam -a @ -A Mode"
    "Gloamdeep, Clear|urn:kestrune:gloamdeep|$gloam -a @ -A Clear"
    "Gloamdeep, 6 knobs every block|urn:kestrune:gloamdeep|$gloam -a 1 -A Mix -A Feedback -A Density -A Delay_Ms -A ModRate -A HighCut"
    "Calf MultiChorus|http://calf.sourceforge.net/plugins/MultiChorus|"
    "Calf MultiChorus, voices|http://calf.sourceforge.net/plugins/MultiChorus|-a @ -A voices"
    "Dragonfly Plate|urn:dragonfly:plate|"
    "Dragonfly Plate, algorithm|urn:dragonfly:plate|-a @ -A algorithm"
    "Dragonfly Plate, decay and predelay|urn:dragonfly:plate|-a @ -A decay -A predelay"
)

declare -A out
for r in $(seq 1 "$rounds"); do
    printf 'round %s of %s, load %s\n' "$r" "$rounds" "$(cut -d' ' -f1 /proc/loadavg)" >&2
    for b in $blocks; do
        for c in "${configs[@]}"; do
            IFS='|' read -r name uri args <<<"$c"
            args=${args//@/$((32000 / b > 0 ? 32000 / b : 1))}
            # shellcheck disable=SC2086
            res=$("$work/blockhost" -T -b "$b" $args "$work/pink.wav" "$uri" 2>/dev/null | grep -E '^(block_us|automated_block_us)' || true)
            [ -n "$res" ] || { echo "worst-block: $name did not run" >&2; continue; }
            out["$b|$name|$r"]=$res
            printf '%s, block %s, round %s\n%s\n' "$name" "$b" "$r" "$res"
        done
    done
done

# Per configuration, the median over the rounds of each figure (in microseconds).
field() { sed -n "s/.* $1=\([0-9.]*\).*/\1/p" | head -n 1; }
med() { sort -g | awk '{v[NR] = $1} END {if (NR) print v[int((NR + 1) / 2)]}'; }
# figure BLOCK NAME LINE KEY: the median over the rounds of KEY on the LINE (block_us or automated) line
figure() {
    for r in $(seq 1 "$rounds"); do
        grep "^$3" <<<"${out["$1|$2|$r"]:-}" | field "$4" || true
    done | med
}
printf '\n%-36s %5s %8s %8s %8s %8s %9s %10s %15s\n' "configuration (median of $rounds)" block mean p50 p99 p99.9 \
    max changed "changed/median"
for b in $blocks; do
    for c in "${configs[@]}"; do
        IFS='|' read -r name _ _ <<<"$c"
        ratio=$(for r in $(seq 1 "$rounds"); do
            run=${out["$b|$name|$r"]:-}
            a=$(grep '^automated' <<<"$run" | field p50 || true)
            m=$(grep '^block_us' <<<"$run" | field p50 || true)
            if [ -n "$a" ] && [ -n "$m" ]; then awk -v a="$a" -v m="$m" 'BEGIN{printf "%.2f\n", a / m}'; fi
        done | med)
        printf '%-36s %5s %8s %8s %8s %8s %9s %10s %15s\n' "$name" "$b" "$(figure "$b" "$name" block_us mean)" \
            "$(figure "$b" "$name" block_us p50)" "$(figure "$b" "$name" block_us p99)" \
            "$(figure "$b" "$name" block_us p999)" "$(figure "$b" "$name" block_us max)" \
            "$(figure "$b" "$name" automated p50)" "${ratio:+${ratio}x}"
    done
done
