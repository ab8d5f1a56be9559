/*
 * Drives a CaptureTransport with a scripted play head, 4800 samples at a time, and checks when a
 * capture begins, how many samples reach the CaptureBuffer and which song positions are reported.
 * A test picks a mode, places the head, raises armRequested and then runs blocks, since requests
 * are acted on inside update(). The input is a running sample count, so the first captured value
 * reveals the moment recording began. Tests that wait for a capture cap their number of blocks, so
 * a capture that never ends fails instead of hanging.
 */
#include "processor/CaptureTransport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

namespace
{
// A host transport the test moves block by block.
class ScriptedPlayHead : public juce::AudioPlayHead
{
public:
    double bpm = 120.0;
    int numerator = 4, denominator = 4;
    bool playing = true;
    double ppq = 0.0;
    // Left empty, the position info carries no bar start, so the transport has to find the bar
    // lines without one.
    std::optional<double> lastBar;
    std::optional<std::pair<double, double>> loop;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setTimeSignature (TimeSignature { numerator, denominator });
        info.setIsPlaying (playing);
        info.setPpqPosition (ppq);
        if (lastBar)
            info.setPpqPositionOfLastBarStart (*lastBar);
        if (loop)
            info.setLoopPoints (LoopPoints { loop->first, loop->second });
        return info;
    }
};

// Each test gets a new fixture, so buffer, transport, head and sample clock start afresh.
class Capture : public ::testing::Test
{
protected:
    static constexpr double rate = 48000.0;
    static constexpr int block = 4800;

    void SetUp() override
    {
        buffer.prepare (rate);
        transport.sampleRate = rate;
        // Input counts samples since the transport started, so a captured
        // sample tells where in host time it was recorded.
        input.resize ((size_t) block);
    }

    // Runs one block with the play head at its current position, then advances
    // the position by the block when playing.
    void runBlock()
    {
        // A float holds whole numbers exactly up to 16777216, well beyond the longest run here, so
        // the tests can compare captured samples for equality.
        for (int i = 0; i < block; ++i)
            input[(size_t) i] = (float) (sampleClock + i);
        // The null second channel stands for a mono input.
        transport.update (buffer, input.data(), nullptr, block, &head);
        // Moving the head after update() keeps ppq the position of the block's first sample. At
        // 120 bpm a block is 4800 * 120 / (60 * 48000) = 0.2 quarters.
        if (head.playing)
            head.ppq += block * head.bpm / (60.0 * rate);
        // The clock also runs while the host is stopped, unlike ppq.
        sampleClock += block;
    }

    double samplesPerQuarter() const { return 60.0 * rate / head.bpm; }

    CaptureBuffer buffer;
    CaptureTransport transport;
    ScriptedPlayHead head;
    std::vector<float> input;
    double sampleClock = 0.0;
};

TEST_F (Capture, ManualRecordsFromTheArmingBlockUntilStopped)
{
    transport.captureMode = CaptureTransport::manual;
    head.ppq = 3.25;
    transport.armRequested = true;
    runBlock();
    EXPECT_EQ (transport.captureState.load(), CaptureTransport::recording);
    runBlock();
    // The stop takes effect ahead of the audio of the block that sees it: three blocks run, yet
    // two are stored.
    transport.stopRequested = true;
    runBlock();

    EXPECT_TRUE (transport.captured.load());
    EXPECT_EQ (buffer.writePosition.load(), 2 * block);
    EXPECT_EQ (buffer.audio.getSample (0, 0), 0.0f);
    EXPECT_EQ (buffer.audio.getSample (1, 0), 0.0f); // mono input feeds both channels
    EXPECT_DOUBLE_EQ (transport.capturedStartPpq.load(), 3.25);
    // A manual capture has no planned length, and its end position is expected to equal its start.
    EXPECT_DOUBLE_EQ (transport.capturedEndPpq.load(), 3.25);
    runBlock();
    EXPECT_EQ (transport.captureState.load(), CaptureTransport::idle);
}

TEST_F (Capture, TwoBarsStartAndEndOnTheExactBarLineSamples)
{
    transport.captureMode = CaptureTransport::twoBars;
    head.ppq = 1.5;
    transport.armRequested = true;
    // The start lies 12.5 blocks in and the end 52.5 blocks in, so both bar lines fall inside a
    // block and a capture rounded to block edges would fail. The limit of 400 blocks is ample.
    for (int i = 0; i < 400 && ! transport.captured.load(); ++i)
        runBlock();

    ASSERT_TRUE (transport.captured.load());
    // Two 4/4 bars are 8 quarters of 24000 samples each.
    EXPECT_EQ (transport.captureLengthSamples.load(), 192000);
    // Position 4.0 falls 2.5 quarters after the start: 60000 samples in.
    EXPECT_EQ (buffer.audio.getSample (0, 0), 60000.0f);
    EXPECT_EQ (buffer.writePosition.load(), 192000);
    EXPECT_DOUBLE_EQ (transport.capturedStartPpq.load(), 4.0);
    EXPECT_DOUBLE_EQ (transport.capturedEndPpq.load(), 12.0);
    EXPECT_EQ (transport.capturedMode.load(), CaptureTransport::twoBars);
}

TEST_F (Capture, LastBarPositionSetsTheGrid)
{
    transport.captureMode = CaptureTransport::oneBar;
    head.ppq = 5.0;
    // Bars now start at 3.5, 7.5, 11.5 and so on. Counting bars from zero would start the capture
    // at 8.0 instead of 7.5.
    head.lastBar = 3.5;
    transport.armRequested = true;
    for (int i = 0; i < 400 && ! transport.captured.load(); ++i)
    {
        runBlock();
        // Keeps the reported bar start at or before the head: at 7.6 the floor gives 1, hence 7.5.
        head.lastBar = 3.5 + 4.0 * std::floor ((head.ppq - 3.5) / 4.0);
    }
    ASSERT_TRUE (transport.captured.load());
    EXPECT_DOUBLE_EQ (transport.capturedStartPpq.load(), 7.5);
}

TEST_F (Capture, HostLocatorsStartAtTheLoopWrapAndStopAtTheLoopEnd)
{
    transport.captureMode = CaptureTransport::hostLocators;
    head.loop = std::make_pair (8.0, 16.0);
    head.ppq = 10.0;
    transport.armRequested = true;

    // Play to the loop end, then wrap back to 8 as the host does.
    for (int i = 0; i < 1000 && ! transport.captured.load(); ++i)
    {
        runBlock();
        // The overshoot is carried over, so a head at 16.2 continues at 8.2 and the loop keeps its
        // length.
        if (head.ppq >= 16.0)
            head.ppq = 8.0 + (head.ppq - 16.0);
    }
    ASSERT_TRUE (transport.captured.load());
    // With a loop reported, the locators themselves must be used, not the bar fallback.
    EXPECT_FALSE (transport.fallbackActive.load());
    EXPECT_DOUBLE_EQ (transport.capturedStartPpq.load(), 8.0);
    EXPECT_DOUBLE_EQ (transport.capturedEndPpq.load(), 16.0);
    // One loop pass: 8 quarter notes, within a block of the planned length.
    EXPECT_NEAR (buffer.writePosition.load(), 8.0 * samplesPerQuarter(), block);
}

TEST_F (Capture, NextCycleStartsOnAnyBackwardJump)
{
    transport.captureMode = CaptureTransport::nextCycle;
    head.loop = std::make_pair (8.0, 16.0);
    head.ppq = 12.0;
    transport.armRequested = true;
    runBlock();
    // Playing on from 12.0 inside the loop is no new cycle, so the capture must still be waiting.
    EXPECT_EQ (transport.captureState.load(), CaptureTransport::armed);
    head.ppq = 2.0; // jumped before the loop start: mode 5 starts anyway
    runBlock();
    EXPECT_EQ (transport.captureState.load(), CaptureTransport::recording);
    // One block passed while armed, so the first stored sample is number 4800, the first one after
    // the jump.
    EXPECT_EQ (buffer.audio.getSample (0, 0), (float) block);
}

TEST_F (Capture, LocatorsWithoutALoopFallBackToBars)
{
    transport.captureMode = CaptureTransport::hostLocators;
    // Sets the length of the fallback: one 4/4 bar is 4 * 24000 = 96000 samples.
    transport.captureBars = 1;
    head.ppq = 0.5;
    transport.armRequested = true;
    for (int i = 0; i < 400 && ! transport.captured.load(); ++i)
        runBlock();
    ASSERT_TRUE (transport.captured.load());
    EXPECT_TRUE (transport.fallbackActive.load());
    EXPECT_EQ (buffer.writePosition.load(), 96000);
}

TEST_F (Capture, HostStoppingMidCaptureEndsIt)
{
    transport.captureMode = CaptureTransport::fourBars;
    head.ppq = 0.0;
    transport.armRequested = true;
    // Thirty blocks cover 6 quarters, too few to complete the 16 quarters of four bars.
    for (int i = 0; i < 30; ++i)
        runBlock();
    ASSERT_EQ (transport.captureState.load(), CaptureTransport::recording);
    const int recorded = buffer.writePosition.load();

    head.playing = false;
    runBlock();
    EXPECT_TRUE (transport.captured.load());
    EXPECT_FALSE (buffer.recording.load());
    // The block in which the host has stopped must add nothing to what was recorded.
    EXPECT_EQ (buffer.writePosition.load(), recorded);
}

TEST_F (Capture, StopWhileArmedCancelsWithoutACapture)
{
    transport.captureMode = CaptureTransport::oneBar;
    // With the host stopped no bar line arrives, which holds the capture in the armed state.
    head.playing = false;
    transport.armRequested = true;
    runBlock();
    EXPECT_EQ (transport.captureState.load(), CaptureTransport::armed);
    transport.stopRequested = true;
    runBlock();
    EXPECT_EQ (transport.captureState.load(), CaptureTransport::idle);
    EXPECT_FALSE (transport.captured.load());
}

TEST_F (Capture, AFullBufferFinishesAManualCapture)
{
    transport.captureMode = CaptureTransport::manual;
    transport.armRequested = true;
    // For the expected 2880008 samples this is 602: 600 whole blocks, one that supplies the last 8
    // samples and one spare.
    const int blocksToFill = buffer.capacity / block + 2;
    for (int i = 0; i < blocksToFill && ! transport.captured.load(); ++i)
        runBlock();
    EXPECT_TRUE (transport.captured.load());
    EXPECT_TRUE (buffer.full.load());
    EXPECT_EQ (buffer.writePosition.load(), 8 + 60 * 48000);
}

TEST_F (Capture, TransportValuesAreSanitised)
{
    struct Case { double bpm; double expected; };
    // The NaN tempo comes last because runBlock() also turns the head's ppq into NaN with it.
    for (auto c : { Case { 0.0, 1.0 }, Case { 2000.0, 999.0 }, Case { std::nan (""), 120.0 } })
    {
        head.bpm = c.bpm;
        runBlock();
        EXPECT_EQ (transport.bpm.load(), c.expected);
    }
    head.bpm = 120.0;
    head.numerator = 0;
    head.denominator = 100;
    head.ppq = std::nan ("");
    runBlock();
    EXPECT_EQ (transport.timeSigNumerator.load(), 1);
    EXPECT_EQ (transport.timeSigDenominator.load(), 64);
    EXPECT_EQ (transport.ppqPosition.load(), 0.0);

    // Without a play head the transport must report the default tempo and a stopped host, although
    // the block before was playing.
    transport.update (buffer, input.data(), nullptr, block, nullptr);
    EXPECT_EQ (transport.bpm.load(), 120.0);
    EXPECT_FALSE (transport.isPlaying.load());
}
} // namespace
