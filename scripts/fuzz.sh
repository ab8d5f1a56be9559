#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each for a
# given time, growing a corpus per target in build-fuzz/corpus/.
#
#   scripts/fuzz.sh [seconds per target, default 60] [target ...]
#
# Targets: state (host chunk), preset (user preset files), audio (audio
# loader); all three when none is named. Inputs that break a target are saved
# in build-fuzz/findings/ and make the script fail.
# TESSEL_FUZZ_KEEP_GOING=1 keeps fuzzing after a finding (fork mode) and
# reports every one at the end. TESSEL_FUZZ_SKIP_BUILD=1 runs what is built.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

seconds="${1:-60}"
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    targets=(state preset audio)
fi

fuzz_build="$repo_root/build-fuzz"
if [ "${TESSEL_FUZZ_SKIP_BUILD:-0}" != "1" ]; then
    "$repo_root/scripts/setup.sh"
    CC=clang-14 CXX=clang++-14 cmake -S "$repo_root" -B "$fuzz_build" -G Ninja \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSEL_FUZZ=ON
    cmake --build "$fuzz_build" -j "$jobs" --target \
        TesselFuzzSeeds TesselFuzzStateDocument TesselFuzzPresetFile TesselFuzzAudioLoader
fi

# The seeds are written afresh each run (they name files by absolute path).
seeds="$fuzz_build/seeds"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:allocator_may_return_null=1"
# Our code stops at its first undefined behaviour. The framework's modules are
# built to report and go on, and the reports in tests/fuzz/ubsan.supp (each
# with its reason) are let through, so they cannot end a run before it finds
# our own faults; any other framework report still stops it.
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$repo_root/tests/fuzz/ubsan.supp"
# Leaks inside a system library that we cannot free are let through by
# tests/fuzz/lsan.supp (each with its reason); any other leak stops the run.
export LSAN_OPTIONS="suppressions=$repo_root/tests/fuzz/lsan.supp:print_suppressions=0"
if [ "${TESSEL_FUZZ_SKIP_BUILD:-0}" != "1" ] || [ ! -d "$seeds" ]; then
    rm -rf "$seeds"
    "$fuzz_build/tests/fuzz/TesselFuzzSeeds" "$seeds"
fi

extra=()
if [ "${TESSEL_FUZZ_KEEP_GOING:-0}" = "1" ]; then
    extra=(-fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
fi

status=0
for target in "${targets[@]}"; do
    case "$target" in
        state)  binary=TesselFuzzStateDocument; seed_folder=state;  dict=(-dict="$seeds/state.dict") ;;
        preset) binary=TesselFuzzPresetFile;    seed_folder=preset; dict=(-dict="$seeds/state.dict") ;;
        audio)  binary=TesselFuzzAudioLoader;   seed_folder=audio;  dict=(-dict="$seeds/audio.dict") ;;
        *) echo "fuzz: unknown target $target (state, preset, audio)" >&2; exit 2 ;;
    esac
    corpus="$fuzz_build/corpus/$target"
    findings="$fuzz_build/findings/$target"
    rm -rf "$findings"
    mkdir -p "$corpus" "$findings"
    echo "fuzz: $target for ${seconds}s"
    # One fixed limit every target must meet: an input is a hang past 10 s, and
    # too large past 1 GB of memory or one allocation of 1 GB (the loader's own
    # wall-time budget is 5 s for a file of this size).
    if ! "$fuzz_build/tests/fuzz/$binary" "$corpus" "$seeds/$seed_folder" "${dict[@]}" "${extra[@]}" \
            -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 -malloc_limit_mb=1024 -max_len=65536 \
            -artifact_prefix="$findings/" -print_final_stats=1; then
        status=1
    fi
    # Slow inputs (slow-unit-*) are reported but are not failures.
    broken="$(find "$findings" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \))"
    if [ -n "$broken" ]; then
        echo "fuzz: $target findings:"
        echo "$broken"
        status=1
    fi
done
exit $status
