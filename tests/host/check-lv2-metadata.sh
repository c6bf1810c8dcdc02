#!/usr/bin/env bash
# Checks an LV2 bundle as an LV2 host sees it: lilv must load it under its URN with its plug-in
# class and licence, and list every parameter as an input control port under its host name with
# the range 0..1, its default and no unit.
# usage: check-lv2-metadata.sh LV2INFO BUNDLE EXPECTED
# EXPECTED: first line the plug-in URI, the licence URI and the class label lv2info shows, then one
# line per parameter: NAME DEFAULT
set -euo pipefail

lv2info=$1
bundle=$2
expected=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ln -s "$bundle" "$work/$(basename "$bundle")"
# Plug-in classes and units are defined by the LV2 core and units bundles (Debian's lv2-dev); only
# they join the bundle, so an installed copy of the plug-in cannot stand in for the built one.
for spec in core units port-props; do
    [ -d "/usr/lib/lv2/$spec.lv2" ] && ln -s "/usr/lib/lv2/$spec.lv2" "$work/"
done

read -r uri licence class < "$expected"
if ! LV2_PATH="$work" "$lv2info" "$uri" > "$work/info.txt" 2>&1 \
    || ! LV2_PATH="$work" "$lv2info" -p "$work/plugin.ttl" "$uri" > /dev/null 2>&1; then
    echo "lv2info cannot load $uri from $bundle"
    cat "$work/info.txt"
    exit 1
fi

grep -q "Binary:.*lib$(basename "$bundle" .lv2).so" "$work/info.txt" || { echo "no binary listed"; exit 1; }
grep -q "Author:  *Kestrune Audio" "$work/info.txt" || { echo "vendor missing"; exit 1; }
grep -q "Author Email:  *mailto:" "$work/info.txt" || { echo "support address is not a mailto: IRI"; exit 1; }
grep -q "Class:  *$class\$" "$work/info.txt" || { echo "class is not $class:"; grep "Class:" "$work/info.txt"; exit 1; }
grep -q "doap#license> <$licence>\|doap:license <$licence>" "$work/plugin.ttl" \
    || { echo "licence $licence missing"; exit 1; }
grep -q "doap#shortdesc>\|doap:shortdesc" "$work/plugin.ttl" || { echo "one-line description missing"; exit 1; }

failed=0
count=0
while read -r name default; do
    [ -n "$name" ] || continue
    count=$((count + 1))

    # The port's block in lv2info's listing, from "Port N:" to the next one.
    block=$(awk -v n="$name" '/^\tPort [0-9]+:/ { if (found) exit; buf = "" } { buf = buf $0 "\n" }
        $1 == "Symbol:" && $2 == n { found = 1 } END { if (found) printf "%s", buf }' "$work/info.txt")
    if [ -z "$block" ]; then
        echo "parameter $name is not a port lv2info lists"
        failed=1
        continue
    fi
    if ! grep -q "lv2core#ControlPort" <<< "$block" || ! grep -q "lv2core#InputPort" <<< "$block"; then
        echo "parameter $name is not an input control port"
        failed=1
    fi
    min=$(awk '$1 == "Minimum:" { print $2 }' <<< "$block")
    max=$(awk '$1 == "Maximum:" { print $2 }' <<< "$block")
    def=$(awk '$1 == "Default:" { print $2 }' <<< "$block")
    if [ "$min" != "0.000000" ] || [ "$max" != "1.000000" ]; then
        echo "parameter $name: range $min .. $max, expected 0 .. 1"
        failed=1
    fi
    if ! awk -v a="$def" -v b="$default" 'BEGIN { d = a - b; if (d < 0) d = -d; exit !(a != "" && d < 1e-5) }'; then
        echo "parameter $name: default '$def', expected $default"
        failed=1
    fi
done < <(tail -n +2 "$expected")

# Values are normalised, so no unit may claim otherwise.
if grep -q "units:unit units:\(ms\|hz\|pc\|s\)\b" "$bundle/dsp.ttl"; then
    echo "a unit on a normalised value"
    failed=1
fi

# Every statement must fit the LV2 vocabularies (the validator that comes with Debian's lv2-dev).
if command -v lv2_validate > /dev/null && command -v sord_validate > /dev/null; then
    if ! lv2_validate "$bundle"/*.ttl > "$work/validate.txt" 2>&1; then
        echo "lv2_validate:"
        grep -A3 "^error" "$work/validate.txt" | head -40
        failed=1
    fi
fi

ports=$(grep -c "Symbol:" "$work/info.txt" || true)
[ "$failed" -eq 0 ] && echo "$uri ($class): $count parameters as control ports with names, ranges and defaults ($ports ports)"
exit "$failed"
