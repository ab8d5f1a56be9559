/*
 * Renders swells from synthetic sources with known samples and checks the result against values
 * worked out by hand. Most tests fill a source slot, set parameters on the processor, call
 * buildSwellNow and then read the swell copy and the processor's atomics. With the engines off the
 * audio can be predicted sample by sample; with a reverb or delay on, only levels, peaks and
 * lengths are checked. The remaining tests call the shaping, trim, decay search and filter
 * functions directly, without a full render. Two concerns run through the whole set: what a failed
 * or stopped render leaves behind, and whether copies stay consistent while another thread
 * renders.
 */
#include "SwellTestKit.h"

#include "processor/FilterStage.h"
#include "processor/SwellShaping.h"
#include "processor/TailRouting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <vector>

namespace
{
constexpr double rate = 8000.0; // short buffers; every rule is in samples of this rate
// Four beats of 0.5 s at 8000 samples per second: 4 x 4000 = 16000.
constexpr int barSamples = 16000; // one 4/4 bar at the 120 BPM fallback

// The channels differ in level, frequency and phase, so swapped channels or a read that is off by
// one sample shows up as a mismatch.
float sourceSample (int channel, int i)
{
    return channel == 0 ? 0.4f * std::sin (0.1727f * (float) i + 0.3f) : 0.3f * std::sin (0.2593f * (float) i);
}

// The template argument is the sample rate the processor is prepared with. It has to stay equal to
// rate, because the expected lengths and fades are computed from that constant.
class SwellRender : public swelltest::PreparedProcessorTest<8000>
{
protected:
    // What the engines-off render must give: the reversed region (or its
    // forward continuation), faded, then the common last step.
    static juce::AudioBuffer<float> expectedOffSwell (int trimIn, int count, int ext, int fadeOut)
    {
        juce::AudioBuffer<float> expected (2, count + ext);
        for (int c = 0; c < 2; ++c)
        {
            // With trimIn 1000 and count 16000 this reads source samples 16999 down to 1000, so
            // the swell lands on the region's first sample and anything past 16999 is unused.
            for (int j = 0; j < count; ++j)
                expected.setSample (c, j, sourceSample (c, trimIn + count - 1 - j));
            // The reversed part ends on source sample trimIn, so the continuation starts at trimIn
            // + 1; starting at trimIn would play that sample twice.
            for (int j = 0; j < ext; ++j)
                expected.setSample (c, count + j, sourceSample (c, trimIn + 1 + j));
        }
        // The fades must come before the DC blocker and soft clip. The blocker carries state from
        // sample to sample and the clip is not linear, so the other order gives different values.
        tessel::swell::applyLinearFades (expected, count + ext, (int) (0.01 * rate), fadeOut);
        tessel::tail::dcBlockAndSoftClip (expected, count + ext);
        return expected;
    }

    // A failed ASSERT returns from this helper only, not from the calling test. That ends the
    // comparison at the first wrong sample instead of logging thousands, while the test itself
    // carries on.
    static void expectSameAudio (const juce::AudioBuffer<float>& actual, const juce::AudioBuffer<float>& expected)
    {
        ASSERT_EQ (actual.getNumSamples(), expected.getNumSamples());
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < expected.getNumSamples(); ++i)
                ASSERT_NEAR (actual.getSample (c, i), expected.getSample (c, i), 1.0e-5f) << "channel " << c << " sample " << i;
    }

};

TEST_F (SwellRender, EnginesOffGiveTheRegionReversedWithItsFades)
{
    swelltest::fillSourceSlot (processor, 0, 26000, sourceSample);
    processor.trimIn = 1000;
    processor.trimOut = 25000; // 3 s region, 2 s swell

    // A finished build lowers swellDirty and raises swellChanged. With no ringout the length and
    // the landing are the same sample.
    ASSERT_TRUE (processor.buildSwellNow());
    EXPECT_EQ (processor.swellLength.load(), barSamples);
    EXPECT_EQ (processor.swellLandingSample.load(), barSamples);
    EXPECT_FALSE (processor.swellDirty.load());
    EXPECT_TRUE (processor.swellChanged.load());
    expectSameAudio (swell(), expectedOffSwell (1000, barSamples, 0, (int) (0.055 * rate)));
}

// Ringout lengthens the swell but does not move the landing: the landing stays at 16000 while the
// length grows by 8400 to 24400. The last source sample read is 1000 + 1 + 8399 = 9400, well
// inside the region.
TEST_F (SwellRender, RingoutContinuesForwardFromTheLanding)
{
    swelltest::fillSourceSlot (processor, 0, 26000, sourceSample);
    processor.trimIn = 1000;
    processor.trimOut = 25000;
    processor.ringout = 0.35f;

    ASSERT_TRUE (processor.buildSwellNow());
    const int ext = (int) ((float) rate * 0.35f * 3.0f); // 1.05 s; the region has more than that left
    EXPECT_EQ (processor.swellLength.load(), barSamples + ext);
    EXPECT_EQ (processor.swellLandingSample.load(), barSamples);
    expectSameAudio (swell(), expectedOffSwell (1000, barSamples, ext, (int) (0.04 * rate)));
}

// The same 8000-sample region has to fill 16000 samples in two ways. Keeping the pitch puts 8000
// silent samples in front; otherwise the audio is stretched to twice its length, which doubles the
// period from 20 to 40 samples.
TEST_F (SwellRender, ShortTailIsPaddedWithKeepPitchOrStretchedWithout)
{
    // 400 Hz (20-sample period), a 1 s region for a 2 s swell.
    swelltest::fillSourceSlot (processor, 0, 8000, [] (int, int i) { return 0.5f * std::sin (0.3141593f * (float) i); });

    processor.keepPitch = true;
    ASSERT_TRUE (processor.buildSwellNow());
    auto padded = swell();
    ASSERT_EQ (padded.getNumSamples(), barSamples);
    EXPECT_EQ (padded.getMagnitude (0, 8000), 0.0f); // the first half is silent
    EXPECT_GT (padded.getMagnitude (8000, 8000), 0.4f);
    // The range starts after the join at 8000 and stops before the closing fade, so neither the
    // silence nor the fade disturbs the period count.
    EXPECT_NEAR (swelltest::meanPeriod (padded.getReadPointer (0), 9000, 15000), 20.0, 0.1);

    processor.keepPitch = false;
    ASSERT_TRUE (processor.buildSwellNow());
    auto stretched = swell();
    ASSERT_EQ (stretched.getNumSamples(), barSamples);
    EXPECT_GT (stretched.getMagnitude (0, 1000, 6000), 0.4f); // no silent start
    EXPECT_NEAR (swelltest::meanPeriod (stretched.getReadPointer (0), 2000, 14000), 40.0, 0.5); // an octave lower
}

// An echo at source time t ends up near swell index barSamples - (t - landing). Moving the landing
// from the region's end at 2000 to its start at 0 therefore shifts the loudest echo 2000 samples
// earlier, while the landing's own index in the swell stays at barSamples.
TEST_F (SwellRender, TailMarkerMovesTheLandingInsideTheRegion)
{
    // A click at the region's start through a delay: the echoes land one
    // region length later in the swell when the landing moves to the region's start.
    swelltest::selectEngines (processor, DelayType::tapeEcho, 0);
    processor.tailType = tessel::tail::delaySwell;
    swelltest::fillSourceSlot (processor, 0, 2000, [] (int, int i) { return i < 4 ? 0.8f : 0.0f; });

    auto peakIndex = [this]
    {
        // EXPECT is needed here because a fatal ASSERT returns void, which does not compile in a
        // lambda that returns an int.
        EXPECT_TRUE (processor.buildSwellNow());
        const auto s = swell();
        int best = 0;
        // The strict comparison keeps the earliest of equally loud samples, so both renders pick
        // their peak by the same rule.
        for (int i = 0; i < barSamples; ++i)
            if (std::abs (s.getSample (0, i)) > std::abs (s.getSample (0, best)))
                best = i;
        return best;
    };

    processor.tailStart = -1;
    const int atRegionEnd = peakIndex();
    processor.tailStart = 0;
    const int atRegionStart = peakIndex();
    EXPECT_NEAR (atRegionEnd - atRegionStart, 2000, 1);
    EXPECT_EQ (processor.swellLandingSample.load(), barSamples);
}

// Forty bars ask for 640000 samples, but the swell is cut to the preview buffer's length less 6 s,
// or 48000 samples. The landing is pulled in with the length, so it never points past the end.
TEST_F (SwellRender, SwellNeverOutgrowsThePreviewBuffer)
{
    swelltest::fillSourceSlot (processor, 0, 4000, sourceSample);
    processor.swellLengthBars = 40.0f; // 80 s wanted
    ASSERT_TRUE (processor.buildSwellNow());
    const int limit = processor.previewBuffer.getNumSamples() - (int) (6.0 * rate); // 54 s + 8 samples
    EXPECT_EQ (processor.swellLandingSample.load(), limit);
    EXPECT_EQ (processor.swellLength.load(), limit);
}

TEST_F (SwellRender, EmptyRegionFailsWithoutAReadySwell)
{
    swelltest::fillSourceSlot (processor, 0, 4000, sourceSample);
    // A good build comes first so that there is a ready swell for the failing build to withdraw.
    ASSERT_TRUE (processor.buildSwellNow());
    processor.trimOut = processor.trimIn.load();
    // Both flags are set by hand so the checks below can tell what the failed build did: it must
    // raise swellChanged itself and must leave swellDirty up, since nothing fresh was rendered.
    processor.swellChanged = false;
    processor.swellDirty = true;
    EXPECT_FALSE (processor.buildSwellNow());
    EXPECT_FALSE (processor.swellReady.load());
    EXPECT_TRUE (processor.swellChanged.load());
    EXPECT_TRUE (processor.swellDirty.load());
}

// Uses TEST instead of the fixture because the fixture prepares the processor. A valid source is
// loaded, so the missing prepare is the only reason left for the refusal, and both render calls
// must report zero samples.
TEST (SwellRenderUnprepared, RefusesBeforeTheFirstPrepare)
{
    TesselProcessor processor;
    swelltest::neutralSettings (processor);
    swelltest::fillSourceSlot (processor, 0, 4000, sourceSample);
    EXPECT_FALSE (processor.buildSwellNow());
    EXPECT_FALSE (processor.swellReady.load());
    EXPECT_EQ (processor.swellLength.load(), 0);

    juce::AudioBuffer<float> out;
    EXPECT_EQ (processor.renderPlaybackBuffer (out), 0);
    EXPECT_EQ (processor.renderForwardPreview (out), 0);
}

TEST_F (SwellRender, ViewedPrintIsLoadedUnshaped)
{
    {
        // The enclosing braces release the mutex before the build. std::mutex is not recursive, so
        // holding it across a call that locks it on the same thread would deadlock.
        std::lock_guard<std::mutex> lock (processor.slotMutex);
        auto& print = processor.printSlots[2];
        print.audio.setSize (1, 3000);
        for (int i = 0; i < 3000; ++i)
            print.audio.setSample (0, i, 0.25f);
        print.numSamples = 3000;
        // Differs from the processor's 8000 on purpose: the swell must take over the print's own
        // rate, which is checked below.
        print.sampleRate = 48000.0;
        print.status = SlotStatus::print;
    }
    processor.activePrint = 2;
    processor.viewingPrint = true;
    processor.pull = 1.0f; // a print is never reshaped

    ASSERT_TRUE (processor.buildSwellNow());
    const auto s = swell();
    ASSERT_EQ (s.getNumSamples(), 3000);
    // If the pull were applied, full pull would scale the first sample by 0.05 and give 0.0125
    // instead of 0.25.
    EXPECT_EQ (s.getSample (0, 0), 0.25f);
    EXPECT_EQ (s.getSample (1, 2999), 0.25f); // mono print fills both channels
    EXPECT_EQ (processor.swellSampleRate.load(), 48000.0);
    EXPECT_EQ (processor.swellTrimOut.load(), 3000);

    processor.activePrint = 3; // empty
    EXPECT_FALSE (processor.buildSwellNow());
}

// A render notes timesRaised at its start and lowers the flag at its end only if the count has not
// moved. Comparing the boolean alone would miss a change made while the flag was already up, and
// the new setting would never be rendered.
TEST (SwellDirtyFlag, ARenderLowersItOnlyWhenNothingRaisedItWhileItRan)
{
    RaisedFlag dirty { true };
    const auto atStart = dirty.timesRaised();
    dirty.lowerUnlessRaisedSince (atStart);
    EXPECT_FALSE (dirty.load());

    // A setting changed while the render ran: the swell stays stale.
    dirty = true;
    const auto atStart2 = dirty.timesRaised();
    // The flag is already true here, yet the exchange still counts as a raise. That is what makes
    // the next line leave the flag up.
    dirty.exchange (true);
    dirty.lowerUnlessRaisedSince (atStart2);
    EXPECT_TRUE (dirty.load());

    // Lowered by hand it counts as no raise.
    dirty = false;
    // The one extra raise is the exchange above; neither the refused lowering nor the assignment
    // of false adds to the count.
    EXPECT_EQ (dirty.timesRaised(), atStart2 + 1);
}

TEST_F (SwellRender, ARegionLongerThanThirtySecondsStillLandsOnItsEnd)
{
    // 35 s of silence with a burst in its last half second: what the swell
    // rises through is the reverb of that burst, after the region's end.
    const int region = 35 * (int) rate;
    swelltest::selectEngines (processor, 0, ReverbType::velvetHall);
    swelltest::fillSourceSlot (processor, 0, region, [region] (int, int i)
                               { return i >= region - 4000 ? 0.5f * std::sin (0.3f * (float) i) : 0.0f; });
    ASSERT_TRUE (processor.buildSwellNow());
    const auto s = swell();
    ASSERT_GE (s.getNumSamples(), barSamples);

    // Root mean square of the left channel over one window. The finite check comes first because a
    // single NaN would make the whole sum meaningless.
    const auto rmsOver = [&s] (int from, int count)
    {
        double sum = 0.0;
        for (int i = from; i < from + count; ++i)
        {
            EXPECT_TRUE (std::isfinite (s.getSample (0, i)));
            sum += (double) s.getSample (0, i) * s.getSample (0, i);
        }
        return std::sqrt (sum / count);
    };
    // It rises into the landing: loud before it, far quieter a bar earlier.
    const int tenth = barSamples / 10;
    // The window covers samples 12800 to 14399 and leaves out the last tenth before the landing.
    // The comparison window is 0 to 1599, which holds the latest and so most decayed part of the
    // reversed tail.
    const double intoTheLanding = rmsOver (barSamples - 2 * tenth, tenth);
    EXPECT_GT (intoTheLanding, 0.01);
    EXPECT_GT (intoTheLanding, 4.0 * rmsOver (0, tenth));
    // The buffer has to hold the whole 280000-sample region plus the reverb after it; a shorter
    // one would cut off the burst that the swell is made from.
    EXPECT_GT (processor.tailBuffer.getNumSamples(), region);
}

TEST_F (SwellRender, AStoppedRenderKeepsNothingAndItsMarkersWaitForTheNextBuild)
{
    // The stop request (a prepare or the destructor raises it) ends a render
    // with nothing half-made kept as a swell; the user's print-lane markers
    // come back with the next build of the same length.
    swelltest::selectEngines (processor, 0, ReverbType::velvetHall);
    swelltest::fillSourceSlot (processor, 0, 4000, sourceSample);
    ASSERT_TRUE (processor.buildSwellNow());
    processor.swellTrimIn = 100;
    processor.swellTrimOut = 5000;
    const auto serial = processor.swellSerial.load();

    // The test raises the request before the build starts, so the build meets it at one of its
    // checks, and lowers it again by hand before the next build.
    processor.renderCancel = true;
    EXPECT_FALSE (processor.buildSwellNow());
    EXPECT_NE (processor.lastRenderStop.load(), TesselProcessor::RenderStop::none);
    EXPECT_EQ (swell().getNumSamples(), 0) << "nothing to play, print or drag";
    EXPECT_NE (processor.swellSerial.load(), serial) << "the window redraws the swell as gone";
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    // auto copies the value out of the parsed document, so it stays usable after the temporary
    // returned by parse is gone.
    const auto vault = juce::JSON::parse (saved.toString())["vault"];
    // Markers are saved in seconds: sample 100 becomes 0.0125 s and sample 5000 becomes 0.625 s.
    // Multiplying by rate brings them back to samples.
    EXPECT_NEAR ((double) vault["swellTrimInSec"] * rate, 100.0, 0.5) << "a save meanwhile keeps the markers";
    EXPECT_NEAR ((double) vault["swellTrimOutSec"] * rate, 5000.0, 0.5);

    processor.renderCancel = false;
    // The length matches the one before the stop, so the markers must survive. A stopped render
    // that reset them would show up here as 0 and barSamples.
    ASSERT_TRUE (processor.buildSwellNow());
    EXPECT_EQ (processor.lastRenderStop.load(), TesselProcessor::RenderStop::none);
    EXPECT_EQ (processor.swellTrimIn.load(), 100);
    EXPECT_EQ (processor.swellTrimOut.load(), 5000);
    EXPECT_GT (swell().getMagnitude (0, barSamples), 0.01f); // the reverb tail is there
}

TEST (RenderPasses, EveryLongPassLooksAtItsStopRequestAndOtherwiseRunsWhole)
{
    // Each pass over a whole swell or tail: with its stop raised it ends at
    // its first look and leaves the audio as it was; with it down it runs.
    using Pass = std::function<bool (juce::AudioBuffer<float>&, const std::atomic<bool>*)>;
    // Pairs a label with a pass wrapped to a common signature. The returned bool is true for a
    // completed run and false for a stopped one.
    struct Case
    {
        const char* name;
        Pass pass;
    };
    constexpr double passRate = 48000.0;
    FilterMotionSettings motion;
    motion.filterOn = motion.filterMotion = true;
    motion.hpfStart = 400.0f;
    motion.lpfEnd = 3000.0f;
    PitchShifter shifter;
    juce::AudioBuffer<float> other (2, 50000);
    // Silence as the copy source makes sure that a completed copy differs from the noise it
    // overwrites.
    other.clear();
    const Case cases[] = {
        { "transposition", [&] (auto& b, auto* stop)
          { return pitchShiftBuffer (shifter, b.getArrayOfWritePointers(), 2, b.getNumSamples(), 7.0f, stop); } },
        { "DC blocker and soft clip", [] (auto& b, auto* stop) { return tessel::tail::dcBlockAndSoftClip (b, b.getNumSamples(), stop); } },
        { "print filter motion", [&] (auto& b, auto* stop)
          { return applyFilterMotion (b.getArrayOfWritePointers(), 2, b.getNumSamples(), passRate, motion, 20000, 0, stop); } },
        { "output filters", [] (auto& b, auto* stop)
          { return applyStaticOutputFilters (b.getArrayOfWritePointers(), 2, b.getNumSamples(), 200.0f, 5000.0f, passRate, stop); } },
        { "reveal", [] (auto& b, auto* stop) { return tessel::swell::applyReveal (b, b.getNumSamples(), 0.3f, passRate, stop); } },
        { "damage", [] (auto& b, auto* stop) { return tessel::swell::applyDamage (b, b.getNumSamples(), 0.6f, stop); } },
        { "clearing fresh memory", [] (auto& b, auto* stop) { return tessel::swell::clearStoppably (b, stop); } },
        { "copying into fresh memory", [&] (auto& b, auto* stop)
          { return tessel::swell::copyStoppably (b, other, b.getNumSamples(), stop); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::AudioBuffer<float> input (2, 50000);
        // The fixed seed gives each case the same noise. Noise has energy at all frequencies, so
        // filters as well as clears and copies leave a measurable change.
        juce::Random random (3);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < input.getNumSamples(); ++i)
                input.setSample (ch, i, 0.5f * (random.nextFloat() * 2.0f - 1.0f));

        for (const bool raised : { true, false })
        {
            std::atomic<bool> stop { raised };
            // A fresh copy for each run keeps the input intact as the reference for measuring the
            // change.
            juce::AudioBuffer<float> buffer (input);
            EXPECT_EQ (c.pass (buffer, &stop), ! raised);
            float changed = 0.0f;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    changed = std::max (changed, std::abs (buffer.getSample (ch, i) - input.getSample (ch, i)));
            if (raised)
            {
                EXPECT_EQ (changed, 0.0f) << "the pass ran before it looked";
            }
            else
            {
                EXPECT_GT (changed, 0.0f) << "the pass did nothing";
            }
        }
    }
}

// Trims and fades survive a rebuild of equal length and go back to defaults when the length
// changes. The default fade-in is 7 % of the swell, 1120 of 16000 samples, and the default
// fade-out is 8 ms, 64 samples.
TEST_F (SwellRender, ReRenderKeepsTrimsOnlyAtTheSameLength)
{
    swelltest::fillSourceSlot (processor, 0, 26000, sourceSample);
    ASSERT_TRUE (processor.buildSwellNow());
    EXPECT_EQ (processor.swellTrimIn.load(), 0);
    EXPECT_EQ (processor.swellTrimOut.load(), barSamples);
    EXPECT_EQ (processor.fadeInSamples.load(), (int) (barSamples * 0.07));
    EXPECT_EQ (processor.fadeOutSamples.load(), (int) (rate * 0.008));

    processor.swellTrimIn = 100;
    processor.swellTrimOut = 5000;
    processor.fadeInSamples = 10;
    processor.fadeOutSamples = 20;
    ASSERT_TRUE (processor.buildSwellNow());
    EXPECT_EQ (processor.swellTrimIn.load(), 100);
    EXPECT_EQ (processor.swellTrimOut.load(), 5000);
    EXPECT_EQ (processor.fadeInSamples.load(), 10);

    processor.swellLengthBars = 0.5f;
    ASSERT_TRUE (processor.buildSwellNow());
    EXPECT_EQ (processor.swellTrimOut.load(), barSamples / 2);
    EXPECT_EQ (processor.fadeInSamples.load(), (int) (barSamples / 2 * 0.07));

    // Restored trims that fit within 1 % win, once.
    processor.restoredTrimPending = true;
    // The saved length is 8050 and the new one 8000. The gap of 50 is under 1 %, or 80 samples, so
    // the saved trims are taken and the pending flag is lowered, which keeps them from being
    // applied to a later build.
    processor.restoredSwellLength = barSamples / 2 + 50;
    processor.restoredSwellTrimIn = 300;
    processor.restoredSwellTrimOut = 7000;
    ASSERT_TRUE (processor.buildSwellNow());
    EXPECT_EQ (processor.swellTrimIn.load(), 300);
    EXPECT_EQ (processor.swellTrimOut.load(), 7000);
    EXPECT_FALSE (processor.restoredTrimPending.load());
}

//==============================================================================
struct TrimCase
{
    const char* label;
    bool keep;
    tessel::swell::RestoredTrims restored;
    tessel::swell::LaneTrims current;
    tessel::swell::LaneTrims expected;
};

TEST (SwellTrims, PrecedenceOfRestoredKeptAndFreshTrims)
{
    constexpr int count = 10000;
    constexpr double sr = 44100.0;
    const tessel::swell::LaneTrims user { 1000, 9000, 500, 800 };
    const tessel::swell::LaneTrims fresh { 0, count, 700, 352 };
    // Restored trims outrank kept ones, and kept ones outrank fresh defaults. Restored data
    // carries no fades, so those come from the current lane even when keep is false. A saved
    // length of 10100 is 100 off and accepted, 10200 is 200 off and dropped. Fades never exceed
    // the trimmed span: 1000 to 1300 leaves 300 for each.
    const TrimCase cases[] = {
        { "fresh build resets", false, {}, user, fresh },
        { "same length keeps", true, {}, user, user },
        { "kept trim out of 0 means the end", true, {}, { 1000, 0, 500, 800 }, { 1000, count, 500, 800 } },
        { "kept trims are clamped", true, {}, { -5, 20000, 500, 800 }, { 0, count, 500, 800 } },
        { "end before start collapses", true, {}, { 6000, 4000, 500, 800 }, { 6000, 6000, 0, 0 } },
        { "fades held to the trim", true, {}, { 1000, 1300, 500, 800 }, { 1000, 1300, 300, 300 } },
        { "restored within 1 % wins", false, { true, 200, 9500, 10100 }, user, { 200, 9500, 500, 800 } },
        { "restored 1 sample off, fades held to it", false, { true, 2, 50, count - 1 }, user, { 2, 50, 48, 48 } },
        { "restored too far off is dropped", false, { true, 200, 9500, 10200 }, user, fresh },
        { "restored end 0 means the end", true, { true, 200, 0, count }, user, { 200, count, 500, 800 } },
        { "restored negative start gives 0", true, { true, -20, 5000, count }, user, { 0, 5000, 500, 800 } },
        { "not pending is ignored", true, { false, 200, 9500, count }, user, user },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const auto t = tessel::swell::settleTrims (count, sr, c.keep, c.restored, c.current);
        EXPECT_EQ (t.trimIn, c.expected.trimIn);
        EXPECT_EQ (t.trimOut, c.expected.trimOut);
        EXPECT_EQ (t.fadeIn, c.expected.fadeIn);
        EXPECT_EQ (t.fadeOut, c.expected.fadeOut);
    }
}

//==============================================================================
TEST (AdaptiveDecay, StubReverbIsRenderedAtMostThreeTimes)
{
    struct Case
    {
        const char* label;
        std::function<float (float)> tailOverSwell; // the stub reverb: v for a decay
        std::vector<float> expectedDecays;
    };
    // The two short rows fit a step of 0.45 times the missing share: 0.27 + 0.45 x 0.46 = 0.477,
    // and 0.27 + 0.45 x 0.9 = 0.675, whose next step to 1.08 is held at 0.97. In the floor row the
    // next decay would be 0.06 again, so no third render is spent on it.
    const Case cases[] = {
        { "lands first time", [] (float) { return 1.0f; }, { 0.27f } },
        { "tail grows with decay", [] (float d) { return 2.0f * d; }, { 0.27f, 0.477f } },
        { "always short: three renders, capped at 0.97", [] (float) { return 0.1f; }, { 0.27f, 0.675f, 0.97f } },
        { "always long: floor 0.06 then no move", [] (float) { return 5.0f; }, { 0.27f, 0.06f } },
        { "slightly long steps by 0.05", [] (float d) { return d < 0.25f ? 1.1f : 1.21f; }, { 0.27f, 0.22f } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        std::vector<float> decays;
        // For a 2 s swell the search starts at 0.27, the first decay expected in each row. The
        // stub records each decay it is asked for, so order and count can both be checked.
        const int renders = tessel::swell::searchAdaptiveDecay (tessel::swell::initialAdaptiveDecay (2.0),
                                                                [&] (float d)
                                                                {
                                                                    decays.push_back (d);
                                                                    return c.tailOverSwell (d);
                                                                });
        ASSERT_EQ (decays.size(), c.expectedDecays.size());
        EXPECT_EQ (renders, (int) decays.size());
        for (size_t i = 0; i < decays.size(); ++i)
            EXPECT_NEAR (decays[i], c.expectedDecays[i], 1.0e-5f);
    }

    // A failed render ends the search; a cancel stops after the current render.
    EXPECT_EQ (tessel::swell::searchAdaptiveDecay (0.3f, [] (float) { return -1.0f; }), -1);
    std::atomic<bool> cancel { true };
    int calls = 0;
    // The request is up from the start, yet one render still happens, because the check follows
    // the render. The stub's 0.1 would otherwise lead to three.
    tessel::swell::searchAdaptiveDecay (0.3f, [&] (float) { ++calls; return 0.1f; }, &cancel);
    EXPECT_EQ (calls, 1);
}

// The values at 0 and 4 s give a slope of 0.085 per second, so 2 s gives 0.27. At 60 s that line
// would pass 5, and the result is held at 0.92.
TEST (AdaptiveDecay, InitialDecayFollowsTheSwellLength)
{
    EXPECT_NEAR (tessel::swell::initialAdaptiveDecay (0.0), 0.1f, 1.0e-6f);
    EXPECT_NEAR (tessel::swell::initialAdaptiveDecay (4.0), 0.44f, 1.0e-6f);
    EXPECT_NEAR (tessel::swell::initialAdaptiveDecay (60.0), 0.92f, 1.0e-6f);
}

// The result is one past the last audible sample, so it can be used as a length. The peak is
// shared by both channels and taken only from the samples asked for: the first 500 hold just the
// click at 10, giving 11. Silence gives 2, not 0.
TEST (AudibleTailEnd, FindsTheLastSampleAboveOnePercentOfThePeak)
{
    juce::AudioBuffer<float> tail (2, 1000);
    tail.clear();
    tail.setSample (0, 10, 1.0f);
    tail.setSample (1, 600, 0.02f);  // above 1 % of the peak
    tail.setSample (0, 900, 0.005f); // below
    EXPECT_EQ (tessel::swell::audibleTailEnd (tail, 1000), 601);
    EXPECT_EQ (tessel::swell::audibleTailEnd (tail, 500), 11);
    tail.clear();
    EXPECT_EQ (tessel::swell::audibleTailEnd (tail, 1000), 2);
}

//==============================================================================
TEST_F (SwellRender, PullShapesTheRiseAndLeavesTheRingoutAlone)
{
    // applyPullShape runs while this lock is held, so it must not lock slotMutex itself. Code that
    // calls it has to keep to the same arrangement.
    std::lock_guard<std::mutex> lock (processor.slotMutex);
    constexpr int n = 1000;
    processor.rawSwellBuffer.setSize (2, n);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (processor.rawSwellBuffer.getWritePointer (c), 1.0f, n);
    processor.swellLength = n;
    processor.swellLandingSample = 800;

    struct Case
    {
        float pull;
        float atStart, atLanding, inRingout;
    };
    // Each call shapes the untouched raw swell into swellBuffer. If it worked on its own output,
    // the gains would multiply and the third case would start at 0.1 instead of 2.
    for (const Case c : { Case { 0.5f, 1.0f, 1.0f, 1.0f }, Case { 1.0f, 0.05f, 1.0f, 1.0f }, Case { 0.0f, 2.0f, 1.0f, 1.0f } })
    {
        SCOPED_TRACE (c.pull);
        processor.pull = c.pull;
        processor.applyPullShape();
        EXPECT_NEAR (processor.swellBuffer.getSample (0, 0), c.atStart, 1.0e-5f);
        // Sample 799 is the last of the rise, where the gain must be exactly 1 for each pull, so
        // that there is no step into the ringout at 800.
        EXPECT_NEAR (processor.swellBuffer.getSample (1, 799), c.atLanding, 1.0e-5f);
        EXPECT_NEAR (processor.swellBuffer.getSample (1, 900), c.inRingout, 1.0e-5f);
    }
    // Pull 1 rises along a power of 2.5: at the middle of the rise, 0.05 + 0.95 x 0.5^2.5.
    processor.pull = 1.0f;
    processor.applyPullShape();
    EXPECT_NEAR (processor.swellBuffer.getSample (0, 400), 0.05f + 0.95f * std::pow (400.0f / 799.0f, 2.5f), 1.0e-5f);
}

// The second argument is the swell length and the third the bloom position. A position near zero
// gives a flat envelope, while a position of 1 stays silent until 0.72 of the swell: index 700 of
// 1001 is at 0.70 and still gives 0.
TEST (SwellBloom, DelayBlendEnvelope)
{
    EXPECT_EQ (tessel::swell::bloomEnvelope (0, 1000, 0.01f), 1.0f); // flat
    EXPECT_EQ (tessel::swell::bloomEnvelope (0, 1000, 1.0f), 0.0f);
    EXPECT_EQ (tessel::swell::bloomEnvelope (700, 1001, 1.0f), 0.0f); // still before 0.72
    EXPECT_NEAR (tessel::swell::bloomEnvelope (999, 1000, 1.0f), 1.0f, 1.0e-6f);
    EXPECT_LT (tessel::swell::bloomEnvelope (600, 1000, 0.5f), tessel::swell::bloomEnvelope (800, 1000, 0.5f));
}

TEST_F (SwellRender, DelayBlendAddsALevelMatchedDelayTail)
{
    swelltest::selectEngines (processor, DelayType::tapeEcho, ReverbType::velvetHall);
    swelltest::fillSourceSlot (processor, 0, 2000, sourceSample);
    processor.delayBlend = 0.0f;
    ASSERT_TRUE (processor.buildSwellNow());
    const auto reverbOnly = swell();

    processor.delayBlend = 0.5f;
    // A position this low makes the bloom envelope flat, so the delay part is present over the
    // whole swell and the average difference below can measure it.
    processor.delaySwellPos = 0.01f;
    ASSERT_TRUE (processor.buildSwellNow());
    const auto blended = swell();
    ASSERT_GE (blended.getNumSamples(), barSamples);
    double difference = 0.0;
    for (int i = 0; i < barSamples; ++i)
    {
        ASSERT_TRUE (std::isfinite (blended.getSample (0, i)));
        ASSERT_LE (std::abs (blended.getSample (0, i)), 1.0f);
        difference += std::abs (blended.getSample (0, i) - reverbOnly.getSample (0, i));
    }
    EXPECT_GT (difference / barSamples, 1.0e-4); // the delay part is there
}

// A reader thread copies the swell without pause while twelve renders replace it. The returned
// count must match the size of the copy, and its last sample must be finite.
TEST_F (SwellRender, SwellCopiesStayWholeWhileRendersReallocate)
{
    swelltest::fillSourceSlot (processor, 0, 6000, sourceSample);
    std::atomic<bool> done { false };
    std::thread reader ([&]
    {
        juce::AudioBuffer<float> copy;
        while (! done.load())
        {
            const int n = processor.copySwell (copy);
            if (n > 0)
            {
                ASSERT_EQ (copy.getNumSamples(), n);
                ASSERT_TRUE (std::isfinite (copy.getSample (1, n - 1)));
            }
        }
    });
    for (int i = 0; i < 12; ++i)
    {
        // The lengths cycle through 4000, 16000 and 8000 samples, so no render has the same length
        // as the one before it.
        processor.swellLengthBars = (i % 3 == 0) ? 0.25f : (i % 3 == 1 ? 1.0f : 0.5f);
        // This must be lowered before the request. A value left from the previous round would end
        // the wait at once, and lowering it afterwards could wipe out a render that had already
        // finished.
        processor.printDone = false;
        processor.requestPrintRender (false);
        ASSERT_TRUE (swelltest::waitUntil ([&] { return processor.printDone.load(); }));
    }
    done = true;
    reader.join();
}
} // namespace
