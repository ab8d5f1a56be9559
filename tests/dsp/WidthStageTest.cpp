/*
 * Judges a stereo width processor by its numeric output: noise and sines go in, and peak, RMS,
 * correlation or sample difference is measured. The settings tests go through a helper that builds
 * a new stage for each signal, so no filter or glide state carries over between measurements. The
 * lifecycle test drives its stages directly, because it needs the unprepared state and the glide
 * that the helper skips.
 */
#include "processor/WidthStage.h"

#include "DspTestKit.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
testkit::StereoSignal widen (const testkit::StereoSignal& input, float width, double rate = 48000.0)
{
    WidthStage stage;
    stage.prepare (rate);
    // Starting at the target width leaves no glide, so the comparisons hold from the first sample.
    stage.reset (width);
    auto out = input;
    stage.process (out.left.data(), out.right.data(), out.size());
    return out;
}

// Cancels whatever both channels share. For a mono input, only the side added by the stage
// remains.
testkit::Signal difference (const testkit::StereoSignal& s)
{
    testkit::Signal d (s.left.size());
    for (size_t i = 0; i < d.size(); ++i)
        d[i] = s.left[i] - s.right[i];
    return d;
}
} // namespace

TEST (WidthStageSettings, NeutralIsIdentityZeroIsMono)
{
    const testkit::StereoSignal input (testkit::makeNoise (4800, 1u), testkit::makeNoise (4800, 2u));

    const auto neutral = widen (input, 0.5f);
    // The tolerance is zero, so even a rounding error at the neutral width of 0.5 fails.
    EXPECT_EQ (testkit::maxAbsDifference (neutral.left, input.left), 0.0f);
    EXPECT_EQ (testkit::maxAbsDifference (neutral.right, input.right), 0.0f);

    const auto mono = widen (input, 0.0f);
    EXPECT_EQ (testkit::maxAbsDifference (mono.left, mono.right), 0.0f);
    for (size_t i = 0; i < mono.left.size(); ++i)
        ASSERT_FLOAT_EQ (mono.left[i], (input.left[i] + input.right[i]) * 0.5f);
}

TEST (WidthStageSettings, FullWidthDoublesTheSideAndAddsOnlyHighPassedMid)
{
    const double rate = 48000.0;

    // Pure side input: the mid is silent, so the side comes out doubled and trimmed 8 %.
    auto side = testkit::makeSine (4800, 700.0, rate, 0.4f);
    auto negated = side;
    for (auto& x : negated)
        x = -x;
    const auto wide = widen ({ side, negated }, 1.0f);
    // The expected peak is 0.4 x 2 x 0.92 = 0.736.
    EXPECT_NEAR (testkit::peakOf (wide.left, 480), 0.4f * 2.0f * 0.92f, 1.0e-3f);

    // Mono input: whatever side appears is the decorrelated mid above 150 Hz.
    const auto low = testkit::makeSine (9600, 40.0, rate, 0.5f);
    const auto high = testkit::makeSine (9600, 2000.0, rate, 0.5f);
    const auto lowOut = widen (testkit::StereoSignal::mono (low), 1.0f);
    const auto highOut = widen (testkit::StereoSignal::mono (high), 1.0f);
    const float lowSide = testkit::rmsOf (difference (lowOut), 4800);
    const float highSide = testkit::rmsOf (difference (highOut), 4800);
    EXPECT_GT (highSide, 0.3f);          // 2 x 0.7 x 0.92 x 0.35 rms, about 0.45
    EXPECT_LT (lowSide, 0.1f * highSide); // 40 Hz is well under the 150 Hz high-pass

    const auto noiseOut = widen (testkit::StereoSignal::mono (testkit::makeNoise (9600, 4u, 0.5f)), 1.0f);
    // Identical channels would correlate at 1, so a value under 0.9 shows that mono noise was
    // spread.
    EXPECT_LT (testkit::correlation (noiseOut.left, noiseOut.right, 2400), 0.9);
    EXPECT_TRUE (testkit::finiteAndBounded (noiseOut, 2.0f));
}

TEST (WidthStageLifecycle, SafeBeforePrepareAndGlidesBetweenWidths)
{
    WidthStage unprepared; // never prepared by its owner
    auto left = testkit::makeNoise (1000, 5u);
    auto right = testkit::makeNoise (1000, 6u);
    unprepared.setWidth (1.0f);
    unprepared.process (left.data(), right.data(), (int) left.size());
    EXPECT_TRUE (testkit::finiteAndBounded (left, 4.0f));
    EXPECT_TRUE (testkit::finiteAndBounded (right, 4.0f));
    // There is no assertion here: returning from a call with a null channel is the whole check.
    unprepared.process (nullptr, right.data(), 10);

    // From 0.5 to 0 over 20 ms: the channels converge to mono only after the glide.
    WidthStage stage;
    stage.prepare (48000.0);
    stage.reset (0.5f);
    stage.setWidth (0.0f);
    testkit::StereoSignal input (testkit::makeNoise (1920, 7u), testkit::makeNoise (1920, 8u));
    auto out = input;
    stage.process (out.left.data(), out.right.data(), out.size());
    // 20 ms at 48 kHz is 960 samples. The first 900 lie inside the glide and must still differ
    // somewhere; from 960 on the channels must match exactly.
    EXPECT_GT (testkit::maxAbsDifference (testkit::Signal (out.left.begin(), out.left.begin() + 900),
                                          testkit::Signal (out.right.begin(), out.right.begin() + 900)), 0.1f);
    EXPECT_EQ (testkit::maxAbsDifference (testkit::Signal (out.left.begin() + 960, out.left.end()),
                                          testkit::Signal (out.right.begin() + 960, out.right.end())), 0.0f);
    EXPECT_EQ (stage.getWidth(), 0.0f);
    stage.setWidth (7.0f);
    // No block runs in between, so getWidth reports the clamped target at once: 7 becomes 1.
    EXPECT_EQ (stage.getWidth(), 1.0f);
}
