#!/usr/bin/env bash
# Sets up, builds, and runs every test; then builds the unit tests with
# AddressSanitizer and UndefinedBehaviorSanitizer and runs them too.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

"$repo_root/scripts/setup.sh"

# Tests that open windows need a display; Xvfb gives one where there is none.
run_ctest() {
    if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
        xvfb-run -a ctest "$@"
    else
        ctest "$@"
    fi
}

build="$repo_root/build"
cmake -S "$repo_root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j "$jobs"
run_ctest --test-dir "$build" --output-on-failure -j "$jobs"

if [ "${TESSEL_SKIP_SANITIZERS:-0}" != "1" ]; then
    sanitized="$repo_root/build-asan"
    cmake -S "$repo_root" -B "$sanitized" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DTESSEL_SANITIZE=ON -DTESSEL_BUILD_BENCH=OFF
    cmake --build "$sanitized" --target TesselDspTests TesselPluginTests TesselUiTests TesselEditorTests -j "$jobs"
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    run_ctest --test-dir "$sanitized" --output-on-failure -j "$jobs" -L "dsp|plugin|ui|editor"
fi
