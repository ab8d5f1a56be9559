/*
 * Pins down how parameter values are made valid and what each change sets in motion. The
 * ParameterClamp tests call the free functions in tessel::params, which need no processor. The
 * ProcessorFlags tests drive a real TesselProcessor through its setters and read back its stored
 * values and the flags that ask for later work. Those flags stay up until something lowers them,
 * so a test calls clearFlags just before the change it wants to observe.
 */
#include "processor/TesselParameters.h"
#include "processor/TesselProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using tessel::params::FollowUp;
// NaN compares unequal to everything, itself included, so an EXPECT_EQ against a table value also
// proves that no NaN got through.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

struct ClampCase
{
    const char* id;
    float incoming;
    float expected;
};

TEST (ParameterClamp, StoresTheValueTheTableGives)
{
    // Non-finite input takes the default, not the nearest limit: live_wet turns 2.0 into 1.5 but
    // infinity into 1.0. Stepped values round halves away from zero, so delay_stereo 2.5 gives 3
    // and delay_flavor -1.5 gives -2, while live_feel 2.5 is held at its limit of 2. live_mode
    // switches on only above one half, so 0.5 gives 0. pitch_semis is not stepped and keeps 12.5.
    const ClampCase cases[] = {
        { "mix", 1.2f, 1.0f },           { "mix", nan, 0.25f },          { "mix", -3.0f, 0.0f },
        { "live_wet", 1.2f, 1.2f },      { "live_wet", 2.0f, 1.5f },     { "live_wet", inf, 1.0f },
        { "live_dry", nan, 1.0f },       { "live_pitch_blend", -inf, 1.0f },
        { "out_hpf", 10.0f, 20.0f },     { "out_hpf", 5000.0f, 2000.0f }, { "out_hpf", nan, 20.0f },
        { "out_lpf", 100.0f, 200.0f },   { "out_lpf", nan, 20000.0f },   { "out_lpf", 30000.0f, 20000.0f },
        { "live_time", 7.6f, 7.0f },     { "live_time", -2.0f, 0.0f },   { "live_feel", -1.0f, 0.0f },
        { "live_feel", 2.5f, 2.0f },     { "delay_stereo", 2.5f, 3.0f }, { "delay_stereo", 1.49f, 1.0f },
        { "tail_type", 9.4f, 9.0f },     { "delay_flavor", -1.5f, -2.0f }, { "reverb_flavor", 2.5f, 3.0f },
        { "delay_division", 12.0f, 12.0f },
        { "live_mode", 0.51f, 1.0f },    { "live_mode", 0.5f, 0.0f },    { "delay_sync", nan, 0.0f },
        { "pitch_semis", -30.0f, -24.0f }, { "pitch_semis", nan, 0.0f },  { "pitch_semis", 12.5f, 12.5f },
        { "pull", nan, 0.5f },           { "tail", 2.0f, 1.0f },          { "ghost", nan, 0.0f },
        { "ringout", nan, 0.35f },       { "live_shape", nan, 0.5f },     { "delay_decay", nan, 0.4f },
        // These four take their default rather than leaking a NaN into the renders.
        { "damage", nan, 0.0f },         { "reveal", nan, 1.0f },         { "width", nan, 0.7f },
        { "swell_level", nan, 0.8f },    { "width", -0.5f, 0.0f },        { "swell_level", 1.5f, 1.0f },
    };

    for (const auto& c : cases)
    {
        // A value no row expects, so a call that returns true without storing anything is caught.
        float stored = -999.0f;
        FollowUp followUp {};
        ASSERT_TRUE (tessel::params::clampMirrorValue (c.id, c.incoming, stored, followUp)) << c.id;
        EXPECT_EQ (stored, c.expected) << c.id << " given " << c.incoming;
    }
}

// The output level is known to the processor but not to this function; ApplyingState aside,
// SetParameterById below reads it back through getOutputDecibels.
TEST (ParameterClamp, OutputAndUnknownIdsHaveNoMirror)
{
    float stored = 0.0f;
    FollowUp followUp {};
    EXPECT_FALSE (tessel::params::clampMirrorValue ("output", 1.0f, stored, followUp));
    EXPECT_FALSE (tessel::params::clampMirrorValue ("nonsense", 1.0f, stored, followUp));
}

// No id is passed, so one range of -24 to 20000 serves all knobs. NaN becomes 0, and a value
// inside the range comes back unchanged.
TEST (ParameterClamp, EngineKnobValuesUseOneWideClamp)
{
    EXPECT_EQ (tessel::params::clampEngineKnobValue (30000.0f), 20000.0f);
    EXPECT_EQ (tessel::params::clampEngineKnobValue (-100.0f), -24.0f);
    EXPECT_EQ (tessel::params::clampEngineKnobValue (nan), 0.0f);
    EXPECT_EQ (tessel::params::clampEngineKnobValue (0.4f), 0.4f);
}

// Rounding halves to even would give 2 and -2 here. The huge values and NaN matter because
// converting a float that doesn't fit an int is undefined in C++.
TEST (ParameterClamp, RoundingIsHalfAwayFromZeroAndSaturates)
{
    EXPECT_EQ (tessel::params::roundToInt (2.5f), 3);
    EXPECT_EQ (tessel::params::roundToInt (-2.5f), -3);
    EXPECT_EQ (tessel::params::roundToInt (1.0e20f), std::numeric_limits<int>::max());
    EXPECT_EQ (tessel::params::roundToInt (-1.0e20f), std::numeric_limits<int>::min());
    EXPECT_EQ (tessel::params::roundToInt (nan), 0);
}

// Indices outside the list must still give a name: -3 yields the first and 9 the last. The text is
// compared, not the pointers.
TEST (ParameterClamp, FadeCurveNamesClampTheirIndex)
{
    EXPECT_STREQ (tessel::params::getFadeCurveName (-3), "Linear");
    EXPECT_STREQ (tessel::params::getFadeCurveName (3), "S-Curve");
    EXPECT_STREQ (tessel::params::getFadeCurveName (9), "Equal Pwr");
}

//==============================================================================
class ProcessorFlags : public ::testing::Test
{
protected:
    void clearFlags()
    {
        processor.presetDirty = false;
        processor.swellDirty = false;
        processor.swellChanged = false;
        processor.pullReshapePending = false;
        processor.liveIRRebuildRequested = false;
    }

    // GoogleTest builds a new fixture for each test, so values and flags do not carry over between
    // tests.
    TesselProcessor processor;
};

struct FlagCase
{
    const char* id;
    float value;
    // In the order of the checks in the loop below; the rows are filled by position.
    bool dirty, swellDirty, swellChanged, pullReshape, liveRebuild;
};

TEST_F (ProcessorFlags, EachParameterRaisesItsFollowUps)
{
    // Live mode stays off in this table, so the rebuild column is false throughout. width and
    // damage raise swellChanged, whereas tail and reverb_flavor raise swellDirty; the two flags
    // are separate. live_wet raises none of the five and so is not a preset edit.
    const FlagCase cases[] = {
        { "mix", 0.9f, true, false, false, false, false },
        { "live_wet", 0.3f, false, false, false, false, false },
        { "pull", 0.9f, true, false, false, true, false },
        { "width", 0.1f, true, false, true, false, false },
        { "damage", 0.6f, true, false, true, false, false },
        { "tail", 0.8f, true, true, false, false, false },
        { "reverb_flavor", 2.0f, true, true, false, false, false },
        { "out_lpf", 5000.0f, true, false, false, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        // One processor serves all rows, so without this a flag raised by one row would be seen in
        // the next. Parameter values do carry over.
        clearFlags();
        processor.setParameterById (c.id, c.value);
        EXPECT_EQ (processor.presetDirty.load(), c.dirty);
        EXPECT_EQ (processor.swellDirty.load(), c.swellDirty);
        EXPECT_EQ (processor.swellChanged.load(), c.swellChanged);
        EXPECT_EQ (processor.pullReshapePending.load(), c.pullReshape);
        EXPECT_EQ (processor.liveIRRebuildRequested.load(), c.liveRebuild);
    }
}

TEST_F (ProcessorFlags, LiveModeMakesSwellChangesRequestARebuild)
{
    processor.setParameterById ("live_mode", 1.0f);
    EXPECT_TRUE (processor.liveMode.load());
    // Cleared after live mode is on, so the rebuild request checked next can come only from tail.
    // In the table above, the same parameter makes no request while live mode is off.
    clearFlags();
    processor.setParameterById ("tail", 0.9f);
    EXPECT_TRUE (processor.liveIRRebuildRequested.load());

    // Switching live mode off still asks for a rebuild, but is not a preset edit.
    clearFlags();
    processor.setParameterById ("live_mode", 0.0f);
    EXPECT_TRUE (processor.liveIRRebuildRequested.load());
    EXPECT_FALSE (processor.presetDirty.load());
}

TEST_F (ProcessorFlags, ApplyingStateSuppressesOnlyTheDirtyFlag)
{
    // Set by hand to stand for a state being applied. The values then are not user edits, yet tail
    // must still raise swellDirty.
    processor.applyingState = true;
    clearFlags();
    processor.setParameterById ("tail", 0.1f);
    EXPECT_FALSE (processor.presetDirty.load());
    EXPECT_TRUE (processor.swellDirty.load());
    processor.applyingState = false;
}

TEST_F (ProcessorFlags, SetParameterByIdClampsToTheRangeAndIgnoresUnknownIds)
{
    processor.setParameterById ("out_hpf", 99999.0f);
    EXPECT_FLOAT_EQ (processor.outHpf.load(), 2000.0f);
    processor.setParameterById ("delay_flavor", 6.0f);
    EXPECT_EQ (processor.delayFlavor.load(), 6);
    // Below the range, so -24 dB is read back.
    processor.setParameterById ("output", -100.0f);
    EXPECT_FLOAT_EQ (processor.getOutputDecibels(), -24.0f);
    // The valid changes above may have raised flags; after this, a raised presetDirty could come
    // only from the unknown id.
    clearFlags();
    processor.setParameterById ("does_not_exist", 1.0f);
    EXPECT_FALSE (processor.presetDirty.load());
}

TEST_F (ProcessorFlags, EngineKnobSettersGuardIndexAndValue)
{
    // The value limits are those of clampEngineKnobValue. Delay index 0 and reverb index 9 are
    // valid and must store the limited value.
    processor.setDelayEngineValue (0, 30000.0f);
    EXPECT_EQ (processor.delayValues[0].load(), 20000.0f);
    processor.setReverbEngineValue (9, -100.0f);
    EXPECT_EQ (processor.reverbValues[9].load(), -24.0f);

    clearFlags();
    // One past the end and one below zero for the delay, one past the end for the reverb. An
    // ignored index must not mark the preset as edited either.
    processor.setDelayEngineValue (8, 1.0f);
    processor.setDelayEngineValue (-1, 1.0f);
    processor.setReverbEngineValue (10, 1.0f);
    EXPECT_FALSE (processor.presetDirty.load());

    // A valid reverb index does raise swellDirty, which shows that the setter is not simply
    // ignoring everything.
    processor.setReverbEngineValue (1, 0.5f);
    EXPECT_TRUE (processor.swellDirty.load());
}

// Pushing values out to the host must not alter the stored ones. The continuous values may move
// slightly, mix by 0.001 and out_lpf by 1, but the stepped delay_stereo has to match exactly.
TEST_F (ProcessorFlags, PushToHostKeepsEveryMirror)
{
    processor.setParameterById ("mix", 0.6f);
    processor.setParameterById ("delay_stereo", 2.0f);
    processor.setParameterById ("out_lpf", 3000.0f);
    processor.pushParametersToHost();
    EXPECT_NEAR (processor.mix.load(), 0.6f, 1.0e-3f);
    EXPECT_EQ (processor.delayStereo.load(), 2);
    EXPECT_NEAR (processor.outLpf.load(), 3000.0f, 1.0f);
}
} // namespace
