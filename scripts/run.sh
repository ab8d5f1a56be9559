#!/usr/bin/env bash
# Sets up, builds Release, installs the VST3 into ~/.vst3 and opens the
# Standalone window.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

"$repo_root/scripts/setup.sh"

cmake -S "$repo_root" -B "$repo_root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$repo_root/build" --target Tessel_VST3 Tessel_Standalone -j "$jobs"

artefacts="$repo_root/build/Tessel_artefacts/Release"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Ostrels Tessel.vst3"
cp -R "$artefacts/VST3/Ostrels Tessel.vst3" "$HOME/.vst3/"
echo "run: installed $HOME/.vst3/Ostrels Tessel.vst3"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "run: no display (DISPLAY is not set), so the Standalone window cannot open." >&2
    echo "run: start it from a desktop session: \"$artefacts/Standalone/Ostrels Tessel\"" >&2
    exit 1
fi

exec "$artefacts/Standalone/Ostrels Tessel"
