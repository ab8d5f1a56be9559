// What every delay engine shares around its own sound: knobs that outlive
// prepare and reset, the rate a prepare falls back to, and the Duck knob
// taking the wet part down while the input is loud and giving it back after.
#include "DspTestKit.h"

#include "engines/EngineFactory.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <string>

namespace
{
using namespace testkit;

constexpr int allDelayTypes[] = { DelayType::tapeEcho, DelayType::pedalDigital, DelayType::magneticDrum,
                                  DelayType::tapeWitness, DelayType::coldRack, DelayType::vaultDelay };

// Samples straight through processSample, with no reset or setParameters on the way.
StereoSignal process (DelayMachine& engine, const StereoSignal& input)
{
    StereoSignal out (input.size());
    for (size_t i = 0; i < input.left.size(); ++i)
        engine.processSample (input.left[i], input.right[i], &out.left[i], &out.right[i]);
    return out;
}

::testing::AssertionResult sameSamples (const StereoSignal& a, const StereoSignal& b)
{
    const float difference = std::max (maxAbsDifference (a.left, b.left), maxAbsDifference (a.right, b.right));
    if (difference == 0.0f)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "outputs differ by up to " << difference;
}

// Every knob away from its default but Movement, whose target the vault
// delay's drift blend deliberately carries from pass to pass.
DelayParameters movedKnobs (int type)
{
    return makeDelayKnobs (type, { { "Time", 120.0f }, { "Feedback", 0.6f }, { "Tone", 0.3f }, { "Character", 0.7f },
                                   { "Width", 0.8f }, { "Duck", 0.25f }, { "Mix", 0.9f } });
}

// Knobs set before a prepare are derived again at the new rate, and a reset
// leaves them as they were: all three orders give the same samples.
TEST (DelayEngineLifecycle, KnobsOutlivePrepareAndReset)
{
    const double rate = 96000.0;
    const StereoSignal input { makeNoise (24000, 41u, 0.5f), makeNoise (24000, 42u, 0.5f) };

    for (int type : allDelayTypes)
    {
        SCOPED_TRACE (getDelayTypeId (type));
        const auto knobs = movedKnobs (type);

        auto reference = makeDelayEngine (type);
        reference->prepare (rate);
        reference->setParameters (knobs);
        reference->reset();
        const StereoSignal expected = process (*reference, input);
        ASSERT_GT (rmsOf (expected.left), 0.01f);

        auto setBeforePrepare = makeDelayEngine (type); // at the default rate
        setBeforePrepare->setParameters (knobs);
        setBeforePrepare->prepare (rate);
        EXPECT_TRUE (sameSamples (process (*setBeforePrepare, input), expected)) << "knobs set before prepare";

        auto withoutReset = makeDelayEngine (type);
        withoutReset->prepare (rate);
        withoutReset->setParameters (knobs);
        EXPECT_TRUE (sameSamples (process (*withoutReset, input), expected)) << "reset after the knobs";
    }
}

// A rate no host could mean falls back to 44.1 kHz; others are held to 1 kHz .. 768 kHz.
TEST (DelayEngineLifecycle, UnusableRatesPrepareAsTheRateTheyFallBackTo)
{
    struct Row
    {
        double given;
        double preparedAs;
    };
    const Row rows[] = {
        { 0.0, 44100.0 },
        { -48000.0, 44100.0 },
        { std::numeric_limits<double>::quiet_NaN(), 44100.0 },
        { std::numeric_limits<double>::infinity(), 44100.0 },
        { 100.0, 1000.0 },
        { 5.0e6, 768000.0 },
    };
    const StereoSignal input { makeNoise (8000, 43u, 0.5f), makeNoise (8000, 44u, 0.5f) };

    for (int type : allDelayTypes)
        for (const Row& row : rows)
        {
            SCOPED_TRACE (getDelayTypeId (type) + " prepared at " + std::to_string (row.given));
            const auto knobs = makeDelayKnobs (type, { { "Time", 5.0f }, { "Mix", 1.0f } });
            auto given = makeDelayEngine (type);
            given->prepare (row.given);
            auto fallback = makeDelayEngine (type);
            fallback->prepare (row.preparedAs);
            EXPECT_TRUE (sameSamples (runDelay (*given, knobs, input), runDelay (*fallback, knobs, input)));
        }
}

// A sustained loud input holds full Duck's wet gain at zero: wet only, the
// output is silent while the input plays, and the echoes come back once it
// has stopped. Without Duck the same echoes sound at full level.
TEST (DelayEngineDuck, FullDuckSilencesTheWetUnderLoudInputAndReleasesAfter)
{
    const double rate = 48000.0;
    const int burstEnd = static_cast<int> (0.3 * rate); // a 300 ms echo starts as the burst stops
    const int settled = static_cast<int> (0.05 * rate);
    const int released = static_cast<int> (0.45 * rate);
    const int echoEnd = static_cast<int> (0.6 * rate);

    Signal burstL = makeNoise (echoEnd, 45u, 0.5f);
    Signal burstR = makeNoise (echoEnd, 46u, 0.5f);
    std::fill (burstL.begin() + burstEnd, burstL.end(), 0.0f);
    std::fill (burstR.begin() + burstEnd, burstR.end(), 0.0f);
    const StereoSignal input { burstL, burstR };

    for (int type : allDelayTypes)
    {
        SCOPED_TRACE (getDelayTypeId (type));
        const auto render = [&] (float duck)
        {
            auto engine = makeDelayEngine (type);
            engine->prepare (rate);
            return runDelay (*engine, makeDelayKnobs (type, { { "Time", 300.0f }, { "Duck", duck }, { "Mix", 1.0f } }), input);
        };
        const StereoSignal open = render (0.0f);
        const StereoSignal ducked = render (1.0f);

        for (const Signal* channel : { &ducked.left, &ducked.right })
            EXPECT_EQ (peakOf (*channel, settled, burstEnd), 0.0f) << "ducked while the input is loud";

        const float openEcho = rmsOf (open.left, released, echoEnd);
        ASSERT_GT (openEcho, 0.02f) << "the echo sounds without Duck";
        EXPECT_GT (rmsOf (ducked.left, released, echoEnd), 0.6f * openEcho) << "released after the input stops";
    }
}
} // namespace
