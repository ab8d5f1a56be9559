/*
 * Answers questions about engine types from constant tables: knob names, ranges and defaults,
 * stored ids and display names. Each lookup first checks the type number, and one that names no
 * engine falls back to a padding row or to the "off" names, so a bad type never indexes outside a
 * table. The spec getters copy rows into owning lists, while the default and sanitise functions
 * for the parameter records read the same rows directly. There is no mutable shared state, so
 * calls may come in whatever order suits the caller.
 */
#include "engines/EngineTypes.h"

#include <cctype>
#include <cmath>

namespace
{
// The name is a pointer to a literal rather than a std::string, which lets the tables be constexpr
// and lets a default be read without allocating; toSpec makes the owning copy.
struct KnobRow
{
    const char* name;
    float minValue;
    float maxValue;
    float defaultValue;
};

// Row lookups return references, so the fallback needs static storage just like the tables.
constexpr KnobRow paddingRow { "", 0.0f, 1.0f, 0.0f };

// Rows are indexed [type - 1][knob].
constexpr KnobRow delayTable[DelayType::count][kDelayKnobCount] = {
    { // TapeEcho
      { "Time", 1.0f, 2000.0f, 500.0f }, { "Feedback", 0.0f, 0.95f, 0.28f }, { "Tone", 0.0f, 1.0f, 0.55f },
      { "Character", 0.0f, 1.0f, 0.35f }, { "Movement", 0.0f, 1.0f, 0.20f }, { "Width", 0.0f, 1.0f, 0.45f },
      { "Duck", 0.0f, 1.0f, 0.15f }, { "Mix", 0.0f, 1.0f, 0.25f } },
    { // PedalDigital: "Mod" in place of "Movement", "Mix" before "Duck"
      { "Time", 1.0f, 2000.0f, 350.0f }, { "Feedback", 0.0f, 0.95f, 0.40f }, { "Tone", 0.0f, 1.0f, 0.50f },
      { "Character", 0.0f, 1.0f, 0.20f }, { "Mod", 0.0f, 1.0f, 0.0f }, { "Width", 0.0f, 1.0f, 0.50f },
      { "Mix", 0.0f, 1.0f, 0.40f }, { "Duck", 0.0f, 1.0f, 0.0f } },
    { // MagneticDrum
      { "Time", 1.0f, 2000.0f, 500.0f }, { "Feedback", 0.0f, 0.95f, 0.32f }, { "Tone", 0.0f, 1.0f, 0.50f },
      { "Character", 0.0f, 1.0f, 0.40f }, { "Movement", 0.0f, 1.0f, 0.25f }, { "Width", 0.0f, 1.0f, 0.50f },
      { "Duck", 0.0f, 1.0f, 0.15f }, { "Mix", 0.0f, 1.0f, 0.25f } },
    { // TapeWitness
      { "Time", 1.0f, 2000.0f, 300.0f }, { "Feedback", 0.0f, 0.95f, 0.30f }, { "Tone", 0.0f, 1.0f, 0.50f },
      { "Character", 0.0f, 1.0f, 0.45f }, { "Movement", 0.0f, 1.0f, 0.20f }, { "Width", 0.0f, 1.0f, 0.35f },
      { "Duck", 0.0f, 1.0f, 0.12f }, { "Mix", 0.0f, 1.0f, 0.30f } },
    { // ColdRack
      { "Time", 1.0f, 2000.0f, 500.0f }, { "Feedback", 0.0f, 0.95f, 0.30f }, { "Tone", 0.0f, 1.0f, 0.60f },
      { "Character", 0.0f, 1.0f, 0.30f }, { "Movement", 0.0f, 1.0f, 0.20f }, { "Width", 0.0f, 1.0f, 0.60f },
      { "Duck", 0.0f, 1.0f, 0.20f }, { "Mix", 0.0f, 1.0f, 0.25f } },
    { // VaultDelay
      { "Time", 1.0f, 2000.0f, 500.0f }, { "Feedback", 0.0f, 0.95f, 0.30f }, { "Tone", 0.0f, 1.0f, 0.45f },
      { "Character", 0.0f, 1.0f, 0.35f }, { "Movement", 0.0f, 1.0f, 0.20f }, { "Width", 0.0f, 1.0f, 0.45f },
      { "Duck", 0.0f, 1.0f, 0.20f }, { "Mix", 0.0f, 1.0f, 0.25f } },
};

// Column order matters beyond display: FeedbackNetwork::setKnobs reads Size, Decay, Tone and
// Diffuse as v[0], v[1], v[3] and v[4], so moving a knob here would feed its value to another
// control. The PreDly maximum differs by type, from 250 ms down to 80 ms.
constexpr KnobRow reverbTable[ReverbType::count][kReverbKnobCount] = {
    { // VelvetHall
      { "Size", 0.0f, 1.0f, 0.55f }, { "Decay", 0.0f, 1.0f, 0.35f }, { "PreDly", 0.0f, 250.0f, 20.0f },
      { "Tone", 0.0f, 1.0f, 0.66f }, { "Diffuse", 0.0f, 1.0f, 0.72f }, { "Mod", 0.0f, 1.0f, 0.25f },
      { "Width", 0.0f, 1.0f, 0.70f }, { "Mix", 0.0f, 1.0f, 0.25f }, { "Duck", 0.0f, 1.0f, 0.20f },
      { "Output", -24.0f, 12.0f, 0.0f } },
    { // ModernSpace
      { "Size", 0.0f, 1.0f, 0.50f }, { "Decay", 0.0f, 1.0f, 0.32f }, { "PreDly", 0.0f, 200.0f, 15.0f },
      { "Tone", 0.0f, 1.0f, 0.55f }, { "Diffuse", 0.0f, 1.0f, 0.55f }, { "Mod", 0.0f, 1.0f, 0.15f },
      { "Width", 0.0f, 1.0f, 0.65f }, { "Mix", 0.0f, 1.0f, 0.22f }, { "Duck", 0.0f, 1.0f, 0.15f },
      { "Output", -24.0f, 12.0f, 0.0f } },
    { // ShimmerVerb: "Shimmer" in place of "Duck"
      { "Size", 0.0f, 1.0f, 0.65f }, { "Decay", 0.0f, 1.0f, 0.55f }, { "PreDly", 0.0f, 150.0f, 35.0f },
      { "Tone", 0.0f, 1.0f, 0.60f }, { "Diffuse", 0.0f, 1.0f, 0.75f }, { "Mod", 0.0f, 1.0f, 0.30f },
      { "Width", 0.0f, 1.0f, 0.80f }, { "Mix", 0.0f, 1.0f, 0.28f }, { "Shimmer", 0.0f, 1.0f, 0.35f },
      { "Output", -24.0f, 12.0f, 0.0f } },
    { // PlateVerb
      { "Size", 0.0f, 1.0f, 0.55f }, { "Decay", 0.0f, 1.0f, 0.42f }, { "PreDly", 0.0f, 120.0f, 22.0f },
      { "Tone", 0.0f, 1.0f, 0.58f }, { "Diffuse", 0.0f, 1.0f, 0.85f }, { "Mod", 0.0f, 1.0f, 0.18f },
      { "Width", 0.0f, 1.0f, 0.72f }, { "Mix", 0.0f, 1.0f, 0.24f }, { "Duck", 0.0f, 1.0f, 0.18f },
      { "Output", -24.0f, 12.0f, 0.0f } },
    { // SpringVerb
      { "Size", 0.0f, 1.0f, 0.45f }, { "Decay", 0.0f, 1.0f, 0.38f }, { "PreDly", 0.0f, 80.0f, 12.0f },
      { "Tone", 0.0f, 1.0f, 0.52f }, { "Diffuse", 0.0f, 1.0f, 0.42f }, { "Mod", 0.0f, 1.0f, 0.20f },
      { "Width", 0.0f, 1.0f, 0.58f }, { "Mix", 0.0f, 1.0f, 0.22f }, { "Duck", 0.0f, 1.0f, 0.12f },
      { "Output", -24.0f, 12.0f, 0.0f } },
};

struct TypeNames
{
    const char* id;
    const char* displayName;
};

// Row 0 is Off, so this table is indexed by the type itself, unlike the knob tables: type 4 has
// its names in delayNames[4] but its knobs in delayTable[3]. The ids are what gets stored, so
// changing one stops existing saved data from matching it; the display name is separate.
constexpr TypeNames delayNames[DelayType::count + 1] = {
    { "off", "Off" },
    { "reel_echo", "Reel Echo" },
    { "digital_pedal", "Digital Pedal" },
    { "magnetic_drum", "Magnetic Drum" },
    { "tape_witness", "Tape Witness" },
    { "cold_rack", "Cold Rack" },
    { "vault_delay", "Vault Delay" },
};

// Same layout as delayNames. Id and display name need not resemble each other: type 4 is stored as
// "studio_plate" and shown as "Phantom Plate".
constexpr TypeNames reverbNames[ReverbType::count + 1] = {
    { "off", "Off" },
    { "velvet_hall", "Velvet Hall" },
    { "modern_space", "Modern Space" },
    { "shimmer", "Ghost Shimmer" },
    { "studio_plate", "Phantom Plate" },
    { "rust_spring", "Rust Spring" },
};

// Zero is excluded, which keeps type - 1 from going negative in the row lookups.
bool isDelayType (int type) { return type >= 1 && type <= DelayType::count; }
bool isReverbType (int type) { return type >= 1 && type <= ReverbType::count; }

// Only the type is checked. The knob must already lie in 0..kDelayKnobCount - 1, which the loops
// below guarantee.
const KnobRow& delayRow (int type, int knob)
{
    return isDelayType (type) ? delayTable[type - 1][knob] : paddingRow;
}

const KnobRow& reverbRow (int type, int knob)
{
    return isReverbType (type) ? reverbTable[type - 1][knob] : paddingRow;
}

// Fills the spec by position, so the fields of KnobRow and EngineParameterSpec have to stay in the
// same order.
EngineParameterSpec toSpec (const KnobRow& row)
{
    return { row.name, row.minValue, row.maxValue, row.defaultValue };
}

bool namesEqual (std::string_view a, std::string_view b, bool ignoreCase)
{
    if (a.size() != b.size())
        return false;

    for (size_t i = 0; i < a.size(); ++i)
    {
        // std::tolower is undefined for negative values other than EOF, and plain char may be
        // signed, so the bytes are widened as unsigned first.
        const auto ca = static_cast<unsigned char> (a[i]);
        const auto cb = static_cast<unsigned char> (b[i]);
        if (ignoreCase ? (std::tolower (ca) != std::tolower (cb)) : (ca != cb))
            return false;
    }
    return true;
}

// Replaces NaN and both infinities. A finite value passes through even when it is outside the
// knob's range.
float finiteOr (float value, float fallback)
{
    return std::isfinite (value) ? value : fallback;
}
} // namespace

// The loop runs for every type, so an unknown one still yields eight entries, each copied from
// paddingRow.
EngineParameterSpecList getDelayParameterSpecs (int type)
{
    EngineParameterSpecList knobList;
    knobList.reserve (kDelayKnobCount);
    for (int knob = 0; knob < kDelayKnobCount; ++knob)
        knobList.push_back (toSpec (delayRow (type, knob)));
    return knobList;
}

EngineParameterSpecList getReverbParameterSpecs (int type)
{
    EngineParameterSpecList knobList;
    knobList.reserve (kReverbKnobCount);
    for (int knob = 0; knob < kReverbKnobCount; ++knob)
        knobList.push_back (toSpec (reverbRow (type, knob)));
    return knobList;
}

// An invalid type is mapped to index 0, the Off row, before the table is touched.
std::string getDelayTypeId (int type)
{
    return delayNames[isDelayType (type) ? type : 0].id;
}

std::string getReverbTypeId (int type)
{
    return reverbNames[isReverbType (type) ? type : 0].id;
}

std::string getDelayDisplayName (int type)
{
    return delayNames[isDelayType (type) ? type : 0].displayName;
}

std::string getReverbDisplayName (int type)
{
    return reverbNames[isReverbType (type) ? type : 0].displayName;
}

// Returns the first match of a linear search. Positions depend on the type, so look them up per
// list: "Mix" is 7 for TapeEcho but 6 for PedalDigital.
int findKnobIndex (const EngineParameterSpecList& knobList, std::string_view name, bool ignoreCase)
{
    // Without this test an empty name would equal a padding entry's empty name and return its
    // index.
    if (name.empty())
        return -1;

    for (size_t i = 0; i < knobList.size(); ++i)
        if (namesEqual (knobList[i].name, name, ignoreCase))
            return static_cast<int> (i);

    return -1;
}

// Reads the rows directly instead of going through getDelayParameterSpecs, which would build
// strings and a vector.
DelayParameters makeDefaultDelayParameters (int type)
{
    DelayParameters knobs;
    for (int knob = 0; knob < kDelayKnobCount; ++knob)
        knobs[knob] = delayRow (type, knob).defaultValue;
    return knobs;
}

ReverbParameters makeDefaultReverbParameters (int type)
{
    ReverbParameters knobs;
    for (int knob = 0; knob < kReverbKnobCount; ++knob)
        knobs[knob] = reverbRow (type, knob).defaultValue;
    return knobs;
}

// For PedalDigital a NaN Time becomes 350, while 5000 stays 5000 although the knob ends at 2000.
// For an unknown type, non-finite values become 0.
DelayParameters sanitiseDelayParameters (int type, const DelayParameters& raw)
{
    DelayParameters knobs;
    for (int knob = 0; knob < kDelayKnobCount; ++knob)
        knobs[knob] = finiteOr (raw[knob], delayRow (type, knob).defaultValue);
    return knobs;
}

ReverbParameters sanitiseReverbParameters (int type, const ReverbParameters& raw)
{
    ReverbParameters knobs;
    for (int knob = 0; knob < kReverbKnobCount; ++knob)
        knobs[knob] = finiteOr (raw[knob], reverbRow (type, knob).defaultValue);
    return knobs;
}

// Works in place and takes its length from knobList alone, so a shorter values array would be
// overrun. A null pointer is ignored.
void sanitiseKnobValues (float* values, const EngineParameterSpecList& knobList)
{
    if (values == nullptr)
        return;

    for (size_t i = 0; i < knobList.size(); ++i)
        values[i] = finiteOr (values[i], knobList[i].defaultValue);
}
