#!/usr/bin/env bash
# Builds the plug-ins and the render tool in Release (no tests or benchmarks: ./test.sh builds
# those), installs the plug-ins for this user and renders the demo through them.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh --plugins-only

jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DKESTRUNE_TESTS=OFF -DKESTRUNE_BENCH=OFF
cmake --build build -j"$jobs"

artefacts=build/host
mkdir -p "$HOME/.vst3" "$HOME/.lv2" "$HOME/.clap"
for plugin in KestruneDriftloom KestruneGloamdeep; do
    dir="$artefacts/${plugin}_artefacts/Release"
    rm -rf "$HOME/.vst3/$plugin.vst3" "$HOME/.lv2/$plugin.lv2"
    cp -r "$dir/VST3/$plugin.vst3" "$HOME/.vst3/"
    cp -r "$dir/LV2/$plugin.lv2" "$HOME/.lv2/"
    cp "$dir/CLAP/$plugin.clap" "$HOME/.clap/"
    echo "installed $HOME/.vst3/$plugin.vst3, $HOME/.lv2/$plugin.lv2 and $HOME/.clap/$plugin.clap"
done

# Factory presets go where the plug-ins look for them: the user's data folder, or $KESTRUNE_PRESET_ROOT.
data_home=${XDG_DATA_HOME:-}
[[ "$data_home" == /* ]] || data_home="$HOME/.local/share"
for plugin in KestruneDriftloom KestruneGloamdeep; do
    presets="${KESTRUNE_PRESET_ROOT:-$data_home}/Kestrune Audio/$plugin/Presets/Factory"
    rm -rf "$presets"
    mkdir -p "$presets"
    cp -r "presets/factory/$plugin/." "$presets/"
    echo "installed the factory presets in $presets"
done

# VST3 hosts list the factory presets they find in the user's VST3 preset folder.
for plugin in KestruneDriftloom KestruneGloamdeep; do
    presets="$HOME/.vst3/presets/Kestrune Audio/$plugin"
    rm -rf "$presets"
    mkdir -p "$presets"
    cp -r "build/presets/vst3/$plugin/." "$presets/"
    echo "installed the VST3 factory presets in $presets"
done

mkdir -p out
render=build/tools/kestrune-render
demo=presets/demo/kestrune-demo.wav
for plugin in driftloom gloamdeep; do
    "$render" --plugin "$plugin" --tail 2 "$demo" "out/$plugin-demo.wav" >/dev/null
    echo "rendered $(pwd)/out/$plugin-demo.wav"
done
