#include "processor/SplitReverbRunner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

// A reverb split on two threads must give exactly the samples of the same
// engine run a frame at a time, however the render asks for its frames.
namespace
{
// A small engine with state on every side: an input filter, a feedback comb
// with a wobbling read, an output filter with a dry mix.
class SidedEngine final : public ReverbSpace
{
public:
    // Extra work on the output side makes it the slow side, so the loop runs
    // into the ring of frames the output side has not read yet.
    explicit SidedEngine (int slowOutput = 0) : outputWork (slowOutput) {}

    void prepare (double) override { reset(); }
    void reset() override
    {
        inputState = outputState = 0.0f;
        std::fill (std::begin (comb), std::end (comb), 0.0f);
        position = 0;
        phase = 0.0f;
    }
    void setParameters (const ReverbParameters&) override {}
    bool splitsIntoSides() const override { return true; }

    void processInputSide (float inL, float inR, SideFrame& toLoop) override
    {
        inputState += ((inL + inR) * 0.5f - inputState) * 0.3f;
        toLoop.values[0] = inputState;
        toLoop.values[1] = inL - inR;
    }
    void processLoop (const SideFrame& fromInput, float& loopL, float& loopR) override
    {
        phase += 0.001f;
        const int read = (position + 17 + (int) (4.0f * std::sin (phase))) % combLength;
        const float delayed = comb[read];
        comb[position] = fromInput.values[0] + 0.93f * delayed;
        position = (position + 1) % combLength;
        loopL = delayed;
        loopR = delayed * 0.7f + fromInput.values[1] * 0.1f;
    }
    void processOutputSide (float loopL, float loopR, float inL, float inR, float* outL, float* outR) override
    {
        for (int k = 0; k < outputWork; ++k)
            busy = busy + std::sin ((float) k + loopL);
        outputState += (loopL - outputState) * 0.2f;
        *outL = std::tanh (outputState) * 0.8f + inL * 0.2f;
        *outR = loopR * 0.8f + inR * 0.2f;
    }
    void processSample (float inL, float inR, float* outL, float* outR) override
    {
        SideFrame frame;
        processInputSide (inL, inR, frame);
        float loopL = 0.0f, loopR = 0.0f;
        processLoop (frame, loopL, loopR);
        processOutputSide (loopL, loopR, inL, inR, outL, outR);
    }

private:
    static constexpr int combLength = 331;
    float inputState = 0.0f, outputState = 0.0f;
    float comb[combLength] {};
    int position = 0;
    float phase = 0.0f;
    int outputWork = 0;
    volatile float busy = 0.0f;
};

std::vector<float> noiseBursts (int frames, unsigned seed)
{
    std::vector<float> out ((size_t) frames, 0.0f);
    unsigned state = seed;
    for (int i = 0; i < frames / 2; ++i)
    {
        state = state * 1664525u + 1013904223u;
        out[(size_t) i] = ((float) (state >> 8) / 8388608.0f - 1.0f) * std::exp (-(float) (i % 3000) / 500.0f);
    }
    return out;
}

TEST (SplitReverbRunner, GivesTheSamplesOfTheWholeEngineHoweverFramesAreAsked)
{
    constexpr int frames = 40000;
    const auto left = noiseBursts (frames, 3u), right = noiseBursts (frames, 7u);

    SidedEngine whole;
    whole.reset();
    std::vector<float> wantL (frames), wantR (frames);
    for (int i = 0; i < frames; ++i)
        whole.processSample (left[(size_t) i], right[(size_t) i], &wantL[(size_t) i], &wantR[(size_t) i]);

    // Requests as a render makes them: one frame, blocks, one big jump, the rest.
    const std::vector<std::vector<int>> requestTables = {
        { 1, 4097, 8193, 30000, frames },
        { frames },
        { 100, 101, 102, 5000, 5000, 39999, frames + 500 },
    };
    for (size_t t = 0; t < requestTables.size() + 1; ++t)
    {
        SCOPED_TRACE (t);
        // The last round asks for everything at once of an engine whose output side is slow.
        const bool slowOutput = t == requestTables.size();
        SidedEngine split (slowOutput ? 60 : 0);
        split.reset();
        std::vector<float> outL (frames, -9.0f), outR (frames, -9.0f);
        SplitReverbRunner runner;
        ASSERT_TRUE (runner.start (split, left.data(), right.data(), outL.data(), outR.data(), frames, nullptr));
        int done = 0;
        for (int end : slowOutput ? std::vector<int> { frames } : requestTables[t])
        {
            done = runner.extendTo (end);
            EXPECT_EQ (done, std::min (end, frames));
        }
        runner.stop();
        ASSERT_EQ (std::memcmp (outL.data(), wantL.data(), sizeof (float) * frames), 0);
        ASSERT_EQ (std::memcmp (outR.data(), wantR.data(), sizeof (float) * frames), 0);
    }
}

TEST (SplitReverbRunner, MonoRunsTheLeftChannelOnly)
{
    constexpr int frames = 5000;
    const auto mono = noiseBursts (frames, 11u);
    SidedEngine whole, split;
    whole.reset();
    split.reset();
    std::vector<float> want (frames), out (frames);
    for (int i = 0; i < frames; ++i)
    {
        float ignored = 0.0f;
        whole.processSample (mono[(size_t) i], mono[(size_t) i], &want[(size_t) i], &ignored);
    }
    SplitReverbRunner runner;
    ASSERT_TRUE (runner.start (split, mono.data(), nullptr, out.data(), nullptr, frames, nullptr));
    EXPECT_EQ (runner.extendTo (frames), frames);
    runner.stop();
    EXPECT_EQ (std::memcmp (out.data(), want.data(), sizeof (float) * frames), 0);
}

TEST (SplitReverbRunner, CancelEndsThePassAndStopReturns)
{
    constexpr int frames = 200000;
    const auto left = noiseBursts (frames, 5u);
    std::vector<float> outL (frames), outR (frames);
    std::atomic<bool> cancel { true };
    SidedEngine split;
    SplitReverbRunner runner;
    ASSERT_TRUE (runner.start (split, left.data(), left.data(), outL.data(), outR.data(), frames, &cancel));
    EXPECT_EQ (runner.extendTo (frames), 0); // cancelled before the first frame
    runner.stop();

    cancel = false;
    ASSERT_TRUE (runner.start (split, left.data(), left.data(), outL.data(), outR.data(), frames, &cancel));
    EXPECT_EQ (runner.extendTo (70000), 70000);
    cancel = true;
    EXPECT_LT (runner.extendTo (frames), frames); // stops at the next look at the flag
    runner.stop();
}

TEST (SplitReverbRunner, AnEngineThatDoesNotSplitIsRefused)
{
    struct Whole final : ReverbSpace
    {
        void prepare (double) override {}
        void reset() override {}
        void setParameters (const ReverbParameters&) override {}
        void processSample (float inL, float inR, float* outL, float* outR) override { *outL = inL, *outR = inR; }
    } engine;
    float buffer[8] {};
    SplitReverbRunner runner;
    EXPECT_FALSE (runner.start (engine, buffer, buffer, buffer, buffer, 8, nullptr));
    EXPECT_FALSE (runner.isRunning());
    EXPECT_EQ (runner.extendTo (8), 0);
}
} // namespace
