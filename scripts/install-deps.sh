#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo render need, if any are missing.
# --plugins-only: just what building the plug-ins and the render tool needs (run.sh).
# --ci: also what the validators beside the checkout need to run (.ci/run).
# --docs: what the scripts that make the pictures in docs/ need, besides the build.
set -euo pipefail

# dpf-source: the CLAP headers, the only part of it we use.
packages=(build-essential cmake pkg-config ccache juce-modules-source lv2-dev dpf-source)
if [ "${1:-}" = "--ci" ]; then
    # ../shared/tools/validator: pluginval, Steinberg's validator and lv2lint on a virtual display.
    packages+=(
        xvfb xauth openbox x11-utils fontconfig fonts-dejavu-core
        libasound2 libfreetype6 libpng16-16 libjpeg62-turbo libflac12 libvorbis0a libvorbisenc2
        libvorbisfile3 libogg0 libx11-6 libxext6 libxcursor1 libxinerama1 libxrandr2 libxss1
        liblilv-0-0 libelf1
    )
elif [ "${1:-}" = "--docs" ]; then
    packages=(sox gnuplot-nox python3 imagemagick xvfb xauth xdotool)
elif [ "${1:-}" != "--plugins-only" ]; then
    packages+=(
        clang-format
        libgtest-dev libbenchmark-dev
        clang libclang-rt-14-dev
        xvfb xauth sox
        lilv-utils liblilv-dev sordi libxtst-dev
        # LV2 clients the tests run the bundles in: GStreamer's lv2 element, its WAV and
        # conversion elements, ecasound and lv2file (ffmpeg's lv2 filter is tested where installed).
        gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
        ecasound lv2file
        # Another maker's CLAP plug-ins, to prove our CLAP test host on.
        zam-plugins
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
