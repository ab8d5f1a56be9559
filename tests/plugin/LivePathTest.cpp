#include "processor/TesselProcessor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

namespace juce
{
// The framework's one-message pump of the system queue (Linux and Windows).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

// Runs the message loop until the condition holds (or about 10 s pass).
bool pumpMessagesUntil (const std::function<bool()>& condition)
{
    for (int i = 0; i < 5000; ++i)
    {
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }
        if (condition())
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    return condition();
}

juce::AudioBuffer<float> delayResponse (int length, int echo, float gain)
{
    juce::AudioBuffer<float> ir (2, length);
    ir.clear();
    ir.setSample (0, echo, gain);
    ir.setSample (1, echo, gain);
    return ir;
}

// The live path driven directly: responses are handed in by the test (as the
// render thread would), and live mode is set on its mirror so that no
// rebuild of the render thread replaces them.
class LivePath : public ::testing::Test
{
protected:
    static constexpr int irLength = 2400;

    void SetUp() override
    {
        processor.prepareToPlay (rate, blockSize);
        processor.mix = 1.0f; // wet = live_wet, dry = 0
        processor.liveDry = 1.0f;
        processor.liveWet = 1.0f;
        processor.liveMode = true;
    }

    void install (const juce::AudioBuffer<float>& response)
    {
        processor.installLiveImpulse (response, processor.livePrepareGeneration.load());
    }

    std::vector<float> run (const std::vector<float>& input)
    {
        std::vector<float> output (input.size());
        juce::AudioBuffer<float> storage (2, blockSize);
        for (size_t start = 0; start < input.size(); start += blockSize)
        {
            const int n = (int) std::min ((size_t) blockSize, input.size() - start);
            juce::AudioBuffer<float> block (storage.getArrayOfWritePointers(), 2, n);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    block.setSample (c, i, input[start + (size_t) i]);
            processor.processBlock (block, midi);
            for (int i = 0; i < n; ++i)
                output[start + (size_t) i] = block.getSample (0, i);
        }
        return output;
    }

    void runSilence (int blocks) { run (std::vector<float> ((size_t) blocks * blockSize, 0.0f)); }

    // Silent blocks until the stage plays its newest response and has faded
    // its wet path in.
    bool settleStage (int stage)
    {
        for (int attempt = 0; attempt < 3000; ++attempt)
        {
            runSilence (1);
            if (processor.convolutionSlots[(size_t) stage].hasInstalledLatestResponse())
            {
                runSilence (12);
                return true;
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        return false;
    }

    int shifterDelay() const { return processor.liveShifter.getDelay(); }
    int dryDelay() const { return shifterDelay() + irLength - 1 + 2048; }

    static std::vector<float> impulseAt (size_t length, size_t at, float value = 0.5f)
    {
        std::vector<float> v (length, 0.0f);
        v[at] = value;
        return v;
    }

    static size_t peakIndex (const std::vector<float>& v)
    {
        size_t best = 0;
        for (size_t i = 1; i < v.size(); ++i)
            if (std::abs (v[i]) > std::abs (v[best]))
                best = i;
        return best;
    }

    TesselProcessor processor;
    juce::MidiBuffer midi;
};

TEST_F (LivePath, PitchBlendHasNoFlamOfTheShifterDelay)
{
    install (delayResponse (irLength, 0, 1.0f));
    ASSERT_TRUE (settleStage (0));
    processor.mix = 1.0f;
    processor.liveDry = 0.0f;

    for (float blend : { 0.0f, 0.3f, 0.5f, 1.0f })
    {
        SCOPED_TRACE (blend);
        processor.livePitchBlend = blend;
        runSilence (8);
        const auto output = run (impulseAt (8 * blockSize, 100));
        // One echo, at the shifter's delay, whatever the blend.
        EXPECT_NEAR (output[100 + (size_t) shifterDelay()], 0.5f, 1.0e-4f);
        double elsewhere = 0.0;
        for (size_t i = 0; i < output.size(); ++i)
            if (i != 100 + (size_t) shifterDelay())
                elsewhere = std::max (elsewhere, (double) std::abs (output[i]));
        EXPECT_LT (elsewhere, 1.0e-4);
    }
}

// Frequency from the rising zero crossings of v[begin, end).
double risingCrossingFrequency (const std::vector<float>& v, size_t begin, size_t end)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (size_t i = std::max<size_t> (begin, 1); i < std::min (end, v.size()); ++i)
        if (v[i - 1] < 0.0f && v[i] >= 0.0f)
        {
            const double at = (double) (i - 1) + (double) -v[i - 1] / ((double) v[i] - v[i - 1]);
            if (first < 0.0)
                first = at;
            last = at;
            ++crossings;
        }
    return crossings < 2 ? 0.0 : (crossings - 1) * rate / (last - first);
}

// Live on, +12 semitones, blend 1: what reaches the convolution is the input
// an octave up (a response of one unit impulse passes it through unchanged).
TEST_F (LivePath, PitchShiftsTheConvolutionInputUpForPositiveSemitones)
{
    install (delayResponse (irLength, 0, 1.0f));
    ASSERT_TRUE (settleStage (0));
    processor.liveDry = 0.0f;
    processor.livePitchBlend = 1.0f;
    processor.pitchSemis = 12.0f;
    runSilence (8); // past the shifter's ratio glide

    std::vector<float> sine ((size_t) rate);
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = 0.3f * (float) std::sin (2.0 * M_PI * 440.0 * (double) i / rate);
    const auto output = run (sine);
    EXPECT_NEAR (risingCrossingFrequency (output, output.size() / 2, output.size()), 880.0, 10.0);
}

TEST_F (LivePath, ResumingAfterAPauseReplaysNothingOld)
{
    install (delayResponse (irLength, 1200, 0.5f));
    ASSERT_TRUE (settleStage (0));
    processor.mix = 0.5f;

    enum class Pause { liveOff, preview };
    for (auto pause : { Pause::liveOff, Pause::preview })
    {
        // Loud input that is still inside the dry line and the convolution.
        std::vector<float> loud (4 * blockSize);
        for (size_t i = 0; i < loud.size(); ++i)
            loud[i] = 0.6f * std::sin (0.05f * (float) i);
        run (loud);

        if (pause == Pause::liveOff)
        {
            processor.liveMode = false;
            runSilence (1);
            processor.liveMode = true;
        }
        else
        {
            processor.previewBuffer.clear();
            processor.previewPosition = 0;
            processor.previewEnd = blockSize;
            processor.previewGain = 0.0f;
            processor.previewStopRequested = false;
            processor.previewPlaying = true;
            runSilence (2);
            ASSERT_FALSE (processor.previewPlaying.load());
        }

        const auto after = run (std::vector<float> ((size_t) dryDelay() + 4 * blockSize, 0.0f));
        float loudest = 0.0f;
        for (float x : after)
            loudest = std::max (loudest, std::abs (x));
        EXPECT_LT (loudest, 1.0e-6f) << (pause == Pause::liveOff ? "live off and on" : "preview");
    }
}

// Crossfade timing: the swap waits for the new response to play, then the
// response length plus 8192 samples, and crossfades over 4096 samples.
TEST_F (LivePath, SwapWaitsResponseLengthPlus8192ThenCrossfades4096Samples)
{
    install (delayResponse (irLength, 300, 0.5f));
    ASSERT_TRUE (settleStage (0));
    ASSERT_EQ (processor.loadedIRLength.load(), irLength);

    install (delayResponse (irLength, 900, 0.5f));
    EXPECT_TRUE (processor.newIRPending.load());
    EXPECT_EQ (processor.activeConvolutionSlot.load(), 0);

    // Constant input: the crossfade is a ramp between the two echoes of it.
    std::vector<float> one (blockSize, 0.25f);
    long long samples = 0, installedAt = -1, crossfadeAt = -1, swappedAt = -1;
    for (int b = 0; b < 400 && swappedAt < 0; ++b)
    {
        run (one);
        samples += blockSize;
        if (installedAt < 0 && processor.convolutionSlots[1].hasInstalledLatestResponse())
            installedAt = samples;
        if (crossfadeAt < 0 && processor.crossfadePosition.load() >= 0)
            crossfadeAt = samples - blockSize; // started in this block
        if (processor.activeConvolutionSlot.load() == 1)
            swappedAt = samples;
        if (installedAt < 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    ASSERT_GE (installedAt, 0);
    ASSERT_GE (crossfadeAt, 0);
    ASSERT_GE (swappedAt, 0);

    // The block after the one that saw the install counts first.
    const long long wait = crossfadeAt + blockSize - installedAt;
    EXPECT_GE (wait, irLength + 8192);
    EXPECT_LT (wait, irLength + 8192 + blockSize);
    EXPECT_EQ (swappedAt - crossfadeAt, 4096);
    EXPECT_FALSE (processor.newIRPending.load());

    // Now the second response plays.
    runSilence (10);
    const auto output = run (impulseAt (8 * blockSize, 10));
    EXPECT_EQ (peakIndex (output), 10 + (size_t) shifterDelay() + 900);
}

// A response handed over while a crossfade runs must wait for it and land in
// the stage that is idle afterwards, so the newest response ends up heard.
TEST_F (LivePath, NewResponseDuringACrossfadeIsTheOneHeardAtTheEnd)
{
    install (delayResponse (irLength, 300, 0.5f));
    ASSERT_TRUE (settleStage (0));
    install (delayResponse (irLength, 900, 0.5f));

    std::vector<float> one (blockSize, 0.1f);
    for (int b = 0; b < 400 && processor.crossfadePosition.load() < 0; ++b)
    {
        run (one);
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    ASSERT_GE (processor.crossfadePosition.load(), 0);

    std::thread renderThread ([this] { install (delayResponse (irLength, 1500, 0.5f)); });
    // Keep the audio running slowly so the crossfade ends while the other
    // thread waits for it.
    for (int b = 0; b < 20; ++b)
    {
        run (one);
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    renderThread.join();
    EXPECT_EQ (processor.activeConvolutionSlot.load(), 1);
    EXPECT_TRUE (processor.newIRPending.load());

    // Stage 0 now takes the newest response; stage 1 keeps playing meanwhile.
    runSilence (4);
    auto output = run (impulseAt (8 * blockSize, 10));
    EXPECT_EQ (peakIndex (output), 10 + (size_t) shifterDelay() + 900);

    for (int b = 0; b < 600 && processor.newIRPending.load(); ++b)
    {
        run (one);
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    ASSERT_FALSE (processor.newIRPending.load());
    EXPECT_EQ (processor.activeConvolutionSlot.load(), 0);
    runSilence (10);
    output = run (impulseAt (8 * blockSize, 10));
    EXPECT_EQ (peakIndex (output), 10 + (size_t) shifterDelay() + 1500);
}

// The idle stage may rest until a new response reaches it: what is heard is
// the same as with it fed all the time.
TEST (LivePathIdleStage, FeedingItOnlyWhilePendingChangesNothingHeard)
{
    auto runScenario = [] (bool feedAlways)
    {
        TesselProcessor processor;
        processor.prepareToPlay (rate, blockSize);
        processor.mix = 0.5f;
        processor.liveMode = true;
        processor.feedIdleStageAlways = feedAlways;
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> block (2, blockSize);
        juce::Random random (42);

        auto processSilenceUntil = [&] (int stage)
        {
            for (int attempt = 0; attempt < 3000; ++attempt)
            {
                block.clear();
                processor.processBlock (block, midi);
                if (processor.convolutionSlots[(size_t) stage].hasInstalledLatestResponse())
                    return true;
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
            return false;
        };

        juce::AudioBuffer<float> first (2, 4800), second (2, 4800);
        for (int c = 0; c < 2; ++c)
            for (int j = 0; j < 4800; ++j)
            {
                first.setSample (c, j, 0.02f * std::sin (0.01f * (float) j) * (float) j / 4800.0f);
                second.setSample (c, j, 0.02f * std::cos (0.013f * (float) (j + c)) * (float) j / 4800.0f);
            }
        processor.installLiveImpulse (first, processor.livePrepareGeneration.load());
        EXPECT_TRUE (processSilenceUntil (0));
        for (int b = 0; b < 20; ++b) // some music through the first response
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    block.setSample (c, i, random.nextFloat() - 0.5f);
            processor.processBlock (block, midi);
        }
        // Let the music's reverberation die away, then hand over the new
        // response and stop at the very block the idle stage starts playing
        // it: the swap wait counts from there, so both runs reach the swap at
        // the same point whatever the loader thread's timing.
        for (int b = 0; b < 20; ++b)
        {
            block.clear();
            processor.processBlock (block, midi);
        }
        processor.installLiveImpulse (second, processor.livePrepareGeneration.load());
        EXPECT_TRUE (processSilenceUntil (1));

        std::vector<float> heard;
        juce::Random music (7);
        for (int b = 0; b < 80; ++b)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    block.setSample (c, i, music.nextFloat() - 0.5f);
            processor.processBlock (block, midi);
            for (int c = 0; c < 2; ++c)
                heard.insert (heard.end(), block.getReadPointer (c), block.getReadPointer (c) + blockSize);
        }
        EXPECT_EQ (processor.activeConvolutionSlot.load(), 1); // the swap happened
        return heard;
    };

    const auto restingIdle = runScenario (false);
    const auto alwaysFed = runScenario (true);
    ASSERT_EQ (restingIdle.size(), alwaysFed.size());
    double difference = 0.0, level = 0.0;
    for (size_t i = 0; i < restingIdle.size(); ++i)
    {
        difference = std::max (difference, (double) std::abs (restingIdle[i] - alwaysFed[i]));
        level = std::max (level, (double) std::abs (alwaysFed[i]));
    }
    EXPECT_GT (level, 0.1);
    EXPECT_LT (difference, 1.0e-4);
}

// Live mode switched the way host automation does it, with no window open:
// the processor reports the latency itself, and the swell arrives ahead of
// the dry signal, which comes back at the reported latency.
TEST (LivePreverb, ReportsItsLatencyAndPlaysTheSwellIntoTheDrySignal)
{
    TesselProcessor processor;
    processor.prepareToPlay (rate, blockSize);
    processor.setParameterById ("reverb_flavor", 1.0f);
    processor.setParameterById ("live_time", 1.0f); // "1/16": 0.125 s at the default 120 bpm
    processor.setParameterById ("mix", 0.5f);
    EXPECT_EQ (processor.getLatencySamples(), 0);

    processor.setParameterById ("live_mode", 1.0f);
    const int length = processor.getLiveIRLengthSamples();
    ASSERT_EQ (length, 6000);
    const int latency = processor.liveShifter.getDelay() + length - 1 + 2048;
    ASSERT_TRUE (pumpMessagesUntil ([&] { return processor.getLatencySamples() == latency; }))
        << processor.getLatencySamples();
    EXPECT_EQ (processor.loadedIRLength.load(), length);

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> block (2, blockSize);
    for (int attempt = 0; attempt < 3000 && ! processor.convolutionSlots[0].hasInstalledLatestResponse(); ++attempt)
    {
        block.clear();
        processor.processBlock (block, midi);
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    ASSERT_TRUE (processor.convolutionSlots[0].hasInstalledLatestResponse());
    for (int b = 0; b < 12; ++b)
    {
        block.clear();
        processor.processBlock (block, midi);
    }

    const int at = 4 * blockSize + 37;
    std::vector<float> output;
    const int total = at + latency + 8 * blockSize;
    for (int start = 0; start < total; start += blockSize)
    {
        block.clear();
        if (at >= start && at < start + blockSize)
            for (int c = 0; c < 2; ++c)
                block.setSample (c, at - start, 0.5f);
        processor.processBlock (block, midi);
        output.insert (output.end(), block.getReadPointer (0), block.getReadPointer (0) + blockSize);
    }
    for (float x : output)
        ASSERT_TRUE (std::isfinite (x));

    // The dry impulse is back at the reported latency (dry gain 0.5).
    const size_t landing = (size_t) (at + latency);
    EXPECT_NEAR (output[landing], 0.25f, 1.0e-3f);

    // The swell fills the response length before it, rising, and is over
    // 2048 samples before the landing.
    auto energy = [&] (size_t from, size_t to)
    {
        double sum = 0.0;
        for (size_t i = from; i < to; ++i)
            sum += (double) output[i] * output[i];
        return sum;
    };
    const size_t swellEnd = landing - 2048;
    const size_t swellStart = swellEnd - (size_t) length;
    const double early = energy (swellStart, swellStart + (size_t) length / 4);
    const double late = energy (swellEnd - (size_t) length / 4, swellEnd);
    EXPECT_GT (late, 4.0 * early);
    EXPECT_GT (late, 1.0e-4);
    EXPECT_LT (energy (swellEnd + 16, landing), 1.0e-3 * late);
    EXPECT_LT (energy (0, swellStart), 1.0e-9);

    processor.setParameterById ("live_mode", 0.0f);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return processor.getLatencySamples() == 0; }))
        << processor.getLatencySamples();
}
} // namespace
