/*
 * Checks a pitch shifter that reads a delay line at a gliding ratio, both sample by sample and as
 * a whole-buffer pass. Live use takes one ratio step per frame and hands that ratio to each
 * channel, while the buffer pass takes semitones, works in place and removes the shifter's delay.
 * Sizes and the unshifted path are compared exactly; real shifts are judged by frequency and
 * level. The last test feeds unusable rates, ratios, channels and buffers, which must leave the
 * phase in range and the audio bounded or unchanged.
 */
#include "engines/PitchShifter.h"

#include "DspTestKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// Runs a mono signal through both channels at the shifter's current ratio glide.
testkit::StereoSignal runLive (PitchShifter& shifter, const testkit::Signal& left, const testkit::Signal& right)
{
    testkit::StereoSignal out ((int) left.size());
    for (size_t i = 0; i < left.size(); ++i)
    {
        // The ratio advances once per frame, outside the channel calls, and both channels use the
        // same value. Advancing it for each channel would run the glide and the phase twice as
        // fast.
        const float r = shifter.advanceRatio();
        out.left[i] = shifter.processSample (0, left[i], r);
        out.right[i] = shifter.processSample (1, right[i], r);
    }
    return out;
}

// Uses a new shifter for every call, so neither state nor a previous ratio reaches the result.
testkit::Signal shifted (const testkit::Signal& input, float semitones, double rate)
{
    PitchShifter shifter;
    shifter.prepare (rate);
    auto copy = input;
    float* channels[] = { copy.data() };
    pitchShiftBuffer (shifter, channels, 1, (int) copy.size(), semitones);
    return copy;
}
} // namespace

TEST (PitchShifterSizes, FollowTheRateWithAWindowFloor)
{
    struct Row { double rate; float window; int buffer; int delay; int ramp; };
    // The window is 50 ms, the buffer is two windows plus 16, the delay is a quarter of the buffer
    // rounded down, and the ramp is 40 ms. At 44100 Hz that gives 2205, 4410 + 16 = 4426, 1106 and
    // 1764. At 8000 Hz the window is raised to 512 and the buffer and delay follow it, but the
    // ramp stays at 320.
    const Row rows[] = {
        { 44100.0, 2205.0f, 4426, 1106, 1764 },
        { 48000.0, 2400.0f, 4816, 1204, 1920 },
        { 96000.0, 4800.0f, 9616, 2404, 3840 },
        { 8000.0, 512.0f, 1040, 260, 320 }, // the floor, not 400
    };
    for (const auto& row : rows)
    {
        PitchShifter shifter;
        shifter.prepare (row.rate);
        EXPECT_EQ (shifter.getWindowLength(), row.window) << row.rate;
        EXPECT_EQ (shifter.getBufferLength(), row.buffer) << row.rate;
        EXPECT_EQ (shifter.getDelay(), row.delay) << row.rate;
        EXPECT_EQ (shifter.getRampLengthSteps(), row.ramp) << row.rate;
    }

    // Constructed shifters are already prepared at 44100 Hz.
    PitchShifter fresh;
    EXPECT_EQ (fresh.getBufferLength(), 4426);
    EXPECT_EQ (fresh.getDelay(), 1106);
}

TEST (PitchShifterStraightTap, RatioOneDelaysByExactlyItsDelay)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        PitchShifter shifter;
        shifter.prepare (rate);
        const int delay = shifter.getDelay();
        // Three delays of input cover the silent lead-in and two further lengths of delayed audio.
        // The channels get different noise, so a mix-up between them would fail the exact
        // comparison.
        const auto left = testkit::makeNoise (3 * delay, 1u);
        const auto right = testkit::makeNoise (3 * delay, 2u);
        const auto out = runLive (shifter, left, right);
        for (int i = 0; i < 3 * delay; ++i)
        {
            const float expectedL = i >= delay ? left[(size_t) (i - delay)] : 0.0f;
            const float expectedR = i >= delay ? right[(size_t) (i - delay)] : 0.0f;
            ASSERT_EQ (out.left[(size_t) i], expectedL) << rate << " at " << i;
            ASSERT_EQ (out.right[(size_t) i], expectedR) << rate << " at " << i;
        }
    }
}

TEST (PitchShifterPass, TinyShiftsLeaveTheBufferAlignedAndUnchanged)
{
    // The largest shift in the list, 0.02 semitone, is a ratio of about 1.001156 and so stays
    // inside the 0.0012 limit.
    const auto input = testkit::makeNoise (6000, 4u);
    // Below 0.01 semitone nothing runs; up to a ratio 0.0012 from 1 only the
    // straight tap plays and its delay is removed: the input comes back as is.
    for (float semitones : { 0.0f, 0.009f, -0.009f, 0.01f, 0.02f, -0.02f })
        EXPECT_EQ (testkit::maxAbsDifference (shifted (input, semitones, 44100.0), input), 0.0f) << semitones;

    EXPECT_GT (testkit::maxAbsDifference (shifted (input, 0.5f, 44100.0), input), 0.1f);
}

TEST (PitchShifterPass, OctavesMoveA440HzSineToTheirFrequency)
{
    struct Case { float semitones; double expectedHz; };
    // Seven semitones are a ratio of about 1.498, which puts the sine near 659.3 Hz.
    const Case cases[] = { { 12.0f, 880.0 }, { -12.0f, 220.0 }, { 7.0f, 440.0 * std::pow (2.0, 7.0 / 12.0) } };
    for (double rate : { 44100.0, 48000.0 })
    {
        const int n = (int) rate; // one second
        const auto sine = testkit::makeSine (n, 440.0, rate, 0.5f);
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, " << c.semitones << " st");
            const auto out = shifted (sine, c.semitones, rate);
            ASSERT_EQ ((int) out.size(), n);
            // Skip the start, where the line is still filling.
            const int from = n / 4;
            const int to = n - n / 8;
            EXPECT_NEAR (testkit::zeroCrossingFrequency (out, rate, from, to), c.expectedHz, c.expectedHz * 0.01);
            const double atTarget = testkit::bandAmplitude (out, c.expectedHz, rate, from, to);
            const double atSource = testkit::bandAmplitude (out, 440.0, rate, from, to);
            // The original pitch has to lie at least 20 dB below the shifted one, which a mere
            // blend of dry and shifted sound would not reach.
            EXPECT_GT (atTarget, 10.0 * atSource);
            // Input and output are measured over the same span, so this is a pure gain. The limits
            // allow about -4.4 to +1.2 dB.
            const float level = testkit::rmsOf (out, from, to) / testkit::rmsOf (sine, from, to);
            EXPECT_GT (level, 0.6f);
            EXPECT_LT (level, 1.15f);
        }
    }
}

TEST (PitchShifterPass, PassesKeepTheirLengthAndDoNotBleed)
{
    PitchShifter shifter;
    shifter.prepare (48000.0);
    const auto input = testkit::makeNoise (5000, 8u);
    auto first = input;
    auto second = input;
    auto secondRight = input;
    float* one[] = { first.data() };
    pitchShiftBuffer (shifter, one, 1, (int) first.size(), 5.0f);
    float* two[] = { second.data(), secondRight.data() };
    // The same shifter is used again without a new prepare. An exact match with the first pass
    // shows that no line content, phase or ratio is left over from it.
    pitchShiftBuffer (shifter, two, 2, (int) second.size(), 5.0f);
    EXPECT_EQ (testkit::maxAbsDifference (first, second), 0.0f);
    EXPECT_EQ (testkit::maxAbsDifference (second, secondRight), 0.0f);
    EXPECT_TRUE (testkit::finiteAndBounded (first, 1.0f));
}

TEST (PitchShifterGlide, RatioReachesItsTargetInEqualStepsOver40ms)
{
    PitchShifter shifter;
    shifter.prepare (48000.0);
    shifter.setTargetRatio (2.0f);
    const int ramp = shifter.getRampLengthSteps();
    float previous = 1.0f;
    // The glide covers the distance from 1 to 2 in 1920 steps of about 0.00052 each.
    const float step = 1.0f / (float) ramp;
    for (int i = 1; i <= ramp; ++i)
    {
        const float r = shifter.advanceRatio();
        ASSERT_NEAR (r - previous, step, 1.0e-4f) << i;
        previous = r;
    }
    // The comparison is exact, so the last step has to land on the target itself and not on a
    // rounded sum of steps.
    EXPECT_EQ (previous, 2.0f);
    EXPECT_EQ (shifter.advanceRatio(), 2.0f);
    // Ratio above 1: the phase falls by (1 - r) / window per frame.
    const float before = shifter.getPhase();
    shifter.advanceRatio();
    const float fall = before - shifter.getPhase();
    // The phase wraps within 0 to 1, so a fall through zero reads as a jump upwards. Going from
    // 0.0002 to 0.99978 gives about -0.99958, and adding 1 restores the true fall of 1/2400.
    EXPECT_NEAR (fall < 0.0f ? fall + 1.0f : fall, 1.0f / 2400.0f, 1.0e-6f);
}

TEST (PitchShifterHardening, BadRatesRatiosAndArgumentsAreHarmless)
{
    PitchShifter shifter;
    shifter.prepare (0.0); // unusable rate: falls back to 44100
    EXPECT_EQ (shifter.getBufferLength(), 4426);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    shifter.setTargetRatio (nan);
    shifter.setTargetRatio (-2.0f);
    shifter.setTargetRatio (0.0f);
    // NaN, negative and zero ratios are all ignored, leaving the target at 1.
    EXPECT_EQ (shifter.getTargetRatio(), 1.0f);

    // A wild ratio handed straight to processSample cannot push a read outside the line.
    for (int i = 0; i < 3000; ++i)
    {
        shifter.advanceRatio();
        // Channel 7 does not exist, and the ratio alternates between NaN and a million. The phase
        // still has to stay at or above 0 and strictly below 1.
        const float y = shifter.processSample (i % 2 == 0 ? 0 : 7, 0.5f, i % 3 == 0 ? nan : 1.0e6f);
        ASSERT_FALSE (std::isinf (y));
        ASSERT_GE (shifter.getPhase(), 0.0f);
        ASSERT_LT (shifter.getPhase(), 1.0f);
    }

    auto data = testkit::makeNoise (256, 2u);
    const auto original = data;
    float* channels[] = { data.data() };
    // A NaN shift, a zero length, zero channels and a null channel array each have to return
    // without changing a sample.
    pitchShiftBuffer (shifter, channels, 1, (int) data.size(), nan);
    pitchShiftBuffer (shifter, channels, 1, 0, 12.0f);
    pitchShiftBuffer (shifter, channels, 0, (int) data.size(), 12.0f);
    pitchShiftBuffer (shifter, nullptr, 1, (int) data.size(), 12.0f);
    EXPECT_EQ (testkit::maxAbsDifference (data, original), 0.0f);

    // A shift of 5000 semitones is 2 to the power 416.7, beyond the float range, so the pass
    // leaves the buffer alone. 200 semitones give a ratio near 104000, which is extreme but
    // finite, so there the output just has to stay bounded.
    pitchShiftBuffer (shifter, channels, 1, (int) data.size(), 5000.0f); // ratio overflows
    EXPECT_EQ (testkit::maxAbsDifference (data, original), 0.0f);
    pitchShiftBuffer (shifter, channels, 1, (int) data.size(), 200.0f);
    EXPECT_TRUE (testkit::finiteAndBounded (data, 1.0f));
}
