/*
 * Checks the processor from a host's side: accepted bus layouts, reported latency, preparing
 * again, odd block sizes and the live impulse response following the tempo. Most tests build their
 * own TesselProcessor, prepare it, then set parameters or its public atomics directly and read the
 * result back from other atomics. Live mode ties the groups together, since it decides whether
 * latency is reported and whether a response is loaded. The tempo test depends on work done on
 * another thread, so it polls or sleeps instead of reading a result at once.
 */
#include "SwellTestKit.h"

#include "processor/TesselProcessor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace juce
{
// The framework's one-message pump of the system queue (Linux and Windows).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
// Stops at the first NaN or infinity. A buffer with no channels or no samples counts as finite.
bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (c, i)))
                return false;
    return true;
}

// Maps nextFloat's range of 0 up to but not including 1 onto -1 to 1, so the noise covers full
// scale in both directions.
void fillNoise (juce::AudioBuffer<float>& buffer, juce::Random& random)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);
}

//==============================================================================
// What the host is told: the bus layouts and the latency.
struct LayoutCase
{
    juce::AudioChannelSet input, output;
    bool accepted;
};

TEST (CoreHostInterface, AcceptsOnlyEqualMonoOrStereoLayouts)
{
    TesselProcessor processor;
    const LayoutCase cases[] = {
        { juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono(), true },
        { juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(), true },
        { juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo(), false },
        { juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono(), false },
        { juce::AudioChannelSet::disabled(), juce::AudioChannelSet::stereo(), false },
        { juce::AudioChannelSet::disabled(), juce::AudioChannelSet::disabled(), false },
        { juce::AudioChannelSet::create5point1(), juce::AudioChannelSet::create5point1(), false },
    };
    // The two channel counts must match and be one or two: stereo to mono fails on the mismatch,
    // while 5.1 to 5.1 matches and still fails on the count.
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.input);
        layout.outputBuses.add (c.output);
        EXPECT_EQ (processor.isBusesLayoutSupported (layout), c.accepted)
            << c.input.getDescription() << " -> " << c.output.getDescription();
    }

    // Here the input list is empty, whereas a disabled input above is still an entry in the list.
    // Both must be refused even with a stereo output.
    juce::AudioProcessor::BusesLayout noInputBus;
    noInputBus.outputBuses.add (juce::AudioChannelSet::stereo());
    EXPECT_FALSE (processor.isBusesLayoutSupported (noInputBus));
}

TEST (CoreHostInterface, PrepareReportsTheLiveLatencyFromTheWantedImpulseLength)
{
    TesselProcessor processor;
    processor.prepareToPlay (44100.0, 512);
    // With live mode off nothing is delayed. The host's figure and the processor's own atomic copy
    // are checked as a pair, because they have to agree.
    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_EQ (processor.reportedLatency.load(), 0);

    // A one-beat swell at 120 BPM: 22050 samples, so shifter + 22049 + 2048.
    processor.setParameterById ("live_mode", 1.0f);
    processor.prepareToPlay (44100.0, 512);
    // 22049 is the impulse length less one. With the shifter's 1106 samples the sum is 1106 +
    // 22049 + 2048 = 25203.
    const int expected = processor.liveShifter.getDelay() + 22049 + 2048;
    // The expected sum reads the shifter's delay from the processor, so this fixed number catches
    // a change in the shifter that the sum would simply follow.
    EXPECT_EQ (processor.liveShifter.getDelay(), 1106);
    EXPECT_EQ (processor.getLatencySamples(), expected);
    EXPECT_EQ (processor.reportedLatency.load(), expected);

    // Going back to 0 shows that prepareToPlay works the latency out afresh and does not keep the
    // larger live value.
    processor.setParameterById ("live_mode", 0.0f);
    processor.prepareToPlay (44100.0, 512);
    EXPECT_EQ (processor.getLatencySamples(), 0);
}

// Counts every change notice and, separately, those flagged as latency changes, so a test can tell
// silence from a notice of another kind.
struct ChangeCounter : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        ++changes;
        if (details.latencyChanged)
            ++latencyChanges;
    }
    int changes = 0, latencyChanges = 0;
};

TEST (CoreHostInterface, UpdateLatencyTellsTheHostOnlyOfAChange)
{
    TesselProcessor processor;
    processor.prepareToPlay (44100.0, 512);
    ChangeCounter counter;
    // Attached after prepareToPlay, so notices raised while preparing are not counted and the
    // counter starts from 0.
    processor.addListener (&counter);

    processor.updateLatency(); // nothing changed
    EXPECT_EQ (counter.changes, 0);

    // Writing the atomic directly skips setParameterById, so the calls to updateLatency below are
    // what bring the reported figure up to date.
    processor.liveMode = true; // as the mirror stands after automation
    processor.updateLatency();
    processor.updateLatency();
    EXPECT_GT (processor.getLatencySamples(), 2048);
    EXPECT_EQ (processor.reportedLatency.load(), processor.getLatencySamples());
    EXPECT_GE (counter.latencyChanges, 1);
    // The baseline is taken after the change has been reported, so one more call with the same
    // state must leave the count where it is.
    const int afterFirst = counter.changes;
    processor.updateLatency();
    EXPECT_EQ (counter.changes, afterFirst);

    processor.liveMode = false;
    processor.updateLatency();
    EXPECT_EQ (processor.getLatencySamples(), 0);
    // The counter is declared after the processor and is destroyed first, so it must be detached
    // here or the processor would keep a dangling listener pointer.
    processor.removeListener (&counter);
}

TEST (CoreLifecycle, ALatencyMessageQueuedAtDestructionDoesNothing)
{
    {
        auto processor = std::make_unique<TesselProcessor>();
        processor->prepareToPlay (44100.0, 512);
        // Live mode makes the wanted latency differ from the 0 reported by prepareToPlay, so a
        // queued update would have real work to do.
        processor->liveMode = true;
        processor->postLatencyUpdate();
        processor->postLatencyUpdate();
        processor.reset(); // the messages are still queued
    }
    // Delivering them must not touch the freed processor (the sanitizer build
    // reports a use after free otherwise).
    for (int i = 0; i < 20; ++i)
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }
    // There is no value to compare: the test passes by getting here after the queue has been
    // drained without a crash.
    SUCCEED();
}

//==============================================================================
// Re-preparing at the same rate keeps what the user made and clears what the
// audio thread holds.
TEST (CoreLifecycle, RepreparingAtTheSameRateKeepsTheVaultAndClearsTheRealTimeState)
{
    TesselProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    swelltest::fillSourceSlot (processor, 0, 9600, [] (int, int i) { return 0.25f * std::sin (0.05f * (float) i); });
    // The trim points and tail start are distinct values inside the 9600-sample source, so a reset
    // or a mix-up of any of them would show below.
    processor.trimIn = 1200;
    processor.trimOut = 7000;
    processor.tailStart = 300;

    // A manual capture in progress, a preview playing.
    processor.captureTransport.armRequested = true;
    juce::AudioBuffer<float> block (2, 256);
    block.clear();
    juce::MidiBuffer midi;
    processor.processBlock (block, midi);
    // One block of 256 must have been recorded first, otherwise the write position of 0 after the
    // second prepare would prove nothing.
    ASSERT_EQ (processor.captureBuffer.writePosition.load(), 256);
    processor.previewEnd = 1000;
    processor.previewPosition = 0;
    processor.previewPlaying = true;

    // Lowered by hand so that the check below sees whether prepareToPlay itself raises it. Kept
    // slots must not be announced as changed.
    processor.slotsChanged = false;
    processor.prepareToPlay (48000.0, 256);

    EXPECT_EQ (processor.sourceSlots[0].numSamples, 9600);
    EXPECT_EQ (processor.trimIn.load(), 1200);
    EXPECT_EQ (processor.trimOut.load(), 7000);
    EXPECT_EQ (processor.tailStart.load(), 300);
    EXPECT_FALSE (processor.slotsChanged.load());
    EXPECT_EQ (processor.captureBuffer.writePosition.load(), 0);
    EXPECT_FALSE (processor.captureBuffer.recording.load());
    // Sixty seconds at the prepared rate plus 8 samples: 8 + 60 * 48000 = 2880008.
    EXPECT_EQ (processor.captureBuffer.capacity, 8 + 60 * 48000);
    EXPECT_FALSE (processor.previewPlaying.load());
    EXPECT_EQ (processor.loadedIRLength.load(), -1);
    EXPECT_EQ (processor.crossfadePosition.load(), -1);
    EXPECT_TRUE (processor.isPrepared.load());
}

//==============================================================================
// The block path stays finite and in bounds whatever the host hands it.
struct BlockCase
{
    const char* name;
    // The size promised to prepareToPlay, which may be smaller than blockSize or 0; the processor
    // has to cope with the mismatch.
    int preparedBlock;
    int channels;
    int blockSize;
    bool live;
};

TEST (CoreBlockPath, OddBlocksAndLayoutsStayFiniteWithTheLivePathOn)
{
    const BlockCase cases[] = {
        { "mono live", 256, 1, 256, true },
        { "block larger than prepared", 64, 2, 1000, true },
        { "prepared with block size 0", 0, 2, 128, true },
        { "single sample blocks", 256, 2, 1, true },
        { "mono dry", 256, 1, 300, false },
    };

    // A fixed seed gives the same noise on every run, so a failing case can be repeated.
    juce::Random random (7);
    juce::MidiBuffer midi;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A fresh processor for each case keeps filter and delay state from leaking into the next
        // one.
        TesselProcessor processor;
        processor.setParameterById ("live_mode", c.live ? 1.0f : 0.0f);
        processor.prepareToPlay (44100.0, c.preparedBlock);
        juce::AudioBuffer<float> block (c.channels, c.blockSize);
        for (int n = 0; n < 20; ++n)
        {
            fillNoise (block, random);
            processor.processBlock (block, midi);
            // A fatal check, so the test ends at the first bad block and the trace names the case.
            ASSERT_TRUE (allFinite (block));
        }
    }
}

TEST (CoreBlockPath, BlocksBeforeTheFirstPrepareAreHandled)
{
    // A host may run a block before it prepares; nothing is sized yet.
    TesselProcessor processor;
    // Live mode is on so that the block asks for the live path while its buffers have not been
    // prepared.
    processor.setParameterById ("live_mode", 1.0f);
    juce::AudioBuffer<float> block (2, 512);
    juce::Random random (3);
    fillNoise (block, random);
    juce::MidiBuffer midi;
    processor.processBlock (block, midi);
    EXPECT_TRUE (allFinite (block));
}

//==============================================================================
// The render thread follows the host tempo in live mode: a drift beyond 1/50
// of the loaded impulse length rebuilds it, a smaller one does not.
class CoreTempoDrift : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor.setParameterById ("live_mode", 1.0f);
        processor.prepareToPlay (44100.0, 512);
        // The response is built in the background, so the test waits for the one-beat length at
        // 120 BPM, 22050 samples. If it never arrives, this fatal failure in SetUp keeps the test
        // body from running.
        ASSERT_TRUE (swelltest::waitUntil ([this] { return processor.loadedIRLength.load() == 22050; }, 20000));
    }

    // Live mode goes off while the processor member is still alive, as members are destroyed only
    // after TearDown.
    void TearDown() override { processor.setParameterById ("live_mode", 0.0f); }

    TesselProcessor processor;
};

TEST_F (CoreTempoDrift, SmallDriftKeepsTheResponseAndLargeDriftRebuildsIt)
{
    // 122 BPM: 21688 samples wanted, 362 away, within 441.
    processor.captureTransport.bpm = 122.0;
    // Nothing signals that a rebuild was skipped, so the test has to let several checks pass. The
    // limit is 22050 / 50 = 441 samples.
    std::this_thread::sleep_for (std::chrono::milliseconds (800)); // three or more checks
    EXPECT_EQ (processor.loadedIRLength.load(), 22050);

    // 125 BPM: 21168 wanted, 882 away; rebuilt at the second check.
    processor.captureTransport.bpm = 125.0;
    EXPECT_TRUE (swelltest::waitUntil ([this] { return processor.loadedIRLength.load() == 21168; }, 20000))
        << processor.loadedIRLength.load();
}
} // namespace
