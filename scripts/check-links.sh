#!/usr/bin/env bash
# Checks that every relative link and image in README.md and docs/ names a file that exists.
# Web addresses and links within a page (#...) are not followed.
#   scripts/check-links.sh [ROOT]
set -euo pipefail
root=$(cd "${1:-$(dirname "$0")/..}" && pwd)
cd "$root"

failed=0
while IFS= read -r page; do
    dir=$(dirname "$page")
    # Code blocks are examples, not links.
    text=$(awk '/^ *```/ { fenced = !fenced; next } !fenced' "$page")
    # Markdown links and images, [text](target "title") and ![alt](target), and HTML src/href.
    while IFS= read -r target; do
        target=${target%% *}
        target=${target#<}
        target=${target%>}
        case "$target" in
            '' | '#'* | *://* | mailto:*) continue ;;
        esac
        path=${target%%#*}
        path=${path%%\?*}
        path=${path//%20/ }
        if [ ! -e "$dir/$path" ]; then
            echo "$page: broken link $target"
            failed=1
        fi
    done < <(grep -oE '\]\([^)]+\)' <<< "$text" | sed -E 's/^\]\((.*)\)$/\1/'
             grep -oE '(src|href)="[^"]+"' <<< "$text" | sed -E 's/^[a-z]+="(.*)"$/\1/')
done < <({ echo README.md; [ -d docs ] && find docs -name '*.md'; } | sort)

[ "$failed" -eq 0 ] && echo "check-links: every relative link in README.md and docs/ resolves"
exit "$failed"
