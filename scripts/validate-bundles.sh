#!/usr/bin/env bash
# Runs the third-party validators (../shared/tools/validator beside the checkout: pluginval at
# strictness 10 with its GUI tests, Steinberg's validator -e, lv2lint) on every VST3 and LV2 bundle a
# build made. Any tool's failure fails the run; each bundle's summary is printed at the end.
#   scripts/validate-bundles.sh [BUILD_DIR]     BUILD_DIR defaults to build
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
validate=${KESTRUNE_VALIDATOR:-$PWD/../shared/tools/validator/validate.sh}
[ -x "$validate" ] || { echo "validate-bundles: no validator at $validate" >&2; exit 1; }

# pluginval's LV2 hosting looks in ~/.lv2, and the validators write settings there: keep them apart.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kestrune-validate.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export HOME=$scratch/home
mkdir -p "$HOME"

mapfile -t bundles < <(find "$build/host" -path '*/Release/*' \( -name '*.vst3' -o -name '*.lv2' \) -type d | sort)
[ ${#bundles[@]} -gt 0 ] || { echo "validate-bundles: no bundles under $build/host" >&2; exit 1; }

status=0
summaries=()
for bundle in "${bundles[@]}"; do
    args=("$bundle")
    if [[ $bundle == *.lv2 ]]; then
        # The plug-in's URI is the subject the manifest calls an lv2:Plugin.
        args+=("$(sed -n '/^<[^>]*>$/{h;n;/a lv2:Plugin/{g;s/^<\(.*\)>$/\1/p;q}}' "$bundle/manifest.ttl")")
    fi
    log=$scratch/$(basename "$bundle").log
    if ! "$validate" "${args[@]}" >"$log" 2>&1; then
        status=1
        cat "$log"
    fi
    summaries+=("$(sed -n '/^=* summary: /,$p' "$log")")
done

printf '%s\n' "${summaries[@]}"
exit $status
