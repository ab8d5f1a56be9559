/*
 * Builds the built-in presets and the reset settings in code, as trees of juce::var objects. Each
 * table row passes engine types, a few knob overrides and a routing id to a builder, which makes
 * one object for the delay and one for the reverb, with defaults written first and overrides
 * second. Live presets take the same path and then change the finished object in place. Rows are
 * appended to the caller's list in table order, and no state is kept between calls. Knob keys and
 * routing ids are stored as plain strings without a check, so a misspelt one still compiles and
 * ends up in the preset.
 */
#include "vault/FactoryPresets.h"

#include "engines/EngineTypes.h"
#include "vault/PluginState.h"

namespace tessel::presets
{
namespace
{
using tessel::state::setProperty;

// Every named knob of the list at its default, then the given values: a key
// already there keeps its place, an unknown key is appended.
juce::var buildKnobObject (const EngineParameterSpecList& knobList, const KnobValueList& values)
{
    // The unique_ptr owns the object until release() hands it to the reference-counted var, so
    // nothing leaks if filling it throws.
    auto params = std::make_unique<juce::DynamicObject>();
    // Defaults go in first, so a row needs to list only the knobs it changes. Names are lowered
    // here: a knob named Tone is stored as tone. Unnamed entries are skipped because a
    // juce::Identifier must not be empty.
    for (const auto& knobInfo : knobList)
        if (! knobInfo.name.empty())
            params->setProperty (juce::Identifier (juce::String (knobInfo.name).toLowerCase()), (double) knobInfo.defaultValue);
    // Keys are used exactly as given and lookup is case-sensitive: tone replaces a default stored
    // as tone, while Tone would become a second property beside it. If a list repeats a key, the
    // last value wins. Nothing is clamped to the knob's range. Widening keeps the float's
    // rounding, so 0.3f is stored as about 0.300000012.
    for (const auto& [key, value] : values)
        params->setProperty (juce::Identifier (key), (double) value);
    return juce::var (params.release());
}

// Joins an engine's id to its full knob set. The id and the knob list must come from the same
// engine type, because nothing here compares them.
juce::var buildEngineObject (const std::string& flavorId, const EngineParameterSpecList& knobList,
                             const KnobValueList& values)
{
    auto engine = std::make_unique<juce::DynamicObject>();
    setProperty (*engine, "flavor", juce::String (flavorId));
    setProperty (*engine, "params", buildKnobObject (knobList, values));
    return juce::var (engine.release());
}
} // namespace

// Writes both engine objects even when a type is off, so each preset has a delay and a reverb key.
// For the first table row, the reverb params hold the defaults of velvetHall with mix replaced by
// 0.3, and the delay gets the id of the off type with whatever defaults its own list has.
juce::var buildPresetJson (int delayType, const KnobValueList& delayValues, int reverbType,
                           const KnobValueList& reverbValues, const char* routing, float pitch)
{
    auto preset = std::make_unique<juce::DynamicObject>();
    // Apart from pitch and routing, the values up to liveMode are the same for each preset and
    // can't be set from a table row.
    setProperty (*preset, "schema", 1);
    setProperty (*preset, "plugin", "1.0.0");
    setProperty (*preset, "output", 0.0);
    setProperty (*preset, "pitch", (double) pitch);
    setProperty (*preset, "land", false);
    setProperty (*preset, "routing", juce::String (routing));
    // Written as false here so that the key exists in ordinary presets too; the live builder turns
    // it on afterwards.
    setProperty (*preset, "liveMode", false);
    // One type number picks both the id and the knob list, which keeps the two in step. The reverb
    // below follows the same pattern.
    setProperty (*preset, "delay",
                 buildEngineObject (getDelayTypeId (delayType), getDelayParameterSpecs (delayType), delayValues));
    setProperty (*preset, "reverb",
                 buildEngineObject (getReverbTypeId (reverbType), getReverbParameterSpecs (reverbType), reverbValues));
    return juce::var (preset.release());
}

// Takes the ordinary preset with the delay off and a fixed routing, then adds the live settings.
// The numeric arguments are positional and convert silently, so swapping two of them still
// compiles; pitch sits between liveMix and liveWet.
juce::var buildLivePresetJson (int reverbType, const KnobValueList& reverbValues, int liveTime, int liveFeel,
                               float liveShape, float liveMix, float pitch, float liveWet)
{
    auto preset = buildPresetJson (DelayType::off, {}, reverbType, reverbValues, "reverb_swell", pitch);
    // The var was just built around a DynamicObject, so the pointer is not null. The var shares
    // that object rather than copying it, which is why edits through this reference show up in the
    // returned preset.
    auto& object = *preset.getDynamicObject();
    setProperty (object, "liveMode", true); // keeps its place after "routing"
    setProperty (object, "liveTime", liveTime);
    setProperty (object, "liveFeel", liveFeel);
    setProperty (object, "liveShape", (double) liveShape);
    setProperty (object, "liveMix", (double) liveMix);
    setProperty (object, "liveWet", (double) liveWet);
    // Fixed for each live preset: there is no parameter for it, unlike liveWet.
    setProperty (object, "liveDry", 1.0);
    return preset;
}

// Copying a var that holds an object copies only a reference, so the list entry and the caller's
// var share one state object. Clone the state before editing it, or the stored preset changes as
// well. Names are not checked for duplicates.
void addFactoryPreset (std::vector<FactoryPreset>& list, const juce::String& name, const juce::String& category,
                       const juce::var& state)
{
    list.push_back ({ name, category, state });
}

// Builds a new object on each call, so a caller may change the result without touching the preset
// in the list. The arguments repeat those of the first table row by hand; change both together to
// keep a reset equal to that preset.
juce::var buildDefaultState()
{
    return buildPresetJson (DelayType::off, {}, ReverbType::velvetHall, { { "mix", 0.3f } }, "reverb_swell", 0.0f);
}

// Appends without clearing, so calling it twice on one list gives each preset twice. The order of
// the rows is the order in the list, and inserting one shifts the index of those after it.
void addFactoryPresets (std::vector<FactoryPreset>& list)
{
    // Turns the literals into juce::String. That constructor expects plain ASCII, so a name with
    // other characters needs an explicit UTF-8 conversion.
    auto add = [&list] (const char* name, const char* category, const juce::var& state)
    { addFactoryPreset (list, name, category, state); };

    add ("INIT - Clean Tessel", "Utility / Init", buildPresetJson (DelayType::off, {}, ReverbType::velvetHall, { { "mix", 0.3f } }, "reverb_swell", 0.0f));
    // The first of the live rows. Here liveTime is 3, liveFeel 0, liveShape 0.5, liveMix 0.4,
    // pitch 0 and liveWet 1. The live rows set no reverb mix, so that knob stays at the engine's
    // default while liveMix is stored separately at the top level.
    add ("Vocal Lift", "Live Preverb", buildLivePresetJson (ReverbType::shimmerVerb, {}, 3, 0, 0.5f, 0.4f, 0.0f, 1.0f));
    add ("Guitar Swell", "Live Preverb", buildLivePresetJson (ReverbType::velvetHall, {}, 3, 0, 0.5f, 0.4f, 0.0f, 1.0f));
    add ("Snare Halo", "Live Preverb", buildLivePresetJson (ReverbType::plateVerb, { { "tone", 0.66f } }, 2, 0, 0.4f, 0.3f, 0.0f, 1.0f));
    add ("808 Sub Bloom", "Live Preverb", buildLivePresetJson (ReverbType::velvetHall, { { "tone", 0.34f } }, 4, 0, 0.56f, 0.35f, 0.0f, 1.0f));
    // The 12 is the pitch, after a liveShape of 0.82 and a liveMix of 0.5; the other live rows
    // leave it at 0.
    add ("Big Riser", "Live Preverb", buildLivePresetJson (ReverbType::shimmerVerb, {}, 5, 0, 0.82f, 0.5f, 12.0f, 1.0f));
    add ("Tight Transition", "Live Preverb", buildLivePresetJson (ReverbType::modernSpace, {}, 2, 0, 0.5f, 0.35f, 0.0f, 1.0f));
    add ("Cathedral Rise", "Live Preverb", buildLivePresetJson (ReverbType::velvetHall, { { "tone", 0.42f } }, 6, 0, 0.7f, 0.45f, 0.0f, 1.0f));
    // The one live row with a liveFeel other than 0.
    add ("Dotted Pulse", "Live Preverb", buildLivePresetJson (ReverbType::shimmerVerb, {}, 2, 1, 0.5f, 0.35f, 0.0f, 1.0f));
    add ("Micro Shimmer", "Live Preverb", buildLivePresetJson (ReverbType::shimmerVerb, {}, 1, 0, 0.42f, 0.3f, 0.0f, 1.0f));
    add ("Plate Vocal Air", "Live Preverb", buildLivePresetJson (ReverbType::plateVerb, { { "tone", 0.72f } }, 3, 0, 0.5f, 0.35f, 0.0f, 1.0f));
    // From here on the rows use the ordinary builder, where pitch is the last argument, 7 in this
    // case.
    add ("Ghost Vocal Rise", "Vocal Throws", buildPresetJson (DelayType::off, {}, ReverbType::shimmerVerb, { { "shimmer", 0.4f }, { "mix", 0.35f } }, "reverb_swell", 7.0f));
    add ("Dirty Vocal Throw", "Vocal Throws", buildPresetJson (DelayType::tapeWitness, { { "tone", 0.4f } }, ReverbType::velvetHall, { { "mix", 0.3f } }, "delay_to_reverb", 0.0f));
    // Both engines set width and mix without a clash, because each has its own params object: the
    // delay mix is 0.28 and the reverb mix 0.24.
    add ("Cold Rack Wide Throw", "Vocal Throws", buildPresetJson (DelayType::coldRack, { { "width", 0.7f }, { "mix", 0.28f } }, ReverbType::modernSpace, { { "width", 0.78f }, { "mix", 0.24f } }, "parallel", 0.0f));
    // Knob values are in the knob's own scale, not always 0 to 1: time is 140 here, next to a
    // feedback of 0.18.
    add ("Tape Witness Slapback", "Vocal Throws", buildPresetJson (DelayType::tapeWitness, { { "time", 140.0f }, { "feedback", 0.18f }, { "mix", 0.35f } }, ReverbType::velvetHall, { { "mix", 0.18f } }, "delay_to_reverb", 0.0f));
    // Differs from the first row's state only in its routing id.
    add ("Velvet Hall Vocal Bloom", "Vocal Throws", buildPresetJson (DelayType::off, {}, ReverbType::velvetHall, { { "mix", 0.3f } }, "delay_to_reverb", 0.0f));
    add ("Magnetic Noir Vocal", "Vocal Throws", buildPresetJson (DelayType::magneticDrum, { { "tone", 0.4f } }, ReverbType::velvetHall, { { "tone", 0.42f }, { "mix", 0.28f } }, "delay_to_reverb", 0.0f));
    add ("Reverse Tail Vocal Pull", "Vocal Throws", buildPresetJson (DelayType::off, {}, ReverbType::plateVerb, { { "decay", 0.45f }, { "mix", 0.4f } }, "reverse_tail", 0.0f));
    add ("Reel Echo Reverse", "Reverse Blooms", buildPresetJson (DelayType::tapeEcho, { { "feedback", 0.3f } }, ReverbType::velvetHall, { { "mix", 0.32f } }, "delay_reverb_swell", 0.0f));
    add ("Velvet Hall Reverse Bloom", "Reverse Blooms", buildPresetJson (DelayType::off, {}, ReverbType::velvetHall, { { "decay", 0.5f }, { "mix", 0.35f } }, "reverse_before_fx", 0.0f));
    // Holds the same settings as Reverse Tail Vocal Pull under another category, but as a separate
    // object, so editing one row leaves the other as it is.
    add ("Reverse Tail Pull", "Reverse Blooms", buildPresetJson (DelayType::off, {}, ReverbType::plateVerb, { { "decay", 0.45f }, { "mix", 0.4f } }, "reverse_tail", 0.0f));
    add ("Full Reverse Evidence", "Reverse Blooms", buildPresetJson (DelayType::tapeWitness, { { "mix", 0.3f } }, ReverbType::modernSpace, { { "mix", 0.3f } }, "delay_reverb_swell", 0.0f));
    add ("Parallel Dream Throw", "Reverse Blooms", buildPresetJson (DelayType::pedalDigital, { { "mix", 0.3f } }, ReverbType::shimmerVerb, { { "shimmer", 0.35f }, { "mix", 0.3f } }, "parallel", 0.0f));
    add ("Modern Space Reverse Pull", "Reverse Blooms", buildPresetJson (DelayType::off, {}, ReverbType::modernSpace, { { "mix", 0.32f } }, "reverse_before_fx", 0.0f));
    add ("Ghost Shimmer Lift", "Reverse Blooms", buildPresetJson (DelayType::off, {}, ReverbType::shimmerVerb, { { "shimmer", 0.5f }, { "decay", 0.6f }, { "mix", 0.4f } }, "reverse_before_fx", 12.0f));
    add ("Snare Suckback", "Drum FX", buildPresetJson (DelayType::off, {}, ReverbType::plateVerb, { { "decay", 0.35f }, { "tone", 0.65f }, { "mix", 0.4f } }, "reverse_tail", 0.0f));
    add ("Reverse Crash Builder", "Drum FX", buildPresetJson (DelayType::off, {}, ReverbType::velvetHall, { { "decay", 0.65f }, { "mix", 0.4f } }, "reverse_before_fx", 0.0f));
    add ("Dirty Drum Pull", "Drum FX", buildPresetJson (DelayType::vaultDelay, { { "character", 0.5f }, { "mix", 0.25f } }, ReverbType::modernSpace, { { "mix", 0.2f } }, "delay_reverb_swell", 0.0f));
    // With the reverb off its value list is empty, yet the preset still carries a reverb object.
    add ("Crushed Ping-Pong", "Drum FX", buildPresetJson (DelayType::vaultDelay, { { "character", 0.65f }, { "width", 0.85f }, { "mix", 0.35f } }, ReverbType::off, {}, "delay_to_reverb", 0.0f));
    add ("Room Hit Reverse", "Drum FX", buildPresetJson (DelayType::off, {}, ReverbType::modernSpace, { { "mix", 0.35f } }, "reverse_tail", 0.0f));
    add ("Rust Spring Snare Throw", "Drum FX", buildPresetJson (DelayType::off, {}, ReverbType::springVerb, { { "predly", 8.0f }, { "mix", 0.25f } }, "delay_to_reverb", 0.0f));
    add ("Psychedelic Guitar Pull", "Guitar Swells", buildPresetJson (DelayType::magneticDrum, { { "mix", 0.25f } }, ReverbType::shimmerVerb, { { "shimmer", 0.4f }, { "mix", 0.35f } }, "delay_reverb_swell", 0.0f));
    add ("Tape Witness Guitar Swell", "Guitar Swells", buildPresetJson (DelayType::tapeWitness, { { "tone", 0.4f } }, ReverbType::velvetHall, { { "mix", 0.3f } }, "delay_reverb_swell", 0.0f));
    add ("Magnetic Drum Ghost Lead", "Guitar Swells", buildPresetJson (DelayType::magneticDrum, { { "mix", 0.28f } }, ReverbType::velvetHall, { { "mix", 0.28f } }, "delay_to_reverb", 0.0f));
    add ("Reel Echo Guitar Bloom", "Guitar Swells", buildPresetJson (DelayType::tapeEcho, { { "mix", 0.28f } }, ReverbType::velvetHall, { { "mix", 0.28f } }, "delay_to_reverb", 0.0f));
    add ("Phantom Plate Guitar Wash", "Guitar Swells", buildPresetJson (DelayType::off, {}, ReverbType::plateVerb, { { "mix", 0.3f } }, "delay_to_reverb", 0.0f));
    add ("Cinematic Tessel", "Synth / Cinematic", buildPresetJson (DelayType::off, {}, ReverbType::shimmerVerb, { { "shimmer", 0.45f }, { "decay", 0.7f }, { "width", 0.85f }, { "mix", 0.4f } }, "reverse_before_fx", 0.0f));
    add ("Dark Chamber Pull", "Synth / Cinematic", buildPresetJson (DelayType::off, {}, ReverbType::velvetHall, { { "tone", 0.35f }, { "decay", 0.4f }, { "mix", 0.35f } }, "reverse_tail", 0.0f));
    add ("Deep Space Rise", "Synth / Cinematic", buildPresetJson (DelayType::off, {}, ReverbType::modernSpace, { { "decay", 0.6f }, { "width", 0.85f }, { "mix", 0.35f } }, "reverse_before_fx", 7.0f));
    add ("Ghost Shimmer Pad", "Synth / Cinematic", buildPresetJson (DelayType::off, {}, ReverbType::shimmerVerb, { { "shimmer", 0.4f }, { "width", 0.85f }, { "mix", 0.3f } }, "delay_to_reverb", 0.0f));
    add ("Modern Space Trailer Pull", "Synth / Cinematic", buildPresetJson (DelayType::off, {}, ReverbType::modernSpace, { { "decay", 0.7f }, { "width", 0.9f }, { "mix", 0.4f } }, "reverse_before_fx", 0.0f));
    add ("Wide Ghost Hall", "Synth / Cinematic", buildPresetJson (DelayType::off, {}, ReverbType::velvetHall, { { "width", 0.9f }, { "decay", 0.6f }, { "mix", 0.35f } }, "delay_to_reverb", 0.0f));
    add ("Vault Delay Broken Clock", "Dirty Vault", buildPresetJson (DelayType::vaultDelay, { { "character", 0.6f }, { "movement", 0.6f }, { "mix", 0.3f } }, ReverbType::off, {}, "delay_to_reverb", 0.0f));
    add ("Fennick Loop Transition", "Dirty Vault", buildPresetJson (DelayType::vaultDelay, { { "character", 0.5f }, { "mix", 0.3f } }, ReverbType::modernSpace, { { "mix", 0.2f } }, "delay_to_reverb", 0.0f));
    add ("8-Bit Evidence", "Dirty Vault", buildPresetJson (DelayType::vaultDelay, { { "character", 0.85f }, { "mix", 0.35f } }, ReverbType::off, {}, "delay_to_reverb", 0.0f));
    add ("Haunted Buffer", "Dirty Vault", buildPresetJson (DelayType::vaultDelay, { { "character", 0.6f }, { "mix", 0.3f } }, ReverbType::shimmerVerb, { { "shimmer", 0.4f }, { "mix", 0.3f } }, "delay_reverb_swell", 0.0f));
    // The only row that uses the delay_swell routing.
    add ("Dirty Reverse Artifact", "Dirty Vault", buildPresetJson (DelayType::vaultDelay, { { "character", 0.7f }, { "movement", 0.4f }, { "mix", 0.3f } }, ReverbType::off, {}, "delay_swell", 0.0f));
    add ("Broken Converter Throw", "Dirty Vault", buildPresetJson (DelayType::vaultDelay, { { "character", 0.75f }, { "mix", 0.3f } }, ReverbType::velvetHall, { { "mix", 0.2f } }, "delay_to_reverb", 0.0f));
    add ("Cold Rack Clean Throw", "Clean Studio", buildPresetJson (DelayType::coldRack, { { "mix", 0.28f } }, ReverbType::modernSpace, { { "mix", 0.22f } }, "delay_to_reverb", 0.0f));
    add ("Modern Space Vocal Depth", "Clean Studio", buildPresetJson (DelayType::off, {}, ReverbType::modernSpace, { { "predly", 45.0f }, { "mix", 0.25f }, { "duck", 0.3f } }, "delay_to_reverb", 0.0f));
    add ("Velvet Hall Studio Throw", "Clean Studio", buildPresetJson (DelayType::tapeEcho, { { "mix", 0.18f } }, ReverbType::velvetHall, { { "mix", 0.25f } }, "delay_to_reverb", 0.0f));
    add ("Phantom Plate Vocal Sheen", "Clean Studio", buildPresetJson (DelayType::off, {}, ReverbType::plateVerb, { { "tone", 0.65f }, { "duck", 0.25f }, { "mix", 0.24f } }, "delay_to_reverb", 0.0f));
    add ("Parallel Clean Bloom", "Clean Studio", buildPresetJson (DelayType::pedalDigital, { { "mix", 0.28f } }, ReverbType::modernSpace, { { "mix", 0.22f } }, "parallel", 0.0f));
    // The only row that uses the feedback_verb_to_delay routing.
    add ("Feedback Evidence Loop", "Experimental", buildPresetJson (DelayType::tapeEcho, { { "feedback", 0.45f } }, ReverbType::velvetHall, { { "mix", 0.3f } }, "feedback_verb_to_delay", 0.0f));
    add ("Full Reverse Mutation", "Experimental", buildPresetJson (DelayType::vaultDelay, { { "character", 0.6f }, { "mix", 0.3f } }, ReverbType::shimmerVerb, { { "shimmer", 0.5f }, { "mix", 0.4f } }, "delay_reverb_swell", 12.0f));
    add ("Redacted Memory", "Experimental", buildPresetJson (DelayType::vaultDelay, { { "character", 0.7f }, { "mix", 0.3f } }, ReverbType::velvetHall, { { "tone", 0.4f }, { "mix", 0.3f } }, "delay_reverb_swell", 0.0f));
    // The only negative pitch in the table; the sign is stored as given.
    add ("Pitch Drop Witness", "Experimental", buildPresetJson (DelayType::tapeWitness, { { "tone", 0.4f }, { "mix", 0.3f } }, ReverbType::velvetHall, { { "mix", 0.3f } }, "delay_reverb_swell", -12.0f));
    add ("Wide Reverse Glitch", "Experimental", buildPresetJson (DelayType::vaultDelay, { { "character", 0.65f }, { "width", 0.8f }, { "mix", 0.35f } }, ReverbType::modernSpace, { { "width", 0.9f }, { "mix", 0.3f } }, "delay_reverb_swell", 0.0f));
}
} // namespace tessel::presets
