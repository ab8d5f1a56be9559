/*
 * Checks the tables that describe engine knobs: the spec list, id and display name of a delay or
 * reverb type, name lookup in a list, default records, and the replacement of non-finite knob
 * values. Most tests walk a table of expected rows by type number, fetch the list for that type
 * and compare by index, because records and lists share one order. The record tests then reuse the
 * lists as the reference for defaults. Types outside the known range are part of the contract:
 * they give full-length lists of padding entries and the name "Off".
 */
#include "engines/EngineTypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

namespace
{
// A padding entry has an empty name, the range 0 to 1 and a default of 0, and all four must match.
// A real knob can share the numbers, so the empty name is what tells the two apart.
bool isPadding (const EngineParameterSpec& knobInfo)
{
    return knobInfo.name.empty() && knobInfo.minValue == 0.0f && knobInfo.maxValue == 1.0f && knobInfo.defaultValue == 0.0f;
}

// Every real list: exact length, unique non-empty names, defaults inside the range.
void expectWellFormed (const EngineParameterSpecList& knobList, size_t expectedSize)
{
    // ASSERT leaves the function at once, which is why this helper has to return void. The
    // per-knob loop below then runs just on lists of the right length.
    ASSERT_EQ (knobList.size(), expectedSize);
    std::set<std::string> names;
    for (const auto& knobInfo : knobList)
    {
        EXPECT_FALSE (knobInfo.name.empty());
        // The second member of the insert result is false when the name is already in the set, so
        // a repeated name fails here with that name in the message. Name lookup depends on this
        // uniqueness.
        EXPECT_TRUE (names.insert (knobInfo.name).second) << "duplicate " << knobInfo.name;
        // Together the two comparisons also prove that the minimum does not exceed the maximum. A
        // default may sit exactly on either end, as a Duck default of 0 does.
        EXPECT_LE (knobInfo.minValue, knobInfo.defaultValue) << knobInfo.name;
        EXPECT_LE (knobInfo.defaultValue, knobInfo.maxValue) << knobInfo.name;
    }
}
} // namespace

TEST (EngineKnobTables, DelayListsAreWellFormedWithTheirUnits)
{
    // Type numbers start at 1, since 0 is "off", and the count itself is the last valid type.
    for (int type = 1; type <= DelayType::count; ++type)
    {
        SCOPED_TRACE (type);
        const auto knobList = getDelayParameterSpecs (type);
        expectWellFormed (knobList, kDelayKnobCount);
        EXPECT_EQ (knobList[0].name, "Time");
        EXPECT_EQ (knobList[0].minValue, 1.0f);
        EXPECT_EQ (knobList[0].maxValue, 2000.0f);
        EXPECT_EQ (knobList[1].name, "Feedback");
        // Time and Feedback have ranges of their own, with Feedback stopping below 1. From index 2
        // on, every delay knob is a plain 0 to 1 control.
        EXPECT_EQ (knobList[1].maxValue, 0.95f);
        for (int i = 2; i < kDelayKnobCount; ++i)
        {
            EXPECT_EQ (knobList[(size_t) i].minValue, 0.0f);
            EXPECT_EQ (knobList[(size_t) i].maxValue, 1.0f);
        }
    }
}

TEST (EngineKnobTables, DelayKnobOrderDiffersOnlyForThePedal)
{
    // An index of -1 means the type has no knob of that name, which is what the lookup returns for
    // a miss.
    struct Row { int type; int modIndex; int mixIndex; int duckIndex; int movementIndex; };
    const Row rows[] = {
        { DelayType::tapeEcho, -1, 7, 6, 4 },    { DelayType::pedalDigital, 4, 6, 7, -1 },
        { DelayType::magneticDrum, -1, 7, 6, 4 }, { DelayType::tapeWitness, -1, 7, 6, 4 },
        { DelayType::coldRack, -1, 7, 6, 4 },     { DelayType::vaultDelay, -1, 7, 6, 4 },
    };
    // The pedal has Mod at index 4 where the other types have Movement, and it holds Mix at 6 and
    // Duck at 7 instead of the reverse. Code that uses a fixed index for Mix would therefore
    // change Duck on the pedal.
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.type);
        const auto knobList = getDelayParameterSpecs (row.type);
        EXPECT_EQ (findKnobIndex (knobList, "Mod"), row.modIndex);
        EXPECT_EQ (findKnobIndex (knobList, "Mix"), row.mixIndex);
        EXPECT_EQ (findKnobIndex (knobList, "Duck"), row.duckIndex);
        EXPECT_EQ (findKnobIndex (knobList, "Movement"), row.movementIndex);
    }

    // Index 4 is Mod and index 7 is Duck in the pedal's order, so both effects start at zero.
    const auto pedal = getDelayParameterSpecs (DelayType::pedalDigital);
    EXPECT_EQ (pedal[0].defaultValue, 350.0f);
    EXPECT_EQ (pedal[4].defaultValue, 0.0f);
    EXPECT_EQ (pedal[7].defaultValue, 0.0f);
}

TEST (EngineKnobTables, ReverbListsEndWithOutputAndCarryTheirPreDelayRange)
{
    // The field knob8 is the name expected at index 8, the one slot whose name varies between
    // these rows: Shimmer for shimmerVerb and Duck for the rest.
    struct Row { int type; float preDelayMax; float preDelayDefault; const char* knob8; };
    const Row rows[] = {
        { ReverbType::velvetHall, 250.0f, 20.0f, "Duck" }, { ReverbType::modernSpace, 200.0f, 15.0f, "Duck" },
        { ReverbType::shimmerVerb, 150.0f, 35.0f, "Shimmer" }, { ReverbType::plateVerb, 120.0f, 22.0f, "Duck" },
        { ReverbType::springVerb, 80.0f, 12.0f, "Duck" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.type);
        const auto knobList = getReverbParameterSpecs (row.type);
        expectWellFormed (knobList, kReverbKnobCount);
        EXPECT_EQ (knobList[2].name, "PreDly");
        EXPECT_EQ (knobList[2].minValue, 0.0f);
        EXPECT_EQ (knobList[2].maxValue, row.preDelayMax);
        EXPECT_EQ (knobList[2].defaultValue, row.preDelayDefault);
        EXPECT_EQ (knobList[8].name, row.knob8);
        EXPECT_EQ (knobList[9].name, "Output");
        EXPECT_EQ (knobList[9].minValue, -24.0f);
        EXPECT_EQ (knobList[9].maxValue, 12.0f);
        EXPECT_EQ (knobList[9].defaultValue, 0.0f);
        // The list skips 2 and 9, because PreDly and Output have their own ranges, checked above.
        for (int i : { 0, 1, 3, 4, 5, 6, 7, 8 })
        {
            EXPECT_EQ (knobList[(size_t) i].minValue, 0.0f) << knobList[(size_t) i].name;
            EXPECT_EQ (knobList[(size_t) i].maxValue, 1.0f) << knobList[(size_t) i].name;
        }
    }
}

TEST (EngineKnobTables, UnknownTypesGivePaddingOfTheFullLength)
{
    // The values 0 and 7 lie directly on either side of the valid delay types 1 to 6, so an
    // off-by-one in the range check shows up here.
    for (int type : { 0, 7, -1, 1000 })
    {
        SCOPED_TRACE (type);
        const auto knobList = getDelayParameterSpecs (type);
        // The length is checked first because the loop below would pass without a single
        // comparison on an empty list.
        ASSERT_EQ (knobList.size(), (size_t) kDelayKnobCount);
        for (const auto& knobInfo : knobList)
            EXPECT_TRUE (isPadding (knobInfo));
    }
    // The reverbs end at 5, so 6 is already unknown here although it is a valid delay type.
    for (int type : { 0, 6, -3 })
    {
        SCOPED_TRACE (type);
        const auto knobList = getReverbParameterSpecs (type);
        ASSERT_EQ (knobList.size(), (size_t) kReverbKnobCount);
        for (const auto& knobInfo : knobList)
            EXPECT_TRUE (isPadding (knobInfo));
    }
}

TEST (EngineTypeNames, IdsAndDisplayNamesWithOffForAnythingElse)
{
    struct Row { int type; const char* id; const char* display; };
    // Types are written as plain numbers here, which ties each id to its number rather than to a
    // constant that could be renumbered along with it.
    const Row delays[] = {
        { -1, "off", "Off" }, { 0, "off", "Off" }, { 1, "reel_echo", "Reel Echo" },
        { 2, "digital_pedal", "Digital Pedal" }, { 3, "magnetic_drum", "Magnetic Drum" },
        { 4, "tape_witness", "Tape Witness" }, { 5, "cold_rack", "Cold Rack" },
        { 6, "vault_delay", "Vault Delay" }, { 7, "off", "Off" },
    };
    for (const auto& row : delays)
    {
        EXPECT_EQ (getDelayTypeId (row.type), row.id) << row.type;
        EXPECT_EQ (getDelayDisplayName (row.type), row.display) << row.type;
    }

    // A display name cannot be derived from its id: type 3 has the id "shimmer" but shows as
    // "Ghost Shimmer".
    const Row reverbs[] = {
        { -1, "off", "Off" }, { 0, "off", "Off" }, { 1, "velvet_hall", "Velvet Hall" },
        { 2, "modern_space", "Modern Space" }, { 3, "shimmer", "Ghost Shimmer" },
        { 4, "studio_plate", "Phantom Plate" }, { 5, "rust_spring", "Rust Spring" }, { 6, "off", "Off" },
    };
    for (const auto& row : reverbs)
    {
        EXPECT_EQ (getReverbTypeId (row.type), row.id) << row.type;
        EXPECT_EQ (getReverbDisplayName (row.type), row.display) << row.type;
    }
}

TEST (EngineKnobLookup, FindsByNameExactlyOrIgnoringCase)
{
    // Matching is exact unless the third argument is true, and a prefix such as "Deca" is no match
    // either way it is spelled here. Shimmer is missing because this type has Duck in that slot.
    const auto hall = getReverbParameterSpecs (ReverbType::velvetHall);
    EXPECT_EQ (findKnobIndex (hall, "Decay"), 1);
    EXPECT_EQ (findKnobIndex (hall, "decay"), -1);
    EXPECT_EQ (findKnobIndex (hall, "DECAY", true), 1);
    EXPECT_EQ (findKnobIndex (hall, "Shimmer"), -1);
    EXPECT_EQ (findKnobIndex (hall, "Deca"), -1);

    // Padding entries have empty names and must never be found.
    EXPECT_EQ (findKnobIndex (getDelayParameterSpecs (0), ""), -1);
    EXPECT_EQ (findKnobIndex (EngineParameterSpecList {}, "Mix"), -1);
}

TEST (EngineKnobRecords, DefaultsFollowTheSpecLists)
{
    // The loop runs from -1 to one past the count, so the defaults of off and unknown types are
    // compared with their padding lists too.
    for (int type = -1; type <= DelayType::count + 1; ++type)
    {
        const auto knobList = getDelayParameterSpecs (type);
        const auto knobs = makeDefaultDelayParameters (type);
        for (int i = 0; i < kDelayKnobCount; ++i)
            EXPECT_EQ (knobs[i], knobList[(size_t) i].defaultValue) << type << "/" << i;
    }
    for (int type = -1; type <= ReverbType::count + 1; ++type)
    {
        const auto knobList = getReverbParameterSpecs (type);
        const auto knobs = makeDefaultReverbParameters (type);
        for (int i = 0; i < kReverbKnobCount; ++i)
            EXPECT_EQ (knobs[i], knobList[(size_t) i].defaultValue) << type << "/" << i;
    }
}

TEST (EngineKnobRecords, NonFiniteKnobsTakeTheirDefaultsOthersStayRaw)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    DelayParameters raw = makeDefaultDelayParameters (DelayType::tapeEcho);
    raw[0] = nan;
    raw[1] = inf;
    raw[2] = -inf;
    raw[3] = 7.0f; // out of range but finite: the engine clamps it
    const auto clean = sanitiseDelayParameters (DelayType::tapeEcho, raw);
    // Both infinities become the knob's default, not the nearer end of its range: +inf in slot 1
    // gives 0.28, not the maximum 0.95.
    EXPECT_EQ (clean[0], 500.0f);
    EXPECT_EQ (clean[1], 0.28f);
    EXPECT_EQ (clean[2], 0.55f);
    EXPECT_EQ (clean[3], 7.0f);

    ReverbParameters rawReverb = makeDefaultReverbParameters (ReverbType::shimmerVerb);
    rawReverb[2] = nan;
    rawReverb[9] = -inf;
    const auto cleanReverb = sanitiseReverbParameters (ReverbType::shimmerVerb, rawReverb);
    // These are the PreDly and Output defaults of this type, 35 and 0, as in the reverb table
    // above.
    EXPECT_EQ (cleanReverb[2], 35.0f);
    EXPECT_EQ (cleanReverb[9], 0.0f);

    // An unknown type falls back to the padding default.
    DelayParameters unknown;
    unknown[5] = nan;
    EXPECT_EQ (sanitiseDelayParameters (42, unknown)[5], 0.0f);

    // The list form applies the same rule.
    const auto knobList = getReverbParameterSpecs (ReverbType::plateVerb);
    // This form works in place on a plain array, taking the defaults from the list it is given.
    // Slot 4 becomes that list's 0.85, while 3.0 in slot 5 is finite and stays, although it is
    // above the maximum of 1.
    float values[kReverbKnobCount] = {};
    values[4] = nan;
    values[5] = 3.0f;
    sanitiseKnobValues (values, knobList);
    EXPECT_EQ (values[4], 0.85f);
    EXPECT_EQ (values[5], 3.0f);
}
