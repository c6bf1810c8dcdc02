#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo render need, if any are missing.
# --plugins-only: just what building the plug-ins and the render tool needs (run.sh).
# --docs: what the scripts that make the pictures in docs/ need, besides the build.
set -euo pipefail

packages=(build-essential cmake pkg-config ccache juce-modules-source lv2-dev)
if [ "${1:-}" = "--docs" ]; then
    packages=(sox gnuplot-nox python3 imagemagick xvfb xauth xdotool)
elif [ "${1:-}" != "--plugins-only" ]; then
    packages+=(
        clang-format
        libgtest-dev libbenchmark-dev
        clang libclang-rt-14-dev
        xvfb xauth sox
        lilv-utils liblilv-dev sordi libxtst-dev
    )
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
    as_root=()
elif command -v sudo >/dev/null 2>&1; then
    as_root=(sudo)
else
    echo "install-deps: missing ${missing[*]}; run as root or install sudo" >&2
    exit 1
fi

echo "install-deps: installing ${missing[*]}"
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
