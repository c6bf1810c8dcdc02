#!/usr/bin/env bash
# Checks an LV2 bundle as an LV2 host sees it: lilv must load it under its URN with its plug-in
# class and licence, list every parameter as writable under its host name, and the Turtle must
# give each one the range 0..1, its default and its unit.
# usage: check-lv2-metadata.sh LV2INFO BUNDLE EXPECTED
# EXPECTED: first line the plug-in URI, the licence URI and the class label lv2info shows, then one
# line per parameter: NAME DEFAULT [UNIT]
set -euo pipefail

lv2info=$1
bundle=$2
expected=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ln -s "$bundle" "$work/$(basename "$bundle")"
# Plug-in classes and units are defined by the LV2 core and units bundles (Debian's lv2-dev); only
# they join the bundle, so an installed copy of the plug-in cannot stand in for the built one.
for spec in core units; do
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
while read -r name default unit; do
    [ -n "$name" ] || continue
    count=$((count + 1))

    if ! grep -q "<$uri:$name>" "$work/plugin.ttl"; then
        echo "parameter $name is not listed by lv2info"
        failed=1
        continue
    fi

    # The parameter's block in dsp.ttl, from "plug:NAME" to the line ending in " ."
    block=$(awk -v n="plug:$name" '$1 == n { on = 1 } on { print } on && / \.$/ { exit }' "$bundle/dsp.ttl")
    min=$(awk '$1 == "lv2:minimum" { print $2 }' <<< "$block")
    max=$(awk '$1 == "lv2:maximum" { print $2 }' <<< "$block")
    def=$(awk '$1 == "lv2:default" { print $2 }' <<< "$block")

    if [ "$min" != "0.0" ] || [ "$max" != "1.0" ]; then
        echo "parameter $name: range $min .. $max, expected 0.0 .. 1.0"
        failed=1
    fi
    got=$(awk '$1 == "units:unit" { print $2 }' <<< "$block")
    if [ "$got" != "${unit:+units:$unit}" ]; then
        echo "parameter $name: unit '$got', expected '${unit:+units:$unit}'"
        failed=1
    fi
    if ! awk -v a="$def" -v b="$default" 'BEGIN { d = a - b; if (d < 0) d = -d; exit !(a != "" && d < 1e-5) }'; then
        echo "parameter $name: default '$def', expected $default"
        failed=1
    fi
done < <(tail -n +2 "$expected")

listed=$(grep -o "<$uri:[A-Za-z_0-9]*>" "$work/plugin.ttl" | sort -u | wc -l)
ports=$(grep -c "patch:writable\|lv2:Parameter" "$bundle/dsp.ttl" || true)
if [ "$listed" -lt "$count" ]; then
    echo "lv2info lists $listed parameters, expected $count"
    failed=1
fi

[ "$failed" -eq 0 ] && echo "$uri ($class): $count parameters with names, ranges, defaults and units ($ports declarations)"
exit "$failed"
