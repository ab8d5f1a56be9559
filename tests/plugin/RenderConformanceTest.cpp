#include "SwellTestKit.h"

#include "processor/TailRouting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

// Rules of the offline renders checked through the processor: the render
// shifter wrapper, the synced delay time the Time knob shows, the ring-out's
// -60 dB limit, the delay blend's level match, the offline live preview's
// convolution and the region checks shared by the source and live previews.
namespace
{
constexpr double rate = 8000.0;
constexpr int barSamples = 16000; // one 4/4 bar at the 120 BPM fallback

using RenderConformance = swelltest::PreparedProcessorTest<8000>;

float sine (int i, float step)
{
    return 0.5f * std::sin (step * (float) i);
}

//==============================================================================
TEST_F (RenderConformance, PitchShiftBufferLeavesNearUnityShiftsUntouchedAndKeepsLength)
{
    struct Case
    {
        float semitones;
        int channels;
    };
    // 0.009 is below the threshold; 0.015 is processed but within the straight
    // band, where removing the shifter's delay gives the input back exactly.
    for (const Case c : { Case { 0.009f, 1 }, Case { 0.009f, 2 }, Case { 0.015f, 1 }, Case { -0.015f, 2 } })
    {
        SCOPED_TRACE (c.semitones);
        juce::AudioBuffer<float> buffer (c.channels, 3000);
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < 3000; ++i)
                buffer.setSample (ch, i, sine (i, 0.05f + 0.03f * (float) ch));
        juce::AudioBuffer<float> original (buffer);

        std::lock_guard<std::mutex> lock (processor.slotMutex);
        processor.pitchShiftBuffer (buffer, 3000, c.semitones);
        ASSERT_EQ (buffer.getNumSamples(), 3000);
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < 3000; ++i)
                ASSERT_EQ (buffer.getSample (ch, i), original.getSample (ch, i)) << "channel " << ch << " sample " << i;
    }
}

TEST_F (RenderConformance, PitchShiftBufferOctaveUpHalvesThePeriodOnBothChannels)
{
    // 400 Hz at 8 kHz: a 20-sample period, shifted up an octave to 10.
    juce::AudioBuffer<float> buffer (2, 8000);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 8000; ++i)
            buffer.setSample (ch, i, sine (i, 0.3141593f));

    std::lock_guard<std::mutex> lock (processor.slotMutex);
    processor.pitchShiftBuffer (buffer, 6000, 12.0f);
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_NEAR (swelltest::meanPeriod (buffer.getReadPointer (ch), 1000, 5000), 10.0, 0.1);
        // Samples past numSamples are not touched.
        EXPECT_EQ (buffer.getSample (ch, 7000), sine (7000, 0.3141593f));
    }
}

//==============================================================================
TEST_F (RenderConformance, SyncedTimeIsPublishedOnlyWhenTheDelayStageRuns)
{
    processor.delaySync = true;
    processor.delayDivision = 3; // 1/4 at the 120 BPM fallback: 500 ms
    struct Case
    {
        int tailType;
        bool reverbOn;
        bool published;
    };
    const Case cases[] = {
        { tessel::tail::reverbSwell, true, false },  { tessel::tail::postColor, true, false },
        { tessel::tail::reverbSwell, false, true },  { tessel::tail::delaySwell, true, true },
        { tessel::tail::delayThenReverb, true, true }, { tessel::tail::reverbThenDelay, true, true },
        { tessel::tail::parallel, true, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "tail type " << c.tailType << " reverb " << c.reverbOn);
        swelltest::selectEngines (processor, DelayType::tapeEcho, c.reverbOn ? ReverbType::velvetHall : 0);
        processor.syncedDelayTimeMs = -1.0f;
        juce::AudioBuffer<float> buffer (2, 256);
        buffer.clear();
        std::lock_guard<std::mutex> lock (processor.slotMutex);
        processor.applyTailRouting (buffer, 256, c.tailType, 2.0, -1.0f, 0.0f);
        EXPECT_EQ (processor.syncedDelayTimeMs.load(), c.published ? 500.0f : -1.0f);
    }

    // The reverb stage on its own (the live impulse) never publishes; the delay stage does.
    swelltest::selectEngines (processor, DelayType::tapeEcho, ReverbType::velvetHall);
    processor.syncedDelayTimeMs = -1.0f;
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    std::lock_guard<std::mutex> lock (processor.slotMutex);
    processor.applyReverbStage (buffer, 256, 2.0, 0.3f, 0.5f, 0.0f, 0.1f);
    EXPECT_EQ (processor.syncedDelayTimeMs.load(), -1.0f);
    processor.applyDelayStage (buffer, 256, 2.0, 400.0f, 0.4f);
    EXPECT_EQ (processor.syncedDelayTimeMs.load(), 500.0f);
}

//==============================================================================
TEST_F (RenderConformance, RingoutEndsAtTheLastSampleAboveMinus60dBOfTheSegmentPeak)
{
    // Engines off: the landing is the region's first sample and the ring-out
    // is the region read forward. Loud for 18000 samples, then a trail at
    // -62 dB of the peak that must not be kept.
    constexpr int loud = 18000;
    swelltest::fillSourceSlot (processor, 0, 40000, [] (int, int i)
    {
        if (i < loud)
            return sine (i, 0.3f);
        return (i % 2 == 0 ? 1.0f : -1.0f) * 0.5f * 0.0008f;
    });
    processor.ringout = 1.0f; // up to 3 s = 24000 samples

    ASSERT_TRUE (processor.buildSwellNow());
    // The last loud sample above 0.001 x the peak of the reversed segment.
    float peak = 0.0f;
    for (int i = 0; i < barSamples; ++i)
        peak = std::max (peak, std::abs (sine (i, 0.3f)));
    int lastAudible = loud - 1;
    while (std::abs (sine (lastAudible, 0.3f)) <= 0.001f * peak)
        --lastAudible;
    EXPECT_EQ (processor.swellLength.load(), barSamples + lastAudible - 1);
    EXPECT_EQ (processor.swellLandingSample.load(), barSamples);
}

//==============================================================================
TEST_F (RenderConformance, DelayBlendIsLevelMatchedAndBloomDelaysIt)
{
    swelltest::selectEngines (processor, DelayType::tapeEcho, ReverbType::velvetHall);
    swelltest::fillSourceSlot (processor, 0, 2000, [] (int c, int i) { return 0.3f * std::sin ((0.17f + 0.05f * (float) c) * (float) i); });
    // Reverb "Output" +6 dB keeps the level match well inside its clamp (0.25..16):
    // at 0 dB this tail's delay part is ~19 times the reverb's energy, so the
    // match would sit near its floor, where the 0.25 energy ratio no longer holds.
    processor.reverbValues[9] = 6.0f;
    processor.reverbBlend = 1.0f;
    processor.delayBlend = 0.0f;
    ASSERT_TRUE (processor.buildSwellNow());
    const auto reverbOnly = swell();

    auto delayPart = [&] (float bloom)
    {
        processor.delayBlend = 0.5f;
        processor.delaySwellPos = bloom;
        EXPECT_TRUE (processor.buildSwellNow());
        const auto blended = swell();
        // The level match works on the unfaded parts: undo the render's linear
        // fades (10 ms in, 55 ms out) wherever their gain is not tiny.
        const int fadeIn = (int) (0.01 * rate), fadeOut = (int) (0.055 * rate);
        std::vector<double> energy (2, 0.0); // first and second half of the rise
        double reference = 0.0;
        for (int c = 0; c < 2; ++c)
            for (int j = 0; j < barSamples; ++j)
            {
                double gain = 1.0;
                if (j < fadeIn)
                    gain = (double) j / fadeIn;
                if (barSamples - 1 - j < fadeOut)
                    gain = (double) (barSamples - 1 - j) / fadeOut;
                if (gain < 0.1)
                    continue;
                const double r = reverbOnly.getSample (c, j) / gain;
                const double d = (double) blended.getSample (c, j) / gain - r;
                energy[j < barSamples / 2 ? 0 : 1] += d * d;
                reference += r * r;
            }
        return std::vector<double> { energy[0] / reference, energy[1] / reference };
    };

    // Flat: the delay part carries the reverb part's energy, scaled by 0.5 (0.25 in energy).
    const auto flat = delayPart (0.01f);
    EXPECT_NEAR (flat[0] + flat[1], 0.25, 0.02);
    EXPECT_GT (flat[0], 1.0e-3); // present from the start

    // Full bloom: the delay part enters only after 72 % of the rise.
    const auto bloomed = delayPart (1.0f);
    EXPECT_LT (bloomed[0], 1.0e-9);
    EXPECT_GT (bloomed[1], 1.0e-3);
}

//==============================================================================
TEST_F (RenderConformance, LivePreviewAtFullMixIsTheConvolutionAlone)
{
    swelltest::selectEngines (processor, 0, ReverbType::velvetHall);
    constexpr int clickAt = 10;
    swelltest::fillSourceSlot (processor, 0, 1500, [] (int, int i) { return i == clickAt ? 1.0f : 0.0f; });
    processor.mix = 1.0f;
    processor.liveWet = 1.0f;
    processor.liveDry = 1.0f;

    const int irLength = processor.getLiveIRLengthSamples();
    juce::AudioBuffer<float> ir (2, irLength);
    {
        std::lock_guard<std::mutex> lock (processor.slotMutex);
        processor.renderLiveImpulse (ir);
    }
    ASSERT_GT (ir.getMagnitude (0, irLength), 0.0f);

    processor.previewLiveSwell();
    ASSERT_EQ (processor.getPlayingPreviewKind(), PreviewKind::livePreview);
    ASSERT_EQ (processor.previewEnd.load(), irLength + 1500);
    for (int c = 0; c < 2; ++c)
    {
        for (int m = 0; m < irLength + 1500; ++m)
        {
            const int k = m - clickAt;
            const float expected = (k >= 0 && k < irLength) ? ir.getSample (c, k) : 0.0f;
            if (std::abs (expected) > 0.8f)
                continue; // the soft clip's range
            ASSERT_NEAR (processor.previewBuffer.getSample (c, m), expected, 1.0e-4f) << "channel " << c << " sample " << m;
        }
    }
}

//==============================================================================
TEST_F (RenderConformance, SourceAndLivePreviewsRefuseRegionsTheSlotCannotPlay)
{
    swelltest::fillSourceSlot (processor, 0, 2000, [] (int, int i) { return sine (i, 0.2f); });
    struct Case
    {
        const char* what;
        int slot;
        int trimIn;
        int trimOut;
    };
    const Case cases[] = {
        { "empty region", 0, 500, 500 },       { "reversed region", 0, 900, 400 },
        { "negative start", 0, -10, 400 },     { "past the slot's end", 0, 100, 2001 },
        { "empty slot", 1, 0, 400 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        for (int kind = 0; kind < 2; ++kind)
        {
            // A running preview is cut even when the new one cannot start.
            processor.activeSource = 0;
            processor.trimIn = 0;
            processor.trimOut = 2000;
            processor.playSourcePreview();
            ASSERT_TRUE (processor.previewPlaying.load());

            processor.activeSource = c.slot;
            processor.trimIn = c.trimIn;
            processor.trimOut = c.trimOut;
            if (kind == 0)
                processor.playSourcePreview();
            else
                processor.previewLiveSwell();
            EXPECT_FALSE (processor.previewPlaying.load()) << (kind == 0 ? "source preview" : "live preview");
        }
    }

    // The whole slot is playable by both.
    processor.activeSource = 0;
    processor.trimIn = 0;
    processor.trimOut = 2000;
    processor.previewLiveSwell();
    EXPECT_EQ (processor.getPlayingPreviewKind(), PreviewKind::livePreview);
    processor.playSourcePreview();
    EXPECT_EQ (processor.getPlayingPreviewKind(), PreviewKind::sourceRegion);
    EXPECT_EQ (processor.previewEnd.load(), 2000);
}
} // namespace
