#!/usr/bin/env bash
# Sets up, builds, and runs every test; then builds the unit tests with
# AddressSanitizer and UndefinedBehaviorSanitizer and runs them too, and the
# processor tests with ThreadSanitizer.
# The fuzz targets (clang, build-fuzz/) run for TESSEL_FUZZ_SECONDS each
# (default 20; 0 skips them).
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

fuzz_seconds="${TESSEL_FUZZ_SECONDS:-20}"
if [ "$fuzz_seconds" -gt 0 ]; then
    "$repo_root/scripts/fuzz.sh" "$fuzz_seconds"
fi

run_ctest --test-dir "$build" --output-on-failure -j "$jobs"

if [ "${TESSEL_SKIP_SANITIZERS:-0}" != "1" ]; then
    sanitized="$repo_root/build-asan"
    cmake -S "$repo_root" -B "$sanitized" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DTESSEL_SANITIZE=ON -DTESSEL_BUILD_BENCH=OFF
    cmake --build "$sanitized" --target TesselDspTests TesselPluginTests TesselUiTests TesselEditorTests -j "$jobs"
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
    # Leaks inside system libraries that nothing we call can free, each with its reason.
    export LSAN_OPTIONS="suppressions=$repo_root/tests/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    run_ctest --test-dir "$sanitized" --output-on-failure -j "$jobs" -L "dsp|plugin|ui|editor"

    # The processor's threads (audio, render, message) under ThreadSanitizer.
    tsan="$repo_root/build-tsan"
    cmake -S "$repo_root" -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DTESSEL_TSAN=ON -DTESSEL_BUILD_BENCH=OFF
    cmake --build "$tsan" --target TesselPluginTests -j "$jobs"
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$repo_root/tests/tsan.supp"
    run_ctest --test-dir "$tsan" --output-on-failure -j "$jobs" -L plugin
fi
