/*
 * Turns a Contents into the JSON object kept beside a WAV, and such a file back into a Recipe.
 * Writing takes two calls: buildObject assembles the nested objects, then writeBeside stores the
 * result. readRecipeBeside works in a fixed order: a size-limited read, the parse, the match
 * against the WAV's name and frame count, and only then the fields, each with its own fallback.
 * Both directions derive knob keys from the engine specs, so a renamed knob reads as its default
 * from older files. The capture data and the reverse flag are written but not read back here.
 */
#include "SidecarMetadata.h"

#include "FileNaming.h"
#include "PluginState.h"
#include "readers/RegularFileInput.h"

#include <cmath>

namespace tessel::sidecar
{
namespace
{
// Indexed by the capture mode number, so the order is part of the meaning: moving an entry changes
// what is written for an existing mode. buildObject clamps to 0..5, which must follow the length
// of this table and the next.
constexpr const char* captureModeIds[] = { "manual", "1_bar", "2_bars", "4_bars", "daw_locators", "next_cycle" };
constexpr const char* tailTypeIds[] = { "reverb_swell", "delay_swell", "delay_reverb_swell",
                                        "reverb_delay_swell", "parallel_swell", "post_color" };

// values must hold at least as many floats as knobList has entries. A nameless entry is skipped
// but keeps its index, so later knobs still line up with their values.
juce::var engineObject (const std::string& model, const EngineParameterSpecList& knobList, const float* values)
{
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("model", juce::String (model));
    for (size_t i = 0; i < knobList.size(); ++i)
        if (! knobList[i].name.empty())
            object->setProperty (juce::String (knobList[i].name).toLowerCase(), (double) values[i]);
    return juce::var (object.release());
}
} // namespace

// Compares exactly, without a tolerance, and includes the knobs of an engine that is Off: two
// recipes with delayType 0 but different delayKnobs are unequal.
bool Recipe::operator== (const Recipe& other) const noexcept
{
    if (trimIn != other.trimIn || trimOut != other.trimOut || tailStart != other.tailStart
        || landAtSource != other.landAtSource || pitchSemitones != other.pitchSemitones || tailType != other.tailType
        || delayType != other.delayType || reverbType != other.reverbType)
        return false;
    for (int i = 0; i < kDelayKnobCount; ++i)
        if (delayKnobs[i] != other.delayKnobs[i])
            return false;
    for (int i = 0; i < kReverbKnobCount; ++i)
        if (reverbKnobs[i] != other.reverbKnobs[i])
            return false;
    return true;
}

juce::var buildObject (const Contents& contents)
{
    const auto& c = contents.recipe;
    const auto& snapshot = contents.capture;
    auto capture = std::make_unique<juce::DynamicObject>();
    // An out-of-range mode is written as the nearest id instead of reading past the table: 9 gives
    // "next_cycle", -1 gives "manual".
    capture->setProperty ("mode", captureModeIds[juce::jlimit (0, 5, snapshot.mode)]);
    capture->setProperty ("bpm", snapshot.bpm);
    capture->setProperty ("timeSig", juce::Array<juce::var> { snapshot.numerator, snapshot.denominator });
    capture->setProperty ("ppqStart", snapshot.ppqStart);
    capture->setProperty ("ppqEnd", snapshot.ppqEnd);
    capture->setProperty ("locatorLocked", snapshot.locatorLocked);

    auto edit = std::make_unique<juce::DynamicObject>();
    edit->setProperty ("trimIn", c.trimIn);
    edit->setProperty ("trimOut", c.trimOut);
    edit->setProperty ("tailStart", c.tailStart);
    edit->setProperty ("reverse", contents.reverse);
    edit->setProperty ("landAtSource", c.landAtSource);
    edit->setProperty ("pitchSemitones", c.pitchSemitones);
    edit->setProperty ("routing", tailTypeIds[juce::jlimit (0, 5, c.tailType)]);

    auto root = std::make_unique<juce::DynamicObject>();
    root->setProperty ("name", contents.name);
    root->setProperty ("created", contents.created);
    root->setProperty ("sampleRate", contents.sampleRate);
    root->setProperty ("samples", contents.samples);
    // 66150 samples at 44100 Hz give 1.5 seconds; a rate of zero or less gives 0 instead of a
    // division by zero.
    root->setProperty ("seconds", contents.sampleRate > 0.0 ? (double) contents.samples / contents.sampleRate : 0.0);
    root->setProperty ("capture", juce::var (capture.release()));
    root->setProperty ("edit", juce::var (edit.release()));

    // With both engines Off there is no "fx" key at all, and with one Off only the other has an
    // entry. readRecipeBeside takes either absence as type 0.
    if (c.delayType != 0 || c.reverbType != 0)
    {
        auto fx = std::make_unique<juce::DynamicObject>();
        if (c.delayType != 0)
            fx->setProperty ("delay", engineObject (getDelayTypeId (c.delayType), getDelayParameterSpecs (c.delayType),
                                                    c.delayKnobs.data()));
        if (c.reverbType != 0)
            fx->setProperty ("reverb", engineObject (getReverbTypeId (c.reverbType),
                                                     getReverbParameterSpecs (c.reverbType), c.reverbKnobs.data()));
        root->setProperty ("fx", juce::var (fx.release()));
    }
    return juce::var (root.release());
}

bool writeBeside (const juce::File& wavFile, const juce::var& object)
{
    if (wavFile == juce::File())
        return false;
    // replaceWithText goes through a temporary file, so a failed write never
    // leaves half a file under the real name.
    return naming::sidecarFileFor (wavFile).replaceWithText (juce::JSON::toString (object, false, 15));
}

namespace
{
// A number field of the sidecar as written: a JSON number that is finite;
// anything else (text, absent, non-finite) gives the fallback.
double readNumber (const juce::var& object, const juce::Identifier& key, double fallback)
{
    if (! state::holdsObject (object))
        return fallback;
    const auto* value = object.getDynamicObject()->getProperties().getVarPointer (key);
    if (value == nullptr || ! (value->isDouble() || value->isInt() || value->isInt64()))
        return fallback;
    const double number = (double) *value;
    return std::isfinite (number) ? number : fallback;
}

// The clamp happens on the double, before the cast, because casting a double beyond int's range is
// undefined. A trimOut of 1e12 becomes 2147483647, and 3.9 becomes 3.
int readInt (const juce::var& object, const char* key, int minimum, int maximum, int fallback)
{
    return (int) juce::jlimit ((double) minimum, (double) maximum, std::trunc (readNumber (object, key, (double) fallback)));
}

// One engine object back into its type and knobs: the "model" id, then each
// named knob; a knob that is missing or not a finite number keeps its default.
template <typename Knobs>
int readEngine (const juce::var& engine, int (*typeOfId) (const juce::String&),
                EngineParameterSpecList (*specsOf) (int), Knobs (*defaultsOf) (int), Knobs& knobs)
{
    const int type = state::holdsObject (engine) ? typeOfId (engine.getProperty ("model", {}).toString()) : 0;
    // The defaults go in first, also for type 0, so knobs never keeps stale values and the loop
    // below can use each current value as its fallback.
    knobs = defaultsOf (type);
    if (type == 0)
        return 0;
    const auto specs = specsOf (type);
    for (size_t i = 0; i < specs.size(); ++i)
    {
        if (specs[i].name.empty())
            continue;
        const auto key = juce::String (specs[i].name).toLowerCase();
        const double value = readNumber (engine, juce::Identifier (key), (double) knobs[(int) i]);
        // The result is held to the knob's own range, so a hand-edited file cannot put an engine
        // outside its specs.
        knobs[(int) i] = juce::jlimit (specs[i].minValue, specs[i].maxValue, (float) value);
    }
    return type;
}
} // namespace

bool readRecipeBeside (const juce::File& wavFile, juce::int64 wavFrames, Recipe& recipe)
{
    // This also guards the comparison below: a frame count of -1 would otherwise equal the -1.0
    // that stands for an absent "samples".
    if (wavFrames < 1)
        return false;
    if (wavFile == juce::File())
        return false;
    // Whatever lies beside the print is opened without blocking and read
    // only when it is a regular file of at most maxReadBytes.
    juce::MemoryBlock bytes;
    if (RegularFileInput::readWhole (naming::sidecarFileFor (wavFile), maxReadBytes, bytes) != RegularFileInput::Refusal::none)
        return false;
    const auto document = state::parseDocument (bytes.getData(), bytes.getSize());
    // When the text did not parse to an object, this property comes back void and the next check
    // refuses the file.
    const auto edit = document.getProperty ("edit", {});
    if (! state::holdsObject (edit))
        return false;
    const auto named = document.getProperty ("name", {});
    const double samples = state::getNumberProperty (document, "samples", -1.0);
    // The name must be JSON text: a bare number 12 is not accepted for 12.wav. The comparison is
    // exact, so renaming the WAV alone detaches it from its sidecar.
    if (! named.isString() || named.toString() != wavFile.getFileNameWithoutExtension()
        || samples != (double) wavFrames)
        return false;

    constexpr int maxPosition = std::numeric_limits<int>::max();
    // Filled locally and assigned at the end, after every refusal, so the caller's recipe is
    // untouched whenever false is returned.
    Recipe read;
    read.trimIn = readInt (edit, "trimIn", 0, maxPosition, 0);
    // trimIn has to be read first, since it is both the lower bound and the fallback here. With
    // trimIn 500, a stored trimOut of 200 or none at all gives 500, so the region may be empty but
    // never runs backwards.
    read.trimOut = readInt (edit, "trimOut", read.trimIn, maxPosition, read.trimIn);
    // -1 is the recipe's own default for this field, so it is allowed as a value and not clamped
    // to 0.
    read.tailStart = readInt (edit, "tailStart", -1, maxPosition, -1);
    read.landAtSource = state::getBoolProperty (edit, "landAtSource", false);
    read.pitchSemitones = juce::jlimit (-24.0, 24.0, readNumber (edit, "pitchSemitones", 0.0));
    read.tailType = state::routingToTailType (edit.getProperty ("routing", {}).toString());
    // May be void; the lookups on it then give void too, and both engines read as Off.
    const auto fx = document.getProperty ("fx", {});
    read.delayType = readEngine (fx.getProperty ("delay", {}), &state::delayFlavorToType, &getDelayParameterSpecs,
                                 &makeDefaultDelayParameters, read.delayKnobs);
    read.reverbType = readEngine (fx.getProperty ("reverb", {}), &state::reverbFlavorToType,
                                  &getReverbParameterSpecs, &makeDefaultReverbParameters, read.reverbKnobs);
    recipe = read;
    return true;
}
} // namespace tessel::sidecar
