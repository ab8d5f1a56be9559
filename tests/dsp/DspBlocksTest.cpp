/*
 * Checks the signal-processing blocks shared by the engines, and at the end the testkit measures
 * that other tests lean on. Two kinds of check recur: answers worked out by hand, and a fast or
 * batched form run beside a plain one on the same input. Exact equality or a byte compare is used
 * where both forms must do the same arithmetic, a tolerance where rounding may differ. Tests build
 * their own objects and share only the NaN and infinity constants, so they can run in any order.
 * Inside a test, the order of read and write on a delay line decides which sample counts as one
 * behind.
 */
#include "engines/AllpassElement.h"
#include "engines/DelayLine.h"
#include "engines/DelayLineBank.h"
#include "engines/DspBlocks.h"
#include "engines/LinearSmoothedValue.h"
#include "engines/SineLfoBank.h"

#include "DspTestKit.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

namespace
{
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// A buffer whose value at each index is the index, so a read shows where it landed.
std::vector<float> rampBuffer (int length)
{
    std::vector<float> b ((size_t) length);
    for (int i = 0; i < length; ++i)
        b[(size_t) i] = (float) i;
    return b;
}
} // namespace

TEST (SharedFractionalRead, InterpolatesAndWrapsTheNextIndex)
{
    // On a ramp the interpolated value equals the wrapped position, so the expected numbers can be
    // read off: 2.25 stays, 10 - 8 = 2, -3 + 8 = 5. Only the gap between the last index and the
    // first breaks this.
    const auto b = rampBuffer (8);
    EXPECT_FLOAT_EQ (dsp::readFractional (b.data(), 8, 2.25f), 2.25f);
    EXPECT_FLOAT_EQ (dsp::readFractional (b.data(), 8, 10.0f), 2.0f);
    EXPECT_FLOAT_EQ (dsp::readFractional (b.data(), 8, -3.0f), 5.0f);
    // Halfway between index 7 and index 0.
    EXPECT_FLOAT_EQ (dsp::readFractional (b.data(), 8, -0.5f), 3.5f);
    // Same place as -0.5, since -0.5 + 8 = 7.5. Index 7 holds 7 and index 0 holds 0, so half of
    // each is 3.5; without wrapping the next index the read would touch b[8].
    EXPECT_FLOAT_EQ (dsp::readFractional (b.data(), 8, 7.5f), 3.5f);
}

TEST (SharedFractionalRead, PositionsThatRoundOntoTheLengthStayInside)
{
    // -1e-9 + 4801 rounds to exactly 4801 in float: the old single-add wrap
    // indexed buffer[4801]. The read must land on index 0 instead.
    const int length = 4801;
    auto b = rampBuffer (length);
    // The marker replaces the ramp's 0, so a fallback that merely returned 0 would not pass for a
    // real read of index 0.
    b[0] = 42.0f;
    // Floats near 4801 are about 0.0005 apart, so both small negative offsets vanish when the
    // length is added. The nextafter value lies in the last gap: its whole part is 4800 and its
    // upper neighbour must wrap to 0.
    for (float position : { -1.0e-9f, -1.0e-6f, (float) length, std::nextafter ((float) length, 0.0f) })
    {
        const float value = dsp::readFractional (b.data(), length, position);
        EXPECT_TRUE (std::isfinite (value)) << position;
        EXPECT_GE (value, 0.0f) << position;
        EXPECT_LE (value, (float) length) << position;
    }
    EXPECT_FLOAT_EQ (dsp::readFractional (b.data(), length, -1.0e-9f), 42.0f);
}

TEST (SharedFractionalRead, NonFiniteHugeOrEmptyNeverHangsOrLeavesTheBuffer)
{
    const auto b = rampBuffer (16);
    // Taking 16 from 1e30 leaves it unchanged in float, so wrapping by repeated subtraction would
    // not end. 3e9 is beyond a 32-bit int, so it must be brought into range before it becomes an
    // index.
    for (float position : { kNaN, kInf, -kInf, 1.0e30f, -1.0e30f, 3.0e9f })
    {
        const float value = dsp::readFractional (b.data(), 16, position);
        EXPECT_TRUE (std::isfinite (value)) << position;
        EXPECT_GE (value, 0.0f);
        // The ramp holds 0 to 15 and interpolation stays between its two neighbours, so a result
        // outside that range means a read outside the buffer.
        EXPECT_LE (value, 15.0f);
    }
    // With no usable length the answer is 0 and the pointer must not be followed, which the null
    // case proves. A negative length counts as empty too.
    EXPECT_EQ (dsp::readFractional (nullptr, 0, 3.0f), 0.0f);
    EXPECT_EQ (dsp::readFractional (b.data(), 0, 3.0f), 0.0f);
    EXPECT_EQ (dsp::readFractional (b.data(), -5, 3.0f), 0.0f);
}

TEST (SharedDelayLine, ReadsTheInputOfDistanceSamplesAgo)
{
    DelayLine line;
    line.resize (64);
    // 300 samples through a line of 64 overwrite it more than four times, so the comparisons also
    // cover reads that cross the wrap.
    const auto input = testkit::makeNoise (300, 7u);
    for (int i = 0; i < (int) input.size(); ++i)
    {
        // The deepest read below goes 37 back; waiting for 40 writes keeps every compared slot
        // filled with real input.
        if (i >= 40)
        {
            EXPECT_EQ (line.readBehind (1.0f), input[(size_t) i - 1]);
            EXPECT_EQ (line.readBehind (37.0f), input[(size_t) i - 37]);
            // A distance of 2.5 lies midway between the samples 2 and 3 back, so each weighs one
            // half. The tolerance allows for a different order of rounding.
            EXPECT_NEAR (line.readBehind (2.5f), 0.5f * (input[(size_t) i - 2] + input[(size_t) i - 3]), 1.0e-6f);
        }
        // Writing comes after the reads, so at the time of reading the newest stored sample is
        // input[i - 1], and that is what distance 1 means.
        line.write (input[(size_t) i]);
    }
}

TEST (SharedDelayLine, DistancesAreHeldBehindTheWritePosition)
{
    DelayLine line;
    line.resize (32);
    const auto input = testkit::makeNoise (100, 3u);
    for (float x : input)
        line.write (x);
    const size_t last = input.size() - 1;

    struct Case { float distance; size_t samplesAgo; };
    // Usable distances for a length of 32 run from 1 to 31. Anything lower, NaN included, is held
    // at 1, and anything higher at 31.
    const Case cases[] = {
        { 0.0f, 1 }, { 0.3f, 1 }, { -5.0f, 1 }, { kNaN, 1 },      // never the slot about to be written
        { 31.0f, 31 }, { 32.0f, 31 }, { 1.0e9f, 31 }, { kInf, 31 }, // never past the oldest sample
    };
    // The latest write counts as 1 ago, so with 100 inputs 1 maps to input[99] and 31 to
    // input[69].
    for (const auto& c : cases)
        EXPECT_EQ (line.readBehind (c.distance), input[last + 1 - c.samplesAgo]) << c.distance;
}

TEST (SharedDelayLine, ReadMatchesTheGeneralFractionalReadEverywhere)
{
    // The line's one-wrap read against the shared general read: every write
    // position of a short line, distances inside, at and beyond its ends.
    for (int length : { 1, 2, 5, 37 })
    {
        DelayLine line;
        line.resize (length);
        // At 3 * length + 7 writes the line goes round at least three times, so each write
        // position is compared with the buffer full as well as partly filled.
        const auto input = testkit::makeNoise (3 * (size_t) length + 7, 5u);
        const float distances[] = { kNaN, -kInf, -3.0f, 0.0f, 0.25f, 1.0f, 1.5f, 2.999f,
                                    (float) length - 1.0f, (float) length - 0.5f, (float) length, 1.0e9f, kInf };
        for (float x : input)
        {
            line.write (x);
            for (float d : distances)
                ASSERT_EQ (line.readBehind (d), dsp::readBehind (line.data(), line.size(), line.getWriteIndex(), d))
                    << "length " << length << " write " << line.getWriteIndex() << " distance " << d;
            // Steps of 0.37 sweep many different fractions between the two ends. For length 1 the
            // loop does not run, and the fixed distances above do the work.
            for (float d = 1.0f; d < (float) length; d += 0.37f)
                ASSERT_EQ (line.readBehind (d), dsp::readBehind (line.data(), line.size(), line.getWriteIndex(), d));
        }
    }
}

TEST (SharedDelayLine, FourWideAndBankReadsMatchSingleReadsBitForBit)
{
    // Taps read four at a time, and a bank of lines sharing one write
    // position, give exactly what each line's own read gives: every write
    // position of short lines, distances inside, at and beyond the ends.
    constexpr size_t lines = 8;
    for (int length : { 1, 2, 5, 37 })
    {
        DelayLine single[lines];
        DelayLineBank<lines> bank;
        bank.resize (length);
        for (auto& line : single)
            line.resize (length);
        // One frame takes eight values, one for each line, so this gives 3 * length + 7 frames.
        // Different values in each line make a mixed-up lane show.
        const auto input = testkit::makeNoise (lines * (3 * (size_t) length + 7), 9u);
        const float distances[] = { kNaN, -kInf, -3.0f, 0.0f, 0.25f, 1.0f, 1.5f, 2.999f,
                                    (float) length - 1.0f, (float) length - 0.5f, (float) length, 1.0e9f, kInf, 3.7f };
        constexpr size_t count = std::size (distances);
        for (size_t frame = 0; frame + lines <= input.size(); frame += lines)
        {
            std::array<float, lines> values {};
            for (size_t i = 0; i < lines; ++i)
                values[i] = input[frame + i];
            for (size_t i = 0; i < lines; ++i)
                single[i].write (values[i]);
            bank.write (values);

            // Turning the list by one each time gives every line every distance, and puts held and
            // ordinary distances side by side in one call. With 14 distances and start 12, lanes 0
            // to 3 get infinity, 3.7, NaN and minus infinity.
            for (size_t start = 0; start < count; ++start)
            {
                std::array<float, lines> wanted {}, fromBank {};
                float four[4] = {}, taps[4] = {};
                for (size_t i = 0; i < lines; ++i)
                    wanted[i] = distances[(start + i) % count];
                bank.readBehind (wanted, fromBank);
                for (size_t k = 0; k < 4; ++k)
                    taps[k] = wanted[k];
                single[0].readBehindFour (taps, four);
                for (size_t i = 0; i < lines; ++i)
                {
                    const float expected = single[i].readBehind (wanted[i]);
                    // Comparing bytes is stricter than ==, which would accept -0 for +0.
                    ASSERT_EQ (std::memcmp (&fromBank[i], &expected, sizeof (float)), 0)
                        << "bank, length " << length << " line " << i << " distance " << wanted[i];
                    if (i < 4)
                    {
                        const float tap = single[0].readBehind (wanted[i]);
                        ASSERT_EQ (std::memcmp (&four[i], &tap, sizeof (float)), 0)
                            << "four taps, length " << length << " distance " << wanted[i];
                    }
                }
            }
        }
    }

    DelayLineBank<4> unsized;
    // Prefilled with ones so that a read which left the output untouched would fail; an unsized
    // bank has to write zeros.
    std::array<float, 4> out { 1.0f, 1.0f, 1.0f, 1.0f };
    unsized.write ({ 0.5f, 0.5f, 0.5f, 0.5f });
    unsized.readBehind ({ 1.0f, 2.0f, 3.0f, 4.0f }, out);
    for (float v : out)
        EXPECT_EQ (v, 0.0f);
}

TEST (SharedDelayLine, PreDelayBelowOneSampleIsNoPreDelay)
{
    DelayLine line;
    line.resize (1000);
    const auto impulse = testkit::makeImpulse (200, 10);

    struct Case { float distance; int expectedOnset; };
    // Below one sample, or for NaN, the live input is returned and the impulse stays at 10. From 1
    // upward the distance is added: 10 + 1 = 11, 10 + 50 = 60.
    const Case cases[] = { { 0.0f, 10 }, { -3.0f, 10 }, { kNaN, 10 }, { 0.6f, 10 }, { 1.0f, 11 }, { 50.0f, 60 } };
    for (const auto& c : cases)
    {
        // The same line serves each case, so an impulse left from the case before could come out
        // in this one.
        line.clear();
        testkit::Signal out (impulse.size());
        for (size_t i = 0; i < impulse.size(); ++i)
        {
            // The current input is not in the line yet, which is why it is passed in: without it a
            // delay of zero could not be answered. Writing first would shorten the longer delays
            // by one sample.
            out[i] = line.readPreDelay (c.distance, impulse[i]);
            line.write (impulse[i]);
        }
        EXPECT_EQ (testkit::onsetIndex (out, 0.3f), c.expectedOnset) << c.distance;
        EXPECT_TRUE (testkit::finiteAndBounded (out, 1.0f));
    }
}

TEST (SharedDelayLine, AnUnsizedLineIsSilentAndIgnoresWrites)
{
    DelayLine line;
    line.write (1.0f);
    EXPECT_TRUE (line.empty());
    EXPECT_EQ (line.readBehind (1.0f), 0.0f);
    EXPECT_EQ (line.readAt (0.0f), 0.0f);
    EXPECT_EQ (line.readPreDelay (10.0f, 0.7f), 0.0f);
    // A pre-delay under one sample bypasses the line, so the input passes even with no buffer. The
    // 10-sample request above does need the buffer and gives silence.
    EXPECT_EQ (line.readPreDelay (0.0f, 0.7f), 0.7f);
}

TEST (SharedSaturator, PlainTanhOrPushesPositiveHarder)
{
    EXPECT_FLOAT_EQ (dsp::softSaturate (0.5f, 1.0f, 0.0f), std::tanh (0.5f));
    // An asymmetry this small counts as none and gives the plain tanh.
    EXPECT_FLOAT_EQ (dsp::softSaturate (0.5f, 1.0f, 0.001f), std::tanh (0.5f));
    // The first tanh gives 0.462; the second, with gain 1.45, lifts it to about 0.653. The
    // negative side uses 1.1575 and reaches only about -0.596. Dividing by the tanh of the gain
    // keeps full scale at 1.
    EXPECT_NEAR (dsp::softSaturate (0.5f, 1.0f, 1.0f), std::tanh (1.45f * std::tanh (0.5f)) / std::tanh (1.45f), 1.0e-6);
    EXPECT_NEAR (dsp::softSaturate (-0.5f, 1.0f, 1.0f), std::tanh (1.1575f * std::tanh (-0.5f)) / std::tanh (1.1575f), 1.0e-6);
    for (float x : { 10.0f, -10.0f, 1.0e6f })
        EXPECT_LE (std::fabs (dsp::softSaturate (x, 3.0f, 1.0f)), 1.0f);
}

TEST (SharedSaturator, FixedSettingsGiveExactlyTheSoftSaturateValues)
{
    // The kept normalisers and the zero short cut must not move a single bit.
    struct Setting { float drive, asymmetry; };
    const Setting settings[] = { { 0.15f, 0.0f }, { 0.7f, 0.35f }, { 1.0f, 1.0f }, { 3.0f, 0.0005f }, { 0.45f, 0.5f } };
    const float specials[] = { 0.0f, -0.0f, 1.0e-30f, -1.0e-30f, 1.0e-8f, 20.0f, -20.0f, kInf, -kInf, kNaN };
    auto sameBits = [] (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0; };
    const auto noise = testkit::makeNoise (4000, 11u);
    for (const auto& setting : settings)
    {
        dsp::SoftSaturator saturator;
        saturator.set (setting.drive, setting.asymmetry);
        // The special values go first, then noise stretched to about -4 to 4 so that the bent part
        // of the curve is covered as well as the nearly straight middle.
        std::vector<float> inputs (specials, specials + std::size (specials));
        for (float x : noise)
            inputs.push_back (4.0f * x);
        for (float x : inputs)
        {
            const float expected = dsp::softSaturate (x, setting.drive, setting.asymmetry);
            // Two NaNs may differ in their bits, so they are accepted as equal in kind; any other
            // result must match in each bit, the sign of zero included.
            ASSERT_TRUE (sameBits (saturator.process (x), expected) || (std::isnan (expected) && std::isnan (saturator.process (x))))
                << "x " << x << " drive " << setting.drive << " asymmetry " << setting.asymmetry;
        }
    }
    // Zero of either sign gives +0, as the formula does.
    EXPECT_FALSE (std::signbit (dsp::tanhFast (-0.0f)));
    // -0 == 0 is true, so an equality check could not tell the two apart; signbit looks at the
    // sign itself.
    EXPECT_FALSE (std::signbit (dsp::softSaturate (-0.0f, 1.0f, 1.0f)));
}

TEST (SharedMuLawCrusher, SixteenBitsIsNearlyTransparentTwoBitsHasFiveLevels)
{
    dsp::MuLawCrusher fine;
    fine.setBits (16);
    // The permitted error grows with the input because the levels are spaced logarithmically:
    // 0.00101 at 0.5, but only 0.000012 at 0.001.
    for (float x : { 0.001f, -0.01f, 0.1f, 0.5f, -0.9f })
        EXPECT_NEAR (fine.process (x), x, 0.002f * std::fabs (x) + 1.0e-5f) << x;

    dsp::MuLawCrusher coarse;
    coarse.setBits (2);
    // Two bits leave the compressed magnitudes 0, one half and 1. Expanding one half gives 15 /
    // 255, about 0.0588, so with both signs the levels are 0, +-0.0588 and +-1.
    const float mid = (16.0f - 1.0f) / 255.0f; // 256^0.5 - 1 over 255
    // An amplitude of 1.2 goes past full scale, so inputs above 1 must also land on the top level.
    const auto input = testkit::makeNoise (2000, 9u, 1.2f);
    for (float x : input)
    {
        const float y = std::fabs (coarse.process (x));
        EXPECT_TRUE (y == 0.0f || std::fabs (y - mid) < 1.0e-5f || std::fabs (y - 1.0f) < 1.0e-5f) << x << " -> " << y;
    }
    EXPECT_TRUE (std::isfinite (coarse.process (kNaN)));
}

TEST (SharedMuLawCrusher, BitDepthFromCharacterIsClampedThenRounded)
{
    struct Case { float character; float slope; int bits; };
    // The results follow 16 - character * slope, held to 2..16 and then rounded: 16 - 0.5 * 8 =
    // 12, 16 - 50 is raised to 2, and 16 + 10 is cut to 16. NaN ends at the lowest depth.
    const Case cases[] = {
        { 0.0f, 10.0f, 16 }, { 1.0f, 10.0f, 6 }, { 1.0f, 3.5f, 13 }, // 12.5 rounds away from zero
        { 0.5f, 8.0f, 12 },  { 5.0f, 10.0f, 2 }, { -1.0f, 10.0f, 16 }, { kNaN, 10.0f, 2 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (dsp::crusherBitsFor (c.character, c.slope), c.bits) << c.character << " x " << c.slope;
}

TEST (SharedNoise, StepsMatchTheGeneratorAndPairsEqualTwoSteps)
{
    dsp::NoiseGenerator single;
    single.seed (0);
    single.next();
    // The integer state is pinned, not just the float output, so a changed step is caught even
    // where the output would round to the same value.
    EXPECT_EQ (single.state, 1013904223u);
    single.next();
    EXPECT_EQ (single.state, 1196435762u);

    dsp::NoiseGenerator a, b;
    a.seed (0x2545F491u);
    b.seed (0x2545F491u);
    float minValue = 1.0f, maxValue = -1.0f;
    for (int i = 0; i < 1000; ++i)
    {
        float first = 0, second = 0;
        // One generator advances by pairs and the other by single steps. Values and state must
        // agree after each round, so callers can mix both forms without changing the sequence.
        a.nextPair (first, second);
        EXPECT_EQ (first, b.next());
        EXPECT_EQ (second, b.next());
        EXPECT_EQ (a.state, b.state);
        minValue = std::min ({ minValue, first, second });
        maxValue = std::max ({ maxValue, first, second });
    }
    EXPECT_GE (minValue, -1.0f);
    EXPECT_LT (maxValue, 1.0f);
    // The bounds ask for a value in the outer twentieth at each end; among 2000 evenly spread
    // values, missing one is practically impossible.
    EXPECT_LT (minValue, -0.9f); // spans the range
    EXPECT_GT (maxValue, 0.9f);
}

TEST (SharedDuckFollower, GainFollowsPeaksAndZeroDuckLeavesUnity)
{
    const auto loud = testkit::makeNoise (500, 5u);
    dsp::DuckFollower off;
    // With the duck amount at 0 the gain must be exactly 1, not nearly, however loud the input is.
    for (float x : loud)
        EXPECT_EQ (off.process (x, -x, 0.9995f, 0.0f, 3.0f), 1.0f);

    dsp::DuckFollower on;
    float gain = 1.0f;
    for (int i = 0; i < 100; ++i)
        gain = on.process (1.0f, 0.0f, 0.9995f, 0.2f, 3.0f);
    // A held peak of 1 with amount 0.2 and factor 3 leaves 1 - 0.2 * 3 = 0.4.
    EXPECT_NEAR (gain, 0.4f, 1.0e-5f);
    // Falling by a factor of 0.9995 a sample, the envelope is near 0.00005 after 20000 silent
    // samples, so the gain is practically back at 1.
    for (int i = 0; i < 20000; ++i)
        gain = on.process (0.0f, 0.0f, 0.9995f, 0.2f, 3.0f);
    EXPECT_GT (gain, 0.99f); // released
    // A non-finite input must not poison the envelope for the rest of the pass.
    on.process (kNaN, kInf, 0.9995f, 1.0f, 3.0f);
    EXPECT_TRUE (std::isfinite (on.envelope));
    EXPECT_TRUE (std::isfinite (on.process (0.5f, 0.0f, 0.9995f, 1.0f, 3.0f)));
}

TEST (SharedWidthAndMix, WidthZeroIsMonoAndMixZeroIsTheDryInput)
{
    const auto wetL = testkit::makeNoise (256, 1u);
    const auto wetR = testkit::makeNoise (256, 2u);
    const auto dryL = testkit::makeNoise (256, 3u);
    const auto dryR = testkit::makeNoise (256, 4u);

    // One stage serves the whole loop, so the equal outputs at width 0 must hold as its filter
    // memory builds up, not just for the first sample.
    dsp::ReverbOutputStage stage;
    const float low = dsp::onePoleCoefficient (150.0, 48000.0);
    const float high = dsp::onePoleCoefficient (12000.0, 48000.0);
    for (size_t i = 0; i < wetL.size(); ++i)
    {
        float l = 0, r = 0;
        dsp::delayWidthAndMix (wetL[i], wetR[i], dryL[i], dryR[i], 0.0f, 2.0f, 1.0f, 1.0f, true, l, r);
        EXPECT_EQ (l, r);
        // At mix 0 the wet part must vanish without leaving a rounding trace, hence the exact
        // comparison with the dry input.
        dsp::delayWidthAndMix (wetL[i], wetR[i], dryL[i], dryR[i], 1.0f, 2.0f, 0.0f, 1.0f, true, l, r);
        EXPECT_EQ (l, dryL[i]);
        EXPECT_EQ (r, dryR[i]);

        float reverbL = 0, reverbR = 0;
        stage.process (wetL[i], wetR[i], 0.0f, 2.0f, low, high, 1.0f, reverbL, reverbR);
        EXPECT_EQ (reverbL, reverbR);
        dsp::mixReverbOutput (reverbL, reverbR, dryL[i], dryR[i], 0.0f, 1.0f, l, r);
        EXPECT_EQ (l, dryL[i]);
        EXPECT_EQ (r, dryR[i]);
    }
}

TEST (SharedTimeConversion, DelayTimeIsFlooredAndLimited)
{
    struct Case { float ms; double rate; float floorSamples; int length; float expected; };
    // 500 ms at 48 samples a millisecond is 24000. Results are held between the floor and length -
    // 4: 2000 ms would be 96000, so a line of 50000 gives 49996. NaN takes the floor and infinity
    // the ceiling.
    const Case cases[] = {
        { 500.0f, 48000.0, 2.0f, 100000, 24000.0f },
        { 0.0f, 48000.0, 2.0f, 100000, 2.0f },
        { 0.0f, 48000.0, 1.0f, 100000, 1.0f },
        { 2000.0f, 48000.0, 2.0f, 50000, 49996.0f },
        { kNaN, 48000.0, 2.0f, 50000, 2.0f },
        { kInf, 48000.0, 2.0f, 50000, 49996.0f },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (dsp::delayTimeToSamples (c.ms, c.rate, c.floorSamples, c.length), c.expected) << c.ms;

    EXPECT_EQ (dsp::preDelayToSamples (-5.0f, 48000.0, 1000.0f), 0.0f);
    EXPECT_EQ (dsp::preDelayToSamples (kNaN, 48000.0, 1000.0f), 0.0f);
    // 100 ms is 4800 samples, cut to the given maximum of 1000. Unlike the delay time, a pre-delay
    // may go down to 0.
    EXPECT_EQ (dsp::preDelayToSamples (100.0f, 48000.0, 1000.0f), 1000.0f);
    // 10^(-24 / 20) is 0.0631. The gain is held between -24 and 12 dB, and NaN takes the quiet
    // end.
    EXPECT_NEAR (dsp::reverbOutputGain (-24.0f), 0.0631f, 1.0e-4f);
    EXPECT_FLOAT_EQ (dsp::reverbOutputGain (-100.0f), dsp::reverbOutputGain (-24.0f));
    EXPECT_FLOAT_EQ (dsp::reverbOutputGain (40.0f), dsp::reverbOutputGain (12.0f));
    EXPECT_FLOAT_EQ (dsp::reverbOutputGain (kNaN), dsp::reverbOutputGain (-24.0f));
}

TEST (SharedReverbTime, CurvesAreClampedAndLoopGainsLimited)
{
    EXPECT_NEAR (dsp::rt60Seconds (dsp::rt60::velvetHall, 0.0f), 0.71f, 1.0e-6f);
    EXPECT_NEAR (dsp::rt60Seconds (dsp::rt60::velvetHall, 1.0f), 17.95f, 0.01f);
    EXPECT_NEAR (dsp::rt60Seconds (dsp::rt60::springVerb, 1.0f), 5.99f, 0.01f);
    // Decay is held to 0..1 before the curve is applied, with NaN treated as 0.
    EXPECT_EQ (dsp::rt60Seconds (dsp::rt60::shimmerVerb, 5.0f), dsp::rt60Seconds (dsp::rt60::shimmerVerb, 1.0f));
    EXPECT_EQ (dsp::rt60Seconds (dsp::rt60::plateVerb, kNaN), dsp::rt60Seconds (dsp::rt60::plateVerb, 0.0f));

    const dsp::Rt60Curve curves[] = { dsp::rt60::velvetHall, dsp::rt60::modernSpace, dsp::rt60::shimmerVerb,
                                      dsp::rt60::plateVerb, dsp::rt60::springVerb };
    for (const auto& curve : curves)
    {
        float previous = -1.0f;
        // 0.125 is exact in binary, so the sum reaches 1.0 itself and the top of the curve is
        // tested: nine values in all.
        for (float decay = 0.0f; decay <= 1.0f; decay += 0.125f)
        {
            const float rt = dsp::rt60Seconds (curve, decay);
            EXPECT_GE (rt, curve.minSeconds);
            EXPECT_LE (rt, curve.maxSeconds);
            const float gain = dsp::loopGainForRt60 (curve, 0.04f, rt);
            EXPECT_LE (gain, curve.gainLimit);
            // Equality is allowed because neighbouring decays can both end at the gain limit.
            EXPECT_GE (gain, previous); // longer decay, higher gain
            previous = gain;
        }
        // For such a short loop and long decay the formula gives about 0.9999993, so the curve's
        // limit decides. A decay time of zero must give gain 0 instead of a division by zero.
        EXPECT_EQ (dsp::loopGainForRt60 (curve, 0.0001f, 1000.0f), curve.gainLimit);
        EXPECT_EQ (dsp::loopGainForRt60 (curve, 0.04f, 0.0f), 0.0f);
    }
    // 40 ms loop, 1 s RT60: 10^(-0.12).
    EXPECT_NEAR (dsp::loopGainForRt60 (dsp::rt60::velvetHall, 0.04f, 1.0f), 0.758578f, 1.0e-5f);
}

TEST (SharedLfoAndOnePole, PhaseStaysInOneCycleAndCornerIsWhereAsked)
{
    dsp::SineLfo lfo;
    for (int i = 0; i < 48000; ++i)
    {
        const float v = lfo.step (3.0f, 48000.0f);
        ASSERT_GE (lfo.phase, 0.0f);
        ASSERT_LT (lfo.phase, 1.0f);
        ASSERT_LE (std::fabs (v), 1.0f);
    }
    EXPECT_NEAR (lfo.phase, 0.0f, 1.0e-3f); // three whole cycles in a second, allowing float drift

    // 1e7 Hz is about 208 cycles per sample, so taking off a single cycle would not bring the
    // phase back below 1.
    for (float rate : { 1.0e7f, -5.0f, kNaN, kInf })
    {
        dsp::SineLfo wild;
        for (int i = 0; i < 4; ++i)
        {
            const float v = wild.step (rate, 48000.0f);
            EXPECT_TRUE (std::isfinite (v)) << rate;
            EXPECT_GE (wild.phase, 0.0f) << rate;
            EXPECT_LT (wild.phase, 1.0f) << rate;
        }
    }

    // The one-pole low-pass is 3 dB down near its corner (well below Nyquist).
    const double rate = 48000.0;
    const float c = dsp::onePoleCoefficient (500.0, rate);
    const auto sine = testkit::makeSine (9600, 500.0, rate);
    testkit::Signal out (sine.size());
    float state = 0.0f;
    // The filter's memory lives in the caller's state variable, so it has to be carried from
    // sample to sample.
    for (size_t i = 0; i < sine.size(); ++i)
        out[i] = dsp::onePoleLowPass (state, sine[i], c);
    // Measuring starts at 4800 to skip the filter's settling, and the remaining 4800 samples hold
    // exactly 50 cycles. Three dB down is a factor of about 0.707.
    EXPECT_NEAR (testkit::bandAmplitude (out, 500.0, rate, 4800), std::sqrt (0.5), 0.03);
}

TEST (SharedLfoBank, LanesMatchSingleLfosBitForBit)
{
    // Eight lanes at the reverbs' kind of rates and some extreme ones, against
    // one SineLfo each, over many cycles of the fastest.
    const std::array<float, 8> rates { 0.0f, 0.07f, 0.21f, 0.49f, 3.3f, 441.0f, 11025.0f, 23999.0f };
    const std::array<float, 8> starts { 0.0f, 0.13f, 0.26f, 0.39f, 0.5f, 0.75f, 0.91f, 0.999f };
    const float sampleRate = 48000.0f;
    SineLfoBank<8> bank;
    std::array<dsp::SineLfo, 8> single {};
    bank.setRates (rates, sampleRate);
    for (size_t i = 0; i < 8; ++i)
    {
        bank.setPhase (i, starts[i]);
        single[i].phase = starts[i];
    }
    std::array<float, 8> values {};
    for (int n = 0; n < 20000; ++n)
    {
        bank.step (values);
        for (size_t i = 0; i < 8; ++i)
        {
            const float expected = single[i].step (rates[i], sampleRate);
            // Phases build up over 20000 steps, so a difference in the last bit of one increment
            // would spread. Stopping at the first mismatch shows where it began.
            ASSERT_EQ (values[i], expected) << "lane " << i << " sample " << n;
            ASSERT_EQ (bank.phase[i], single[i].phase) << "lane " << i << " sample " << n;
        }
    }
}

TEST (SharedLfoBank, UnusableRatesAndPhasesStayInOneCycle)
{
    SineLfoBank<4> bank;
    bank.setRates ({ -5.0f, kNaN, kInf, 1.0e7f }, 48000.0f);
    // Each lane pairs a bad rate with a bad phase. 1.0 is included because the cycle runs from 0
    // up to, but not including, 1.
    const float phases[] = { -0.25f, kNaN, 7.5f, 1.0f };
    for (size_t i = 0; i < 4; ++i)
        bank.setPhase (i, phases[i]);
    std::array<float, 4> values {};
    for (int n = 0; n < 100; ++n)
    {
        bank.step (values);
        for (size_t i = 0; i < 4; ++i)
        {
            ASSERT_TRUE (std::isfinite (values[i])) << i;
            ASSERT_LE (std::fabs (values[i]), 1.0f) << i;
            ASSERT_GE (bank.phase[i], 0.0f) << i;
            ASSERT_LT (bank.phase[i], 1.0f) << i;
        }
    }
}

TEST (SharedAllpass, DelaysByItsLengthKeepsEnergyAndPassesThroughWhenUnsized)
{
    AllpassElement unsized (0.6f);
    // Without a buffer the element hands the input through unchanged, not silence.
    EXPECT_EQ (unsized.process (0.25f), 0.25f);

    AllpassElement allpass (0.6f);
    allpass.resize (37);
    const auto impulse = testkit::makeImpulse (4000);
    testkit::Signal out (impulse.size());
    for (size_t i = 0; i < impulse.size(); ++i)
        out[i] = allpass.process (impulse[i]);

    // The direct part of the impulse is -gain. The first echo follows at 37 with 1 - 0.36 = 0.64,
    // which is why the onset search starts at 1 and skips the direct part.
    EXPECT_FLOAT_EQ (out[0], -0.6f);
    EXPECT_EQ (testkit::onsetIndex (out, 0.5f, 1), 37);
    double energy = 0.0;
    for (float x : out)
        energy += (double) x * x;
    // An allpass keeps energy: 0.36 from the direct part plus 0.64 from the echoes is 1. By 4000
    // samples over a hundred echoes have passed and the rest is negligible.
    EXPECT_NEAR (energy, 1.0, 1.0e-4);

    AllpassElement tiny;
    tiny.resize (0);
    // A requested length of 0 becomes 1, so a resized element has a slot to work with.
    EXPECT_EQ (tiny.length, 1);
    EXPECT_TRUE (std::isfinite (tiny.process (1.0f)));
}

TEST (SharedSmoothedValue, RampsInEqualStepsAndLandsOnTheTarget)
{
    LinearSmoothedValue value (1.0f);
    value.reset (4);
    value.setTarget (2.0f);
    // Four steps of 0.25 go from 1 to 2; the fifth value shows that the ramp stops there.
    const float expected[] = { 1.25f, 1.5f, 1.75f, 2.0f, 2.0f };
    for (float e : expected)
        EXPECT_FLOAT_EQ (value.getNextValue(), e);
    EXPECT_FALSE (value.isSmoothing());

    // A ramp that does not divide evenly still ends exactly on the target.
    value.reset (3);
    value.setTarget (1.1f);
    for (int i = 0; i < 3; ++i)
        value.getNextValue();
    // The steps are -0.3, which float cannot hold exactly. An exact match therefore needs the last
    // step to set the target, as a sum of steps could miss it.
    EXPECT_EQ (value.getCurrentValue(), 1.1f);

    LinearSmoothedValue instant;
    instant.setTarget (5.0f); // no ramp length: jumps
    EXPECT_EQ (instant.getNextValue(), 5.0f);
}

TEST (SharedSampleRate, UnusableRatesFallBackToTheDefault)
{
    EXPECT_EQ (dsp::sanitiseSampleRate (48000.0), 48000.0);
    EXPECT_EQ (dsp::sanitiseSampleRate (0.0), 44100.0);
    EXPECT_EQ (dsp::sanitiseSampleRate (-1.0), 44100.0);
    EXPECT_EQ (dsp::sanitiseSampleRate (std::nan ("")), 44100.0);
    // A rate that is merely too high is limited to 768000; zero, negative and NaN rates are
    // replaced by 44100.
    EXPECT_EQ (dsp::sanitiseSampleRate (1.0e12), 768000.0);
}

// The measures every engine test relies on, checked on signals whose answer is known.
TEST (DspTestKitMeasures, ReportKnownPropertiesOfSyntheticSignals)
{
    const double rate = 48000.0;

    // Exponential decay with RT60 of 0.5 s: amplitude falls 60 dB in 0.5 s.
    testkit::Signal decay (48000);
    auto noise = testkit::makeNoise ((int) decay.size(), 11u);
    for (size_t i = 0; i < decay.size(); ++i)
        decay[i] = noise[i] * (float) std::pow (10.0, -3.0 * (double) i / (0.5 * rate));
    // The signal falls 120 dB over its one second, so the measured span down to -35 dB ends near
    // 0.29 s, well inside it.
    EXPECT_NEAR (testkit::t30Seconds (decay, rate), 0.5, 0.03);
    EXPECT_LT (testkit::t30Seconds (testkit::makeNoise (4800), rate), 0.0); // never decays

    // 4800 samples hold 100 whole cycles at 1000 Hz and would hold 300 at 3000 Hz, so hardly
    // anything leaks into the second measurement.
    const auto sine = testkit::makeSine (4800, 1000.0, rate, 0.5f);
    EXPECT_NEAR (testkit::bandAmplitude (sine, 1000.0, rate), 0.5, 0.01);
    EXPECT_LT (testkit::bandAmplitude (sine, 3000.0, rate), 0.01);
    EXPECT_NEAR (testkit::zeroCrossingFrequency (sine, rate), 1000.0, 0.5);
    EXPECT_NEAR (testkit::rmsOf (sine), 0.5 / std::sqrt (2.0), 1.0e-3);
    EXPECT_NEAR (testkit::peakOf (sine), 0.5f, 1.0e-3f);

    // Onset works on magnitude relative to the peak, so a quiet negative impulse is found as
    // readily as a loud one; silence gives -1.
    EXPECT_EQ (testkit::onsetIndex (testkit::makeImpulse (100, 37, -0.2f)), 37);
    EXPECT_EQ (testkit::onsetIndex (testkit::Signal (10, 0.0f)), -1);

    auto inverted = sine;
    for (auto& x : inverted)
        x = -x;
    EXPECT_NEAR (testkit::correlation (sine, sine), 1.0, 1.0e-9);
    EXPECT_NEAR (testkit::correlation (sine, inverted), -1.0, 1.0e-9);
    // For unrelated noise of this length the correlation strays by about 0.007, so 0.05 leaves
    // ample room.
    EXPECT_NEAR (testkit::correlation (testkit::makeNoise (20000, 1u), testkit::makeNoise (20000, 2u)), 0.0, 0.05);

    const auto fullScale = testkit::makeNoise (20000, 3u);
    EXPECT_TRUE (testkit::finiteAndBounded (fullScale, 1.0f));
    EXPECT_GT (testkit::peakOf (fullScale), 0.99f);
    EXPECT_NEAR (testkit::rmsOf (fullScale), 1.0 / std::sqrt (3.0), 0.01); // uniform, zero mean

    // The bound is inclusive: a sine that peaks at exactly 0.5 passes a bound of 0.5.
    EXPECT_TRUE (testkit::finiteAndBounded (sine, 0.5f));
    EXPECT_FALSE (testkit::finiteAndBounded (sine, 0.4f));
    auto broken = sine;
    broken[10] = kNaN;
    EXPECT_FALSE (testkit::finiteAndBounded (broken, 1.0f));

    const auto knobs = testkit::makeReverbKnobs (1, { { "Decay", 0.9f }, { "Output", -6.0f } });
    // Overrides reach their slot by name, Decay at 1 and Output at 9, while slot 0 keeps its
    // default.
    EXPECT_EQ (knobs[1], 0.9f);
    EXPECT_EQ (knobs[9], -6.0f);
    EXPECT_EQ (knobs[0], 0.55f);
}
