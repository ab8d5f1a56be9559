// A reverb split into input side, loop and output side must give exactly the
// samples of processSample, however far the input side runs ahead of the loop
// and the output side behind it. The pipeline here staggers the sides block
// by block on one thread: any state two sides share shows up as a difference.
#include "DspTestKit.h"


#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace
{
using namespace testkit;

constexpr int allReverbTypes[] = { ReverbType::velvetHall, ReverbType::modernSpace, ReverbType::shimmerVerb,
                                   ReverbType::plateVerb, ReverbType::springVerb };

// Noise bursts decaying over a quarter second, every half second for the
// first 1.5 s, then silence so the tails ring out on their own.
constexpr double burstsSeconds = 1.5;
constexpr double totalSeconds = 2.6;

StereoSignal makeBursts (double sampleRate)
{
    const int length = static_cast<int> (totalSeconds * sampleRate);
    const int burstEnd = static_cast<int> (burstsSeconds * sampleRate);
    const int period = static_cast<int> (0.5 * sampleRate);
    StereoSignal signal { makeNoise (length, 31u, 0.7f), makeNoise (length, 47u, 0.7f) };
    for (int i = 0; i < length; ++i)
    {
        const float envelope = i < burstEnd ? std::exp (-static_cast<float> (i % period) / static_cast<float> (0.06 * sampleRate)) : 0.0f;
        signal.left[static_cast<size_t> (i)] *= envelope;
        signal.right[static_cast<size_t> (i)] *= envelope;
    }
    return signal;
}

//==============================================================================
// Knob sets, as positions along each knob's range; the Mix knob stays audible
// everywhere so the wet path is what gets compared.
struct KnobCase
{
    const char* name;
    float allAt; // every knob at this position, or < 0 for the defaults
    std::vector<std::pair<const char*, float>> positions;
};

const std::vector<KnobCase>& knobCases()
{
    static const std::vector<KnobCase> cases {
        { "defaults", -1.0f, {} },
        { "allAtMinimum", 0.0f, { { "Mix", 1.0f } } },
        { "allAtMaximum", 1.0f, {} },
        { "fullModulation", -1.0f, { { "Mod", 1.0f } } },
        { "smallestSize", -1.0f, { { "Size", 0.0f } } },
        { "largestSize", -1.0f, { { "Size", 1.0f }, { "Decay", 1.0f } } },
        { "noPreDelay", -1.0f, { { "PreDly", 0.0f } } },
        { "longestPreDelay", -1.0f, { { "PreDly", 1.0f } } },
        { "fullShimmer", -1.0f, { { "Shimmer", 1.0f }, { "Mix", 1.0f } } }, // other reverbs: just Mix 1
    };
    return cases;
}

ReverbParameters knobsFor (int type, const KnobCase& knobCase)
{
    const auto knobList = getReverbParameterSpecs (type);
    auto knobs = makeDefaultReverbParameters (type);
    const auto at = [] (const EngineParameterSpec& spec, float position) { return spec.minValue + position * (spec.maxValue - spec.minValue); };

    if (knobCase.allAt >= 0.0f)
        for (size_t i = 0; i < knobList.size(); ++i)
            knobs[static_cast<int> (i)] = at (knobList[i], knobCase.allAt);

    for (const auto& [name, position] : knobCase.positions)
    {
        const int index = findKnobIndex (knobList, name);
        if (index >= 0) // Shimmer only exists on one reverb
            knobs[index] = at (knobList[static_cast<size_t> (index)], position);
    }
    return knobs;
}

//==============================================================================
// Drivers

void runWhole (ReverbSpace& engine, const StereoSignal& input, int from, int to, StereoSignal& out)
{
    for (int i = from; i < to; ++i)
    {
        const auto n = static_cast<size_t> (i);
        engine.processSample (input.left[n], input.right[n], &out.left[n], &out.right[n]);
    }
}

struct Stagger
{
    const char* name;
    int blockSize;
    int inputLead; // blocks the input side runs ahead of the loop; the output side trails the loop by one
};

constexpr Stagger staggers[] = {
    { "inLockstep", 512, 0 },
    { "inputTwoBlocksAhead", 512, 2 },
    { "oddBlocksInputFarAhead", 37, 9 },
};

// Frames [from, to) through the three sides as a render spreads them over
// two threads: each step runs the input side on one block, the loop on the
// block `inputLead` behind it and the output side on the block behind that.
void runStaggered (ReverbSpace& engine, const StereoSignal& input, int from, int to, const Stagger& stagger, StereoSignal& out)
{
    const int count = to - from;
    const int numBlocks = (count + stagger.blockSize - 1) / stagger.blockSize;
    std::vector<ReverbSpace::SideFrame> toLoop (static_cast<size_t> (count));
    std::vector<float> loopL (static_cast<size_t> (count)), loopR (static_cast<size_t> (count));

    const auto blockRange = [&] (int block) { return std::make_pair (block * stagger.blockSize, std::min (count, (block + 1) * stagger.blockSize)); };

    for (int step = 0; step < numBlocks + stagger.inputLead + 1; ++step)
    {
        if (const int block = step; block < numBlocks)
            for (auto [i, end] = blockRange (block); i < end; ++i)
                engine.processInputSide (input.left[static_cast<size_t> (from + i)], input.right[static_cast<size_t> (from + i)], toLoop[static_cast<size_t> (i)]);

        if (const int block = step - stagger.inputLead; block >= 0 && block < numBlocks)
            for (auto [i, end] = blockRange (block); i < end; ++i)
                engine.processLoop (toLoop[static_cast<size_t> (i)], loopL[static_cast<size_t> (i)], loopR[static_cast<size_t> (i)]);

        if (const int block = step - stagger.inputLead - 1; block >= 0 && block < numBlocks)
            for (auto [i, end] = blockRange (block); i < end; ++i)
            {
                const auto n = static_cast<size_t> (from + i);
                engine.processOutputSide (loopL[static_cast<size_t> (i)], loopR[static_cast<size_t> (i)], input.left[n], input.right[n],
                                          &out.left[n], &out.right[n]);
            }
    }
}

bool bitIdentical (const Signal& a, const Signal& b)
{
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
}

// First frame where two signals differ in any bit, for the failure message.
int firstDifference (const Signal& a, const Signal& b)
{
    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        if (std::memcmp (&a[i], &b[i], sizeof (float)) != 0)
            return static_cast<int> (i);
    return a.size() == b.size() ? -1 : static_cast<int> (std::min (a.size(), b.size()));
}

void expectSameBits (const StereoSignal& expected, const StereoSignal& actual)
{
    EXPECT_TRUE (bitIdentical (expected.left, actual.left)) << "left differs from frame " << firstDifference (expected.left, actual.left);
    EXPECT_TRUE (bitIdentical (expected.right, actual.right)) << "right differs from frame " << firstDifference (expected.right, actual.right);
}

//==============================================================================
using SidesParam = std::tuple<int, double, size_t>; // reverb type, sample rate, knob case

class ReverbSides : public ::testing::TestWithParam<SidesParam>
{
};

TEST_P (ReverbSides, StaggeredSidesGiveProcessSampleBitForBit)
{
    const auto [type, sampleRate, caseIndex] = GetParam();
    const auto knobs = knobsFor (type, knobCases()[caseIndex]);
    const auto input = makeBursts (sampleRate);
    const int length = input.size();

    auto whole = makeReverb (type);
    whole->prepare (sampleRate);
    whole->setParameters (knobs);
    StereoSignal expected (length);
    runWhole (*whole, input, 0, length, expected);

    // The comparison means something only if the tail (input silent) carries
    // the wet path at all; Output at -24 dB and the shortest decay keep it faint.
    const int burstEnd = static_cast<int> (burstsSeconds * sampleRate);
    EXPECT_GT (rmsOf (expected.left, burstEnd, burstEnd + static_cast<int> (0.2 * sampleRate)), 1.0e-7f);
    EXPECT_TRUE (finiteAndBounded (expected, 1.0001f));

    for (const auto& stagger : staggers)
    {
        SCOPED_TRACE (stagger.name);
        auto split = makeReverb (type);
        split->prepare (sampleRate);
        split->setParameters (knobs);
        StereoSignal actual (length);
        runStaggered (*split, input, 0, length, stagger, actual);
        expectSameBits (expected, actual);
    }
}

INSTANTIATE_TEST_SUITE_P (
    AllReverbs,
    ReverbSides,
    ::testing::Combine (::testing::ValuesIn (allReverbTypes), ::testing::Values (44100.0, 48000.0),
                        ::testing::Range (size_t { 0 }, knobCases().size())),
    [] (const ::testing::TestParamInfo<SidesParam>& info)
    {
        return getReverbTypeId (std::get<0> (info.param)) + "_" + std::to_string (static_cast<int> (std::get<1> (info.param))) + "_"
               + knobCases()[std::get<2> (info.param)].name;
    });

// Knobs change and a reset happens only while no side runs: with the
// pipeline drained at that frame, the split engine still follows the whole one.
TEST (ReverbSidesKnobChange, DrainedPipelineFollowsKnobChangesAndReset)
{
    constexpr double sampleRate = 48000.0;
    const auto input = makeBursts (sampleRate);
    const int length = input.size();
    const int change = static_cast<int> (0.7 * sampleRate) + 11;
    const int restart = static_cast<int> (1.2 * sampleRate) + 5;

    for (const int type : allReverbTypes)
    {
        SCOPED_TRACE (getReverbTypeId (type));
        const auto before = knobsFor (type, knobCases()[0]);
        const auto after = knobsFor (type, knobCases()[2]);

        auto whole = makeReverb (type);
        auto split = makeReverb (type);
        StereoSignal expected (length), actual (length);
        for (auto* engine : { whole.get(), split.get() })
        {
            engine->prepare (sampleRate);
            engine->setParameters (before);
        }

        runWhole (*whole, input, 0, change, expected);
        runStaggered (*split, input, 0, change, staggers[1], actual);
        whole->setParameters (after);
        split->setParameters (after);
        runWhole (*whole, input, change, restart, expected);
        runStaggered (*split, input, change, restart, staggers[2], actual);
        whole->reset();
        split->reset();
        runWhole (*whole, input, restart, length, expected);
        runStaggered (*split, input, restart, length, staggers[1], actual);

        expectSameBits (expected, actual);
    }
}

TEST (ReverbSidesSupport, EveryReverbSplits)
{
    for (const int type : allReverbTypes)
        EXPECT_TRUE (makeReverb (type)->splitsIntoSides()) << getReverbTypeId (type);
}
} // namespace
