/*
 * Checks what a change of sample rate does to the audio held in slots and to the sample positions
 * that mark it. The first two tests call the length and resampling functions directly. The others
 * call prepareToPlay at one rate, fill slots and markers by hand, then call it again at a second
 * rate. That order matters: the first call sets the rate that the hand-written positions refer to,
 * and the second one triggers the conversion under test.
 */
#include "SwellTestKit.h"
#include "processor/TesselProcessor.h"
#include "readers/SlotResampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <future>

namespace
{
using tessel::resampling::resampledLength;
using tessel::resampling::resampledSlotLength;

TEST (SlotResampling, LengthsAreExactForWholeNumberRates)
{
    struct Case { juce::int64 samples; double from, to; juce::int64 expected; };
    // Lengths round down: one sample from 48000 to 44100 is 0.91875 of a sample and gives 0. The
    // three-minute row turns 7938000 samples into 8640000, and samples times rate there is far
    // beyond 32 bits.
    const Case cases[] = {
        { 48000, 48000.0, 44100.0, 44100 }, // a double quotient gives 44099
        { 44100, 44100.0, 48000.0, 48000 },
        { 44100, 44100.0, 22050.0, 22050 },
        { 22050, 22050.0, 44100.0, 44100 },
        { 1, 48000.0, 44100.0, 0 },
        { 0, 48000.0, 44100.0, 0 },
        { 3 * 60 * 44100, 44100.0, 48000.0, 3 * 60 * 48000 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (resampledLength (c.samples, c.from, c.to), c.expected) << c.samples << " " << c.from << "->" << c.to;

    EXPECT_EQ (resampledSlotLength (3 * 60 * 44100, 44100.0, 48000.0), 60 * 48000); // capped at 60 s
    EXPECT_EQ (resampledSlotLength (1, 48000.0, 44100.0), 1);                       // nothing becomes 1
}

TEST (SlotResampling, AnImpulseLandsWhereTheRatioPutsIt)
{
    juce::AudioBuffer<float> mono (1, 44100);
    mono.clear();
    mono.setSample (0, 22050, 1.0f);
    // The impulse sits at 22050, half a second in, so at 48000 it belongs at 22050 * 48000 / 44100
    // = 24000. The tolerance of 3 samples leaves room for the filter.
    const auto out = tessel::resampling::resampleToStereo (mono, 44100, 44100.0, 48000.0, 48000);
    ASSERT_EQ (out.getNumChannels(), 2);
    int peakAt = 0;
    for (int i = 0; i < out.getNumSamples(); ++i)
        if (std::abs (out.getSample (0, i)) > std::abs (out.getSample (0, peakAt)))
            peakAt = i;
    EXPECT_NEAR (peakAt, 24000, 3);
    EXPECT_EQ (out.getSample (0, peakAt), out.getSample (1, peakAt)); // mono feeds both
}

class RateChange : public ::testing::Test
{
protected:
    // Fills the slot record directly with silence, without a file or a decoder. The rate is given
    // per slot, so one test can mix slots that need converting with slots that do not.
    void loadSource (int slot, int samples, double rate)
    {
        auto& record = processor.sourceSlots[(size_t) slot];
        record.audio.setSize (2, samples);
        record.audio.clear();
        record.numSamples = samples;
        record.sampleRate = rate;
        record.status = SlotStatus::loadedSource;
    }

    TesselProcessor processor;
};

TEST_F (RateChange, ResamplesSlotsAndRescalesMarkers)
{
    processor.prepareToPlay (44100.0, 512);
    loadSource (0, 44100, 44100.0);
    loadSource (1, 48000, 48000.0);
    processor.trimIn = 22050;
    processor.trimOut = 44100;
    processor.tailStart = 1000;
    processor.fadeInSamples = 441;
    // Cleared after the setup, so that the true expected at the end reports the rate change.
    processor.slotsChanged = false;

    processor.prepareToPlay (48000.0, 512);

    EXPECT_EQ (processor.sourceSlots[0].numSamples, 48000);
    EXPECT_EQ (processor.sourceSlots[0].sampleRate, 48000.0);
    EXPECT_EQ (processor.sourceSlots[1].numSamples, 48000); // already at the new rate
    EXPECT_EQ (processor.trimIn.load(), 24000);
    EXPECT_EQ (processor.trimOut.load(), 48000);
    // 1000 * 48000 / 44100 is 1088.4, which becomes 1088.
    EXPECT_EQ (processor.tailStart.load(), 1088);
    EXPECT_EQ (processor.fadeInSamples.load(), 480);
    EXPECT_TRUE (processor.slotsChanged.load());
}

TEST_F (RateChange, SmallRateChangesLeaveTheVaultAlone)
{
    processor.prepareToPlay (44100.0, 512);
    loadSource (0, 44100, 44100.0);
    processor.trimIn = 100;
    processor.prepareToPlay (44100.5, 512);
    EXPECT_EQ (processor.sourceSlots[0].numSamples, 44100);
    EXPECT_EQ (processor.trimIn.load(), 100);
}

TEST_F (RateChange, AReadySwellIsRenderedAgainWithoutPlayback)
{
    processor.prepareToPlay (44100.0, 512);
    loadSource (0, 44100, 44100.0);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 4410; ++i)
            processor.sourceSlots[0].audio.setSample (c, i, 0.5f * std::sin (0.05f * (float) i));
    processor.trimIn = 0;
    processor.trimOut = 44100;
    // No render has run yet. The flags are set by hand to pose as a finished swell with playback
    // pending, the state the rate change has to undo.
    processor.swellReady = true;
    processor.playWhenRendered = true;

    // The render thread held in a job, so the new render cannot start (or
    // end) before the state it starts from is looked at.
    std::promise<void> holding, release;
    auto released = release.get_future().share();
    processor.runOnRenderThread ([&holding, released]
    {
        holding.set_value();
        released.wait();
    });
    // Without this wait the job might not have started, and the thread could take up the new
    // render before the flags are checked.
    holding.get_future().wait();

    processor.prepareToPlay (48000.0, 512);
    EXPECT_FALSE (processor.swellReady.load());
    EXPECT_TRUE (processor.swellDirty.load());
    EXPECT_FALSE (processor.playWhenRendered.load());
    EXPECT_TRUE (processor.printRequested.load());

    // Once the thread is free the swell is rendered again, at the new rate, without playback.
    release.set_value();
    ASSERT_TRUE (swelltest::waitUntil ([this] { return processor.printDone.load(); }));
    EXPECT_TRUE (processor.swellReady.load());
    EXPECT_FALSE (processor.swellDirty.load());
    EXPECT_FALSE (processor.playWhenRendered.load());
    EXPECT_EQ (processor.swellSampleRate.load(), 48000.0);
}
} // namespace
