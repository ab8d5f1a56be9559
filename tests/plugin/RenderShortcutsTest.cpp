#include "SwellTestKit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

// The swell render's shortcuts (tail passes that stop once the swell has what
// it reads, the delay run once per render) must give the very swell the full
// passes give.
namespace
{
constexpr int sampleRateHz = 8000;

// A drum-like source: decaying noise bursts, then a stretch of silence.
float burstSample (int channel, int i)
{
    const int phase = i % 2000;
    const auto hash = (std::uint32_t) i * 2654435761u + (std::uint32_t) channel * 97u;
    const float noise = (float) (hash >> 8) / 8388608.0f - 1.0f;
    return i < 12000 ? 0.5f * std::exp (-(float) phase / 300.0f) * noise : 0.0f;
}

class RenderShortcuts : public swelltest::PreparedProcessorTest<sampleRateHz>
{
protected:
    juce::AudioBuffer<float> render (bool shortcuts)
    {
        processor.renderShortcuts = shortcuts;
        processor.swellReady = false; // every render starts from fresh trims
        EXPECT_TRUE (processor.buildSwellNow());
        return swell();
    }
};

struct Case
{
    const char* label;
    int tailType;
    int delayType;
    int reverbType;
    float ringout;
    float delayBlend;
    int tailStart; // -1: none
    int regionSamples;
    float delayTimeMs = 0.0f; // 0: the engine's default
};

TEST_F (RenderShortcuts, GiveTheSameSwellAsFullPasses)
{
    const Case cases[] = {
        { "reverb swell, ring-out", 0, DelayType::pedalDigital, ReverbType::velvetHall, 0.35f, 0.0f, -1, 16000 },
        { "delay swell, delay alone", 1, DelayType::magneticDrum, ReverbType::off, 0.5f, 0.0f, -1, 16000 },
        { "delay>reverb with the blend", 2, DelayType::magneticDrum, ReverbType::velvetHall, 0.6f, 0.5f, -1, 16000 },
        { "reverb>delay with the blend", 3, DelayType::pedalDigital, ReverbType::plateVerb, 1.0f, 0.4f, -1, 16000 },
        { "parallel, long ring-out", 4, DelayType::coldRack, ReverbType::modernSpace, 1.0f, 0.0f, -1, 16000 },
        { "post color, no ring-out", 5, DelayType::off, ReverbType::springVerb, 0.0f, 0.0f, -1, 16000 },
        { "tail marker inside the region", 0, DelayType::coldRack, ReverbType::shimmerVerb, 0.35f, 0.3f, 4000, 16000 },
        { "tail shorter than the swell", 2, DelayType::tapeWitness, ReverbType::velvetHall, 0.35f, 0.5f, 2000, 40000 },
        // One burst echoed every 1.5 s: the tail falls silent between echoes
        // for longer than a reverb needs to settle, and the passes must not
        // stop in such a gap.
        { "echoes far apart, delay alone", 1, DelayType::pedalDigital, ReverbType::off, 1.0f, 0.0f, -1, 2000, 1500.0f },
        { "echoes far apart into a reverb", 2, DelayType::pedalDigital, ReverbType::plateVerb, 1.0f, 0.6f, -1, 2000, 1500.0f },
        // Long repeats after the reverb: the decay search lands on its floor
        // and keeps that pass, which carries on over what the swell reads.
        { "reverb>delay, the search ends at its floor", 3, DelayType::tapeEcho, ReverbType::velvetHall, 0.35f, 0.0f, -1, 16000 },
        // A pass whose tail already reaches 1.0 to 1.2 times the swell past
        // the landing knows too little yet to skip to the floor.
        { "parallel, the tail just past the swell", 4, DelayType::magneticDrum, ReverbType::shimmerVerb, 0.35f, 0.0f, -1, 16000 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        swelltest::selectEngines (processor, c.delayType, c.reverbType);
        if (c.delayTimeMs > 0.0f)
        {
            processor.delayValues[0] = c.delayTimeMs;
            processor.delayValues[3] = 0.0f; // Character: no crusher noise between the echoes
        }
        swelltest::fillSourceSlot (processor, 0, c.regionSamples, burstSample);
        processor.tailType = c.tailType;
        processor.ringout = c.ringout;
        processor.delayBlend = c.delayBlend;
        processor.reverbBlend = 0.8f;
        processor.tailStart = c.tailStart;

        const auto full = render (false);
        const auto fullFrames = processor.lastTailFramesRendered.load();
        for (const bool secondCore : { true, false })
        {
            SCOPED_TRACE (secondCore ? "second core" : "one core");
            processor.renderOnSecondCore = secondCore;
            const auto fast = render (true);
            ASSERT_EQ (fast.getNumSamples(), full.getNumSamples());
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < full.getNumSamples(); ++i)
                    ASSERT_EQ (fast.getSample (ch, i), full.getSample (ch, i)) << "channel " << ch << " sample " << i;
            EXPECT_LE (processor.lastTailFramesRendered.load(), fullFrames);
        }
        processor.renderOnSecondCore = true;
    }
}

TEST_F (RenderShortcuts, SinglePassStopsAfterWhatTheSwellReads)
{
    // Delay alone, no ring-out: one pass, and the swell reads only the region
    // and one bar after it, so the engines need not run over the whole room.
    swelltest::selectEngines (processor, DelayType::pedalDigital, ReverbType::off);
    swelltest::fillSourceSlot (processor, 0, 8000, burstSample);
    processor.tailType = 1;
    processor.renderShortcuts = true;
    ASSERT_TRUE (processor.buildSwellNow());
    const int region = 8000, bar = 16000;
    EXPECT_EQ (processor.lastTailFramesRendered.load(), region + bar);
}

TEST_F (RenderShortcuts, RingOutSearchStopsOnceTheTailHasSettled)
{
    // Short, quickly fading echoes and a long ring-out: the tail is below the
    // ring-out's threshold long before the tail's end. The pass stops once the
    // tail has stayed far below it, with the very swell of a full pass.
    swelltest::selectEngines (processor, DelayType::pedalDigital, ReverbType::off);
    processor.delayValues[0] = 60.0f;
    processor.delayValues[3] = 0.0f;
    swelltest::fillSourceSlot (processor, 0, 4000, burstSample);
    processor.tailType = 1;
    processor.ringout = 1.0f;

    processor.renderShortcuts = false;
    ASSERT_TRUE (processor.buildSwellNow());
    const auto full = swell();
    const auto fullFrames = processor.lastTailFramesRendered.load();

    processor.renderShortcuts = true;
    ASSERT_TRUE (processor.buildSwellNow());
    const auto fast = swell();
    ASSERT_EQ (fast.getNumSamples(), full.getNumSamples());
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < full.getNumSamples(); ++i)
            ASSERT_EQ (fast.getSample (ch, i), full.getSample (ch, i)) << "channel " << ch << " sample " << i;
    EXPECT_LT (processor.lastTailFramesRendered.load(), fullFrames * 3 / 4);
}

TEST_F (RenderShortcuts, TailAfterTheLandingIsCappedAtThirtySeconds)
{
    // A 40 s region with the landing early in it: the tail render stays
    // within 30 s after the landing however long the region is.
    swelltest::selectEngines (processor, DelayType::off, ReverbType::velvetHall);
    swelltest::fillSourceSlot (processor, 0, 40 * sampleRateHz, burstSample);
    processor.tailStart = sampleRateHz;
    const int capped = sampleRateHz + 30 * sampleRateHz;
    for (const bool shortcuts : { false, true })
    {
        SCOPED_TRACE (shortcuts ? "shortcuts" : "full passes");
        processor.renderShortcuts = shortcuts;
        ASSERT_TRUE (processor.buildSwellNow());
        EXPECT_LE (processor.tailBuffer.getNumSamples(), capped);
        EXPECT_LE (processor.lastTailFramesRendered.load(), 3 * capped);
        const auto result = swell();
        float peak = 0.0f;
        for (int i = 0; i < result.getNumSamples(); ++i)
        {
            ASSERT_TRUE (std::isfinite (result.getSample (0, i)));
            peak = std::max (peak, std::abs (result.getSample (0, i)));
        }
        EXPECT_GT (peak, 0.01f); // the reverb tail before the landing is there
    }
}
} // namespace

namespace
{
double rms (const juce::AudioBuffer<float>& buffer)
{
    double sum = 0.0;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            sum += (double) buffer.getSample (ch, i) * buffer.getSample (ch, i);
    return std::sqrt (sum / juce::jmax (1, buffer.getNumChannels() * buffer.getNumSamples()));
}

float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float worst = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < juce::jmin (a.getNumSamples(), b.getNumSamples()); ++i)
            worst = juce::jmax (worst, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
    return worst;
}

TEST_F (RenderShortcuts, VaultDelaySwellStaysWithinItsOwnRunToRunSpread)
{
    // The vault delay's drift walks on from render to render, so two full
    // renders already differ. With the shortcuts its swell keeps the length
    // and level of a full render and lies no further from one than the next
    // full render does.
    for (const int tailType : { 1, 2, 3 })
    {
        SCOPED_TRACE (tailType);
        swelltest::selectEngines (processor, DelayType::vaultDelay, ReverbType::velvetHall);
        processor.delayValues[4] = 1.0f; // Movement: the drift walks
        swelltest::fillSourceSlot (processor, 0, 16000, burstSample);
        processor.tailType = tailType;
        processor.ringout = 0.35f;
        processor.delayBlend = 0.0f;
        processor.tailStart = -1;

        const auto first = render (false);
        const auto second = render (false);
        const auto fast = render (true);
        ASSERT_EQ (fast.getNumSamples(), first.getNumSamples());
        const double fullLevel = rms (first);
        ASSERT_GT (fullLevel, 1.0e-4);
        EXPECT_NEAR (20.0 * std::log10 (rms (fast) / fullLevel), 0.0, 1.0);
        EXPECT_LE (largestDifference (fast, second), 2.0f * largestDifference (first, second) + 1.0e-6f);
    }
}
} // namespace

namespace
{
TEST_F (RenderShortcuts, CancelDuringARenderOnTwoCoresEndsIt)
{
    // A cancel that lands while the second core runs a stage ahead ends the
    // render: both threads stop and the swell holds only finite samples.
    const int types[] = { 2, 3, 4 };
    for (const int tailType : types)
    {
        SCOPED_TRACE (tailType);
        swelltest::selectEngines (processor, DelayType::tapeEcho, ReverbType::plateVerb);
        swelltest::fillSourceSlot (processor, 0, 16000, burstSample);
        processor.tailType = tailType;
        processor.renderShortcuts = true;
        processor.renderOnSecondCore = true;
        for (const int delayMs : { 0, 1, 3 })
        {
            processor.renderCancel = false;
            std::thread renderer ([this] { processor.buildSwellNow(); });
            std::this_thread::sleep_for (std::chrono::milliseconds (delayMs));
            processor.renderCancel = true;
            renderer.join();
            const auto result = swell();
            for (int ch = 0; ch < result.getNumChannels(); ++ch)
                for (int i = 0; i < result.getNumSamples(); ++i)
                    ASSERT_TRUE (std::isfinite (result.getSample (ch, i)));
        }
        processor.renderCancel = false;
        EXPECT_TRUE (processor.buildSwellNow()); // and the next render runs whole
    }
}
} // namespace

namespace
{
TEST_F (RenderShortcuts, ASecondCoreThatCannotStartLeavesTheSwellOfOneCore)
{
    // Out of threads, the stage meant for the second core runs on the
    // render's own thread: the swell keeps its effects, sample for sample.
    const Case cases[] = {
        { "delay ahead of the reverb", 2, DelayType::tapeWitness, ReverbType::velvetHall, 0.35f, 0.0f, -1, 16000 },
        { "delay beside the reverb", 4, DelayType::coldRack, ReverbType::modernSpace, 0.35f, 0.0f, -1, 16000 },
        { "reverb ahead of the delay", 3, DelayType::pedalDigital, ReverbType::plateVerb, 0.35f, 0.0f, -1, 16000 },
        { "reverb sides around its loop", 0, DelayType::off, ReverbType::springVerb, 0.35f, 0.0f, -1, 16000 },
    };
    int startsAsked = 0;
    processor.progressiveTail.setHelperThreadStarter ([&startsAsked] (std::thread&, std::function<void()>)
    {
        ++startsAsked;
        return false;
    });
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        swelltest::selectEngines (processor, c.delayType, c.reverbType);
        swelltest::fillSourceSlot (processor, 0, c.regionSamples, burstSample);
        processor.tailType = c.tailType;
        processor.ringout = c.ringout;
        processor.delayBlend = c.delayBlend;

        const auto full = render (false);
        processor.renderOnSecondCore = true;
        const int startsBefore = startsAsked;
        const auto fast = render (true);
        if (juce::SystemStats::getNumCpus() > 1)
        {
            EXPECT_GT (startsAsked, startsBefore);
        }
        ASSERT_EQ (fast.getNumSamples(), full.getNumSamples());
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < full.getNumSamples(); ++i)
                ASSERT_EQ (fast.getSample (ch, i), full.getSample (ch, i)) << "channel " << ch << " sample " << i;
    }
}
} // namespace
