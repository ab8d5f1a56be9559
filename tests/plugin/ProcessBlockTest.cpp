/*
 * Runs constant levels and sines through processBlock and checks the output gain ramp, the scope
 * ring and the preview mix sample by sample. The fixture prepares a processor at 44100 Hz with
 * blocks of 512, and the tests call processBlock directly on their own thread, so a fade can be
 * predicted to the exact sample. Preview tests set the processor's preview fields by hand through
 * startPreview, then read the mix weight off the output.
 */
#include "processor/TesselProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// GoogleTest builds a new fixture for each test, so gain, ring position and preview state never
// carry over from one to the next.
class ProcessBlock : public ::testing::Test
{
protected:
    static constexpr double rate = 44100.0;

    void SetUp() override { processor.prepareToPlay (rate, 512); }

    void fill (juce::AudioBuffer<float>& buffer, float value)
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), value, buffer.getNumSamples());
    }

    // Preview source: a constant level, so the mix weight can be read off.
    void startPreview (int length, float level)
    {
        // The fill below is not bounds-checked, so length must fit in previewBuffer. Gain starts
        // at 0 because the fade tests count their steps from silence, and previewPlaying is raised
        // only after position and end describe the new preview.
        processor.previewBuffer.clear();
        for (int channel = 0; channel < 2; ++channel)
            juce::FloatVectorOperations::fill (processor.previewBuffer.getWritePointer (channel), level, length);
        processor.previewPosition = 0;
        processor.previewEnd = length;
        processor.previewGain = 0.0f;
        processor.previewStopRequested = false;
        processor.previewPlaying = true;
    }

    TesselProcessor processor;
    juce::MidiBuffer midi;
};

TEST_F (ProcessBlock, OutputGainRampsOver20ms)
{
    processor.setParameterById ("output", 24.0f);
    juce::AudioBuffer<float> buffer (2, 2048);
    fill (buffer, 1.0f);
    processor.processBlock (buffer, midi);

    const int rampLength = (int) std::floor (0.02 * rate); // 882
    // 24 dB is a factor of 10^(24/20) = 15.8489. The ramp is linear and its first sample is
    // already one step up: 1 + 14.8489 / 882 = 1.0168. Sample 441 is 442 steps in, about 8.44,
    // hence the bound of 9.
    EXPECT_NEAR (buffer.getSample (0, 0), 1.0f + (15.8489f - 1.0f) / rampLength, 1.0e-3f);
    EXPECT_LT (buffer.getSample (0, rampLength / 2), 9.0f);
    EXPECT_NEAR (buffer.getSample (0, rampLength - 1), 15.8489f, 1.0e-2f);
    EXPECT_NEAR (buffer.getSample (1, 2000), 15.8489f, 1.0e-3f);
    EXPECT_EQ (buffer.getSample (0, 100), buffer.getSample (1, 100)); // one step per frame
}

TEST_F (ProcessBlock, ScopeRingHoldsOnePeakPer512Samples)
{
    juce::AudioBuffer<float> buffer (2, 512);
    for (int block = 0; block < 600; ++block)
    {
        for (int i = 0; i < 512; ++i)
        {
            const float s = std::sin (0.0712f * (float) (block * 512 + i));
            buffer.setSample (0, i, s);
            // Halving one channel in the newest block shows that the peak is the larger of the two
            // channels: an average would store about 0.75 there.
            buffer.setSample (1, i, block == 599 ? 0.5f * s : s);
        }
        processor.processBlock (buffer, midi);
    }
    float ring[512];
    processor.copyScopeRing (ring);
    for (int i = 0; i < 512; ++i)
        ASSERT_NEAR (ring[i], 1.0f, 2.0e-3f) << i;

    // Oldest first: the entry just written is the last one.
    EXPECT_EQ (processor.scopeWriteIndex.load(), 600 % 512);
}

TEST_F (ProcessBlock, MonoScopeUsesTheOneChannel)
{
    juce::AudioBuffer<float> buffer (1, 512);
    fill (buffer, -0.25f);
    processor.processBlock (buffer, midi);
    float ring[512];
    processor.copyScopeRing (ring);
    // The newest entry is the last one, and it holds the magnitude: -0.25 is stored as 0.25.
    EXPECT_FLOAT_EQ (ring[511], 0.25f);
}

TEST_F (ProcessBlock, EmptyAndOversizedBlocksAreSafe)
{
    juce::AudioBuffer<float> empty (2, 0);
    processor.processBlock (empty, midi);
    juce::AudioBuffer<float> noChannels (0, 64);
    processor.processBlock (noChannels, midi);

    processor.setParameterById ("live_mode", 1.0f);
    // Sixteen times the block size given to prepareToPlay.
    juce::AudioBuffer<float> large (2, 8192);
    fill (large, 0.5f);
    processor.processBlock (large, midi);
    for (int i = 0; i < 8192; ++i)
        ASSERT_TRUE (std::isfinite (large.getSample (1, i)));
}

TEST_F (ProcessBlock, PreviewFadesInReplacingTheInput)
{
    startPreview (44100, 1.0f);
    juce::AudioBuffer<float> buffer (2, 512);
    fill (buffer, 0.0f);
    processor.processBlock (buffer, midi);

    const float step = 1.0f / (0.005f * 44100.0f);
    EXPECT_NEAR (buffer.getSample (0, 0), step, 1.0e-6f);
    // The gain steps before it is applied, so sample 100 carries 101 steps of 1/220.5, about
    // 0.458.
    EXPECT_NEAR (buffer.getSample (1, 100), 101 * step, 1.0e-4f);
    EXPECT_NEAR (buffer.getSample (0, 300), 1.0f, 1.0e-6f); // 5 ms = 220.5 samples
}

TEST_F (ProcessBlock, StopRequestFadesOutOver15ms)
{
    startPreview (44100, 1.0f);
    juce::AudioBuffer<float> buffer (2, 512);
    fill (buffer, 0.0f);
    processor.processBlock (buffer, midi);
    // The fade-out length counted below holds only if it starts from full gain.
    ASSERT_NEAR (processor.previewGain.load(), 1.0f, 1.0e-6f);

    processor.previewStopRequested = true;
    juce::AudioBuffer<float> longer (2, 1024);
    fill (longer, 0.0f);
    processor.processBlock (longer, midi);

    // 1/661.5 per sample: zero after 662 samples, flags cleared at the next.
    EXPECT_GT (longer.getSample (0, 660), 0.0f);
    EXPECT_EQ (longer.getSample (0, 662), 0.0f);
    EXPECT_FALSE (processor.previewPlaying.load());
    EXPECT_FALSE (processor.previewStopRequested.load());
}

TEST_F (ProcessBlock, PreviewEndsInsideABlockWithA10msFade)
{
    startPreview (1000, 1.0f);
    juce::AudioBuffer<float> buffer (2, 2048);
    fill (buffer, 0.25f);
    processor.processBlock (buffer, midi);

    const float endFade = 0.01f * 44100.0f;
    // Output is input * (1 - w) + preview * w. The last preview sample has w = 1/441, giving 0.25
    // + 0.75 / 441 = 0.2517.
    EXPECT_NEAR (buffer.getSample (0, 999), 0.25f + 0.75f / endFade, 1.0e-4f);
    EXPECT_EQ (buffer.getSample (0, 1000), 0.25f); // the rest passes unchanged
    EXPECT_FALSE (processor.previewPlaying.load());
}

TEST_F (ProcessBlock, MonoPreviewMixesChannelZeroOnly)
{
    startPreview (44100, 0.5f);
    juce::AudioBuffer<float> buffer (1, 512);
    fill (buffer, 0.0f);
    processor.processBlock (buffer, midi);
    // The 5 ms fade-in is over by sample 220, so the preview's own level is read here.
    EXPECT_NEAR (buffer.getSample (0, 400), 0.5f, 1.0e-6f);
}
} // namespace
