/*
 * Checks how tail processing picks, orders and cancels its delay and reverb stages, and how it
 * adjusts their knobs before they run. The fixture hands two fake engines to the routing
 * functions; both write to one shared call log, so a test can compare the order of calls as well
 * as the samples. Knob tests read the values the fakes last received, or call the adjusting
 * functions directly with no audio at all. The later tests leave the fakes behind: two feed the DC
 * blocker and soft clipper known signals, and the last renders real engines through a processor,
 * which has to be prepared first.
 */
#include "processor/TailRouting.h"
#include "processor/TesselProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
using namespace tessel::tail;

// Recording fakes: the delay doubles its input, the reverb adds 1, so the
// order the stages ran in can be read off the output.
struct CallLog
{
    // One list for both engines, because separate lists could not show whether the delay or the
    // reverb was set up first.
    std::vector<std::string> calls;
};

// Besides logging, this fake can raise a cancel flag from inside the render, which makes the
// moment of cancellation exact to the frame without a second thread.
class FakeDelay : public DelayMachine
{
public:
    explicit FakeDelay (CallLog& logToUse) : log (logToUse) {}
    void prepare (double) override {}
    void reset() override { log.calls.push_back ("delay.reset"); }
    void setParameters (const DelayParameters& knobs) override
    {
        log.calls.push_back ("delay.set");
        lastKnobs = knobs;
    }
    void processSample (float inL, float inR, float* outL, float* outR) override
    {
        // The comparison comes before the increment, so the flag goes up while the frame with that
        // zero-based index is being processed. That frame still completes and is counted.
        if (frames == cancelAtFrame && cancel != nullptr)
            cancel->store (true);
        ++frames;
        lastInputs[0] = inL;
        lastInputs[1] = inR;
        *outL = 2.0f * inL;
        *outR = 2.0f * inR + rightOffset;
    }

    CallLog& log;
    DelayParameters lastKnobs {};
    long frames = 0;
    // Frame counts start at 0 and only grow, so a negative value here never matches and the flag
    // is left alone.
    long cancelAtFrame = -1;
    std::atomic<bool>* cancel = nullptr;
    float lastInputs[2] {};
    // Nonzero only where a test needs the right output to be recognisable; at 0 both channels
    // follow the same rule.
    float rightOffset = 0.0f;
};

class FakeReverb : public ReverbSpace
{
public:
    explicit FakeReverb (CallLog& logToUse) : log (logToUse) {}
    void prepare (double) override {}
    void reset() override { log.calls.push_back ("reverb.reset"); }
    void setParameters (const ReverbParameters& knobs) override
    {
        log.calls.push_back ("reverb.set");
        lastKnobs = knobs;
    }
    void processSample (float inL, float inR, float* outL, float* outR) override
    {
        ++frames;
        *outL = inL + 1.0f;
        *outR = inR + 1.0f;
    }

    CallLog& log;
    ReverbParameters lastKnobs {};
    long frames = 0;
};

// GoogleTest builds a new fixture for each test, so knobs, counters and log entries don't leak
// between tests. They do carry over between the table rows looped over inside one test, which is
// why those loops set or clear what they depend on.
class TailStages : public ::testing::Test
{
protected:
    // Switching a stage off only sets its type to 0; the engine pointer and the default knobs of
    // the requested type stay filled in. A routing that ran a stage despite type 0 would therefore
    // leave entries in the log instead of going unnoticed.
    StageEngines engines (bool delayOn, bool reverbOn, int delayType = DelayType::tapeEcho,
                          int reverbType = ReverbType::velvetHall)
    {
        StageEngines e;
        e.delay = &delay;
        e.delayType = delayOn ? delayType : 0;
        e.delayKnobs = makeDefaultDelayParameters (delayType);
        e.reverb = &reverb;
        e.reverbType = reverbOn ? reverbType : 0;
        e.reverbKnobs = makeDefaultReverbParameters (reverbType);
        return e;
    }

    static juce::AudioBuffer<float> constant (int channels, int length, float value)
    {
        juce::AudioBuffer<float> buffer (channels, length);
        for (int c = 0; c < channels; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), value, length);
        return buffer;
    }

    // Declared ahead of the fakes, which keep a reference to it: members are built in declaration
    // order and destroyed in reverse, so the log outlives both.
    CallLog log;
    FakeDelay delay { log };
    FakeReverb reverb { log };
    StageControls controls;
    juce::AudioBuffer<float> scratch;
};

struct RoutingCase
{
    // A plain int, so that a value outside the known tail types, such as 17, can be passed too.
    int tailType;
    bool delayOn;
    bool reverbOn;
    float expected; // output for an input of 0.5
    std::vector<std::string> calls;
};

TEST_F (TailStages, EachTailTypeRunsItsStagesInOrderWithOffFallbacks)
{
    // Each stage that runs must be reset before it gets its knobs, and a stage that is skipped
    // must log neither call.
    const std::vector<std::string> d { "delay.reset", "delay.set" };
    const std::vector<std::string> r { "reverb.reset", "reverb.set" };
    auto both = [] (const std::vector<std::string>& a, const std::vector<std::string>& b)
    {
        auto all = a;
        all.insert (all.end(), b.begin(), b.end());
        return all;
    };

    // The numbers separate the orders: from 0.5, delay first gives 0.5 * 2 + 1 = 2, reverb first
    // gives (0.5 + 1) * 2 = 3. In parallel both must hear the dry input, (1 + 1.5) / 2 = 1.25; a
    // reverb fed with the delay's output would give (1 + 2) / 2 = 1.5 instead.
    const RoutingCase cases[] = {
        { reverbSwell, true, true, 1.5f, r },
        { reverbSwell, true, false, 1.0f, d },       // reverb Off: the delay
        { delaySwell, true, true, 1.0f, d },
        { delaySwell, false, true, 1.5f, r },        // delay Off: the reverb
        { delayThenReverb, true, true, 2.0f, both (d, r) },
        { delayThenReverb, true, false, 1.0f, d },
        { delayThenReverb, false, true, 1.5f, r },
        { reverbThenDelay, true, true, 3.0f, both (r, d) },
        { reverbThenDelay, false, true, 1.5f, r },
        { parallel, true, true, 1.25f, both (d, r) }, // (2x + (x + 1)) / 2
        { parallel, true, false, 1.0f, d },
        { parallel, false, true, 1.5f, r },
        { postColor, true, true, 1.5f, r },          // as "Reverb Swell"
        { postColor, true, false, 1.0f, d },
        { 17, true, true, 1.5f, r },                 // unknown: as "Reverb Swell"
        { reverbSwell, false, false, 0.5f, {} },     // both Off: untouched
        { parallel, false, false, 0.5f, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("tail type " + std::to_string (c.tailType) + " delay " + std::to_string (c.delayOn)
                      + " reverb " + std::to_string (c.reverbOn));
        log.calls.clear();
        // The stages overwrite the buffer in place, so each row needs a fresh one; reusing it
        // would feed one row's output to the next.
        auto buffer = constant (2, 300, 0.5f);
        applyTailRouting (engines (c.delayOn, c.reverbOn), controls, buffer, 300, c.tailType, 2.0, -1.0f, 0.0f, scratch);
        EXPECT_EQ (log.calls, c.calls);
        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_FLOAT_EQ (buffer.getSample (ch, 0), c.expected);
            EXPECT_FLOAT_EQ (buffer.getSample (ch, 299), c.expected);
        }
    }
}

TEST_F (TailStages, StagesOnlyTouchTheFirstNumSamples)
{
    // The buffer is longer than the requested 250 samples, so index 249 is the last that may
    // change and 250 the first that must not. Parallel routing is used so that one run checks the
    // frame count of both engines.
    auto buffer = constant (2, 400, 0.5f);
    applyTailRouting (engines (true, true), controls, buffer, 250, parallel, 2.0, -1.0f, 0.0f, scratch);
    EXPECT_FLOAT_EQ (buffer.getSample (0, 249), 1.25f);
    EXPECT_FLOAT_EQ (buffer.getSample (0, 250), 0.5f);
    EXPECT_EQ (delay.frames, 250);
    EXPECT_EQ (reverb.frames, 250);
}

TEST_F (TailStages, OneChannelBufferFeedsLeftToBothInputsAndKeepsLeftOnly)
{
    // With one channel the result must be 2 * 0.25 = 0.5. Had the right output of 7.5 been
    // averaged in, the sample would be 4.
    delay.rightOffset = 7.0f; // a right output that must not land anywhere
    auto buffer = constant (1, 64, 0.25f);
    applyTailRouting (engines (true, false), controls, buffer, 64, delaySwell, 1.0, -1.0f, 0.0f, scratch);
    EXPECT_FLOAT_EQ (delay.lastInputs[0], 0.25f);
    EXPECT_FLOAT_EQ (delay.lastInputs[1], 0.25f);
    EXPECT_FLOAT_EQ (buffer.getSample (0, 63), 0.5f);
}

//==============================================================================
struct DelayKnobCase
{
    const char* label;
    double seconds;
    float feedback;
    float tail;
    float ghost;
    float boost;
    float expectedFeedback;
    float expectedCharacter;
    float expectedMovement;
};

// Rows with a length of 0 show the plain sums: tail adds 0.3 per unit, so 0.2 + 0.3 * 0.35 =
// 0.305. Ghost adds 0.25 to Character and 0.4 to Movement per unit, giving 0.6 and 0.6 at ghost 1.
// At ghost 3 the sums would be 1.10 and 1.40, and both knobs stop at 1.
TEST_F (TailStages, DelayKnobsAreAdjustedByName)
{
    // Reel Echo knobs: 0 Time, 1 Feedback, 3 Character (0.35), 4 Movement (0.20), 7 Mix.
    const DelayKnobCase cases[] = {
        { "4 s swell lifts feedback to its floor", 4.0, 0.2f, 0.0f, 0.0f, 0.0f, 0.67f, 0.35f, 0.2f },
        { "tail 1 hits the 0.92 cap", 4.0, 0.2f, 1.0f, 0.0f, 0.0f, 0.92f, 0.35f, 0.2f },
        { "a boost raises the cap to 0.98", 4.0, 0.2f, 1.0f, 0.0f, 0.5f, 0.98f, 0.35f, 0.2f },
        { "a high knob stays above the floor", 4.0, 0.8f, 0.0f, 0.0f, 0.0f, 0.8f, 0.35f, 0.2f },
        { "the floor is capped at 0.92 for long swells", 20.0, 0.1f, 0.0f, 0.0f, 0.0f, 0.92f, 0.35f, 0.2f },
        { "no floor without a length", 0.0, 0.2f, 0.35f, 0.0f, 0.0f, 0.305f, 0.35f, 0.2f },
        { "ghost moves character and movement", 0.0, 0.2f, 0.0f, 1.0f, 0.0f, 0.2f, 0.6f, 0.6f },
        { "ghost is clamped at 1", 0.0, 0.2f, 0.0f, 3.0f, 0.0f, 0.2f, 1.0f, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        auto e = engines (true, false);
        // Overrides the engine's default feedback before the stage runs; the other knobs keep the
        // defaults that the expected values start from.
        e.delayKnobs[1] = c.feedback;
        controls.tail = c.tail;
        controls.ghost = c.ghost;
        auto buffer = constant (2, 8, 0.0f);
        applyDelayStage (e, controls, buffer, 8, c.seconds, -1.0f, c.boost);
        EXPECT_NEAR (delay.lastKnobs[1], c.expectedFeedback, 1.0e-5f);
        EXPECT_NEAR (delay.lastKnobs[3], c.expectedCharacter, 1.0e-5f);
        EXPECT_NEAR (delay.lastKnobs[4], c.expectedMovement, 1.0e-5f);
        EXPECT_FLOAT_EQ (delay.lastKnobs[7], 1.0f); // Mix: wet only
        EXPECT_FLOAT_EQ (delay.lastKnobs[0], 500.0f);
    }
    // The stored knobs are never changed.
    EXPECT_FLOAT_EQ (engines (true, false).delayKnobs[7], 0.25f);
}

TEST_F (TailStages, PedalModIsNotAMovementKnob)
{
    // Digital Pedal: knob 4 is "Mod", knob 6 is "Mix".
    controls.ghost = 1.0f;
    // Mix sits at index 6 here but at 7 on the tape echo, so an adjustment tied to fixed indices
    // would change the wrong knob. Knob 4 has to stay at 0 although ghost is at full.
    const auto knobs = adjustDelayKnobs (DelayType::pedalDigital, makeDefaultDelayParameters (DelayType::pedalDigital),
                                         controls, 0.0, -1.0f, 0.0f);
    EXPECT_FLOAT_EQ (knobs[4], 0.0f);
    EXPECT_FLOAT_EQ (knobs[3], 0.45f); // Character 0.20 + 0.25
    EXPECT_FLOAT_EQ (knobs[6], 1.0f);
}

TEST_F (TailStages, SyncedTimeAndMaxTimeSetTheTimeKnob)
{
    // With sync on, the synced time replaces the knob's own value. The limit is applied after
    // that: -1 leaves 375 ms alone, while 100 cuts it to 100 ms.
    controls.delaySync = true;
    controls.syncedDelayTimeMs = 375.0f;
    auto knobs = adjustDelayKnobs (DelayType::tapeEcho, makeDefaultDelayParameters (DelayType::tapeEcho), controls, 0.0, -1.0f, 0.0f);
    EXPECT_FLOAT_EQ (knobs[0], 375.0f);
    knobs = adjustDelayKnobs (DelayType::tapeEcho, makeDefaultDelayParameters (DelayType::tapeEcho), controls, 0.0, 100.0f, 0.0f);
    EXPECT_FLOAT_EQ (knobs[0], 100.0f);
}

struct ReverbKnobCase
{
    const char* label;
    double seconds;
    float decay;
    float decayOverride;
    float tail;
    float expectedDecay;
};

// Without an override the larger of the knob and a length-based floor is the base, then tail adds
// 0.3 per unit. A negative override means none. From 0 upwards it replaces both knob and floor:
// 0.4 + 0.3 * 0.35 = 0.505 even for a 10 s swell, which would otherwise reach 1. Zero must count
// as a real value, so the test for "none" cannot be a test for zero.
TEST_F (TailStages, ReverbDecayFollowsOverrideOrLength)
{
    const ReverbKnobCase cases[] = {
        { "10 s swell, tail 0.35: clamped to 1", 10.0, 0.3f, -1.0f, 0.35f, 1.0f },
        { "2 s swell lifts decay to 0.6", 2.0, 0.3f, -1.0f, 0.0f, 0.6f },
        { "a higher knob wins", 2.0, 0.8f, -1.0f, 0.0f, 0.8f },
        { "no length: the knob plus tail", 0.0, 0.3f, -1.0f, 0.35f, 0.405f },
        { "an override of 0 is used as 0", 10.0, 0.9f, 0.0f, 0.0f, 0.0f },
        { "an override replaces the knob", 10.0, 0.9f, 0.4f, 0.35f, 0.505f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        auto knobs = makeDefaultReverbParameters (ReverbType::velvetHall);
        knobs[1] = c.decay;
        controls.tail = c.tail;
        const auto adjusted = adjustReverbKnobs (ReverbType::velvetHall, knobs, controls, c.seconds, c.decayOverride, 0.0f, 1.0f, 1.0f);
        EXPECT_NEAR (adjusted[1], c.expectedDecay, 1.0e-5f);
        EXPECT_FLOAT_EQ (adjusted[7], 1.0f); // Mix
    }
}

TEST_F (TailStages, GhostAndScalesMoveTheReverbKnobs)
{
    // Velvet Hall: 2 PreDly 20, 4 Diffuse 0.72, 5 Mod 0.25, 6 Width 0.70.
    controls.ghost = 1.0f;
    // The last argument of the stage call scales the pre-delay: 20 * 3 = 60. Ghost at 1 lifts Mod
    // by 0.35 and Width by 0.2, and brings Diffuse to 1.
    auto e = engines (false, true);
    auto buffer = constant (2, 4, 0.0f);
    applyReverbStage (e, controls, buffer, 4, 0.0, -1.0f, 1.0f, 1.0f, 3.0f);
    EXPECT_FLOAT_EQ (reverb.lastKnobs[4], 1.0f);
    EXPECT_NEAR (reverb.lastKnobs[5], 0.6f, 1.0e-6f);
    EXPECT_NEAR (reverb.lastKnobs[6], 0.9f, 1.0e-6f);
    EXPECT_FLOAT_EQ (reverb.lastKnobs[2], 60.0f); // pre-delay scaled, not clamped to 0..1

    // Ghost Shimmer: knob 8 "Shimmer" 0.35 is scaled after the ghost boost.
    controls.ghost = 0.5f;
    // Order matters here: (0.35 + 0.45 * 0.5) * 0.5 = 0.2875, whereas scaling before the boost
    // would give 0.4. It also lets a scale of 0 silence the shimmer completely, whatever ghost
    // adds.
    const auto shimmer = adjustReverbKnobs (ReverbType::shimmerVerb, makeDefaultReverbParameters (ReverbType::shimmerVerb),
                                            controls, 0.0, -1.0f, 0.0f, 0.5f, 1.0f);
    EXPECT_NEAR (shimmer[8], (0.35f + 0.225f) * 0.5f, 1.0e-6f);
    const auto silenced = adjustReverbKnobs (ReverbType::shimmerVerb, makeDefaultReverbParameters (ReverbType::shimmerVerb),
                                             controls, 0.0, -1.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_FLOAT_EQ (silenced[8], 0.0f);
}

//==============================================================================
TEST_F (TailStages, CancelIsCheckedEveryCheckInterval)
{
    struct CancelCase
    {
        long setDuringFrame; // -2: set before the render, -1: never
        int expectedFrames;
    };
    constexpr int every = cancelCheckInterval;
    // Not a multiple of the interval, so the render ends in a short block of 1000 frames. A flag
    // raised at frame 12 * every, inside that block, meets no further check, and the full length
    // is rendered.
    constexpr int length = 12 * every + 1000;
    const CancelCase cases[] = {
        { -2, 0 },
        { 0, every },
        { every - 1, every },
        { every, 2 * every },
        { 9 * every + 123, 10 * every },
        { 12 * every, length },
        { -1, length },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.setDuringFrame);
        // The flag lives for one pass of the loop, so the fake's pointer has to be set again
        // before each run.
        std::atomic<bool> cancel { c.setDuringFrame == -2 };
        // The fake compares its running count with the trigger frame; without this restart later
        // rows would miss their trigger.
        delay.frames = 0;
        delay.cancel = &cancel;
        delay.cancelAtFrame = c.setDuringFrame;
        auto buffer = constant (2, length, 0.5f);
        const int processed = runDelayEngine (delay, makeDefaultDelayParameters (DelayType::tapeEcho), buffer, length, &cancel);
        EXPECT_EQ (processed, c.expectedFrames);
        EXPECT_EQ (delay.frames, c.expectedFrames);
        // When the run was not cut short, this index would lie one past the end of the buffer.
        if (c.expectedFrames < length)
        {
            EXPECT_FLOAT_EQ (buffer.getSample (1, c.expectedFrames), 0.5f); // left as it was
        }
        // With nothing processed, the index below would be -1.
        if (c.expectedFrames > 0)
        {
            EXPECT_FLOAT_EQ (buffer.getSample (1, c.expectedFrames - 1), 1.0f);
        }
    }
}

TEST_F (TailStages, CancelledRoutingSkipsTheRemainingStages)
{
    // The flag is up before routing starts, so neither engine may process a frame and the dry
    // signal must survive.
    std::atomic<bool> cancel { true };
    controls.cancel = &cancel;
    auto buffer = constant (2, 100, 0.5f);
    applyTailRouting (engines (true, true), controls, buffer, 100, delayThenReverb, 1.0, -1.0f, 0.0f, scratch);
    EXPECT_EQ (delay.frames + reverb.frames, 0);
    EXPECT_FLOAT_EQ (buffer.getSample (0, 50), 0.5f);
}

//==============================================================================
TEST (DcBlockAndSoftClip, ConstantOneClipsThenDecays)
{
    juce::AudioBuffer<float> buffer (2, 20000);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 1.0f, 20000);
    dcBlockAndSoftClip (buffer, 20000);
    EXPECT_NEAR (buffer.getSample (0, 0), 0.9f + 0.1f * std::tanh (1.0f), 1.0e-6f); // about 0.976
    EXPECT_NEAR (buffer.getSample (1, 1000), std::pow (0.9995f, 1000.0f), 1.0e-4f); // below the knee: the blocker alone
    EXPECT_LT (std::abs (buffer.getSample (0, 19999)), 0.0001f);
    // The decay must never turn upwards; the small margin allows for float rounding.
    for (int i = 1; i < 20000; ++i)
        ASSERT_LE (buffer.getSample (0, i), buffer.getSample (0, i - 1) + 1.0e-7f);
}

TEST (DcBlockAndSoftClip, OutputIsBoundedAndFinite)
{
    juce::AudioBuffer<float> buffer (1, 1000);
    // Alternating signs with peaks up to 300 give the blocker large jumps between neighbouring
    // samples, far above what the clipper may let out.
    for (int i = 0; i < 1000; ++i)
        buffer.setSample (0, i, (i % 2 == 0 ? 1.0f : -1.0f) * 50.0f * (float) (i % 7));
    dcBlockAndSoftClip (buffer, 1000);
    for (int i = 0; i < 1000; ++i)
    {
        ASSERT_TRUE (std::isfinite (buffer.getSample (0, i)));
        ASSERT_LE (std::abs (buffer.getSample (0, i)), 1.0f);
    }
    // Below the knee a sample passes untouched apart from the blocker.
    juce::AudioBuffer<float> quiet (1, 1);
    quiet.setSample (0, 0, 0.5f);
    dcBlockAndSoftClip (quiet, 1);
    EXPECT_FLOAT_EQ (quiet.getSample (0, 0), 0.5f);
}

//==============================================================================
TEST (ProcessorTailStages, RealEnginesRenderTheSameTailTwice)
{
    TesselProcessor processor;
    processor.prepareToPlay (44100.0, 512);
    processor.delayFlavor = DelayType::tapeEcho;
    processor.reverbFlavor = ReverbType::velvetHall;
    const auto delayDefaults = makeDefaultDelayParameters (DelayType::tapeEcho);
    const auto reverbDefaults = makeDefaultReverbParameters (ReverbType::velvetHall);
    for (int i = 0; i < kDelayKnobCount; ++i)
        processor.delayValues[(size_t) i] = delayDefaults[i];
    for (int i = 0; i < kReverbKnobCount; ++i)
        processor.reverbValues[(size_t) i] = reverbDefaults[i];

    // Starts from a new buffer holding a single impulse per channel, so both renders get identical
    // input and a difference can only come from state kept in the processor.
    auto render = [&]
    {
        juce::AudioBuffer<float> buffer (2, 22050);
        buffer.clear();
        buffer.setSample (0, 0, 1.0f);
        buffer.setSample (1, 0, 1.0f);
        processor.applyTailRouting (buffer, 22050, delayThenReverb, 1.0, -1.0f, 0.0f);
        return buffer;
    };
    const auto first = render();
    const auto second = render();
    double energy = 0.0;
    for (int i = 0; i < 22050; ++i)
    {
        ASSERT_TRUE (std::isfinite (first.getSample (0, i)));
        // Compared exactly, without a tolerance: an echo or reverb tail left over from the first
        // render would show up as a mismatch.
        ASSERT_EQ (first.getSample (0, i), second.getSample (0, i)) << i; // each stage starts from reset
        energy += first.getSample (0, i) * first.getSample (0, i);
    }
    EXPECT_GT (energy, 1.0e-4); // the engines really ran

    // A synced delay publishes the time it used: 1/4 at the 120 BPM fallback.
    EXPECT_FLOAT_EQ (processor.syncedDelayTimeMs.load(), -1.0f);
    // With sync off the published time stayed at -1 through both renders. Division 3 is a quarter
    // note, so one beat at 120 BPM gives 60000 / 120 = 500 ms, and the value only appears once a
    // render has run.
    processor.delaySync = true;
    processor.delayDivision = 3;
    render();
    EXPECT_FLOAT_EQ (processor.syncedDelayTimeMs.load(), 500.0f);
}
} // namespace
