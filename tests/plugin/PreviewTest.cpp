/*
 * Exercises preview playback and the rendering of a finished swell, mostly with the test thread
 * playing the audio thread by calling processBlock itself. Starting a preview fills previewBuffer
 * and sets its kind, end and position; later blocks read that buffer, apply the start, end or stop
 * fade and clear previewPlaying when done. The renderPlaybackBuffer tests skip the source and
 * write the swell state directly, under slotMutex. Previews need prepareToPlay first, which the
 * fixture does. The concurrent tests check starts against a held slotMutex, a block in progress
 * and a running audio thread.
 */
#include "SwellTestKit.h"

#include "processor/SwellShaping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <thread>

namespace
{
// A low rate keeps the timings in small whole numbers: 1 ms is 8 samples, and a 2 s bar is 16000.
constexpr double rate = 8000.0;
constexpr int fadeInLength = 40;  // 5 ms
constexpr int endFadeLength = 80; // 10 ms
// Applies to a requested stop only; a preview that reaches its own end uses the 10 ms fade above.
constexpr int stopFadeLength = 120; // 15 ms

class Preview : public ::testing::Test
{
protected:
    // The two output filters are opened as wide as possible so that expected values can be written
    // as plain source level times gain. The 20 kHz cutoff lies above the 4 kHz that this rate can
    // carry.
    void SetUp() override
    {
        processor.prepareToPlay (rate, 64);
        swelltest::neutralSettings (processor);
        processor.outHpf = 20.0f;
        processor.outLpf = 20000.0f;
    }

    // Runs one block of silence through processBlock and returns it.
    juce::AudioBuffer<float> block (int numSamples = 64)
    {
        juce::AudioBuffer<float> buffer (2, numSamples);
        // A new AudioBuffer holds uninitialised memory, so without this the input would not be
        // silence.
        buffer.clear();
        processor.processBlock (buffer, midi);
        return buffer;
    }

    // A swell of constant magnitude (a 2 kHz tone sampled at +-45 degrees),
    // placed straight into the swell state.
    void setConstantSwell (int length, float magnitude)
    {
        // Held while swellBuffer is resized and refilled, together with the length and trim that
        // describe it.
        std::lock_guard<std::mutex> lock (processor.slotMutex);
        processor.swellBuffer.setSize (2, length);
        for (int i = 0; i < length; ++i)
        {
            const float s = (i % 4 < 2 ? 1.0f : -1.0f) * magnitude;
            processor.swellBuffer.setSample (0, i, s);
            processor.swellBuffer.setSample (1, i, -s);
        }
        processor.swellLength = length;
        processor.swellReady = true;
        processor.swellTrimIn = 0;
        processor.swellTrimOut = length;
        // Resets whatever shapes playback to a neutral value, so a test sets its own fades or
        // level after calling this, not before. A swellLevel of 0.8 is unity gain:
        // PlaybackNormaliseAndLevel gets the normalised 0.6 back unchanged.
        processor.fadeInSamples = 0;
        processor.fadeOutSamples = 0;
        processor.swellLandingSample = length;
        processor.width = 0.5f;
        processor.reveal = 1.0f;
        processor.damage = 0.0f;
        processor.swellLevel = 0.8f;
        processor.filterOn = false;
    }

    TesselProcessor processor;
    juce::MidiBuffer midi;
};

TEST_F (Preview, SourcePreviewFadesInAndOutAtTheStatedLengths)
{
    // A constant source turns output samples into a direct reading of the gain: 0.25 out of 0.5
    // means half gain.
    swelltest::fillSourceSlot (processor, 0, 5000, [] (int, int) { return 0.5f; });
    processor.trimIn = 1000;
    processor.trimOut = 1800;
    processor.playSourcePreview();
    ASSERT_EQ (processor.getPlayingPreviewKind(), PreviewKind::sourceRegion);
    ASSERT_EQ (processor.previewEnd.load(), 800);

    // The region itself gets 3 ms edges (24 samples).
    EXPECT_EQ (processor.previewBuffer.getSample (0, 0), 0.0f);
    // Sample 12 is halfway through the 24-sample edge, so 0.5 becomes 0.25.
    EXPECT_NEAR (processor.previewBuffer.getSample (0, 12), 0.25f, 1.0e-6f);
    EXPECT_EQ (processor.previewBuffer.getSample (1, 400), 0.5f);

    juce::AudioBuffer<float> out (2, 800);
    // 800 / 64 + 1 is 13 blocks or 832 samples, enough to run past the end so that the preview
    // stops itself; the inner loop drops the surplus.
    for (int b = 0; b < 800 / 64 + 1; ++b)
    {
        const auto chunk = block();
        for (int i = 0; i < 64 && b * 64 + i < 800; ++i)
            out.setSample (0, b * 64 + i, chunk.getSample (0, i));
    }
    // The gain steps before it is applied, so sample i gets (i + 1) / 40: sample 38 has 39/40, or
    // 0.4875, and sample 39 is at full level. The region's own edge is over by sample 24 and does
    // not disturb this.
    EXPECT_NEAR (out.getSample (0, fadeInLength - 2), 0.5f * (fadeInLength - 1) / fadeInLength, 1.0e-5f);
    EXPECT_NEAR (out.getSample (0, fadeInLength - 1), 0.5f, 1.0e-6f); // full after 5 ms
    // Sample 719 is the last one before the end fade. The next check reads sample 760, halfway
    // down the fade and still ahead of the region's closing edge, which starts at 776.
    EXPECT_NEAR (out.getSample (0, 800 - endFadeLength - 1), 0.5f, 1.0e-6f);
    EXPECT_NEAR (out.getSample (0, 800 - endFadeLength / 2), 0.5f * 0.5f, 0.02f); // 10 ms end fade
    EXPECT_FALSE (processor.previewPlaying.load()); // stopped at its end
}

TEST_F (Preview, StopRequestFadesOutOver15ms)
{
    swelltest::fillSourceSlot (processor, 0, 5000, [] (int, int) { return 0.5f; });
    processor.playSourcePreview();
    block();
    // Two blocks make 128 samples, well past the 40-sample fade-in, so the stop fade starts from
    // full gain.
    block(); // at full gain now
    processor.stopPreview();
    juce::AudioBuffer<float> out (2, 256);
    for (int b = 0; b < 4; ++b)
    {
        const auto chunk = block();
        out.copyFrom (0, b * 64, chunk, 0, 0, 64);
    }
    // The fade begins with the first sample of the next block: 119/120 of 0.5, about 0.4958.
    // Sample 118 still has 1/120 left, and the output is zero after that.
    EXPECT_NEAR (out.getSample (0, 0), 0.5f * (1.0f - 1.0f / stopFadeLength), 1.0e-4f);
    EXPECT_GT (out.getSample (0, stopFadeLength - 2), 0.0f);
    EXPECT_EQ (out.getSample (0, stopFadeLength + 1), 0.0f);
    EXPECT_FALSE (processor.previewPlaying.load());
    // The request is used up by the stop, so it does not carry over to the next preview.
    EXPECT_FALSE (processor.previewStopRequested.load());
}

TEST_F (Preview, NewPreviewCutsTheRunningOneAtOnce)
{
    swelltest::fillSourceSlot (processor, 0, 30000, [] (int, int) { return 0.5f; });
    processor.playSourcePreview();
    block();
    block();

    processor.playForwardPreview();
    ASSERT_EQ (processor.getPlayingPreviewKind(), PreviewKind::forwardTail);
    // No block has run since the start, so the position is still untouched.
    EXPECT_EQ (processor.previewPosition.load(), 0);
    const auto out = block();
    // The new preview starts from silence: no 15 ms tail of the old one.
    EXPECT_NEAR (out.getSample (0, 0), processor.previewBuffer.getSample (0, 0) / fadeInLength, 1.0e-5f);
}

TEST_F (Preview, ForwardPreviewIsTheRegionThenItsTail)
{
    swelltest::fillSourceSlot (processor, 0, 2000, [] (int, int i) { return 0.5f * std::sin (0.3f * (float) i); });
    struct Case
    {
        float bars;
        double tailSeconds;
    };
    // 1 bar is 2 s at 120 BPM: tail 1.5 x swell, at least 2.5 s, at most 12 s.
    for (const Case c : { Case { 2.0f, 6.0 }, Case { 0.5f, 2.5 }, Case { 5.0f, 12.0 } })
    {
        SCOPED_TRACE (c.bars);
        processor.swellLengthBars = c.bars;
        juce::AudioBuffer<float> dest (2, processor.previewBuffer.getNumSamples());
        const int n = processor.renderForwardPreview (dest);
        EXPECT_EQ (n, 2000 + (int) (c.tailSeconds * rate));
        // Not reversed: the region comes first, unchanged but for the DC blocker.
        EXPECT_NEAR (dest.getSample (0, 500), 0.5f * std::sin (150.0f), 0.01f);
        // Begins 100 samples after the region, leaving the step at its end a little time to
        // settle.
        EXPECT_LT (dest.getMagnitude (0, 2100, n - 2100), 0.005f); // engines off: only the blocker's settling after it
    }

    processor.playForwardPreview();
    EXPECT_EQ (processor.getPlayingPreviewKind(), PreviewKind::forwardTail);
}

// The window's copy of the source feeds the source and forward-tail previews
// while a render holds the slots: they start without slotMutex, and the
// forward tail, rendered on engines of its own, is the one the slot gives.
TEST_F (Preview, PreviewsFromTheWindowsCopyStartWhileARenderHoldsTheSlotsAndSoundTheSame)
{
    const int length = 3000;
    swelltest::fillSourceSlot (processor, 0, length,
                               [] (int c, int i) { return (c == 0 ? 0.5f : 0.3f) * std::sin (0.21f * (float) i); });
    swelltest::selectEngines (processor, 2, 4); // a delay into a reverb
    processor.tailType = 2;
    processor.pitchSemis = 5.0f;
    processor.trimIn = 400;
    processor.trimOut = 2600;
    processor.swellLengthBars = 0.5f;

    // The reference is rendered from the slot now, because the slots will be locked once the
    // render thread starts.
    juce::AudioBuffer<float> fromSlot (2, processor.previewBuffer.getNumSamples());
    const int expectedLength = processor.renderForwardPreview (fromSlot);
    // The trimmed region is 2600 - 400 = 2200 samples, so a greater length means that a tail
    // follows it.
    ASSERT_GT (expectedLength, 2200);

    // Shared ownership keeps the audio alive for a background render, independent of the slot it
    // was copied from.
    auto copy = std::make_shared<juce::AudioBuffer<float>> (processor.sourceSlots[0].audio);
    const TesselProcessor::SourceCopy region { copy, length, 400, 2600 };

    // A render holds the slots for as long as the previews take to start.
    std::promise<void> locked, release;
    // Stands in for a long render. The 20 s limit means that a preview waiting on slotMutex gets
    // through eventually instead of hanging the test run.
    std::thread render ([&]
    {
        const std::lock_guard<std::mutex> lock (processor.slotMutex);
        locked.set_value();
        release.get_future().wait_for (std::chrono::seconds (20));
    });
    // Goes on only once the lock is really held; otherwise a preview could start before there was
    // anything to wait for.
    locked.get_future().wait();

    processor.playSourcePreview (region);
    EXPECT_EQ (processor.getPlayingPreviewKind(), PreviewKind::sourceRegion);
    EXPECT_EQ (processor.previewEnd.load(), 2200);
    // Preview sample 1000 is source sample 400 + 1000 = 1400, and the 0.3 level shows that the
    // right channel was read.
    EXPECT_FLOAT_EQ (processor.previewBuffer.getSample (1, 1000), 0.3f * std::sin (0.21f * 1400.0f));

    processor.startForwardPreview (region);
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;
    // The forward tail renders in the background, so its start is polled for, with a deadline.
    while (processor.getPlayingPreviewKind() != PreviewKind::forwardTail && juce::Time::getMillisecondCounter() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    // Recorded before the lock is released, so a start that had to wait for the slots does not
    // count.
    const bool startedWhileHeld = processor.getPlayingPreviewKind() == PreviewKind::forwardTail;
    release.set_value();
    // Joined before the next ASSERT, which may leave the test: destroying a thread that is still
    // joinable ends the whole program.
    render.join();

    ASSERT_TRUE (startedWhileHeld);
    ASSERT_EQ (processor.previewEnd.load(), expectedLength);
    float worst = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < expectedLength; ++i)
            worst = std::max (worst, std::abs (processor.previewBuffer.getSample (c, i) - fromSlot.getSample (c, i)));
    EXPECT_LT (worst, 1.0e-6f);
    // Guards the comparison above, which two silent tails would also pass.
    EXPECT_GT (fromSlot.getMagnitude (0, 2300, expectedLength - 2300), 0.001f) << "the engines left no tail to compare";
}

// A newer forward preview replaces one still rendering; only it plays.
TEST_F (Preview, ANewerForwardPreviewReplacesOneStillRendering)
{
    const int length = 3000;
    swelltest::fillSourceSlot (processor, 0, length, [] (int, int i) { return 0.5f * std::sin (0.21f * (float) i); });
    swelltest::selectEngines (processor, 0, 1);
    auto copy = std::make_shared<juce::AudioBuffer<float>> (processor.sourceSlots[0].audio);
    // The trim matches the second request below, so the reference length is the one that request
    // should produce.
    processor.trimIn = 1000;
    processor.trimOut = 1200;
    juce::AudioBuffer<float> second (2, processor.previewBuffer.getNumSamples());
    const int secondLength = processor.renderForwardPreview (second);
    ASSERT_GT (secondLength, 200);

    // The regions are 3000 and 200 samples long with the same tail setting, so previewEnd alone
    // tells which of the two is playing.
    processor.startForwardPreview ({ copy, length, 0, 3000 });
    processor.startForwardPreview ({ copy, length, 1000, 1200 });
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;
    // Waits for the rendering to finish rather than for playback to start, so the check sees the
    // final outcome of both requests.
    while (processor.isForwardPreviewRendering() && juce::Time::getMillisecondCounter() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    ASSERT_EQ (processor.getPlayingPreviewKind(), PreviewKind::forwardTail);
    EXPECT_EQ (processor.previewEnd.load(), secondLength);
}

TEST_F (Preview, SwellPreviewBuildsTheSwellWhenNeeded)
{
    swelltest::fillSourceSlot (processor, 0, 4000, [] (int, int i) { return 0.5f * std::sin (0.3f * (float) i); });
    ASSERT_FALSE (processor.swellReady.load());
    processor.playSwellPreview();
    EXPECT_TRUE (processor.swellReady.load());
    EXPECT_EQ (processor.getPlayingPreviewKind(), PreviewKind::swell);
    // The preview covers the trimmed part of the swell, not its whole length.
    EXPECT_EQ (processor.previewEnd.load(), processor.swellTrimOut.load() - processor.swellTrimIn.load());

    // An empty trim plays nothing, and stops what played.
    processor.swellTrimIn = 100;
    processor.swellTrimOut = 100;
    processor.playSwellPreview();
    EXPECT_FALSE (processor.previewPlaying.load());
}

TEST_F (Preview, LivePreviewWithMixZeroIsTheDelayedDryRegion)
{
    swelltest::fillSourceSlot (processor, 0, 3000, [] (int, int i) { return 0.3f * std::sin (0.05f * (float) i); });
    processor.mix = 0.0f;
    processor.liveDry = 1.0f;
    processor.previewLiveSwell();
    ASSERT_EQ (processor.getPlayingPreviewKind(), PreviewKind::livePreview);
    const int irLength = processor.getLiveIRLengthSamples();
    EXPECT_EQ (processor.previewEnd.load(), irLength + 3000);
    // The dry signal comes irLength - 1 samples late, so this position holds source sample 1000,
    // where 0.05 * 1000 gives sin (50). The samples before the delay are silent, as the next check
    // shows.
    EXPECT_NEAR (processor.previewBuffer.getSample (0, irLength - 1 + 1000), 0.3f * std::sin (50.0f), 1.0e-4f);
    EXPECT_NEAR (processor.previewBuffer.getMagnitude (0, 0, irLength - 1), 0.0f, 1.0e-4f);
}

// Does not use the fixture, whose SetUp would already have prepared the processor.
TEST (PreviewUnprepared, EveryPreviewRefusesBeforePrepare)
{
    TesselProcessor processor;
    swelltest::neutralSettings (processor);
    // A loaded source leaves the missing prepareToPlay as the reason for refusing.
    swelltest::fillSourceSlot (processor, 0, 4000, [] (int, int) { return 0.5f; });
    processor.playSourcePreview();
    processor.playSwellPreview();
    processor.playForwardPreview();
    processor.previewLiveSwell();
    EXPECT_FALSE (processor.previewPlaying.load());
    EXPECT_FALSE (processor.swellReady.load());
}

//==============================================================================
TEST_F (Preview, PlaybackFadeCurvesShapeTheEnds)
{
    constexpr int length = 2000;
    struct Case
    {
        int curve;
        float atHalf;
    };
    // Gain at the middle of a fade, by curve number: 0.5 squared is 0.25, and the square root of
    // 0.5 is 0.70711.
    const Case cases[] = { { 0, 0.5f }, { 1, 0.25f }, { 2, 0.70711f }, { 3, 0.5f }, { 4, 0.70711f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.curve);
        setConstantSwell (length, 0.3f);
        // The two lengths differ so that swapped fades would be noticed.
        processor.fadeInSamples = 100;
        processor.fadeOutSamples = 200;
        processor.fadeInCurve = c.curve;
        processor.fadeOutCurve = c.curve;
        juce::AudioBuffer<float> out;
        ASSERT_EQ (processor.renderPlaybackBuffer (out), length);
        EXPECT_NEAR (std::abs (out.getSample (0, 1000)), 0.6f, 1.0e-3f); // normalised to 0.6
        EXPECT_NEAR (std::abs (out.getSample (0, 50)), 0.6f * c.atHalf, 2.0e-3f);
        // Sample 1899 lies 100 before the last one, half of the 200-sample fade-out. For curve 1
        // the expected level is 0.6 * 0.25 = 0.15.
        EXPECT_NEAR (std::abs (out.getSample (1, length - 1 - 100)), 0.6f * c.atHalf, 2.0e-3f);
        EXPECT_NEAR (out.getSample (0, 0), 0.0f, 1.0e-6f);
    }
}

TEST_F (Preview, PlaybackTrimAndMinimumFades)
{
    setConstantSwell (2000, 0.3f);
    processor.swellTrimIn = 500;
    processor.swellTrimOut = 505; // 5 samples: the 1 ms (8 sample) minimum fade is cut to them
    juce::AudioBuffer<float> out;
    EXPECT_EQ (processor.renderPlaybackBuffer (out), 5);
    // Equal trim points leave nothing to render, and the result is a length of 0.
    processor.swellTrimOut = 500;
    EXPECT_EQ (processor.renderPlaybackBuffer (out), 0);

    // Zero fades still get 1 ms at each end.
    processor.fadeInCurve = 0;
    processor.swellTrimIn = 0;
    processor.swellTrimOut = 2000;
    ASSERT_EQ (processor.renderPlaybackBuffer (out), 2000);
    // Sample 4 is halfway through the 8-sample minimum fade, so the linear curve gives 0.6 * 0.5 =
    // 0.3.
    EXPECT_NEAR (std::abs (out.getSample (0, 4)), 0.6f * 0.5f, 2.0e-3f);
}

TEST_F (Preview, PlaybackNormaliseAndLevel)
{
    struct Case
    {
        float magnitude;
        float level;
        float expected;
    };
    // Raising 0.05 to 0.6 would take a gain of 12, but +18 dB allows only about 8, hence 0.4. In
    // the last row 0.6 becomes about 1.197, and the soft clip, which bends what exceeds 0.9,
    // brings it to about 0.9995.
    const Case cases[] = {
        { 0.3f, 0.8f, 0.6f },                  // to 0.6
        { 0.05f, 0.8f, 0.4f },                 // at most +18 dB
        { 0.00005f, 0.8f, 0.00005f },          // too quiet: left alone
        { 0.3f, 0.0f, 0.6f * 0.0630957f },     // -24 dB
        { 0.3f, 1.0f, 0.9f + 0.1f * std::tanh ((0.6f * 1.9952623f - 0.9f) / 0.1f) }, // +6 dB, then the soft clip
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.magnitude);
        setConstantSwell (2000, c.magnitude);
        processor.swellLevel = c.level;
        juce::AudioBuffer<float> out;
        ASSERT_EQ (processor.renderPlaybackBuffer (out), 2000);
        // The tolerance scales with the expected value, as the cases run from 0.00005 to almost 1;
        // a fixed one would accept anything for the quietest.
        EXPECT_NEAR (std::abs (out.getSample (0, 1000)), c.expected, c.expected * 0.005f);
    }
}

TEST_F (Preview, PlaybackRevealDamageAndWidth)
{
    constexpr int length = 4000;
    // Writes the swell in an inner scope so that slotMutex is free again before
    // renderPlaybackBuffer runs; a std::mutex must not be locked twice by the same thread.
    auto render = [&] (float reveal, float damage, float width)
    {
        {
            std::lock_guard<std::mutex> lock (processor.slotMutex);
            processor.swellBuffer.setSize (2, length);
            for (int i = 0; i < length; ++i)
            {
                const float phase = 2.0f * juce::MathConstants<float>::pi * (float) i / (float) rate;
                const float low = 0.2f * std::sin (200.0f * phase);
                const float high = 0.2f * std::sin (2000.0f * phase + 0.7f);
                // The low tone is the same on both sides and the high one is opposite, so
                // narrowing to mono removes the high tone while the low one stays.
                processor.swellBuffer.setSample (0, i, low + high);
                processor.swellBuffer.setSample (1, i, low - high);
            }
            processor.swellLength = length;
            processor.swellReady = true;
            processor.swellTrimIn = 0;
            processor.swellTrimOut = length;
            processor.reveal = reveal;
            processor.damage = damage;
            processor.width = width;
            processor.swellLevel = 0.8f;
        }
        juce::AudioBuffer<float> out;
        EXPECT_EQ (processor.renderPlaybackBuffer (out), length);
        return out;
    };
    // Skips the first 1000 samples to keep clear of the fade and filter settling. The 2000
    // measured hold whole cycles of both tones, 50 at 200 Hz and 500 at 2 kHz, so neither leaks
    // into the other's reading. Equal amplitudes give a ratio of 1.
    auto highOverLow = [] (const juce::AudioBuffer<float>& b)
    {
        return swelltest::toneEnergy (b.getReadPointer (0) + 1000, 2000, 2000.0, rate)
               / swelltest::toneEnergy (b.getReadPointer (0) + 1000, 2000, 200.0, rate);
    };

    // Reveal: 0.97 and above is open; 0 closes a 24 dB low-pass at 650 Hz.
    const auto open = render (1.0f, 0.0f, 0.5f);
    const auto almostOpen = render (0.97f, 0.0f, 0.5f);
    const auto closed = render (0.0f, 0.0f, 0.5f);
    EXPECT_NEAR (highOverLow (open), 1.0, 0.05);
    EXPECT_NEAR (highOverLow (almostOpen), highOverLow (open), 1.0e-6);
    EXPECT_LT (highOverLow (closed), 0.003); // more than 25 dB down relative to 200 Hz

    // Damage: none leaves the sound, full is repeatable and different.
    const auto undamaged = render (1.0f, 0.0f, 0.5f);
    const auto damagedA = render (1.0f, 1.0f, 0.5f);
    const auto damagedB = render (1.0f, 1.0f, 0.5f);
    double change = 0.0;
    for (int i = 0; i < length; ++i)
    {
        // Exact equality is intended: equal settings must give identical samples on every render.
        ASSERT_EQ (undamaged.getSample (0, i), open.getSample (0, i));
        ASSERT_EQ (damagedA.getSample (1, i), damagedB.getSample (1, i)) << i; // fixed seed
        change += std::abs (damagedA.getSample (0, i) - undamaged.getSample (0, i));
    }
    // An average per sample, so one stray difference is not enough to count as damage.
    EXPECT_GT (change / length, 1.0e-3);

    // Width: 0 is mono, 0.5 keeps the sides apart.
    const auto mono = render (1.0f, 0.0f, 0.0f);
    for (int i = 0; i < length; ++i)
        ASSERT_NEAR (mono.getSample (0, i), mono.getSample (1, i), 1.0e-6f);
    // The sides differ by twice the high tone, about 0.26 at this sample before normalising.
    EXPECT_GT (std::abs (open.getSample (0, 1234) - open.getSample (1, 1234)), 0.01f);
}

//==============================================================================
TEST_F (Preview, StartWaitsForTheAudioThreadToLeaveItsMix)
{
    swelltest::fillSourceSlot (processor, 0, 5000, [] (int, int) { return 0.5f; });
    // Zeroes the buffer so that a non-zero sample 400 can only come from the new preview being
    // written.
    processor.previewBuffer.clear();

    processor.previewMixing = true; // the audio thread is inside a block
    // Needs its own thread, because the call does not return while previewMixing is set.
    std::thread starter ([this] { processor.playSourcePreview(); });
    // Gives the starter time to reach its wait; checked at once, the buffer might be untouched
    // merely because the thread had not run yet.
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    EXPECT_FALSE (processor.previewPlaying.load());
    EXPECT_EQ (processor.previewBuffer.getSample (0, 400), 0.0f); // not refilled under the reader

    processor.previewMixing = false; // the block ends
    starter.join();
    EXPECT_TRUE (processor.previewPlaying.load());
    EXPECT_EQ (processor.previewBuffer.getSample (0, 400), 0.5f);
}

TEST_F (Preview, StartsAreNeitherLostNorTornUnderARunningAudioThread)
{
    // Two sources of different constant level; each start must play its own
    // level from position 0, never a mix of the two or nothing at all.
    swelltest::fillSourceSlot (processor, 0, 600, [] (int, int) { return 0.25f; });
    swelltest::fillSourceSlot (processor, 1, 600, [] (int, int) { return 0.75f; });

    std::atomic<bool> running { true };
    std::atomic<int> badBlocks { 0 };
    // Runs small blocks without pause, so that starts fall at many different points of a block.
    std::thread audio ([&]
    {
        juce::MidiBuffer localMidi;
        juce::AudioBuffer<float> buffer (2, 32);
        while (running.load())
        {
            buffer.clear();
            const bool wasPlaying = processor.previewPlaying.load();
            const int kind = processor.previewKind.load();
            processor.processBlock (buffer, localMidi);
            // The louder source peaks at 0.75, so a higher sample would mean that two previews
            // were summed or that garbage was read.
            for (int i = 0; i < 32; ++i)
                if (! std::isfinite (buffer.getSample (0, i)) || std::abs (buffer.getSample (0, i)) > 0.75f + 1.0e-6f)
                    ++badBlocks;
            juce::ignoreUnused (wasPlaying, kind);
        }
    });

    // Alternates the sources, so the buffer changes level with every start and a stale one is
    // recognised by its value.
    for (int i = 0; i < 200; ++i)
    {
        processor.activeSource = i % 2;
        processor.trimIn = 0;
        processor.trimOut = 600;
        processor.playSourcePreview();
        // Started: playing from the start of the new buffer, whose level is the new source's.
        const float level = i % 2 == 0 ? 0.25f : 0.75f;
        // Sample 300 is in the middle of the 600-sample region, far from its 24-sample edges, and
        // holds the plain source level.
        ASSERT_EQ (processor.previewBuffer.getSample (0, 300), level);
        // Accepts a finished preview as well: 600 samples last just 19 blocks of 32, so playback
        // may be over before the position is seen to move.
        ASSERT_TRUE (swelltest::waitUntil ([&] { return processor.previewPosition.load() > 0 || ! processor.previewPlaying.load(); }, 5000));
    }
    running = false;
    audio.join();
    EXPECT_EQ (badBlocks.load(), 0);
}
} // namespace

TEST (PreviewWorkerStop, AJobHandedToItAfterItStoppedNeverRuns)
{
    // The processor's destructor stops the worker while a job of the render
    // thread may still hand it a preview: that one is dropped, not run on a
    // thread started again.
    PreviewWorker worker;
    std::promise<void> firstRan;
    // Running one job first shows that the worker accepts and executes work, so the refusal below
    // is due to the stop.
    ASSERT_TRUE (worker.submit ([&firstRan] (const std::atomic<bool>&) { firstRan.set_value(); }));
    ASSERT_EQ (firstRan.get_future().wait_for (std::chrono::minutes (1)), std::future_status::ready);
    worker.stop();

    std::atomic<bool> lateRan { false };
    // Refusal is reported by the return value, and isBusy must not count the dropped job as
    // pending.
    EXPECT_FALSE (worker.submit ([&lateRan] (const std::atomic<bool>&) { lateRan = true; }));
    EXPECT_FALSE (worker.isBusy());
    worker.stop(); // joins a thread, should one have started
    EXPECT_FALSE (lateRan.load());
}
