// Measured properties of each delay engine: where its echoes land, how loud
// they are, what the crushers and holds do to the signal, and that no read
// ever reaches across the write head into audio seconds old.
#include "DspTestKit.h"

#include "engines/ColdRack.h"
#include "engines/DriftLine.h"
#include "engines/MagneticDrum.h"
#include "engines/PedalDigital.h"
#include "engines/TapeEcho.h"
#include "engines/TapeWitness.h"
#include "engines/VaultDelay.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{
using namespace testkit;

std::unique_ptr<DelayMachine> makeEngine (int type, double sampleRate)
{
    std::unique_ptr<DelayMachine> engine;
    switch (type)
    {
        case DelayType::tapeEcho: engine = std::make_unique<TapeEcho>(); break;
        case DelayType::pedalDigital: engine = std::make_unique<PedalDigital>(); break;
        case DelayType::magneticDrum: engine = std::make_unique<MagneticDrum>(); break;
        case DelayType::tapeWitness: engine = std::make_unique<TapeWitness>(); break;
        case DelayType::coldRack: engine = std::make_unique<ColdRack>(); break;
        case DelayType::vaultDelay: engine = std::make_unique<VaultDelay>(); break;
        default: return nullptr;
    }
    engine->prepare (sampleRate);
    return engine;
}

const int allDelayTypes[] = { DelayType::tapeEcho, DelayType::pedalDigital, DelayType::magneticDrum,
                              DelayType::tapeWitness, DelayType::coldRack, DelayType::vaultDelay };

// The fifth knob: "Mod" on the pedal, "Movement" elsewhere.
const char* movementKnob (int type)
{
    return type == DelayType::pedalDigital ? "Mod" : "Movement";
}

// Only the echo itself: no modulation, no stereo spread, no colouring, one
// pass through the line, wet only.
KnobOverrides plainEcho (int type, float timeMs)
{
    return { { "Time", timeMs }, { "Feedback", 0.0f }, { "Character", 0.0f }, { movementKnob (type), 0.0f },
             { "Width", 0.0f }, { "Duck", 0.0f }, { "Mix", 1.0f } };
}

// An arrival starts at `index`: clearly audible there, and the sample before
// is a small fraction of it (earlier arrivals' tails have died away).
::testing::AssertionResult arrivalAt (const Signal& s, int index)
{
    const float here = std::fabs (s[static_cast<size_t> (index)]);
    const float before = std::fabs (s[static_cast<size_t> (index - 1)]);
    if (here > 1.0e-3f && before < 0.01f * here)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no arrival at " << index << ": " << before << " then " << here;
}

//==============================================================================
struct OnsetCase
{
    int type;
    std::vector<int> arrivals; // sample positions at 48 kHz for Time 40 ms (1920 samples)
};

class DelayEngineOnsets : public ::testing::TestWithParam<OnsetCase>
{
};

TEST_P (DelayEngineOnsets, EchoesStartExactlyAtTheirTaps)
{
    const auto& c = GetParam();
    auto engine = makeEngine (c.type, 48000.0);
    const StereoSignal out = runDelay (*engine, makeDelayKnobs (c.type, plainEcho (c.type, 40.0f)),
                                       StereoSignal::mono (makeImpulse (2400)));

    EXPECT_EQ (peakOf (out.left, 0, c.arrivals.front()), 0.0f) << "nothing before the first tap";
    for (int arrival : c.arrivals)
        EXPECT_TRUE (arrivalAt (out.left, arrival));
    EXPECT_EQ (maxAbsDifference (out.left, out.right), 0.0f);
}

// Feedback returns the echo with its own sign: the first repeat, around twice
// the delay (plus the vault delay's 1.5 ms drift line, minus nothing else),
// is the first echo again, not its inverse. Rendering without feedback and
// subtracting leaves only what the loop added.
TEST_P (DelayEngineOnsets, FirstRepeatKeepsTheSignOfTheFirstEcho)
{
    const auto& c = GetParam();
    const int d = 1920;
    const StereoSignal input = StereoSignal::mono (makeImpulse (3 * d));
    auto engine = makeEngine (c.type, 48000.0);
    auto overrides = plainEcho (c.type, 40.0f);
    const StereoSignal once = runDelay (*engine, makeDelayKnobs (c.type, overrides), input);
    overrides.push_back ({ "Feedback", 0.5f });
    const StereoSignal repeated = runDelay (*engine, makeDelayKnobs (c.type, overrides), input);

    const auto strongest = [] (const Signal& s, int from, int to)
    {
        float best = 0.0f;
        for (int i = from; i < to; ++i)
            if (std::fabs (s[static_cast<size_t> (i)]) > std::fabs (best))
                best = s[static_cast<size_t> (i)];
        return best;
    };
    Signal added (once.left.size());
    for (size_t i = 0; i < added.size(); ++i)
        added[i] = repeated.left[i] - once.left[i];

    const float echo = strongest (once.left, d - d / 4, d + d / 4);
    const float repeat = strongest (added, 2 * d - d / 4, 2 * d + d / 4);
    ASSERT_GT (echo, 0.0f);
    EXPECT_GT (repeat, 0.05f * echo);
}

INSTANTIATE_TEST_SUITE_P (
    AllDelays, DelayEngineOnsets,
    ::testing::Values (OnsetCase { DelayType::tapeEcho, { 960, 1920 } }, // half-delay tap, then the main tap
                       OnsetCase { DelayType::pedalDigital, { 1920 } },
                       OnsetCase { DelayType::magneticDrum, { 953, 1453, 1920 } }, // D/2 - 7, 3D/4 + 13, D
                       OnsetCase { DelayType::tapeWitness, { 1920 } }, // before its first burst at 2000
                       OnsetCase { DelayType::coldRack, { 1920 } }, // no diffusion at Character 0
                       OnsetCase { DelayType::vaultDelay, { 1920 } }));

//==============================================================================
// Width 0 folds everything to the mid: a mono input leaves both channels
// identical whatever the other knobs do (offsets, swing, hiss, cross-feed).
TEST (DelayEngineWidth, ZeroWidthGivesIdenticalChannelsForMonoInput)
{
    for (int type : allDelayTypes)
    {
        SCOPED_TRACE (getDelayTypeId (type));
        auto engine = makeEngine (type, 44100.0);
        const StereoSignal input = StereoSignal::mono (makeNoise (6000, 7u, 0.8f));
        const StereoSignal out = runDelay (*engine, makeDelayKnobs (type, { { "Time", 20.0f }, { "Width", 0.0f }, { "Character", 1.0f }, { movementKnob (type), 1.0f }, { "Feedback", 0.8f } }), input);
        EXPECT_EQ (maxAbsDifference (out.left, out.right), 0.0f);
        EXPECT_GT (rmsOf (out.left), 0.01f);
    }
}

//==============================================================================
TEST (DelayEngineTapeEcho, SecondTapIsFiftyFivePercentOfTheMainTap)
{
    auto engine = makeEngine (DelayType::tapeEcho, 48000.0);
    const StereoSignal out = runDelay (*engine, makeDelayKnobs (DelayType::tapeEcho, plainEcho (DelayType::tapeEcho, 40.0f)),
                                       StereoSignal::mono (makeImpulse (2400)));
    EXPECT_NEAR (out.left[960] / out.left[1920], 0.55f, 0.01f);
}

//==============================================================================
// Feedback 0, no crushing, no modulation: a unit impulse comes back after the
// delay through the damping pole p and the tilt k = 1.8 tone, unsaturated:
// y[D] = p k + (1 - p), then y[D + j] = (1 - k)(1 - p) p^j.
TEST (DelayEnginePedalDigital, ImpulseResponseMatchesDampedTilt)
{
    const double rate = 48000.0;
    const int delay = 480; // 10 ms
    const double p = static_cast<float> (std::exp (-2.0 * M_PI * 3000.0 / rate));

    for (float tone : { 0.0f, 0.5f, 1.0f })
    {
        SCOPED_TRACE (tone);
        auto engine = makeEngine (DelayType::pedalDigital, rate);
        auto overrides = plainEcho (DelayType::pedalDigital, 10.0f);
        overrides.push_back ({ "Tone", tone });
        overrides.push_back ({ "Width", 1.0f }); // mono in: width changes nothing
        const StereoSignal out = runDelay (*engine, makeDelayKnobs (DelayType::pedalDigital, overrides),
                                           StereoSignal::mono (makeImpulse (delay + 300)));
        const double k = 1.8 * tone;
        for (int n = 0; n < out.size(); ++n)
        {
            double expected = 0.0;
            if (n == delay)
                expected = p * k + (1.0 - p);
            else if (n > delay)
                expected = (1.0 - k) * (1.0 - p) * std::pow (p, n - delay);
            ASSERT_NEAR (out.left[static_cast<size_t> (n)], expected, 2.0e-6) << "at " << n;
            ASSERT_EQ (out.right[static_cast<size_t> (n)], out.left[static_cast<size_t> (n)]);
        }
    }
}

TEST (DelayEnginePedalDigital, EchoesRepeatAtTheDelay)
{
    auto engine = makeEngine (DelayType::pedalDigital, 48000.0);
    auto overrides = plainEcho (DelayType::pedalDigital, 10.0f);
    overrides.push_back ({ "Feedback", 0.6f });
    const StereoSignal out = runDelay (*engine, makeDelayKnobs (DelayType::pedalDigital, overrides),
                                       StereoSignal::mono (makeImpulse (4 * 480 + 10)));
    EXPECT_EQ (peakOf (out.left, 0, 480), 0.0f);
    float previous = 2.0f;
    for (int echo = 1; echo <= 4; ++echo)
    {
        EXPECT_TRUE (arrivalAt (out.left, echo * 480)) << "echo " << echo;
        const float level = std::fabs (out.left[static_cast<size_t> (echo * 480)]);
        EXPECT_LT (level, previous) << "echoes fade";
        previous = level;
    }
}

// Full Character crushes to 6 bits (32 mu-law steps per polarity): every wet
// sample is one of the 65 levels sign(q) (256^(|q|/32) - 1) / 255.
TEST (DelayEnginePedalDigital, FullCharacterLandsOnTheSixBitGrid)
{
    std::vector<double> grid;
    for (int q = -32; q <= 32; ++q)
        grid.push_back ((q < 0 ? -1.0 : 1.0) * (std::pow (256.0, std::abs (q) / 32.0) - 1.0) / 255.0);

    auto engine = makeEngine (DelayType::pedalDigital, 44100.0);
    const auto knobs = makeDelayKnobs (DelayType::pedalDigital, { { "Time", 5.0f }, { "Character", 1.0f }, { "Feedback", 0.7f }, { "Mod", 0.5f }, { "Mix", 1.0f }, { "Width", 0.5f } });
    const StereoSignal out = runDelay (*engine, knobs, StereoSignal::mono (makeNoise (4000, 3u, 0.9f)));

    std::set<float> used;
    for (float y : out.left)
    {
        const auto nearest = std::min_element (grid.begin(), grid.end(), [y] (double a, double b) { return std::fabs (a - y) < std::fabs (b - y); });
        ASSERT_NEAR (y, *nearest, 1.0e-5);
        used.insert (y);
    }
    EXPECT_GE (used.size(), 20u) << "the noise should visit many levels";
}

// Every repeat fades while Feedback < 1, whatever Tone and Character do to
// the loop: the tilt lifts the highs by up to 1.8 x Tone and the 6-bit
// crusher's coarse levels can round a repeat back up.
TEST (DelayEnginePedalDigital, ImpulseRepeatsFadeAtFullFeedbackForEveryToneAndCharacter)
{
    const double rate = 48000.0;
    const int delay = 2400; // 50 ms: 200 passes in 10 s
    const int n = static_cast<int> (10.0 * rate);
    const StereoSignal input = StereoSignal::mono (makeImpulse (n));
    for (float tone : { 0.0f, 0.5f, 1.0f })
        for (float character : { 0.0f, 0.5f, 1.0f })
        {
            SCOPED_TRACE ("Tone " + std::to_string (tone) + ", Character " + std::to_string (character));
            auto engine = makeEngine (DelayType::pedalDigital, rate);
            auto overrides = plainEcho (DelayType::pedalDigital, 50.0f);
            overrides.push_back ({ "Feedback", 0.95f });
            overrides.push_back ({ "Tone", tone });
            overrides.push_back ({ "Character", character });
            const StereoSignal out = runDelay (*engine, makeDelayKnobs (DelayType::pedalDigital, overrides), input);

            const float firstEcho = peakOf (out.left, 0, delay + delay / 2);
            ASSERT_GT (firstEcho, 0.1f);
            EXPECT_LE (peakOf (out.left, delay + delay / 2), firstEcho) << "no repeat outgrows the first";
            EXPECT_LT (peakOf (out.left, n - static_cast<int> (rate)), 1.0e-3f * firstEcho) << "60 dB down after 9 s";
        }
}

// A sustained -6 dBFS tone at full feedback builds up in the loop but stays
// within full scale at every Tone (the unsaturated output shows any runaway).
TEST (DelayEnginePedalDigital, SustainedHalfScaleToneStaysWithinFullScale)
{
    const double rate = 48000.0;
    const StereoSignal input = StereoSignal::mono (makeSine (static_cast<int> (5.0 * rate), 220.0, rate, 0.5f));
    for (float tone : { 0.0f, 0.5f, 1.0f })
    {
        SCOPED_TRACE (tone);
        auto engine = makeEngine (DelayType::pedalDigital, rate);
        auto overrides = plainEcho (DelayType::pedalDigital, 120.0f);
        overrides.push_back ({ "Feedback", 0.95f });
        overrides.push_back ({ "Tone", tone });
        const StereoSignal out = runDelay (*engine, makeDelayKnobs (DelayType::pedalDigital, overrides), input);
        EXPECT_TRUE (finiteAndBounded (out, 1.0f));
    }
}

//==============================================================================
// Largest sample-to-sample step from `begin` on, as a multiple of the step of
// a clean sine of frequencyHz at the same peak level.
double stepOverCleanSine (const Signal& s, double frequencyHz, double rate, int begin)
{
    float worst = 0.0f;
    for (int i = begin + 1; i < static_cast<int> (s.size()); ++i)
        worst = std::max (worst, std::fabs (s[static_cast<size_t> (i)] - s[static_cast<size_t> (i - 1)]));
    return worst / (2.0 * peakOf (s, begin) * std::sin (M_PI * frequencyHz / rate));
}

// The flutter bursts (the first 2000 samples after reset, then every 0.5 to
// 1 s) bend the head over a few milliseconds: a 1 kHz sine at a level the
// input stage keeps nearly linear comes out without clicks.
TEST (DelayEngineTapeWitness, FlutterBurstsDoNotClick)
{
    const double rate = 48000.0;
    const StereoSignal input = StereoSignal::mono (makeSine (static_cast<int> (3.0 * rate), 1000.0, rate, 0.1f));
    const std::pair<const char*, KnobOverrides> settings[] = {
        { "defaults", { { "Mix", 1.0f }, { "Duck", 0.0f } } },
        { "full Movement and Character", { { "Movement", 1.0f }, { "Character", 1.0f }, { "Mix", 1.0f }, { "Duck", 0.0f } } },
    };
    for (const auto& [name, overrides] : settings)
    {
        SCOPED_TRACE (name);
        auto engine = makeEngine (DelayType::tapeWitness, rate);
        const StereoSignal out = runDelay (*engine, makeDelayKnobs (DelayType::tapeWitness, overrides), input);
        const int settled = static_cast<int> (0.31 * rate); // past the 300 ms delay
        EXPECT_LT (stepOverCleanSine (out.left, 1000.0, rate, settled), 2.0);
        EXPECT_LT (stepOverCleanSine (out.right, 1000.0, rate, settled), 2.0);
    }
}

// The glide keeps the burst: with Movement 0 (no wow or flutter) the first
// burst at sample 2000 throws the head back, and as the burst dies away the
// head comes forward again, raising the pitch of a steady sine.
TEST (DelayEngineTapeWitness, FlutterBurstStillBendsThePitch)
{
    const double rate = 48000.0;
    auto engine = makeEngine (DelayType::tapeWitness, rate);
    auto overrides = plainEcho (DelayType::tapeWitness, 10.0f);
    overrides.push_back ({ "Character", 0.5f });
    const StereoSignal out = runDelay (*engine, makeDelayKnobs (DelayType::tapeWitness, overrides),
                                       StereoSignal::mono (makeSine (6000, 1000.0, rate, 0.1f)));
    EXPECT_NEAR (zeroCrossingFrequency (out.left, rate, 800, 1995), 1000.0, 1.0) << "steady before the burst";
    EXPECT_GT (zeroCrossingFrequency (out.left, rate, 2300, 3500), 1005.0) << "the head returns after the burst";
}

//==============================================================================
// The three heads at D/2 - 7, 3D/4 + 13 and D weigh 0.45, 0.65 and 1.
TEST (DelayEngineMagneticDrum, HeadsArriveWithTheirWeights)
{
    for (double rate : { 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        auto engine = makeEngine (DelayType::magneticDrum, rate);
        const int d = static_cast<int> (0.04 * rate);
        const StereoSignal out = runDelay (*engine, makeDelayKnobs (DelayType::magneticDrum, plainEcho (DelayType::magneticDrum, 40.0f)),
                                           StereoSignal::mono (makeImpulse (d + 100)));
        const int second = d / 2 - 7;
        const int third = 3 * d / 4 + 13;
        for (int arrival : { second, third, d })
            EXPECT_TRUE (arrivalAt (out.left, arrival));
        const float main = out.left[static_cast<size_t> (d)];
        EXPECT_NEAR (out.left[static_cast<size_t> (second)] / main, 0.45f, 0.005f);
        EXPECT_NEAR (out.left[static_cast<size_t> (third)] / main, 0.65f, 0.005f);
    }
}

//==============================================================================
// Full Width puts the left read 0.011 s behind the delay and the right one
// 0.011 s ahead of it; each channel's strongest arrival shows where it reads.
TEST (DelayEngineColdRack, FullWidthOffsetsTheChannelsByTwiceTheStereoOffset)
{
    for (double rate : { 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        auto engine = makeEngine (DelayType::coldRack, rate);
        auto overrides = plainEcho (DelayType::coldRack, 100.0f);
        overrides.push_back ({ "Width", 1.0f });
        const int d = static_cast<int> (0.1 * rate);
        const int offset = static_cast<int> (0.011 * rate);
        const StereoSignal out = runDelay (*engine, makeDelayKnobs (DelayType::coldRack, overrides),
                                           StereoSignal::mono (makeImpulse (d + 2 * offset)));

        const auto loudest = [] (const Signal& s)
        { return static_cast<int> (std::max_element (s.begin(), s.end(), [] (float a, float b) { return std::fabs (a) < std::fabs (b); }) - s.begin()); };
        EXPECT_EQ (loudest (out.left), d + offset);
        EXPECT_EQ (loudest (out.right), d - offset);
        EXPECT_EQ (peakOf (out.left, 0, d - offset), 0.0f);
    }
}

// Diffusion only smears what comes after the onset, it never moves it.
TEST (DelayEngineColdRack, DiffusionSmearsButKeepsTheOnset)
{
    auto engine = makeEngine (DelayType::coldRack, 48000.0);
    auto overrides = plainEcho (DelayType::coldRack, 40.0f);
    const StereoSignal input = StereoSignal::mono (makeImpulse (4000));
    const StereoSignal clean = runDelay (*engine, makeDelayKnobs (DelayType::coldRack, overrides), input);
    overrides.push_back ({ "Character", 1.0f });
    const StereoSignal diffused = runDelay (*engine, makeDelayKnobs (DelayType::coldRack, overrides), input);

    EXPECT_EQ (peakOf (diffused.left, 0, 1920), 0.0f);
    EXPECT_TRUE (arrivalAt (diffused.left, 1920));
    // The first allpass adds its echo 0.0123 s (590 samples) after the onset.
    const int late = 1920 + 590;
    EXPECT_GT (rmsOf (diffused.left, late, late + 400), 10.0f * rmsOf (clean.left, late, late + 400) + 1.0e-4f);
}

//==============================================================================
// Full Character holds the written signal at 6000 Hz: at 48 kHz the first echo
// is a staircase that only steps every 8 samples. Tone 1/1.3 makes the output
// tilt flat, so the steps reach the output unsmoothed.
TEST (DelayEngineVaultDelay, FullCharacterFirstEchoIsAStaircase)
{
    auto engine = makeEngine (DelayType::vaultDelay, 48000.0);
    auto overrides = plainEcho (DelayType::vaultDelay, 40.0f);
    overrides.push_back ({ "Character", 1.0f });
    overrides.push_back ({ "Tone", 1.0f / 1.3f });
    const int d = 1920;
    const StereoSignal out = runDelay (*engine, makeDelayKnobs (DelayType::vaultDelay, overrides),
                                       StereoSignal::mono (makeSine (d + 800, 300.0, 48000.0, 0.5f)));

    int steps = 0;
    for (int n = d + 1; n < out.size(); ++n)
    {
        const float change = std::fabs (out.left[static_cast<size_t> (n)] - out.left[static_cast<size_t> (n - 1)]);
        if ((n - d) % 8 == 0)
            steps += change > 1.0e-3f ? 1 : 0;
        else
            ASSERT_LT (change, 1.0e-5f) << "the held value moved between steps at " << n;
    }
    EXPECT_GT (steps, 60); // ~100 step boundaries in the window, nearly all of them move
}

// Each pass of the drift line starts its blend where the previous pass's
// knobs left the target and glides to the new one (0.001 per sample). Two
// lines whose walks are identical (seeded by prepare, nothing processed yet)
// differ only in where the blend starts: one after a still pass (target 0),
// one already at the moving pass's target 1. The fixed tap at 1.5 ms (72
// samples at 48 kHz) still sounds in the first with the weight 0.999^(n + 1).
TEST (DelayEngineVaultDelay, DriftBlendGlidesFromThePreviousPassTarget)
{
    const double rate = 48000.0;
    const int fixedTap = 72;
    const int impulses[] = { 0, 2000 };
    const auto pass = [&] (float previousTarget)
    {
        DriftLine line;
        line.prepare (rate);
        line.setWalk (true, 40.0f, 8, previousTarget);
        line.reset();
        line.setWalk (true, 40.0f, 8, 1.0f);
        Signal out (3000, 0.0f);
        for (int n = 0; n < static_cast<int> (out.size()); ++n)
        {
            const bool impulse = n == impulses[0] || n == impulses[1];
            out[static_cast<size_t> (n)] = line.process (0, impulse ? 1.0f : 0.0f);
            line.process (1, 0.0f);
        }
        return out;
    };
    const Signal afterStill = pass (0.0f);
    const Signal alreadyThere = pass (1.0f);

    for (int at : impulses)
    {
        const int n = at + fixedTap;
        SCOPED_TRACE (n);
        const float wandering = alreadyThere[static_cast<size_t> (n)]; // blend 1: the wandering tap alone
        ASSERT_LT (wandering, 0.5f) << "fixture: the walk has carried the wandering tap off the fixed one";
        const double fixedWeight = std::pow (0.999, n + 1);
        EXPECT_NEAR (afterStill[static_cast<size_t> (n)], wandering + fixedWeight * (1.0 - wandering), 1.0e-3);
    }
}

//==============================================================================
// Non-finite knobs behave exactly as the knob's default would.
TEST (DelayEngineKnobs, NonFiniteKnobsActAsDefaults)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    const float nonFinite[] = { std::numeric_limits<float>::quiet_NaN(), inf, -inf };
    const StereoSignal input { makeNoise (13000, 5u, 0.6f), makeNoise (13000, 6u, 0.6f) };

    for (int type : allDelayTypes)
    {
        SCOPED_TRACE (getDelayTypeId (type));
        DelayParameters broken;
        for (int i = 0; i < kDelayKnobCount; ++i)
            broken[i] = nonFinite[i % 3];

        auto withBroken = makeEngine (type, 22050.0);
        auto withDefaults = makeEngine (type, 22050.0);
        const StereoSignal a = runDelay (*withBroken, broken, input);
        const StereoSignal b = runDelay (*withDefaults, makeDefaultDelayParameters (type), input);
        EXPECT_EQ (maxAbsDifference (a.left, b.left), 0.0f);
        EXPECT_EQ (maxAbsDifference (a.right, b.right), 0.0f);
    }
}

//==============================================================================
// The shortest time with full modulation and width drives several read
// distances below zero before they are held. Nothing may blow up, and nothing
// may come back from the far end of the buffer (~3 s later).
KnobOverrides stressKnobs (int type)
{
    return { { "Time", 1.0f }, { movementKnob (type), 1.0f }, { "Width", 1.0f }, { "Feedback", 0.95f }, { "Mix", 1.0f } };
}

TEST (DelayEngineStress, ShortTimeFullModulationStaysFiniteAndBounded)
{
    for (int type : allDelayTypes)
        for (double rate : { 22050.0, 48000.0, 192000.0 })
        {
            SCOPED_TRACE (getDelayTypeId (type) + " at " + std::to_string (rate));
            auto engine = makeEngine (type, rate);
            const int n = static_cast<int> (0.1 * rate);
            const StereoSignal out = runDelay (*engine, makeDelayKnobs (type, stressKnobs (type)),
                                               { makeNoise (n, 21u), makeNoise (n, 22u) });
            EXPECT_TRUE (finiteAndBounded (out, type == DelayType::pedalDigital ? 24.0f : 1.0001f));
        }
}

TEST (DelayEngineStress, NoPhantomEchoFromTheFarEndOfTheBuffer)
{
    // A second of noise, then silence long enough for every modulation to
    // swing the shortest reads below zero while the far end of the buffer
    // (2.5 s or 3 s back) still holds that noise.
    const double rate = 22050.0;
    const int n = static_cast<int> (4.5 * rate);
    const int burstStart = static_cast<int> (0.5 * rate);
    const int burstEnd = static_cast<int> (1.5 * rate);
    Signal burst = makeNoise (n, 31u, 0.9f);
    std::fill (burst.begin(), burst.begin() + burstStart, 0.0f);
    std::fill (burst.begin() + burstEnd, burst.end(), 0.0f);
    const StereoSignal input = StereoSignal::mono (burst);
    const StereoSignal silence (n);

    for (int type : allDelayTypes)
    {
        SCOPED_TRACE (getDelayTypeId (type));
        const auto knobs = makeDelayKnobs (type, stressKnobs (type));
        // Subtracting the engine's own output for silence removes hiss and
        // hum, leaving only what the burst caused.
        auto excited = makeEngine (type, rate);
        auto idle = makeEngine (type, rate);
        const StereoSignal response = runDelay (*excited, knobs, input);
        const StereoSignal floor = runDelay (*idle, knobs, silence);

        Signal causedL (static_cast<size_t> (n)), causedR (static_cast<size_t> (n));
        for (size_t i = 0; i < causedL.size(); ++i)
        {
            causedL[i] = response.left[i] - floor.left[i];
            causedR[i] = response.right[i] - floor.right[i];
        }
        ASSERT_GT (rmsOf (causedL, burstStart, burstEnd), 0.01f) << "the burst is heard while it plays";
        // Reads reach the burst again from 3 s on only if they cross the
        // write head (the buffers hold 2.5 s or 3 s). Until then the loop's
        // own tail only falls; afterwards it must keep falling.
        const int tail = static_cast<int> (2.0 * rate);
        const int farEnd = static_cast<int> (3.0 * rate);
        for (const Signal* caused : { &causedL, &causedR })
        {
            const float before = peakOf (*caused, tail, farEnd);
            const float after = peakOf (*caused, farEnd);
            EXPECT_LT (before, 0.01f);
            EXPECT_LE (after, before + 1.0e-6f);
        }
    }
}
} // namespace
