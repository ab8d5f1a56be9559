/*
 * Measures the pitch shifter, output filters, filter motion and width stage over one shared minute
 * of stereo noise. Each case registers itself at start-up and runs when the runner calls it, four
 * times in a row. Stages held as function-local statics are constructed once, in the untimed first
 * run, but prepared again on every call, so prepare counts in the timed runs. Each case ends by
 * handing a result to keep, so the work can't be optimised away.
 */
#include "BenchKit.h"

#include "processor/FilterStage.h"
#include "engines/PitchShifter.h"
#include "processor/WidthStage.h"

#include <cstdint>
#include <vector>

namespace
{
constexpr double benchRate = 48000.0;
constexpr double benchSeconds = 60.0;
constexpr int benchSamples = static_cast<int> (benchRate * benchSeconds);

// 60 s of stereo full-scale noise, made once; cases work on it in place
// (the processing cost does not depend on what came before).
struct NoiseAudio
{
    std::vector<float> left, right;

    NoiseAudio() : left (benchSamples), right (benchSamples)
    {
        std::uint32_t state = 0x1234567u;
        for (int i = 0; i < benchSamples; ++i)
        {
            // Unsigned arithmetic wraps modulo 2^32, so the sequence is well defined and repeats
            // exactly in every process; read as signed and scaled by about 1/2^31, it spans -1 to
            // 1.
            state = state * 1664525u + 1013904223u;
            left[(size_t) i] = (float) (int32_t) state * 4.656613e-10f;
            state = state * 1664525u + 1013904223u;
            right[(size_t) i] = (float) (int32_t) state * 4.656613e-10f;
        }
    }

    float* channels[2] = { nullptr, nullptr };
    float* const* data()
    {
        channels[0] = left.data();
        channels[1] = right.data();
        return channels;
    }
    float probe() const { return left[(size_t) benchSamples / 2] + right.back(); }
};

NoiseAudio& audio()
{
    // Built on first use, which falls in a case's warm-up run, so generating the noise is not
    // timed.
    static NoiseAudio noise;
    return noise;
}
} // namespace

TESSEL_BENCH ("core/pitch shift pass +7 st (48k stereo)", benchSeconds)
{
    static PitchShifter shifter;
    shifter.prepare (benchRate);
    pitchShiftBuffer (shifter, audio().data(), 2, benchSamples, 7.0f);
    benchkit::keep (audio().probe());
}

TESSEL_BENCH ("core/pitch shift live, ratio 1 straight tap", benchSeconds)
{
    static PitchShifter shifter;
    shifter.prepare (benchRate);
    auto& a = audio();
    float sum = 0.0f;
    for (int i = 0; i < benchSamples; ++i)
    {
        // Advanced once per frame, not per channel, so left and right are read with the same
        // ratio.
        const float r = shifter.advanceRatio();
        sum += shifter.processSample (0, a.left[(size_t) i], r);
        sum += shifter.processSample (1, a.right[(size_t) i], r);
    }
    benchkit::keep (sum);
}

TESSEL_BENCH ("core/output filters live, both on, 512 blocks", benchSeconds)
{
    static OutputFilterStage stage;
    stage.prepare (benchRate);
    auto* const* channels = audio().data();
    for (int start = 0; start < benchSamples; start += 512)
    {
        float* block[] = { channels[0] + start, channels[1] + start };
        // 2,880,000 samples make exactly 5625 blocks of 512; the min matters once the rate or
        // length leaves a shorter last block, which would otherwise run past the buffers.
        stage.process (block, 2, std::min (512, benchSamples - start), 120.0f, 9000.0f);
    }
    benchkit::keep (audio().probe());
}

TESSEL_BENCH ("core/static output filters, both on", benchSeconds)
{
    applyStaticOutputFilters (audio().data(), 2, benchSamples, 120.0f, 9000.0f, benchRate);
    benchkit::keep (audio().probe());
}

TESSEL_BENCH ("core/filter motion 24 dB rise+fall, drive", benchSeconds)
{
    FilterMotionSettings settings;
    settings.filterOn = true;
    settings.filterMotion = true;
    settings.filterMotionMode = 1;
    settings.filterCurve = 3;
    settings.hpfStart = 40.0f;
    settings.hpfEnd = 800.0f;
    settings.lpfStart = 2000.0f;
    settings.lpfEnd = 15000.0f;
    settings.filterDrive = 0.6f;
    applyFilterMotion (audio().data(), 2, benchSamples, benchRate, settings, benchSamples / 2, 0);
    benchkit::keep (audio().probe());
}

TESSEL_BENCH ("core/width stage at 1", benchSeconds)
{
    static WidthStage stage;
    stage.prepare (benchRate);
    stage.reset (1.0f);
    auto& a = audio();
    stage.process (a.left.data(), a.right.data(), benchSamples);
    benchkit::keep (a.probe());
}
