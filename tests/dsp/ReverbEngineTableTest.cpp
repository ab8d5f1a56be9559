// Every reverb engine across sample rates, knob extremes and inputs: the output
// stays finite and within full scale, Mix 0 hands the input through exactly,
// and a pass after reset repeats the previous pass sample for sample.
#include "DspTestKit.h"


#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <tuple>

namespace
{
using namespace testkit;

constexpr KnobSet allKnobSets[] = { KnobSet::minimum, KnobSet::maximum, KnobSet::defaults, KnobSet::outOfRange, KnobSet::nonFinite };

const char* nameOf (KnobSet set)
{
    switch (set)
    {
        case KnobSet::minimum: return "minimum";
        case KnobSet::maximum: return "maximum";
        case KnobSet::defaults: return "defaults";
        case KnobSet::outOfRange: return "outOfRange";
        case KnobSet::nonFinite: return "nonFinite";
    }
    return "?";
}

ReverbParameters knobsFor (int type, KnobSet set)
{
    // Out of range goes absurdly far above, pre-delay included.
    auto knobs = makeDefaultReverbParameters (type);
    applyKnobSet (knobs, getReverbParameterSpecs (type), set, 1.0e9f);
    return knobs;
}

using TableParam = std::tuple<int, double>; // reverb type, sample rate

class ReverbEngineTable : public ::testing::TestWithParam<TableParam>
{
};

TEST_P (ReverbEngineTable, FiniteBoundedBypassAndRepeatable)
{
    const auto [type, sampleRate] = GetParam();
    auto engine = makeReverb (type);
    ASSERT_NE (engine, nullptr);
    engine->prepare (sampleRate);

    // Long enough for the longest pre-delay and the first trips round the network.
    const int length = static_cast<int> (0.32 * sampleRate);
    const auto impulse = StereoSignal::mono (makeImpulse (length, 0, 1.0f));
    const StereoSignal noise { makeNoise (length, 101u, 1.0f), makeNoise (length, 202u, 1.0f) };
    const int mixIndex = findKnobIndex (getReverbParameterSpecs (type), "Mix");
    ASSERT_GE (mixIndex, 0);

    for (const auto set : allKnobSets)
    {
        SCOPED_TRACE (std::string ("knobs ") + nameOf (set));
        const auto knobs = knobsFor (type, set);

        for (const auto* input : { &impulse, &noise })
        {
            SCOPED_TRACE (input == &impulse ? "impulse" : "noise");
            const auto first = runReverb (*engine, knobs, *input);
            // mix x tanh(wet) + (1 - mix) x dry never leaves full scale.
            EXPECT_TRUE (finiteAndBounded (first, 1.0001f));

            const auto second = runReverb (*engine, knobs, *input);
            EXPECT_EQ (maxAbsDifference (first.left, second.left), 0.0f);
            EXPECT_EQ (maxAbsDifference (first.right, second.right), 0.0f);
        }

        auto dryKnobs = knobs;
        dryKnobs[mixIndex] = 0.0f;
        const auto dry = runReverb (*engine, dryKnobs, noise);
        EXPECT_EQ (maxAbsDifference (dry.left, noise.left), 0.0f);
        EXPECT_EQ (maxAbsDifference (dry.right, noise.right), 0.0f);
    }
}

INSTANTIATE_TEST_SUITE_P (
    AllReverbs,
    ReverbEngineTable,
    ::testing::Combine (::testing::Values (ReverbType::velvetHall, ReverbType::modernSpace, ReverbType::shimmerVerb,
                                           ReverbType::plateVerb, ReverbType::springVerb),
                        ::testing::Values (22050.0, 44100.0, 48000.0, 96000.0, 192000.0)),
    [] (const ::testing::TestParamInfo<TableParam>& info)
    {
        return getReverbTypeId (std::get<0> (info.param)) + "_" + std::to_string (static_cast<int> (std::get<1> (info.param)));
    });

// Engines are usable straight from construction, before any prepare.
TEST (ReverbEngineLifecycle, RunsBeforePrepareAndAfterRepeatedPrepare)
{
    for (int type = ReverbType::velvetHall; type <= ReverbType::springVerb; ++type)
    {
        SCOPED_TRACE (getReverbTypeId (type));
        auto engine = makeReverb (type);
        const auto noise = StereoSignal::mono (makeNoise (4096, 7u, 1.0f));
        EXPECT_TRUE (finiteAndBounded (runReverb (*engine, makeReverbKnobs (type), noise), 1.0001f));

        // A rate change resizes the buffers; a later pass must not read stale sizes.
        engine->prepare (192000.0);
        engine->prepare (22050.0);
        EXPECT_TRUE (finiteAndBounded (runReverb (*engine, knobsFor (type, KnobSet::maximum), noise), 1.0001f));
    }
}
} // namespace
