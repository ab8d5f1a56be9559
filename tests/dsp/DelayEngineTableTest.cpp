// Every delay engine across sample rates, knob extremes and inputs: the output
// stays finite (and bounded where the engine saturates its output), Mix 0 is
// an exact bypass, and a pass after reset repeats the previous one wherever no
// random state is meant to carry over.
#include "DspTestKit.h"

#include "engines/EngineFactory.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <tuple>

namespace
{
using namespace testkit;

enum class Input { impulse, noise };

DelayParameters knobsFor (int type, KnobSet set)
{
    // Out of range goes absurdly far above, Time included.
    auto knobs = makeDefaultDelayParameters (type);
    applyKnobSet (knobs, getDelayParameterSpecs (type), set, 1.0e6f);
    return knobs;
}

// The effective value of a knob after the non-finite rule and the clamp.
float effectiveKnob (int type, const DelayParameters& knobs, const char* name)
{
    const auto knobList = getDelayParameterSpecs (type);
    const int index = findKnobIndex (knobList, name);
    const auto& knobInfo = knobList[static_cast<size_t> (index)];
    const float raw = std::isfinite (knobs[index]) ? knobs[index] : knobInfo.defaultValue;
    return std::clamp (raw, knobInfo.minValue, knobInfo.maxValue);
}

// Reset restarts everything except the tape echo's dropout level (which only
// matters once dropouts can happen, Character > 0) and the vault delay's drift
// walk (enabled once its depth exceeds 1e-4 samples).
bool resetRepeatsExactly (int type, const DelayParameters& knobs, double sampleRate)
{
    if (type == DelayType::tapeEcho)
        return effectiveKnob (type, knobs, "Character") == 0.0f;
    if (type == DelayType::vaultDelay)
    {
        const float a = std::min (1.0f, 0.55f * effectiveKnob (type, knobs, "Movement"));
        return 0.0007 * sampleRate * a * a <= 1.0e-4;
    }
    return true;
}

// The digital pedal sums its wet pair without a tanh. Its loop writes at most
// 0.95 + 1, the tilt can lift that by up to 1 + 2 * 1.8, and full width adds
// half the other channel again: a generous ceiling of 24.
float outputBound (int type)
{
    return type == DelayType::pedalDigital ? 24.0f : 1.0001f;
}

StereoSignal makeInput (Input input, int numSamples)
{
    if (input == Input::impulse)
        return StereoSignal::mono (makeImpulse (numSamples));
    return { makeNoise (numSamples, 101u), makeNoise (numSamples, 202u) };
}

const char* knobSetName (KnobSet set)
{
    switch (set)
    {
        case KnobSet::minimum: return "Min";
        case KnobSet::maximum: return "Max";
        case KnobSet::defaults: return "Default";
        case KnobSet::outOfRange: return "OutOfRange";
        case KnobSet::nonFinite: return "NonFinite";
    }
    return "?";
}

using TableCase = std::tuple<int, double, KnobSet, Input>;

std::string caseName (const ::testing::TestParamInfo<TableCase>& info)
{
    const int type = std::get<0> (info.param);
    const auto rate = static_cast<int> (std::get<1> (info.param));
    const Input input = std::get<3> (info.param);
    return getDelayTypeId (type) + "_" + std::to_string (rate) + "_" + knobSetName (std::get<2> (info.param))
           + (input == Input::impulse ? "_Impulse" : "_Noise");
}

class DelayEngineTable : public ::testing::TestWithParam<TableCase>
{
};

TEST_P (DelayEngineTable, FiniteBoundedBypassAndRepeatable)
{
    const auto [type, sampleRate, set, inputKind] = GetParam();
    auto engine = makeDelayEngine (type);
    ASSERT_NE (engine, nullptr);
    engine->prepare (sampleRate);

    // Short passes keep the table quick; the shortest times still run the
    // loop many times over (longer times are measured in the property tests).
    const int numSamples = 6000;
    const StereoSignal input = makeInput (inputKind, numSamples);
    const DelayParameters knobs = knobsFor (type, set);

    const StereoSignal first = runDelay (*engine, knobs, input);
    EXPECT_TRUE (finiteAndBounded (first, outputBound (type)));

    const StereoSignal second = runDelay (*engine, knobs, input);
    EXPECT_TRUE (finiteAndBounded (second, outputBound (type)));
    if (resetRepeatsExactly (type, knobs, sampleRate))
    {
        EXPECT_EQ (maxAbsDifference (first.left, second.left), 0.0f);
        EXPECT_EQ (maxAbsDifference (first.right, second.right), 0.0f);
    }

    // Mix 0 is an exact bypass (the wet path still runs, so it must stay finite).
    DelayParameters dryKnobs = knobs;
    dryKnobs[findKnobIndex (getDelayParameterSpecs (type), "Mix")] = 0.0f;
    const StereoSignal dryInput = makeInput (inputKind, 2000);
    const StereoSignal dry = runDelay (*engine, dryKnobs, dryInput);
    EXPECT_EQ (maxAbsDifference (dry.left, dryInput.left), 0.0f);
    EXPECT_EQ (maxAbsDifference (dry.right, dryInput.right), 0.0f);
}

INSTANTIATE_TEST_SUITE_P (
    AllDelays, DelayEngineTable,
    ::testing::Combine (::testing::Range (1, DelayType::count + 1),
                        ::testing::Values (22050.0, 44100.0, 48000.0, 96000.0, 192000.0),
                        ::testing::Values (KnobSet::minimum, KnobSet::maximum, KnobSet::defaults, KnobSet::outOfRange, KnobSet::nonFinite),
                        ::testing::Values (Input::impulse, Input::noise)),
    caseName);
} // namespace
