// Measured properties of the five reverbs: onsets, pre-delay shifts, decay
// times, channel identity at zero width, the shimmer's octave and stability,
// the plate's rate independence and the spring's delay and dispersion.
#include "DspTestKit.h"

#include "engines/ModernSpace.h"
#include "engines/PlateVerb.h"
#include "engines/ShimmerVerb.h"
#include "engines/SpringVerb.h"
#include "engines/VelvetHall.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>

namespace
{
using namespace testkit;

std::unique_ptr<ReverbSpace> makeReverb (int type, double sampleRate)
{
    std::unique_ptr<ReverbSpace> engine;
    switch (type)
    {
        case ReverbType::velvetHall: engine = std::make_unique<VelvetHall>(); break;
        case ReverbType::modernSpace: engine = std::make_unique<ModernSpace>(); break;
        case ReverbType::shimmerVerb: engine = std::make_unique<ShimmerVerb>(); break;
        case ReverbType::plateVerb: engine = std::make_unique<PlateVerb>(); break;
        case ReverbType::springVerb: engine = std::make_unique<SpringVerb>(); break;
        default: return nullptr;
    }
    engine->prepare (sampleRate);
    return engine;
}

constexpr int allReverbTypes[] = { ReverbType::velvetHall, ReverbType::modernSpace, ReverbType::shimmerVerb,
                                   ReverbType::plateVerb, ReverbType::springVerb };

// The ninth knob is "Duck" everywhere but the shimmer, where it is "Shimmer".
KnobOverrides wetOnly (int type)
{
    return { { "Mix", 1.0f }, { type == ReverbType::shimmerVerb ? "Shimmer" : "Duck", 0.0f } };
}

KnobOverrides with (KnobOverrides base, const KnobOverrides& more)
{
    base.insert (base.end(), more.begin(), more.end());
    return base;
}

Signal impulseResponse (int type, double sampleRate, const KnobOverrides& knobs, double seconds)
{
    auto engine = makeReverb (type, sampleRate);
    const auto input = StereoSignal::mono (makeImpulse (static_cast<int> (seconds * sampleRate)));
    return runReverb (*engine, makeReverbKnobs (type, knobs), input).left;
}

// Largest |later[i + shift] - earlier[i]|, and the largest |later| before the shift.
struct ShiftMismatch
{
    float afterShift = 0.0f;
    float beforeShift = 0.0f;
};

ShiftMismatch compareShifted (const Signal& earlier, const Signal& later, int shift)
{
    ShiftMismatch m;
    for (int i = 0; i < shift && i < static_cast<int> (later.size()); ++i)
        m.beforeShift = std::max (m.beforeShift, std::fabs (later[static_cast<size_t> (i)]));
    for (size_t i = 0; i + static_cast<size_t> (shift) < later.size(); ++i)
        m.afterShift = std::max (m.afterShift, std::fabs (later[i + static_cast<size_t> (shift)] - earlier[i]));
    return m;
}

// First index at or after `from` whose magnitude reaches `fraction` of the
// largest magnitude from there on.
int onsetFrom (const Signal& s, int from, float fraction)
{
    return onsetIndex (s, fraction, from);
}

//==============================================================================
// Pre-delay

// With modulation off, the engines whose networks run independently of any
// free-running oscillator are time-invariant, so a pre-delay must move the whole
// response by exactly its length: early taps, network and all. A sub-sample
// pre-delay is no pre-delay.
struct ShiftCase
{
    int type;
    float preDelayMs;
    int expectedShift; // samples at 48 kHz
};

TEST (ReverbEngineProperties, PreDelayShiftsWholeResponseByExactlyItsLength)
{
    constexpr double rate = 48000.0;
    const ShiftCase cases[] = {
        { ReverbType::velvetHall, 0.01f, 0 },
        { ReverbType::velvetHall, 10.0f, 480 },
        { ReverbType::velvetHall, 250.0f, 12000 }, // longest pre-delay with the farthest early tap
        { ReverbType::modernSpace, 0.01f, 0 },
        { ReverbType::modernSpace, 15.0f, 720 },
        { ReverbType::modernSpace, 200.0f, 9600 },
        { ReverbType::shimmerVerb, 0.01f, 0 }, // Shimmer 0 keeps the free-running shifter out
        { ReverbType::shimmerVerb, 150.0f, 7200 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (getReverbTypeId (c.type) + " pre-delay " + std::to_string (c.preDelayMs) + " ms");
        const auto base = with (wetOnly (c.type), { { "Size", 1.0f }, { "Mod", 0.0f } });
        const double seconds = 0.45;
        const auto reference = impulseResponse (c.type, rate, with (base, { { "PreDly", 0.0f } }), seconds);
        const auto delayed = impulseResponse (c.type, rate, with (base, { { "PreDly", c.preDelayMs } }), seconds);

        ASSERT_GT (peakOf (reference, 0, static_cast<int> (0.1 * rate)), 1.0e-3f) << "no early response without pre-delay";
        const auto mismatch = compareShifted (reference, delayed, c.expectedShift);
        EXPECT_LT (mismatch.beforeShift, 1.0e-6f);
        EXPECT_LT (mismatch.afterShift, 1.0e-4f);
    }
}

// Engines with a free-running modulator still move their onset by exactly the
// pre-delay, and a sub-sample pre-delay must not reach back a whole buffer.
TEST (ReverbEngineProperties, PreDelayMovesOnsetOfModulatedEngines)
{
    for (const double rate : { 44100.0, 96000.0 })
        for (const int type : { ReverbType::plateVerb, ReverbType::springVerb })
        {
            SCOPED_TRACE (getReverbTypeId (type) + " at " + std::to_string (rate));
            const auto base = wetOnly (type);
            const auto none = impulseResponse (type, rate, with (base, { { "PreDly", 0.0f } }), 0.3);
            const auto subSample = impulseResponse (type, rate, with (base, { { "PreDly", 0.005f } }), 0.3);
            const auto twentyMs = impulseResponse (type, rate, with (base, { { "PreDly", 20.0f } }), 0.3);

            const int onsetNone = onsetFrom (none, 0, 0.05f);
            ASSERT_GE (onsetNone, 0);
            EXPECT_EQ (onsetFrom (subSample, 0, 0.05f), onsetNone);
            EXPECT_NEAR (onsetFrom (twentyMs, 0, 0.05f) - onsetNone, 0.02 * rate, 1.0);
        }
}

//==============================================================================
// Non-finite knobs

TEST (ReverbEngineProperties, NonFiniteKnobsBehaveExactlyLikeDefaults)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (const int type : allReverbTypes)
    {
        SCOPED_TRACE (getReverbTypeId (type));
        auto engine = makeReverb (type, 44100.0);
        const StereoSignal noise { makeNoise (8192, 3u, 0.8f), makeNoise (8192, 4u, 0.8f) };
        const auto defaults = runReverb (*engine, makeDefaultReverbParameters (type), noise);

        ReverbParameters broken;
        for (int i = 0; i < kReverbKnobCount; ++i)
            broken[i] = (i % 3 == 0) ? nan : (i % 3 == 1 ? inf : -inf);
        const auto fromBroken = runReverb (*engine, broken, noise);
        EXPECT_EQ (maxAbsDifference (defaults.left, fromBroken.left), 0.0f);
        EXPECT_EQ (maxAbsDifference (defaults.right, fromBroken.right), 0.0f);
    }
}

//==============================================================================
// Width

TEST (ReverbEngineProperties, WidthZeroGivesIdenticalChannelsAndWidthOneDoesNot)
{
    for (const int type : allReverbTypes)
    {
        SCOPED_TRACE (getReverbTypeId (type));
        auto engine = makeReverb (type, 44100.0);
        const int n = 22050;
        const StereoSignal input { makeNoise (n, 11u, 0.5f), makeNoise (n, 12u, 0.5f) };

        const auto narrow = runReverb (*engine, makeReverbKnobs (type, with (wetOnly (type), { { "Width", 0.0f } })), input);
        EXPECT_EQ (maxAbsDifference (narrow.left, narrow.right), 0.0f);

        const auto wide = runReverb (*engine, makeReverbKnobs (type, with (wetOnly (type), { { "Width", 1.0f } })), input);
        EXPECT_LT (correlation (wide.left, wide.right, n / 2), 0.95);
    }
}

// The output low-cut works on the side as well as the mid, so the bass keeps
// the stereo image of the rest of the tail instead of turning anti-phase
// (cutting only the mid left the bass almost all side). Width above 0.5
// still widens the bass as much as everything else.
TEST (ReverbEngineProperties, BassBelowTheOutputLowCutKeepsTheTailsStereoImage)
{
    const double rate = 48000.0;
    // Half a second of mono noise, then the tail on its own.
    Signal burst = makeNoise (static_cast<int> (4.0 * rate), 17u, 0.5f);
    const int tailStart = static_cast<int> (0.5 * rate);
    std::fill (burst.begin() + tailStart, burst.end(), 0.0f);
    const auto input = StereoSignal::mono (burst);
    for (int type : allReverbTypes)
    {
        SCOPED_TRACE (getReverbTypeId (type));
        auto engine = makeReverb (type, rate);
        const auto imageAt = [&] (float width, double& bass, double& broadband)
        {
            const auto tail = runReverb (*engine, makeReverbKnobs (type, with (wetOnly (type), { { "Width", width } })), input);
            broadband = correlation (tail.left, tail.right, tailStart);
            bass = correlation (bandPass (tail.left, 40.0, 90.0, rate), bandPass (tail.right, 40.0, 90.0, rate), tailStart);
        };
        double neutralBass = 0.0, neutralBroadband = 0.0, wideBass = 0.0, wideBroadband = 0.0;
        imageAt (0.5f, neutralBass, neutralBroadband);
        imageAt (1.0f, wideBass, wideBroadband);

        // Cutting only the mid put the bass 0.65 to 0.8 below the broadband figure.
        EXPECT_NEAR (neutralBass, neutralBroadband, 0.3) << "at neutral width";
        EXPECT_LT (wideBass, neutralBass - 0.1) << "full width widens the bass";
        EXPECT_LT (wideBroadband, neutralBroadband - 0.1) << "and the rest";
    }
}

//==============================================================================
// VelvetHall

TEST (ReverbEngineProperties, VelvetHallDecayGrowsWithDecayAndNeverRisesLate)
{
    constexpr double rate = 22050.0;
    double previousT30 = 0.0;
    for (const float decay : { 0.0f, 0.3f, 0.6f })
    {
        SCOPED_TRACE ("Decay " + std::to_string (decay));
        const auto ir = impulseResponse (ReverbType::velvetHall, rate, with (wetOnly (ReverbType::velvetHall), { { "Decay", decay } }), 4.0);

        const double t30 = t30Seconds (ir, rate);
        const double nominal = 0.71 * std::exp (3.23 * decay);
        EXPECT_GT (t30, previousT30);
        // Damping shortens the highs a little; the level-weighted figure stays near the curve.
        EXPECT_GT (t30, 0.75 * nominal);
        EXPECT_LT (t30, 1.1 * nominal);
        previousT30 = t30;

        // Past the build-up, every 100 ms is no louder than the one before.
        const int window = static_cast<int> (0.1 * rate);
        for (int start = 2 * window; start + 2 * window <= static_cast<int> (ir.size()); start += window)
        {
            const float before = rmsOf (ir, start, start + window);
            const float after = rmsOf (ir, start + window, start + 2 * window);
            if (before < 1.0e-7f)
                break; // down in the rounding noise
            EXPECT_LE (after, before * 1.06f) << "energy rises at " << (start + window) / rate << " s";
        }
    }
}

//==============================================================================
// ModernSpace

TEST (ReverbEngineProperties, ModernSpaceFirstArrivalIsTheFirstEarlyTap)
{
    constexpr double rate = 48000.0;
    struct Case { float size; float preDelayMs; };
    for (const auto c : { Case { 0.0f, 0.0f }, Case { 0.5f, 15.0f }, Case { 1.0f, 40.0f } })
    {
        SCOPED_TRACE ("Size " + std::to_string (c.size) + " PreDly " + std::to_string (c.preDelayMs));
        const auto ir = impulseResponse (ReverbType::modernSpace, rate,
                                         with (wetOnly (ReverbType::modernSpace), { { "Size", c.size }, { "PreDly", c.preDelayMs } }), 0.25);
        // The first tap sits (Size + 0.5) x 7.3 ms behind the pre-delay, counted from the next write.
        const double expected = ((c.size + 0.5) * 7.3 + c.preDelayMs) * 0.001 * rate - 1.0;
        EXPECT_NEAR (onsetFrom (ir, 0, 0.1f), expected, 1.0);
        EXPECT_LT (peakOf (ir, 0, static_cast<int> (expected) - 1), 1.0e-6f) << "output before the first tap";
    }
}

TEST (ReverbEngineProperties, ModernSpaceT30RisesWithDecay)
{
    constexpr double rate = 22050.0;
    double previousT30 = 0.0;
    for (const float decay : { 0.0f, 0.35f, 0.7f })
    {
        SCOPED_TRACE ("Decay " + std::to_string (decay));
        const auto ir = impulseResponse (ReverbType::modernSpace, rate, with (wetOnly (ReverbType::modernSpace), { { "Decay", decay } }), 4.0);
        const double t30 = t30Seconds (ir, rate);
        const double nominal = 0.85 * std::exp (2.65 * decay);
        EXPECT_GT (t30, previousT30 * 1.5);
        EXPECT_GT (t30, 0.7 * nominal);
        EXPECT_LT (t30, 1.1 * nominal);
        previousT30 = t30;
    }
}

//==============================================================================
// ShimmerVerb

double bandEnergy (const Signal& s, double centreHz, double sampleRate, int begin, int end)
{
    // Every Goertzel bin within 6 % of the centre: the shifter's sweep and the
    // line modulation spread the octave over neighbouring bins.
    const double step = sampleRate / (end - begin);
    double sum = 0.0;
    for (double f = centreHz * 0.94; f <= centreHz * 1.06; f += step)
    {
        const double a = bandAmplitude (s, f, sampleRate, begin, end);
        sum += a * a;
    }
    return sum;
}

TEST (ReverbEngineProperties, ShimmerPutsAnOctaveIntoTheTail)
{
    constexpr double rate = 22050.0;
    for (const double frequency : { 300.0, 500.0, 700.0 })
    {
        SCOPED_TRACE ("burst at " + std::to_string (frequency) + " Hz");
        const int n = static_cast<int> (1.6 * rate);
        const int burst = static_cast<int> (0.2 * rate);
        Signal input (static_cast<size_t> (n), 0.0f);
        const auto sine = makeSine (burst, frequency, rate, 0.5f);
        for (int i = 0; i < burst; ++i)
            input[static_cast<size_t> (i)] = sine[static_cast<size_t> (i)] * 0.5f * (1.0f - std::cos (6.2831853f * i / burst));

        auto engine = makeReverb (ReverbType::shimmerVerb, rate);
        double octave[2] {};
        for (const int amount : { 0, 1 })
        {
            const auto knobs = makeReverbKnobs (ReverbType::shimmerVerb, { { "Mix", 1.0f }, { "Shimmer", static_cast<float> (amount) } });
            const auto out = runReverb (*engine, knobs, StereoSignal::mono (input));
            octave[amount] = bandEnergy (out.left, 2.0 * frequency, rate, static_cast<int> (0.5 * rate), n);
        }
        EXPECT_GT (octave[1], 10.0 * octave[0]);
    }
}

TEST (ReverbEngineProperties, ShimmerAtEveryKnobMaximumKeepsFalling)
{
    constexpr double rate = 22050.0;
    const auto knobList = getReverbParameterSpecs (ReverbType::shimmerVerb);
    ReverbParameters knobs;
    for (int i = 0; i < kReverbKnobCount; ++i)
        knobs[i] = knobList[static_cast<size_t> (i)].maxValue;

    const int n = static_cast<int> (6.0 * rate);
    auto burst = makeNoise (n, 21u, 1.0f);
    std::fill (burst.begin() + static_cast<long> (0.1 * rate), burst.end(), 0.0f);

    auto engine = makeReverb (ReverbType::shimmerVerb, rate);
    const auto out = runReverb (*engine, knobs, StereoSignal::mono (burst));
    const int second = static_cast<int> (rate);
    float previous = rmsOf (out.left, second, 2 * second);
    ASSERT_GT (previous, 1.0e-4f) << "no tail to judge";
    for (int start = 2 * second; start + second <= n; start += second)
    {
        const float level = rmsOf (out.left, start, start + second);
        EXPECT_LT (level, previous * 0.9f) << "tail not falling at " << start / rate << " s";
        previous = level;
    }
}

//==============================================================================
// PlateVerb

TEST (ReverbEngineProperties, PlateDecayAndOnsetDoNotDependOnTheRate)
{
    struct Measure { double t30; double onsetSeconds; };
    const auto measure = [] (double rate)
    {
        const auto ir = impulseResponse (ReverbType::plateVerb, rate, wetOnly (ReverbType::plateVerb), 2.5);
        return Measure { t30Seconds (ir, rate), onsetFrom (ir, 0, 0.1f) / rate };
    };
    const auto at44 = measure (44100.0);
    const auto at96 = measure (96000.0);
    ASSERT_GT (at44.t30, 0.0);
    ASSERT_GT (at44.onsetSeconds, 0.0);
    EXPECT_NEAR (at96.t30 / at44.t30, 1.0, 0.1);
    EXPECT_NEAR (at96.onsetSeconds / at44.onsetSeconds, 1.0, 0.1);
}

//==============================================================================
// SpringVerb

TEST (ReverbEngineProperties, SpringEchoArrivesAfterTheSpringTimeOfItsSize)
{
    constexpr double rate = 44100.0;
    for (const float size : { 0.0f, 0.5f, 1.0f })
    {
        SCOPED_TRACE ("Size " + std::to_string (size));
        const auto ir = impulseResponse (ReverbType::springVerb, rate,
                                         with (wetOnly (ReverbType::springVerb), { { "Size", size }, { "PreDly", 0.0f }, { "Width", 0.0f } }), 0.12);
        // The input's kick rings first; the first trip through the spring's line
        // follows after 60 x Size + 20 ms.
        const double springSeconds = (60.0 * size + 20.0) * 0.001;
        const int echo = onsetFrom (ir, static_cast<int> (0.01 * rate), 0.5f);
        EXPECT_GE (echo, static_cast<int> (springSeconds * rate) - 1);
        EXPECT_LE (echo, static_cast<int> ((springSeconds + 0.0015) * rate));
    }
}

// Time of the strongest short-window component at frequencyHz in [begin, end).
double peakTime (const Signal& s, double frequencyHz, double rate, int begin, int end)
{
    constexpr int window = 64;
    double best = -1.0;
    int bestCentre = begin;
    for (int start = begin; start + window <= end; start += 2)
    {
        const double a = bandAmplitude (s, frequencyHz, rate, start, start + window);
        if (a > best)
        {
            best = a;
            bestCentre = start + window / 2;
        }
    }
    return bestCentre / rate;
}

TEST (ReverbEngineProperties, SpringDispersionDelaysHighsBehindLows)
{
    constexpr double rate = 22050.0;
    for (const float size : { 0.5f, 1.0f })
    {
        SCOPED_TRACE ("Size " + std::to_string (size));
        const auto ir = impulseResponse (ReverbType::springVerb, rate,
                                         with (wetOnly (ReverbType::springVerb), { { "Size", size }, { "PreDly", 0.0f }, { "Diffuse", 0.0f } }), 0.05);
        // The kick's ring, well before the first echo (50 ms at Size 0.5).
        const int end = static_cast<int> (0.02 * rate);
        const double low = peakTime (ir, 1000.0, rate, 0, end);
        const double high = peakTime (ir, 0.36 * rate, rate, 0, end);
        // 60 + 60 x Size first-order stages at 0.62: about 0.23 sample each at the
        // bottom, about 1.1 near 8 kHz.
        EXPECT_GT (high - low, 0.001 + 0.002 * size);
    }
}

// The restructured chain against the plain stage-by-stage recurrence.
TEST (ReverbEngineProperties, SpringDispersionMatchesStageByStageChain)
{
    struct Stage { float previousInput = 0.0f; float previousOutput = 0.0f; };
    std::vector<Stage> reference[2] = { std::vector<Stage> (SpringDispersion::maxStages), std::vector<Stage> (SpringDispersion::maxStages) };
    const auto runReference = [&] (int chain, int stages, float y)
    {
        for (int k = 0; k < stages; ++k)
        {
            auto& s = reference[chain][static_cast<size_t> (k)];
            const float out = 0.62f * y + s.previousInput - 0.62f * s.previousOutput;
            s.previousInput = y;
            s.previousOutput = out;
            y = out;
        }
        return y;
    };

    SpringDispersion dispersion;
    dispersion.clear();
    std::mt19937 random (5u);
    std::uniform_real_distribution<float> sample (-1.0f, 1.0f);
    float worst = 0.0f;
    // Stage counts change mid-run: parked stages must resume from their own state.
    for (const int stages : { 60, 87, 120, 61, 120, 0, 93 })
    {
        dispersion.setStageCount (stages);
        for (int i = 0; i < 3000; ++i)
        {
            float a = i < 20 ? sample (random) : 0.3f * sample (random);
            float b = sample (random);
            const float expectedA = runReference (0, stages, a);
            const float expectedB = runReference (1, stages, b);
            dispersion.process (0.62f, a, b);
            worst = std::max ({ worst, std::fabs (a - expectedA), std::fabs (b - expectedB) });
        }
    }
    EXPECT_LT (worst, 2.0e-5f);
}
} // namespace

namespace
{
// At this rate the third input diffuser's delay is one float step above 1021
// samples in a 1025-sample buffer: one sample in every 1025 the read position
// behind the write is a hair below zero, and adding the length once rounds it
// onto the length itself. The read must stay inside the buffer (the sanitiser
// build catches a stray index) and the output must stay sound.
TEST (ReverbEngineProperties, PlateReadLandingOnTheBufferLengthStaysInside)
{
    const double rate = (1021.0 + std::ldexp (1.0, -14)) * PlateVerb::referenceRate / 379.0;
    ASSERT_EQ (static_cast<float> (379.0 * (rate / PlateVerb::referenceRate)), 1021.0f + std::ldexp (1.0f, -14));

    auto engine = makeReverb (ReverbType::plateVerb, rate);
    const int n = static_cast<int> (0.3 * rate); // past the tank's first output
    const StereoSignal noise { makeNoise (n, 31u, 1.0f), makeNoise (n, 32u, 1.0f) };
    const auto out = runReverb (*engine, makeReverbKnobs (ReverbType::plateVerb, { { "Mix", 1.0f } }), noise);
    EXPECT_TRUE (finiteAndBounded (out, 1.0001f));
    EXPECT_GT (rmsOf (out.left), 1.0e-3f);
}
} // namespace
