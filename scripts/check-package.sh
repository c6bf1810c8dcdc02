#!/usr/bin/env bash
# Builds the Debian package in a build folder and checks that it installs everything a system-wide
# install needs, with dependencies found by dpkg-shlibdeps. Runs lintian when it is installed.
# usage: check-package.sh BUILD_DIR
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
source=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

rm -f "$build"/kestrune-plugins_*.deb
if ! (cd "$build" && cpack -G DEB) > "$work/cpack.log" 2>&1; then
    cat "$work/cpack.log"
    exit 1
fi
deb=$(ls "$build"/kestrune-plugins_*.deb)

arch=$(uname -m)
{
    for plugin in KestruneDriftloom KestruneGloamdeep; do
        id=kestrune-${plugin#Kestrune}
        id=${id,,}
        echo "usr/bin/$plugin"
        echo "usr/share/man/man1/$plugin.1.gz"
        echo "usr/lib/vst3/$plugin.vst3/Contents/$arch-linux/$plugin.so"
        echo "usr/lib/clap/$plugin.clap"
        for f in "lib$plugin.so" manifest.ttl dsp.ttl presets.ttl; do
            echo "usr/lib/lv2/$plugin.lv2/$f"
        done
        echo "usr/share/applications/$id.desktop"
        echo "usr/share/icons/hicolor/scalable/apps/$id.svg"
        (cd "$source/presets/factory/$plugin" && find . -name '*.kpreset' | sed "s|^\./|usr/share/Kestrune Audio/$plugin/Presets/Factory/|")
        (cd "$source/presets/factory/$plugin" && find . -name '*.kpreset' \
            | sed "s|^.*/|usr/share/vst3/presets/Kestrune Audio/$plugin/|; s|\.kpreset\$|.vstpreset|")
    done
    echo usr/bin/kestrune-render
    echo usr/share/man/man1/kestrune-render.1.gz
    echo usr/share/doc/kestrune-plugins/LICENSE
    echo usr/share/doc/kestrune-plugins/LeagueSpartanSemiBold-OFL.txt
    echo usr/share/doc/kestrune-plugins/copyright
    echo usr/share/doc/kestrune-plugins/changelog.gz
} | sort > "$work/expected"

dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\./||' | sort > "$work/listed"

failed=0
if ! diff -u "$work/expected" "$work/listed"; then
    echo "package file list differs (- expected, + packaged)"
    failed=1
fi

depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libstdc++6 libfreetype6; do
    grep -q "$library" <<< "$depends" || { echo "Depends lacks $library: $depends"; failed=1; }
done

# Binaries are stripped and the Turtle carries what hosts file plug-ins by.
mkdir -p "$work/root"
dpkg-deb -x "$deb" "$work/root"
for binary in "$work/root"/usr/lib/lv2/*/*.so "$work/root"/usr/lib/vst3/*/Contents/*/*.so "$work/root"/usr/lib/clap/*.clap \
    "$work/root"/usr/bin/*; do
    if readelf -S "$binary" | grep -q '\.symtab'; then
        echo "not stripped: ${binary#"$work/root"}"
        failed=1
    fi
done
for plugin in KestruneDriftloom KestruneGloamdeep; do
    grep -q "doap:license" "$work/root/usr/lib/lv2/$plugin.lv2/dsp.ttl" || { echo "$plugin: Turtle without licence"; failed=1; }
done

if command -v lintian > /dev/null; then
    echo "lintian findings:"
    lintian --tag-display-limit 0 "$deb" || true
fi

[ "$failed" -eq 0 ] && echo "$(basename "$deb"): $(wc -l < "$work/listed") files as expected; Depends: $depends"
exit "$failed"
