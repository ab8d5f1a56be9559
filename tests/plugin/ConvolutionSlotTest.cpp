/*
 * Pushes test signals through a ConvolutionSlot and compares what comes out with delays, gains and
 * convolutions worked out independently. The usual order is prepare(), loadImpulseResponse(),
 * settle() and then the measurement, because a response is installed in the background and takes
 * over while blocks are being processed. The wet path answers without delay of its own, while the
 * dry path lags by at least 2048 samples, so tests of the dry signal look for it that much later.
 * Tests set the wet or dry gain to zero to hear one path alone.
 */
#include "processor/ConvolutionSlot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <thread>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

// Runs a signal through the stage block by block and returns channel 0.
std::vector<float> runThrough (ConvolutionSlot& stage, const std::vector<float>& input, float wet, float dry,
                               int channels = 2)
{
    // Channels all receive the same input, and process() works in place on a view of the block's
    // memory. The last view may be shorter: 6000 samples make 11 blocks of 512 and one of 368.
    std::vector<float> output (input.size());
    juce::AudioBuffer<float> block (channels, blockSize);
    for (size_t start = 0; start < input.size(); start += blockSize)
    {
        const int n = (int) std::min ((size_t) blockSize, input.size() - start);
        juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), channels, n);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
                view.setSample (c, i, input[start + (size_t) i]);
        stage.process (view, wet, dry, nullptr);
        for (int i = 0; i < n; ++i)
            output[start + (size_t) i] = view.getSample (0, i);
    }
    return output;
}

// Feeds silence until the framework plays the response handed to the stage
// and the stage's own fade-in after the first response is over.
bool settle (ConvolutionSlot& stage, int settleBlock = blockSize)
{
    // The caller must check the result, since false means the response never arrived. Because
    // silence goes in, the stage's history is silent again when a measurement starts.
    juce::AudioBuffer<float> block (2, settleBlock);
    for (int attempt = 0; attempt < 2000; ++attempt)
    {
        block.clear();
        stage.process (block, 1.0f, 0.0f, nullptr);
        if (stage.hasInstalledLatestResponse())
        {
            // The division rounds down, so the extra two blocks cover the remainder and leave a
            // margin. Measuring earlier would catch the wet path muted or still fading in.
            const int blocksForFade = (stage.getWetMuteSamples() + ConvolutionSlot::wetFadeInSamples) / settleBlock + 2;
            for (int i = 0; i < blocksForFade; ++i)
            {
                block.clear();
                stage.process (block, 1.0f, 0.0f, nullptr);
            }
            return true;
        }
        // Gives the loader thread time to build the response. With 2000 attempts the wait lasts at
        // least four seconds before it gives up.
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    return false;
}

// The response is a single tap, so the wet output is the input delayed by delay samples and scaled
// by gain. The delay must be less than length.
juce::AudioBuffer<float> makeDelayResponse (int length, int delay, float gain)
{
    juce::AudioBuffer<float> ir (2, length);
    ir.clear();
    ir.setSample (0, delay, gain);
    ir.setSample (1, delay, gain);
    return ir;
}

// Values lie in [-0.25, 0.25), and a fixed seed makes each run repeatable.
std::vector<float> noise (size_t length, int seed)
{
    juce::Random random (seed);
    std::vector<float> v (length);
    for (auto& x : v)
        x = random.nextFloat() * 0.5f - 0.25f;
    return v;
}

// Unclamped, the expected delay is the shifter delay, plus the response length less one, plus
// 2048. For 1106 and 22050 that is 1106 + 22049 + 2048 = 25203.
struct DelayCase
{
    int shifterDelay;
    int expectedIRLength;
    int expectedDelay;
};

class ConvolutionSlotDryPath : public ::testing::TestWithParam<DelayCase>
{
};

TEST_P (ConvolutionSlotDryPath, PassesDryInputDelayedByExactlyItsDelayBeforeAnyLoad)
{
    const auto param = GetParam();
    ConvolutionSlot stage;
    stage.prepare (rate, blockSize, 2, param.shifterDelay, param.expectedIRLength);
    ASSERT_EQ (stage.getDryDelaySamples(), param.expectedDelay);

    // Three blocks beyond the delay leave room for the impulse, which goes in at 100 and comes out
    // at 100 plus the delay.
    std::vector<float> input ((size_t) param.expectedDelay + 3 * blockSize, 0.0f);
    input[100] = 0.5f;
    // Wet gain is fully up although nothing is loaded, so a wet path that let the input through
    // would show at sample 100. The dry impulse should come out as 0.5 * 0.7 = 0.35, long after
    // the gain has finished its glide in the first block.
    const auto output = runThrough (stage, input, 1.0f, 0.7f);

    for (size_t i = 0; i < output.size(); ++i)
    {
        if (i == 100 + (size_t) param.expectedDelay)
            EXPECT_NEAR (output[i], 0.35f, 1.0e-6f);
        else
            ASSERT_EQ (output[i], 0.0f) << "sample " << i; // no wet path, no undelayed leak
    }
}

INSTANTIATE_TEST_SUITE_P (Delays, ConvolutionSlotDryPath,
                          ::testing::Values (DelayCase { 1204, 2400, 1204 + 2399 + 2048 },
                                             DelayCase { 0, 1, 2048 },
                                             DelayCase { 1106, 22050, 25203 },
                                             // longer than the line: clamped to its end
                                             DelayCase { 0, 20 * 48000, blockSize + 9 * 48000 + 8 - 1 }));

TEST (ConvolutionSlot, SoftClipsTheSumAboveMagnitude08)
{
    ConvolutionSlot stage;
    // With no shifter delay and a response length of 1 the dry delay is exactly 2048, which is
    // where the outputs are read.
    stage.prepare (rate, blockSize, 1, 0, 1);
    std::vector<float> input (4096, 0.0f);
    input[0] = 2.0f;
    input[1] = -2.0f;
    input[2] = 0.5f;
    const auto output = runThrough (stage, input, 0.0f, 1.0f, 1);
    // Above 0.8 the excess is squeezed into the remaining 0.2: for an input of 2.0, (2.0 - 0.8) /
    // 0.2 = 6 goes into tanh. The result is about 2.5e-6 below 1.0, so the tolerance tells it from
    // a hard clip.
    EXPECT_NEAR (output[2048], 0.8f + 0.2f * std::tanh (6.0f), 1.0e-6f);
    EXPECT_NEAR (output[2049], -(0.8f + 0.2f * std::tanh (6.0f)), 1.0e-6f);
    // Below the threshold the sample must pass unchanged.
    EXPECT_FLOAT_EQ (output[2050], 0.5f);
}

TEST (ConvolutionSlot, GainsGlideAcrossOneBlock)
{
    ConvolutionSlot stage;
    stage.prepare (rate, blockSize, 2, 0, 1);
    std::vector<float> input (6 * blockSize, 0.25f);
    juce::AudioBuffer<float> block (2, blockSize);
    auto runBlock = [&] (float dry)
    {
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (block.getWritePointer (c), 0.25f, blockSize);
        stage.process (block, 0.0f, dry, nullptr);
    };
    // Five blocks are 2560 samples, more than the delay of 2048, so the dry line already delivers
    // a constant 0.25 and what changes next is the gain alone.
    for (int i = 0; i < 5; ++i) // fill the dry line past its delay
        runBlock (0.0f);
    runBlock (1.0f);
    // The gain at sample i of the block is i / 512: 0 at the first sample, one half at 256 and
    // 511/512 at the last. It reaches 1 with the first sample of the next block, so there is no
    // step between blocks.
    EXPECT_FLOAT_EQ (block.getSample (0, 0), 0.0f);
    EXPECT_NEAR (block.getSample (0, blockSize - 1), 0.25f * 511.0f / 512.0f, 1.0e-6f);
    EXPECT_NEAR (block.getSample (1, blockSize / 2), 0.25f * 0.5f, 1.0e-6f);
    runBlock (1.0f);
    EXPECT_FLOAT_EQ (block.getSample (0, 0), 0.25f);
}

// A fresh framework convolution holds a unit impulse until the response is
// built: the stage must stay silent on its wet path until the loaded response
// really plays, never pass undelayed input at wet gain.
TEST (ConvolutionSlot, WetPathSoundsOnlyTheLoadedResponse)
{
    ConvolutionSlot stage;
    stage.prepare (rate, blockSize, 2, 0, 4800);
    const int echo = 1000;
    stage.loadImpulseResponse (makeDelayResponse (4800, echo, 0.5f), rate);
    // A load alone installs nothing: the stage asks to be fed until process() has taken the
    // response over.
    EXPECT_TRUE (stage.needsFeeding());
    EXPECT_FALSE (stage.hasInstalledLatestResponse());

    // Noise from the moment of the load on, at about real-time pace so the
    // framework's loader finishes while the stage runs. The noise sounds in
    // every other stretch of the echo time, so the echo never overlaps the
    // input: any correlation of input and output is a leak.
    std::vector<float> input, output;
    int blocksAfterInstall = 0;
    for (int b = 0; b < 4000 && blocksAfterInstall < 100; ++b)
    {
        auto chunk = noise (blockSize, 100 + b);
        // Samples 0 to 999 are noise and 1000 to 1999 silence, where the echo of the first
        // thousand sounds. The pattern counts from the start of the run, not of the block, so it
        // carries on across block edges.
        for (int i = 0; i < blockSize; ++i)
            if (((b * blockSize + i) / echo) % 2 == 1)
                chunk[(size_t) i] = 0.0f;
        const auto out = runThrough (stage, chunk, 1.0f, 0.0f);
        input.insert (input.end(), chunk.begin(), chunk.end());
        output.insert (output.end(), out.begin(), out.end());
        // Counts blocks after the installation, so the loop ends 100 blocks later however long the
        // loader took.
        if (stage.hasInstalledLatestResponse())
            ++blocksAfterInstall;
        else
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    ASSERT_EQ (blocksAfterInstall, 100);

    double leak = 0.0, energy = 0.0, error = 0.0, delayedEnergy = 0.0;
    for (size_t i = 0; i < input.size(); ++i)
    {
        // Input times output at the same instant sums to zero for the echo alone, since one of the
        // two is silent. Undelayed input would add its gain times the energy.
        leak += (double) output[i] * input[i];
        energy += (double) input[i] * input[i];
        // The echo is measured in the last 50 of the 100 blocks after installation, leaving the
        // first 50 for the mute and fade-in. At least 51200 samples exist by then, so i - echo
        // cannot fall below zero.
        if (i + 50 * blockSize >= input.size())
        {
            const double want = 0.5 * input[i - echo];
            error += (output[i] - want) * (output[i] - want);
            delayedEnergy += want * want;
        }
    }
    EXPECT_LT (std::abs (leak) / energy, 1.0e-3) << "undelayed input reached the wet path";
    // The limit is on energy, so it allows an amplitude error of one thousandth.
    EXPECT_LT (error / delayedEnergy, 1.0e-6) << "the loaded response does not play";
    EXPECT_FALSE (stage.needsFeeding());
}

// A later response of the same length replaces the earlier one, and the stage
// tells when the framework plays it.
TEST (ConvolutionSlot, ReportsWhenALaterResponseOfTheSameLengthPlays)
{
    ConvolutionSlot stage;
    stage.prepare (rate, blockSize, 2, 0, 4800);
    stage.loadImpulseResponse (makeDelayResponse (4800, 100, 0.5f), rate);
    ASSERT_TRUE (settle (stage));

    for (int round = 0; round < 3; ++round)
    {
        // The echoes are 200, 500 and 800, all different from the first response's 100, so each
        // round can tell the new response from the old ones.
        const int echo = 200 + 300 * round;
        stage.loadImpulseResponse (makeDelayResponse (4800, echo, 0.5f), rate);
        // A new load must withdraw the earlier report at once, or settle() would return while the
        // old response still plays.
        EXPECT_FALSE (stage.hasInstalledLatestResponse());
        ASSERT_TRUE (settle (stage)) << round;
        // 4800 - 1 + 2048 samples: replacing the response leaves the dry delay as prepared.
        EXPECT_EQ (stage.getDryDelaySamples(), 4799 + 2048);

        std::vector<float> input (8192, 0.0f);
        input[0] = 1.0f;
        const auto output = runThrough (stage, input, 1.0f, 0.0f);
        EXPECT_NEAR (output[(size_t) echo], 0.5f, 1.0e-4f) << round;
        // Position 100 was the echo of the first response and must now be empty.
        EXPECT_NEAR (output[100], 0.0f, 1.0e-4f) << round;
    }
}

TEST (ConvolutionSlot, ProcessesOnlyTheChannelsBothSidesHave)
{
    struct Case
    {
        int stageChannels;
        int ioChannels;
    };
    // One case has more channels in the stage and the other more in the block, so neither count
    // may be taken for both.
    for (const auto c : { Case { 2, 1 }, Case { 1, 2 } })
    {
        SCOPED_TRACE (c.stageChannels);
        ConvolutionSlot stage;
        stage.prepare (rate, blockSize, c.stageChannels, 0, 1);
        juce::AudioBuffer<float> block (c.ioChannels, blockSize);
        // Eight blocks are 4096 samples, enough for the constant to come through the dry delay of
        // 2048 on channel 0.
        for (int i = 0; i < 8; ++i)
        {
            for (int ch = 0; ch < c.ioChannels; ++ch)
                juce::FloatVectorOperations::fill (block.getWritePointer (ch), 0.3f, blockSize);
            stage.process (block, 0.0f, 1.0f, nullptr);
        }
        EXPECT_FLOAT_EQ (block.getSample (0, 10), 0.3f); // delayed constant
        if (c.ioChannels == 2)
        {
            EXPECT_FLOAT_EQ (block.getSample (1, 0), 0.3f); // untouched input
        }
    }
}

TEST (ConvolutionSlot, ResetForgetsHistoryButKeepsTheResponse)
{
    ConvolutionSlot stage;
    stage.prepare (rate, blockSize, 2, 0, 2400);
    stage.loadImpulseResponse (makeDelayResponse (2400, 600, 0.5f), rate);
    ASSERT_TRUE (settle (stage));

    // Fills both the wet history and the dry line with noise before the reset.
    runThrough (stage, noise (3000, 3), 1.0f, 1.0f);
    stage.reset();
    // The dry delay is 2399 + 2048 = 4447, so leftover noise would surface between samples 1447
    // and 4446. Feeding 6000 zeros is long enough to catch it, and the comparison with zero is
    // exact.
    const auto afterReset = runThrough (stage, std::vector<float> (6000, 0.0f), 1.0f, 1.0f);
    for (float x : afterReset)
        ASSERT_EQ (x, 0.0f);

    std::vector<float> input (4096, 0.0f);
    input[0] = 1.0f;
    // The response is neither loaded nor settled again, so an echo at 600 proves that reset() kept
    // it.
    const auto output = runThrough (stage, input, 1.0f, 0.0f);
    EXPECT_NEAR (output[600], 0.5f, 1.0e-4f);
}

TEST (ConvolutionSlot, EmptyInputsAreNoOps)
{
    ConvolutionSlot stage;
    stage.prepare (rate, blockSize, 2, 0, 2400);
    stage.loadImpulseResponse (juce::AudioBuffer<float> (2, 0), rate);
    EXPECT_FALSE (stage.isReady()); // an empty response is not a unit impulse
    juce::AudioBuffer<float> empty (2, 0);
    // A block with no samples and one with no channels have no output to compare, so returning
    // normally is what is checked.
    stage.process (empty, 1.0f, 1.0f, nullptr);
    juce::AudioBuffer<float> none (0, 64);
    stage.process (none, 1.0f, 1.0f, nullptr);
    SUCCEED();
}

// What the stage plays must be the plain convolution with the whole response,
// however it splits the work: checked against one FFT convolution of the whole
// signal, per channel, after a second response of the same length replaced the
// first (so both parts must have taken the latest one).
std::vector<float> convolveWhole (const std::vector<float>& x, const float* h, int hLength)
{
    // Padding to the full length of the linear convolution keeps its end from wrapping round onto
    // the start. Signals of 36000 and 30000 samples need 65999, just over 65536, so the order
    // becomes 17.
    const size_t outLength = x.size() + (size_t) hLength - 1;
    int order = 1;
    while (((size_t) 1 << order) < outLength)
        ++order;
    const size_t size = (size_t) 1 << order;
    juce::dsp::FFT fft (order);
    std::vector<juce::dsp::Complex<float>> a (size), b (size), fa (size), fb (size);
    for (size_t i = 0; i < x.size(); ++i)
        a[i] = x[i];
    for (int i = 0; i < hLength; ++i)
        b[(size_t) i] = h[i];
    fft.perform (a.data(), fa.data(), false);
    fft.perform (b.data(), fb.data(), false);
    for (size_t i = 0; i < size; ++i)
        fa[i] *= fb[i];
    fft.perform (fa.data(), a.data(), true); // juce scales the inverse by 1/size
    // Cuts the result to the input's length, because the stage has delivered no more than that
    // when the input ends.
    std::vector<float> y (x.size());
    for (size_t i = 0; i < y.size(); ++i)
        y[i] = a[i].real();
    return y;
}

juce::AudioBuffer<float> makeDecayingResponse (int length, int seed)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> ir (2, length);
    // Both channels draw from one generator, so their responses differ and a stage that swapped or
    // shared them would fail.
    for (int c = 0; c < 2; ++c)
    {
        double energy = 0.0;
        for (int i = 0; i < length; ++i)
        {
            const float v = (random.nextFloat() - 0.5f) * std::exp (-3.0f * (float) i / (float) length);
            ir.setSample (c, i, v);
            energy += (double) v * v;
        }
        // Scales each channel to unit energy, so noise comes out about as loud as it went in,
        // whatever the response length.
        ir.applyGain (c, 0, length, (float) (1.0 / std::sqrt (energy)));
    }
    return ir;
}

struct EquivalenceCase
{
    // Becomes part of the test name, for which gtest wants unique names of letters and digits.
    const char* name;
    int channels;
    int preparedBlock;
    int irLength;
    // Needs a preparedBlock of at least 300, the largest fixed size in the pattern, because the
    // views share a buffer of preparedBlock samples.
    bool irregularBlocks;
};

class ConvolutionSlotEquivalence : public ::testing::TestWithParam<EquivalenceCase>
{
};

TEST_P (ConvolutionSlotEquivalence, PlaysThePlainConvolutionOfTheWholeResponse)
{
    const auto param = GetParam();
    ConvolutionSlot stage;
    stage.prepare (rate, param.preparedBlock, param.channels, 0, param.irLength);

    // The first response always reaches past the split: a shorter second one
    // must silence what lies beyond it.
    stage.loadImpulseResponse (makeDecayingResponse (30000, 7), rate);
    // The first response must really be playing before it is replaced, or the test would not show
    // that both parts switch over.
    ASSERT_TRUE (settle (stage, param.preparedBlock));
    const auto response = makeDecayingResponse (param.irLength, 8);
    stage.loadImpulseResponse (response, rate);
    ASSERT_TRUE (settle (stage, param.preparedBlock));

    // Runs 6000 samples past both the response and the split, so the check past the split has
    // samples to measure even when the response ends before it.
    const size_t length = (size_t) std::max (param.irLength, stage.getSplitPoint()) + 6000;
    std::vector<std::vector<float>> input, output (2, std::vector<float> (length));
    for (int c = 0; c < 2; ++c)
    {
        // Each channel gets its own seed, so crosstalk between channels would show as an error.
        input.push_back (noise (length, 40 + c));
        for (auto& x : input.back())
            x *= 0.4f; // keeps the sum clear of the soft clip
    }

    // The sizes cover a full block, a single sample and lengths that are no power of two. One
    // round adds up to 1397 for blocks of 512, so the block edges keep shifting against any
    // internal partition.
    const int pattern[] = { param.preparedBlock, 77, 300, 1, param.preparedBlock - 5 };
    juce::AudioBuffer<float> block (param.channels, param.preparedBlock);
    size_t start = 0;
    for (int b = 0; start < length; ++b)
    {
        const int wanted = param.irregularBlocks ? pattern[b % 5] : param.preparedBlock;
        const int n = (int) std::min ((size_t) wanted, length - start);
        juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), param.channels, n);
        for (int c = 0; c < param.channels; ++c)
            for (int i = 0; i < n; ++i)
                view.setSample (c, i, input[(size_t) c][start + (size_t) i]);
        stage.process (view, 1.0f, 0.0f, nullptr);
        for (int c = 0; c < param.channels; ++c)
            for (int i = 0; i < n; ++i)
                output[(size_t) c][start + (size_t) i] = view.getSample (c, i);
        start += (size_t) n;
    }

    for (int c = 0; c < param.channels; ++c)
    {
        const auto want = convolveWhole (input[(size_t) c], response.getReadPointer (c), param.irLength);
        double error = 0.0, energy = 0.0, tailError = 0.0, tailEnergy = 0.0;
        for (size_t i = 0; i < length; ++i)
        {
            const double d = (double) output[(size_t) c][i] - want[i];
            // Beyond 0.8 the stage is no longer linear and the comparison with a plain convolution
            // would mean nothing.
            ASSERT_LT (std::abs (output[(size_t) c][i]), 0.8f) << "soft clip reached at " << i;
            error += d * d;
            energy += (double) want[i] * want[i];
            // Measured separately so that an error in the late part is not diluted by the samples
            // before the split. With the 5000-sample response, remains of the earlier 30000-sample
            // one would show here.
            if (i >= (size_t) stage.getSplitPoint())
            {
                tailError += d * d;
                tailEnergy += (double) want[i] * want[i];
            }
        }
        // The error is relative to the wanted signal, and 1.0e-4 is 80 dB below it.
        EXPECT_LT (std::sqrt (error / energy), 1.0e-4) << "channel " << c;
        EXPECT_LT (std::sqrt (tailError / tailEnergy), 1.0e-4) << "channel " << c << " past the split";
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, ConvolutionSlotEquivalence,
                          ::testing::Values (EquivalenceCase { "StereoLong", 2, 512, 30000, false },
                                             EquivalenceCase { "MonoSmallBlocks", 1, 128, 30000, false },
                                             EquivalenceCase { "UnevenBlocks", 2, 512, 30000, true },
                                             EquivalenceCase { "EndsBeforeTheSplit", 2, 512, 5000, false }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });
} // namespace
