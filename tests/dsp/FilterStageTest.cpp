/*
 * Checks the output filters from the single Butterworth pass up to the moving filter. The tests
 * measure the pass on its own first, then use it through a copying helper as the exact reference
 * for the static high-pass and low-pass pair. The smoothed stage is driven block by block, since
 * its cutoffs and filter state live on between calls. The motion tests go from the envelope to the
 * cutoffs at block starts and then to whole buffers. Exact comparisons against zero difference
 * show that a bypassed filter leaves the samples untouched.
 */
#include "processor/FilterStage.h"

#include "DspTestKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// Steady-state gain of one Butterworth pass at a probe frequency.
double butterworthGain (float cutoffHz, double probeHz, double rate, bool highPass)
{
    // The sine lasts half a second and is filtered in place, but the amplitude is read over its
    // second half, after the filter's start-up transient has died away. At 48 kHz that is samples
    // 12000 to 24000. The input amplitude is 1, so the measured amplitude is the gain itself.
    auto sine = testkit::makeSine ((int) (rate / 2), probeHz, rate);
    float ic1 = 0.0f, ic2 = 0.0f;
    applyButterworthFilter (sine.data(), (int) sine.size(), cutoffHz, rate, highPass, &ic1, &ic2);
    return testkit::bandAmplitude (sine, probeHz, rate, (int) sine.size() / 2);
}

// Filters a copy from zeroed state and leaves the input as it was, so results of separate calls
// can be compared sample by sample.
testkit::Signal filteredCopy (const testkit::Signal& input, float cutoffHz, double rate, bool highPass)
{
    auto copy = input;
    float ic1 = 0.0f, ic2 = 0.0f;
    applyButterworthFilter (copy.data(), (int) copy.size(), cutoffHz, rate, highPass, &ic1, &ic2);
    return copy;
}

// A gain of about 0.7071, or -3.01 dB.
const double minus3dB = std::sqrt (0.5);
} // namespace

TEST (ButterworthPass, IsThreeDecibelsDownAtItsCutoffAndRollsOff12dBPerOctave)
{
    struct Case { double rate; float cutoff; bool highPass; };
    const Case cases[] = {
        { 48000.0, 1000.0f, false }, { 48000.0, 1000.0f, true }, { 44100.0, 250.0f, true }, { 96000.0, 5000.0f, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, cutoff " << c.cutoff << (c.highPass ? " HP" : " LP"));
        EXPECT_NEAR (butterworthGain (c.cutoff, c.cutoff, c.rate, c.highPass), minus3dB, 0.02);
        // The passband probe lies three octaves inside the passing side. A 1000 Hz cutoff is
        // probed at 8000 Hz as a high-pass and at 125 Hz as a low-pass.
        const double passband = c.highPass ? c.cutoff * 8.0 : c.cutoff / 8.0;
        const double stopband = c.highPass ? c.cutoff / 8.0 : c.cutoff * 4.0;
        EXPECT_NEAR (butterworthGain (c.cutoff, passband, c.rate, c.highPass), 1.0, 0.02);
        // With two poles the gain falls with the square of the frequency ratio. The high-pass
        // probe at 1/8 of the cutoff gives 1/64, or 0.0156, with a limit of 0.0203. The low-pass
        // probe at 4 times the cutoff gives 0.0625, with a limit of 0.0813.
        const double expectedStop = std::pow (c.highPass ? 1.0 / 8.0 : 1.0 / 4.0, 2.0); // two poles
        EXPECT_LT (butterworthGain (c.cutoff, stopband, c.rate, c.highPass), expectedStop * 1.3);
    }
}

TEST (ButterworthPass, CutoffIsHeldBetween10HzAnd045TimesTheRate)
{
    // The upper limit is 0.45 x 44100 = 19845 Hz. NaN ends at the lower limit, so the result is a
    // usable cutoff for any of these inputs.
    EXPECT_FLOAT_EQ (clampFilterCutoff (30000.0f, 44100.0), 19845.0f);
    EXPECT_FLOAT_EQ (clampFilterCutoff (5.0f, 44100.0), 10.0f);
    EXPECT_FLOAT_EQ (clampFilterCutoff (std::numeric_limits<float>::quiet_NaN(), 44100.0), 10.0f);

    // The pass itself runs at the clamped cutoff: identical output.
    const auto noise = testkit::makeNoise (4000, 21u);
    EXPECT_EQ (testkit::maxAbsDifference (filteredCopy (noise, 30000.0f, 44100.0, false),
                                          filteredCopy (noise, 19845.0f, 44100.0, false)), 0.0f);
    EXPECT_EQ (testkit::maxAbsDifference (filteredCopy (noise, 1.0f, 44100.0, true),
                                          filteredCopy (noise, 10.0f, 44100.0, true)), 0.0f);
    EXPECT_TRUE (testkit::finiteAndBounded (filteredCopy (noise, 30000.0f, 44100.0, false), 4.0f));
}

TEST (ButterworthPass, StateCarriesAcrossCalls)
{
    const auto noise = testkit::makeNoise (1000, 5u);
    const auto whole = filteredCopy (noise, 800.0f, 48000.0, false);
    auto pieces = noise;
    // Both calls get the same two state variables. Zeroing them between the calls would start a
    // new transient at sample 300 and break the exact match with the single pass.
    float ic1 = 0.0f, ic2 = 0.0f;
    applyButterworthFilter (pieces.data(), 300, 800.0f, 48000.0, false, &ic1, &ic2);
    applyButterworthFilter (pieces.data() + 300, 700, 800.0f, 48000.0, false, &ic1, &ic2);
    EXPECT_EQ (testkit::maxAbsDifference (whole, pieces), 0.0f);
}

TEST (StaticOutputFilters, BypassAtTheRangeEndsFilterOtherwiseWithFreshState)
{
    const double rate = 48000.0;
    const auto noise = testkit::makeNoise (4800, 2u);
    auto left = noise, right = noise;
    float* channels[] = { left.data(), right.data() };

    // The second call shows that the bypass covers a margin and not just the exact ends: 22 Hz
    // still counts as no high-pass and 19000 Hz as no low-pass. As the buffers remain equal to the
    // noise, they serve as input for the filtering call below.
    applyStaticOutputFilters (channels, 2, (int) left.size(), 20.0f, 20000.0f, rate);
    applyStaticOutputFilters (channels, 2, (int) left.size(), 22.0f, 19000.0f, rate);
    EXPECT_EQ (testkit::maxAbsDifference (left, noise), 0.0f);

    applyStaticOutputFilters (channels, 2, (int) left.size(), 300.0f, 3000.0f, rate);
    // The high-pass runs before the low-pass, and the exact comparison depends on that order
    // because float rounding differs when it is swapped. Both channels match the same reference,
    // so the right one does not inherit state from the left.
    auto expected = filteredCopy (filteredCopy (noise, 300.0f, rate, true), 3000.0f, rate, false);
    EXPECT_EQ (testkit::maxAbsDifference (left, expected), 0.0f);
    EXPECT_EQ (testkit::maxAbsDifference (right, expected), 0.0f);
}

TEST (OutputFilterStageSmoothing, GlidesWithA50msTimeConstantAndSwitchesOnPast22Hz)
{
    const double rate = 48000.0;
    OutputFilterStage stage;
    stage.prepare (rate);
    // At 48 kHz, 480 samples are one 10 ms block.
    const auto noise = testkit::makeNoise (480, 3u);

    // At the range ends the audio is untouched.
    auto untouched = noise;
    float* one[] = { untouched.data() };
    stage.process (one, 1, 480, 20.0f, 20000.0f);
    EXPECT_EQ (testkit::maxAbsDifference (untouched, noise), 0.0f);

    // Five 10 ms blocks toward 2000 Hz: one time constant.
    for (int block = 0; block < 5; ++block)
    {
        auto audio = noise;
        float* channels[] = { audio.data() };
        stage.process (channels, 1, 480, 2000.0f, 20000.0f);
        // The first block alone carries the cutoff from 20 to about 379 Hz on a 50 ms glide, so
        // the high-pass is on from the start of this loop. The low-pass target stays at its range
        // end.
        EXPECT_TRUE (stage.isHighPassOn());
        EXPECT_FALSE (stage.isLowPassOn());
    }
    // After one time constant 1/e of the 1980 Hz distance is left: 2000 - 728.4 gives about 1271.6
    // Hz.
    EXPECT_NEAR (stage.getSmoothedHpf(), 2000.0f - 1980.0f * std::exp (-1.0f), 1.0f);

    // Back to 20 Hz: once the cutoff is under 22 Hz the filter is off and the
    // audio passes untouched, with no leftover state ringing into it.
    for (int block = 0; block < 200; ++block)
    {
        // The 200 blocks are 2 seconds, or 40 time constants. The cutoff drops below 22 Hz after
        // about 6.5 of them, so the filter has long been off when the loop ends.
        auto audio = noise;
        float* channels[] = { audio.data() };
        stage.process (channels, 1, 480, 20.0f, 20000.0f);
    }
    EXPECT_FALSE (stage.isHighPassOn());
    auto after = noise;
    float* channels[] = { after.data() };
    stage.process (channels, 1, 480, 20.0f, 20000.0f);
    EXPECT_EQ (testkit::maxAbsDifference (after, noise), 0.0f);

    // A NaN that entered the smoothed value would stay there, since each later step builds on the
    // one before.
    stage.process (channels, 1, 480, std::numeric_limits<float>::quiet_NaN(), 20000.0f);
    EXPECT_TRUE (std::isfinite (stage.getSmoothedHpf()));
}

TEST (FilterMotionEnvelope, CurvesAndModesReachTheirStatedPoints)
{
    // C(0.5) per curve.
    const float atHalf[] = { 0.5f, 0.25f, 0.75f, 0.5f };
    // The curves differ in the middle but share the end points 0 and 1, so a change of curve
    // cannot move where a sweep starts or lands.
    for (int curve = 0; curve < 4; ++curve)
    {
        EXPECT_FLOAT_EQ (filterMotionCurve (curve, 0.5f), atHalf[curve]) << curve;
        EXPECT_FLOAT_EQ (filterMotionCurve (curve, 0.0f), 0.0f);
        EXPECT_FLOAT_EQ (filterMotionCurve (curve, 1.0f), 1.0f);
    }

    struct Case { int mode; float u; float expected; };
    const float landing = 0.25f;
    // Mode 0 rises until the landing point and then holds. Mode 1 rises the same way and falls
    // over the rest: u = 0.625 is halfway from 0.25 to 1, hence 0.5. Mode 2 falls over the whole
    // length and ignores the landing point.
    const Case cases[] = {
        { 0, 0.0f, 0.0f }, { 0, 0.125f, 0.5f }, { 0, 0.25f, 1.0f }, { 0, 0.9f, 1.0f },
        { 1, 0.25f, 1.0f }, { 1, 0.625f, 0.5f }, { 1, 1.0f, 0.0f },
        { 2, 0.0f, 1.0f }, { 2, 0.5f, 0.5f }, { 2, 1.0f, 0.0f },
        { 7, 0.9f, 1.0f }, // unknown modes rise only
    };
    for (const auto& c : cases)
        EXPECT_NEAR (filterMotionEnvelope (c.mode, 0, c.u, landing), c.expected, 1.0e-6f) << c.mode << " @ " << c.u;

    // The landing point is a fraction of the length, 250 / 1000 = 0.25, held between 0.05 and
    // 0.98. A length of one sample is a separate case that gives 0.85.
    EXPECT_FLOAT_EQ (filterMotionLanding (1, 100, 0), 0.85f);
    EXPECT_FLOAT_EQ (filterMotionLanding (1000, 250, 0), 0.25f);
    EXPECT_FLOAT_EQ (filterMotionLanding (1000, -50, 0), 0.05f);
    EXPECT_FLOAT_EQ (filterMotionLanding (1000, 5000, 10), 0.98f);

    const auto soft = filterMotionCharacter (0.0f);
    const auto hard = filterMotionCharacter (1.0f);
    EXPECT_FLOAT_EQ (soft.q, 0.78f);
    EXPECT_FLOAT_EQ (soft.driveFactor, 1.0f);
    EXPECT_FLOAT_EQ (hard.q, 2.18f);
    EXPECT_FLOAT_EQ (hard.driveFactor, 2.6f);
}

TEST (FilterMotionEnvelope, RiseAndFallCutoffsMoveAtBlockStartsInLogSteps)
{
    FilterMotionSettings settings;
    settings.filterOn = true;
    settings.filterMotion = true;
    settings.filterMotionMode = 1;
    settings.hpfStart = 20.0f;
    settings.hpfEnd = 2000.0f;
    settings.lpfStart = 1000.0f;
    settings.lpfEnd = 16000.0f;
    // Position is measured against n - 1, so the extra sample makes block 100 land exactly on u =
    // 1.
    const int n = 64 * 100 + 1; // u = blockStart / 6400
    const double rate = 48000.0;
    const float landing = filterMotionLanding (n, n / 4, 0);

    const auto first = filterMotionCutoffs (settings, 0, n, landing, rate);
    EXPECT_NEAR (first.highPassHz, 20.0f, 0.01f);
    EXPECT_NEAR (first.lowPassHz, 1000.0f, 0.1f);
    // The landing point is 1600 / 6401, slightly below 0.25, so this block is already a hair past
    // the peak. The wide tolerances allow for that.
    const auto peak = filterMotionCutoffs (settings, 64 * 25, n, landing, rate); // u = 0.25
    EXPECT_NEAR (peak.highPassHz, 2000.0f, 40.0f);
    EXPECT_NEAR (peak.lowPassHz, 16000.0f, 300.0f);
    // On the way up the cutoff moves in log frequency: 20 x 100^(u / landing).
    const auto rising = filterMotionCutoffs (settings, 64 * 12, n, landing, rate);
    // Here u is 0.12, about 0.48 of the way to the landing point, giving roughly 182 Hz. A sweep
    // linear in Hz would already be near 970 Hz.
    EXPECT_NEAR (rising.highPassHz, 20.0 * std::pow (100.0, (768.0 / 6400.0) / landing), 0.5);
    const auto last = filterMotionCutoffs (settings, 64 * 100, n, landing, rate);
    EXPECT_NEAR (last.highPassHz, 20.0f, 0.01f);

    settings.filterMotion = false; // start values throughout
    EXPECT_NEAR (filterMotionCutoffs (settings, 64 * 25, n, landing, rate).highPassHz, 20.0f, 0.01f);

    // Limited to 0.45 x rate.
    settings.lpfStart = 40000.0f;
    EXPECT_FLOAT_EQ (filterMotionCutoffs (settings, 0, n, landing, rate).lowPassHz, 21600.0f);
}

TEST (FilterMotionPass, OffOrNeutralLeavesAudioAndARisingHighPassThinsTheStart)
{
    const double rate = 48000.0;
    const auto noise = testkit::makeNoise (48000, 13u, 0.5f);
    // Each run copies the noise afresh, so no result carries the effect of an earlier run.
    auto run = [&] (const FilterMotionSettings& settings, double runRate) {
        auto audio = noise;
        float* channels[] = { audio.data() };
        applyFilterMotion (channels, 1, (int) audio.size(), runRate, settings, 36000, 0);
        return audio;
    };

    FilterMotionSettings settings;
    EXPECT_EQ (testkit::maxAbsDifference (run (settings, rate), noise), 0.0f); // filter off

    // At 44.1 kHz, hpf 20 is not above 21 and lpf 20000 sits at the 0.45 x rate
    // limit: neither section runs, and without drive nothing changes.
    settings.filterOn = true;
    settings.filterDrive = 0.0f;
    EXPECT_EQ (testkit::maxAbsDifference (run (settings, 44100.0), noise), 0.0f);
    // At 48 kHz the same 20 kHz low-pass is inside the range and runs.
    EXPECT_GT (testkit::maxAbsDifference (run (settings, rate), noise), 0.01f);

    // Fall Only from an open 4 kHz high-pass at the start back to 20 Hz: the
    // early audio lacks its lows, the late audio keeps them.
    settings.filterMotion = true;
    // The envelope of this mode starts at 1, which selects the End value. That is why hpfEnd holds
    // the cutoff heard first, and the start value is reached last.
    settings.filterMotionMode = 2;
    settings.hpfEnd = 4000.0f;
    const auto out = run (settings, rate);
    const double earlyLow = testkit::bandAmplitude (out, 200.0, rate, 0, 4800);
    const double lateLow = testkit::bandAmplitude (out, 200.0, rate, 43200, 48000);
    const double inputLow = testkit::bandAmplitude (noise, 200.0, rate, 43200, 48000);
    EXPECT_LT (earlyLow, 0.2 * lateLow);
    EXPECT_NEAR (lateLow, inputLow, 0.5 * inputLow);
    EXPECT_TRUE (testkit::finiteAndBounded (out, 2.0f));

    // "Char" 1 drives the output: a full-scale sine is squashed below its peak.
    FilterMotionSettings driven;
    driven.filterOn = true;
    driven.filterDrive = 1.0f;
    auto sine = testkit::makeSine (4800, 1000.0, rate);
    float* channels[] = { sine.data() };
    applyFilterMotion (channels, 1, (int) sine.size(), rate, driven, 0, 0);
    // The drive multiplies by 2.6, applies tanh and divides by 2.6 again, so quiet signals keep
    // their level while a peak of 1 comes out near 0.38.
    EXPECT_NEAR (testkit::peakOf (sine), std::tanh (2.6f) / 2.6f, 0.01f);
}
