/*
 * Turns the processor's settings and its slot banks into one nested document and back. buildState
 * reads the live atomics into objects and applyState writes them back, both clamping to the same
 * ranges, while the helpers above them make a stored preset comparable with what buildState gives.
 * setStateInformation applies the settings at once but parks the vault, and a task on the render
 * thread fills the slots from it once the processor is prepared; until then a save hands the
 * parked vault back. Saves read slot data from copies guarded by stateCopyMutex, which must be
 * published again after the slots change. Where locks nest, slotMutex is taken before vaultLock or
 * stateCopyMutex.
 */
#include "TesselProcessor.h"

#include "TesselParameters.h"
#include "engines/EngineTypes.h"
#include "vault/PluginState.h"

#include <cmath>

using namespace tessel::state;

namespace
{
// Values are written the way the reader takes them back, so that a state read
// and written again gives the same bytes.
double canonical (float value, float minimum, float maximum, float fallback)
{
    // The finite test has to come first, because a NaN fails both comparisons inside jlimit and
    // would pass through it. With a range of -24 to 24 and a fallback of 0, a value of 30 gives 24
    // and a NaN gives 0. The fallback itself is not clamped.
    return (double) (std::isfinite (value) ? juce::jlimit (minimum, maximum, value) : fallback);
}

int canonical (int value, int minimum, int maximum)
{
    return juce::jlimit (minimum, maximum, value);
}

// Writes the knobs by lower-case name instead of by position. The array must hold at least as many
// values as the list has knobs, since knob k is read from values[k]; a knob without a name gets no
// key but still takes up its index.
juce::var buildKnobParams (const EngineParameterSpecList& knobList, const std::atomic<float>* values)
{
    auto params = std::make_unique<juce::DynamicObject>();
    for (size_t k = 0; k < knobList.size(); ++k)
    {
        const auto& knobInfo = knobList[k];
        if (knobInfo.name.empty())
            continue;
        params->setProperty (juce::Identifier (juce::String (knobInfo.name).toLowerCase()),
                             canonical (values[k].load(), knobInfo.minValue, knobInfo.maxValue, knobInfo.defaultValue));
    }
    // The var takes over the object by reference count, so the unique_ptr must let go of it here;
    // otherwise both would delete it.
    return juce::var (params.release());
}

// Knob k of the new type: the value under its lower-case name when present,
// else the default; clamped into the knob's range, non-finite giving the default.
void readKnobParams (const EngineParameterSpecList& knobList, const juce::var& params, std::atomic<float>* values)
{
    for (size_t k = 0; k < knobList.size(); ++k)
    {
        const auto& knobInfo = knobList[k];
        // These starting values are what a nameless knob gets: its entry is set to 0 and does not
        // keep the number left by the type used before. Entries past the end of the list are not
        // touched.
        float candidate = 0.0f, minimum = 0.0f, maximum = 1.0f, fallback = 0.0f;
        if (! knobInfo.name.empty())
        {
            minimum = knobInfo.minValue;
            maximum = knobInfo.maxValue;
            fallback = knobInfo.defaultValue;
            candidate = getMacroValue (params, juce::Identifier (juce::String (knobInfo.name).toLowerCase()), fallback);
        }
        values[k].exchange (std::isfinite (candidate) ? juce::jlimit (minimum, maximum, candidate) : fallback);
    }
}

// Ties a document key to the atomic that holds the macro and to its default. Saving, applying and
// preset comparison all walk the same table, so a macro added there takes part in all three.
struct MacroKey
{
    const char* key;
    // A pointer to member, not to an object, so one constant table serves every processor
    // instance; it is used as this->*member.
    std::atomic<float> TesselProcessor::*member;
    float defaultValue;
};

// The key is what stored documents contain and may differ from the member: "swell" goes to pull
// and "level" to swellLevel. Changing a key makes existing documents fall back to the default for
// that macro.
const MacroKey macroKeys[] = {
    { "swell", &TesselProcessor::pull, 0.5f },         { "tail", &TesselProcessor::tail, 0.35f },
    { "ghost", &TesselProcessor::ghost, 0.0f },        { "damage", &TesselProcessor::damage, 0.0f },
    { "reveal", &TesselProcessor::reveal, 1.0f },      { "width", &TesselProcessor::width, 0.7f },
    { "ringout", &TesselProcessor::ringout, 0.35f },   { "level", &TesselProcessor::swellLevel, 0.8f },
};

// A copy of an engine object ("delay" or "reverb") with its flavour id in
// its own spelling and every knob the document leaves out at its default, as
// applyState reads it.
juce::var engineAsApplied (const juce::var& engine, bool isDelay)
{
    // Something that is not an object is handed back as it came, in step with applyState, which
    // leaves that engine alone in this case.
    if (! tessel::state::holdsObject (engine))
        return engine;
    // Works on a clone, because the var shares its object with the preset it came from and setting
    // properties directly would alter the preset itself.
    auto copy = engine.getDynamicObject()->clone();
    const auto flavour = engine.getProperty ("flavor", juce::var()).toString();
    // Going from text to type number and back to id gives the spelling buildState writes, so two
    // spellings that mean the same type do not count as a difference.
    const int type = isDelay ? delayFlavorToType (flavour) : reverbFlavorToType (flavour);
    copy->setProperty ("flavor", juce::String (isDelay ? getDelayTypeId (type) : getReverbTypeId (type)));
    // A delay without "sync" is applied as false, so that is filled in. A missing "division" is
    // not, since applyState then keeps the division already in use.
    if (isDelay && ! copy->hasProperty ("sync"))
        copy->setProperty ("sync", false);

    const auto given = engine.getProperty ("params", juce::var());
    juce::DynamicObject::Ptr params = tessel::state::holdsObject (given) ? given.getDynamicObject()->clone()
                                                                         : new juce::DynamicObject();
    // The defaults depend on the type found above, so the flavour has to be settled before the
    // knobs are filled in.
    for (const auto& knob : isDelay ? getDelayParameterSpecs (type) : getReverbParameterSpecs (type))
    {
        const juce::Identifier key (juce::String (knob.name).toLowerCase());
        if (! knob.name.empty() && ! params->hasProperty (key))
            params->setProperty (key, (double) knob.defaultValue);
    }
    copy->setProperty ("params", juce::var (params.get()));
    return juce::var (copy.get());
}

// A preset document as applyState reads it: what it leaves out that applyState
// sets to a fixed default is filled in, ids in their own spelling. What it
// leaves out that applyState keeps from before stays out (no one can tell).
juce::var presetAsApplied (const juce::var& preset)
{
    if (! tessel::state::holdsObject (preset))
        return preset;
    auto copy = preset.getDynamicObject()->clone();
    // These values must equal the fixed fallbacks applyState uses for the same keys. If one
    // changes there and not here, a preset that omits the key would look edited right after
    // loading. Keys such as "liveWet" or "liveMix" are absent because applyState keeps their
    // present value.
    const struct
    {
        const char* key;
        juce::var value;
    } defaults[] = { { "output", 0.0 },       { "pitch", 0.0 },       { "land", false },
                     { "livePitchBlend", 1.0 }, { "delayBlend", 0.0 }, { "reverbBlend", 1.0 },
                     { "delaySwell", 0.5 },   { "delayDecay", 0.4 },  { "delayStereo", 0 },
                     { "outHpf", 20.0 },      { "outLpf", 20000.0 },  { "outFilterWet", false } };
    for (const auto& entry : defaults)
        if (! copy->hasProperty (entry.key))
            copy->setProperty (entry.key, entry.value);
    // Written whether or not the preset names a routing: a missing one goes through
    // routingToTailType as empty text, exactly as in applyState, and comes out as the routing that
    // was really applied.
    copy->setProperty ("routing", juce::String (tailTypeToRouting (
                                      routingToTailType (preset.getProperty ("routing", juce::var()).toString()))));

    const auto givenMacros = preset.getProperty ("macros", juce::var());
    juce::DynamicObject::Ptr macros = tessel::state::holdsObject (givenMacros) ? givenMacros.getDynamicObject()->clone()
                                                                               : new juce::DynamicObject();
    for (const auto& macro : macroKeys)
        if (! macros->hasProperty (macro.key))
            macros->setProperty (macro.key, (double) macro.defaultValue);
    copy->setProperty ("macros", juce::var (macros.get()));

    // An engine the preset does not mention stays out of the copy, because applyState does not
    // touch that engine and its settings come from whatever was there before.
    for (const auto* key : { "delay", "reverb" })
        if (copy->hasProperty (key))
            copy->setProperty (key, engineAsApplied (preset.getProperty (key, juce::var()), juce::String (key) == "delay"));

    const auto edit = preset.getProperty ("edit", juce::var());
    if (tessel::state::holdsObject (edit))
    {
        auto editCopy = edit.getDynamicObject()->clone();
        // Both switches are read as false when the "edit" object is there without them, so the
        // copy says so outright.
        for (const auto* key : { "filterOn", "filterMotion" })
            if (! editCopy->hasProperty (key))
                editCopy->setProperty (key, false);
        copy->setProperty ("edit", juce::var (editCopy.get()));
    }
    return juce::var (copy.get());
}

// Turns a number from a document into a sample position or length without an out-of-range cast,
// which C++ leaves undefined.
juce::int64 toNonNegativeInt64 (double value)
{
    // Written as a negated comparison so that NaN, for which value > 0.0 is false, ends up as 0
    // together with the negative numbers.
    if (! (value > 0.0))
        return 0;
    // The limit lies a little below the largest 64-bit integer, about 9.22e18, so the cast fits.
    // Positive infinity also ends here.
    if (value >= 9.0e18)
        return (juce::int64) 9.0e18;
    return (juce::int64) value;
}

} // namespace

//==============================================================================
juce::var TesselProcessor::buildState (bool includeVault)
{
    auto state = std::make_unique<juce::DynamicObject>();
    auto& s = *state;
    setProperty (s, "schema", 1);
    setProperty (s, "plugin", "1.0.0");
    if (includeVault)
    {
        // setStateInformation looks at the vault only when this number is 2 or more, and takes a
        // document without it as version 1.
        setProperty (s, "stateVersion", 2);
        setProperty (s, "vault", saveVaultState());
    }

    setProperty (s, "output", canonical (getOutputDecibels(), -24.0f, 24.0f, 0.0f));
    setProperty (s, "pitch", canonical (pitchSemis.load(), -24.0f, 24.0f, 0.0f));
    setProperty (s, "land", landAtSource.load());
    setProperty (s, "routing", juce::String (tailTypeToRouting (tailType.load())));
    setProperty (s, "liveMode", liveMode.load());
    setProperty (s, "liveWet", canonical (liveWet.load(), 0.0f, 1.5f, 1.0f));
    setProperty (s, "liveDry", canonical (liveDry.load(), 0.0f, 1.0f, 1.0f));
    setProperty (s, "livePitchBlend", canonical (livePitchBlend.load(), 0.0f, 1.0f, 1.0f));
    setProperty (s, "liveMix", canonical (mix.load(), 0.0f, 1.0f, 0.25f));
    setProperty (s, "liveTime", canonical (liveTime.load(), 0, 7));
    setProperty (s, "liveFeel", canonical (liveFeel.load(), 0, 2));
    setProperty (s, "liveShape", canonical (liveShape.load(), 0.0f, 1.0f, 0.5f));
    setProperty (s, "delayBlend", canonical (delayBlend.load(), 0.0f, 1.0f, 0.0f));
    setProperty (s, "reverbBlend", canonical (reverbBlend.load(), 0.0f, 1.0f, 1.0f));
    setProperty (s, "delaySwell", canonical (delaySwellPos.load(), 0.0f, 1.0f, 0.5f));
    setProperty (s, "delayDecay", canonical (delayDecay.load(), 0.0f, 1.0f, 0.4f));
    setProperty (s, "delayStereo", canonical (delayStereo.load(), 0, 3));
    setProperty (s, "outHpf", canonical (outHpf.load(), 20.0f, 2000.0f, 20.0f));
    setProperty (s, "outLpf", canonical (outLpf.load(), 200.0f, 20000.0f, 20000.0f));
    setProperty (s, "outFilterWet", outFilterWet.load());
    setProperty (s, "preset", getCurrentPresetNameForSave());

    auto macros = std::make_unique<juce::DynamicObject>();
    for (const auto& macro : macroKeys)
        setProperty (*macros, macro.key, canonical ((this->*macro.member).load(), 0.0f, 1.0f, macro.defaultValue));
    setProperty (s, "macros", juce::var (macros.release()));

    // The type is loaded once, so that the flavour id and the knob names below come from the same
    // type even if another thread switches it in between.
    const int delayType = delayFlavor.load();
    auto delay = std::make_unique<juce::DynamicObject>();
    setProperty (*delay, "flavor", juce::String (getDelayTypeId (delayType)));
    setProperty (*delay, "sync", delaySync.load());
    setProperty (*delay, "division", canonical (delayDivision.load(), 0, 8));
    setProperty (*delay, "params", buildKnobParams (getDelayParameterSpecs (delayType), delayValues.data()));
    setProperty (s, "delay", juce::var (delay.release()));

    const int reverbType = reverbFlavor.load();
    auto reverb = std::make_unique<juce::DynamicObject>();
    setProperty (*reverb, "flavor", juce::String (getReverbTypeId (reverbType)));
    setProperty (*reverb, "params", buildKnobParams (getReverbParameterSpecs (reverbType), reverbValues.data()));
    setProperty (s, "reverb", juce::var (reverb.release()));

    // A rate below 1 is raised to 1, which keeps the divisions below defined while no real rate
    // has been set.
    const double rate = juce::jmax (sampleRate.load(), 1.0);
    auto edit = std::make_unique<juce::DynamicObject>();
    auto& e = *edit;
    setProperty (e, "swellBars", canonical (swellLengthBars.load(), 0.03125f, 32.0f, 2.0f));
    // Fades are held in samples but stored in seconds, so they keep their duration when the
    // session opens at another rate: 24000 samples at 48000 Hz are written as 0.5 and read back at
    // 96000 Hz as 48000.
    setProperty (e, "fadeInSec", juce::jlimit (0.0, 60.0, fadeInSamples.load() / rate));
    setProperty (e, "fadeOutSec", juce::jlimit (0.0, 60.0, fadeOutSamples.load() / rate));
    setProperty (e, "fadeInCurve", canonical (fadeInCurve.load(), 0, 4));
    setProperty (e, "fadeOutCurve", canonical (fadeOutCurve.load(), 0, 4));
    setProperty (e, "keepPitch", keepPitch.load());
    setProperty (e, "filterOn", filterOn.load());
    setProperty (e, "filterMotion", filterMotion.load());
    setProperty (e, "hpfStart", canonical (hpfStart.load(), 20.0f, 20000.0f, 20.0f));
    setProperty (e, "hpfEnd", canonical (hpfEnd.load(), 20.0f, 20000.0f, 20.0f));
    setProperty (e, "lpfStart", canonical (lpfStart.load(), 20.0f, 20000.0f, 20000.0f));
    setProperty (e, "lpfEnd", canonical (lpfEnd.load(), 20.0f, 20000.0f, 20000.0f));
    setProperty (e, "filterSlope", canonical (filterSlope.load(), 0, 1));
    setProperty (e, "filterCurve", canonical (filterCurve.load(), 0, 3));
    setProperty (e, "filterMotionMode", canonical (filterMotionMode.load(), 0, 2));
    setProperty (e, "filterDrive", canonical (filterDrive.load(), 0.0f, 1.0f, 0.25f));
    setProperty (s, "edit", juce::var (edit.release()));

    return juce::var (state.release());
}

// Both counters move under one lock, so a reader holding sessionMutex sees them in step. Work that
// noted a number at its start can tell from a changed one that the session was replaced meanwhile.
void TesselProcessor::bumpSessionGeneration (bool byHost)
{
    const std::lock_guard<std::mutex> lock (sessionMutex);
    ++sessionGeneration;
    if (byHost)
        ++hostSessionGeneration;
}

// Writes a preset or session document into the live settings. A missing key has one of two
// effects: some settings go to a fixed default, others keep their present value, and
// presetAsApplied depends on which is which. Anything that is not an object is ignored before the
// first change.
void TesselProcessor::applyState (const juce::var& state)
{
    if (! tessel::state::holdsObject (state))
        return;

    // The generation is raised before the first change and again after the last one, so work that
    // noted the number halfway through, with old and new settings mixed, also finds it out of
    // date.
    bumpSessionGeneration();
    // Stays raised across both setParameterById and pushParametersToHost, and is lowered only when
    // the mirrors agree with the parameters again.
    applyingState = true;

    setParameterById ("output", getClampedFloatProperty (state, "output", -24.0f, 24.0f, 0.0f));

    pitchSemis.exchange (getClampedFloatProperty (state, "pitch", -24.0f, 24.0f, 0.0f));
    landAtSource.exchange (getBoolProperty (state, "land", false));
    tailType.exchange (routingToTailType (state.getProperty ("routing", juce::var()).toString()));
    if (state.hasProperty ("liveMode"))
        liveMode.exchange (getBoolProperty (state, "liveMode", liveMode.load()));
    // The live settings in this group fall back to what they hold now, so a document without them
    // leaves the user's live setup as it is. livePitchBlend is the exception and goes to 1.
    liveWet.exchange (getClampedFloatProperty (state, "liveWet", 0.0f, 1.5f, liveWet.load()));
    liveDry.exchange (getClampedFloatProperty (state, "liveDry", 0.0f, 1.0f, liveDry.load()));
    livePitchBlend.exchange (getClampedFloatProperty (state, "livePitchBlend", 0.0f, 1.0f, 1.0f));
    mix.exchange (getClampedFloatProperty (state, "liveMix", 0.0f, 1.0f, mix.load()));
    liveTime.exchange (getClampedIntProperty (state, "liveTime", 7, liveTime.load()));
    liveFeel.exchange (getClampedIntProperty (state, "liveFeel", 2, liveFeel.load()));
    liveShape.exchange (getClampedFloatProperty (state, "liveShape", 0.0f, 1.0f, liveShape.load()));
    delayBlend.exchange (getClampedFloatProperty (state, "delayBlend", 0.0f, 1.0f, 0.0f));
    reverbBlend.exchange (getClampedFloatProperty (state, "reverbBlend", 0.0f, 1.0f, 1.0f));
    delaySwellPos.exchange (getClampedFloatProperty (state, "delaySwell", 0.0f, 1.0f, 0.5f));
    delayDecay.exchange (getClampedFloatProperty (state, "delayDecay", 0.0f, 1.0f, 0.4f));
    delayStereo.exchange (getClampedIntProperty (state, "delayStereo", 3, 0));
    outHpf.exchange (getClampedFloatProperty (state, "outHpf", 20.0f, 2000.0f, 20.0f));
    outLpf.exchange (getClampedFloatProperty (state, "outLpf", 200.0f, 20000.0f, 20000.0f));
    outFilterWet.exchange (getBoolProperty (state, "outFilterWet", false));

    // The reported latency depends on the live settings.
    liveIRRebuildRequested = true;
    // The rebuild flag is raised before the wake-up, so the thread finds the request when it
    // looks.
    wakeRenderThread();
    if (isPrepared.load())
        updateLatency();

    const auto macros = state.getProperty ("macros", juce::var());
    for (const auto& macro : macroKeys)
    {
        // The value is clamped after the lookup, so 1.4 in a document becomes 1.0, while a
        // non-finite number gives the macro's own default and not a limit.
        const float value = getMacroValue (macros, macro.key, macro.defaultValue);
        (this->*macro.member).exchange (std::isfinite (value) ? juce::jlimit (0.0f, 1.0f, value) : macro.defaultValue);
    }

    const auto delay = state.getProperty ("delay", juce::var());
    if (tessel::state::holdsObject (delay))
    {
        // The type chosen here also picks the knob list used below. Names are matched against the
        // new type's knobs, and those the document leaves out take that type's defaults, not the
        // values of the type used before.
        const int type = delayFlavorToType (delay.getProperty ("flavor", juce::var()).toString());
        delayFlavor.exchange (type);
        delaySync.exchange (getBoolProperty (delay, "sync", false));
        // Every user of the division expects 0..8.
        delayDivision.exchange (getClampedIntProperty (delay, "division", 8, delayDivision.load()));
        readKnobParams (getDelayParameterSpecs (type), delay.getProperty ("params", juce::var()), delayValues.data());
    }

    const auto reverb = state.getProperty ("reverb", juce::var());
    if (tessel::state::holdsObject (reverb))
    {
        const int type = reverbFlavorToType (reverb.getProperty ("flavor", juce::var()).toString());
        reverbFlavor.exchange (type);
        readKnobParams (getReverbParameterSpecs (type), reverb.getProperty ("params", juce::var()), reverbValues.data());
    }

    const auto edit = state.getProperty ("edit", juce::var());
    if (tessel::state::holdsObject (edit))
    {
        const double rate = juce::jmax (sampleRate.load(), 1.0);
        // Seconds are read in full precision and rounded, so that samples
        // written as seconds come back as the same count.
        auto fadeSamples = [&] (const char* key)
        {
            // Rounding matters because dividing by the rate and multiplying again can land just
            // under the whole number: 1000 samples could come back as 999.9999 and be cut to 999.
            // The limit of 60 seconds is the one buildState uses.
            const double seconds = juce::jlimit (0.0, 60.0, getNumberProperty (edit, key, 0.0));
            return truncToInt (std::round (seconds * rate));
        };
        swellLengthBars.exchange (getClampedFloatProperty (edit, "swellBars", 0.03125f, 32.0f, swellLengthBars.load()));
        fadeInSamples.exchange (fadeSamples ("fadeInSec"));
        fadeOutSamples.exchange (fadeSamples ("fadeOutSec"));
        fadeInCurve.exchange (getClampedIntProperty (edit, "fadeInCurve", 4, fadeInCurve.load()));
        fadeOutCurve.exchange (getClampedIntProperty (edit, "fadeOutCurve", 4, fadeOutCurve.load()));
        // A document without this key leaves the present choice alone, unlike filterOn and
        // filterMotion below, which are switched off when missing.
        if (edit.hasProperty ("keepPitch"))
            keepPitch.exchange (getBoolProperty (edit, "keepPitch", keepPitch.load()));
        filterOn.exchange (getBoolProperty (edit, "filterOn", false));
        filterMotion.exchange (getBoolProperty (edit, "filterMotion", false));
        hpfStart.exchange (getClampedFloatProperty (edit, "hpfStart", 20.0f, 20000.0f, hpfStart.load()));
        hpfEnd.exchange (getClampedFloatProperty (edit, "hpfEnd", 20.0f, 20000.0f, hpfEnd.load()));
        lpfStart.exchange (getClampedFloatProperty (edit, "lpfStart", 20.0f, 20000.0f, lpfStart.load()));
        lpfEnd.exchange (getClampedFloatProperty (edit, "lpfEnd", 20.0f, 20000.0f, lpfEnd.load()));
        filterSlope.exchange (getClampedIntProperty (edit, "filterSlope", 1, filterSlope.load()));
        filterCurve.exchange (getClampedIntProperty (edit, "filterCurve", 3, filterCurve.load()));
        filterMotionMode.exchange (getClampedIntProperty (edit, "filterMotionMode", 2, filterMotionMode.load()));
        filterDrive.exchange (getClampedFloatProperty (edit, "filterDrive", 0.0f, 1.0f, filterDrive.load()));
    }

    swellDirty = true;

    // Has to run before the loop below. The loop copies parameters into mirrors, so with the
    // parameters still at their old values it would undo the settings just applied.
    pushParametersToHost();

    // A parameter whose value did not change is not reported back by the
    // framework; take each mirror from its parameter so the two always agree.
    for (const auto* id : tessel::params::mirroredIds)
    {
        // An id without a mirror or without a raw parameter value is passed over, and a value that
        // clampMirrorValue turns down leaves the mirror as it was. The follow-up it reports is not
        // acted on here.
        const auto* mirror = findMirror (id);
        const auto* raw = parameterState.getRawParameterValue (id);
        float stored = 0.0f;
        auto followUp = tessel::params::FollowUp::none;
        if (mirror != nullptr && raw != nullptr && tessel::params::clampMirrorValue (id, raw->load(), stored, followUp))
            mirror->store (stored);
    }

    applyingState = false;
    bumpSessionGeneration();
    stateApplied = true;
}

//==============================================================================
void TesselProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // The byte count leaves out the terminating zero, so the block holds just the text. Its length
    // has to travel with it, as it does into parseDocument.
    const auto text = toDocumentText (buildState (true));
    destData.replaceAll (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

// Replaces the session with the host's document. Settings take effect before this returns, while
// the slots follow later through scheduleVaultRestore. Empty or unreadable data returns before
// anything changes, so the running session survives it.
void TesselProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;
    const auto state = parseDocument (data, (size_t) sizeInBytes);
    if (! tessel::state::holdsObject (state))
        return;

    // A swell render that runs now started from the session this replaces.
    bumpSessionGeneration (true);
    applyState (state);

    // A document without a version counts as 1 and then changes the settings but leaves the slots
    // and a running capture alone.
    const double version = getNumberProperty (state, "stateVersion", 1.0);
    const auto vault = state.getProperty ("vault", juce::var());
    if (truncToInt (version) >= 2 && tessel::state::holdsObject (vault))
    {
        // A capture armed, running or not yet stored was for the session this
        // one replaces: it ends here, unstored, and the window says so.
        const bool captureRunning = captureTransport.captureState.load() != CaptureTransport::idle
                                    || captureTransport.armRequested.load() || captureTransport.captured.load();
        // Whether a capture was under way is worked out before this point, because these lines
        // reset the flags it is read from.
        captureTransport.abandon();
        captureTransport.captured = false;
        captureTargetSlot = -1;
        if (captureRunning)
            captureEndedByRestore = true;
        scheduleVaultRestore (vault);
    }
    // Covers work that started after the first increase, while the settings were being swapped.
    // With the two increases in applyState, one call raises sessionGeneration by four, so compare
    // for a difference and not for a step of one.
    bumpSessionGeneration (true);

    const auto presetName = state.getProperty ("preset", juce::var()).toString();
    int found = -1;
    // The first preset with the saved name wins if several share it. With no match the index stays
    // -1, which means no current preset and no edited mark.
    for (size_t i = 0; i < presetList.size(); ++i)
        if (presetList[i].name == presetName)
        {
            found = (int) i;
            break;
        }
    // Set before the comparison below, because buildState writes the preset name that this index
    // selects.
    currentPreset = found;
    // The session's settings may be an edit of its preset: the mark says so
    // again (the document keeps no mark of its own).
    presetDirty = found >= 0 && settingsDiffer (buildState (false), presetAsApplied (presetList[(size_t) found].state));
}

//==============================================================================
juce::String TesselProcessor::getCurrentPresetNameForSave() const
{
    // Looks the name up in the published copy and not in presetList, so a save needs just the
    // short lock. An index of -1, or one past the end of the copy, gives an empty name.
    const int index = currentPreset.load();
    const std::lock_guard<std::mutex> lock (stateCopyMutex);
    return juce::isPositiveAndBelow (index, presetNamesCopy.size()) ? presetNamesCopy[index] : juce::String();
}

// Must be called again after presetList changes, or a save would look the current index up in the
// old names. The list is built before the lock is taken, and the swap leaves the old names in the
// local variable, which is freed after the lock is released.
void TesselProcessor::publishPresetNames()
{
    juce::StringArray names;
    names.ensureStorageAllocated ((int) presetList.size());
    for (const auto& entry : presetList)
        names.add (entry.name);
    const std::lock_guard<std::mutex> lock (stateCopyMutex);
    presetNamesCopy.swapWith (names);
}

// Copies both banks for the saves to read. The slots must not change meanwhile, so callers hold
// slotMutex, as refreshVaultCopyIfIdle and restoreVaultState do. The copying is done before
// stateCopyMutex is taken, so that a save waits for no more than two swaps.
void TesselProcessor::publishVaultStateCopy()
{
    tessel::vaultstate::BankCopy sources, prints;
    for (size_t i = 0; i < sources.size(); ++i)
    {
        sources[i] = tessel::vaultstate::copyOf (sourceSlots[i]);
        prints[i] = tessel::vaultstate::copyOf (printSlots[i]);
    }
    const std::lock_guard<std::mutex> lock (stateCopyMutex);
    std::swap (sourceBankCopy, sources);
    std::swap (printBankCopy, prints);
}

// Changes one name in the published copy without copying both banks again. It does not touch the
// slot itself, so the next full publish brings back whatever name the slot then has. An index
// outside the bank is ignored.
void TesselProcessor::publishSlotNameCopy (bool isPrint, int index, const juce::String& name)
{
    if (index < 0 || index >= (int) sourceBankCopy.size())
        return;
    const std::lock_guard<std::mutex> lock (stateCopyMutex);
    (isPrint ? printBankCopy : sourceBankCopy)[(size_t) index].name = name;
}

// Tries the lock and does not wait for it, so a save is not held up by a render or restore that
// has the slots. In that case the copy published last is what gets saved.
void TesselProcessor::refreshVaultCopyIfIdle()
{
    // The message thread writes the slots (prepare-to-play does so under the
    // lock), so here the slots are stable while slotMutex is ours.
    if (! slotMutex.try_lock())
        return;
    publishVaultStateCopy();
    slotMutex.unlock();
}

// The lock is held for the copy alone; building the document objects from it happens afterwards,
// so publishing is not blocked by that work.
juce::var TesselProcessor::saveSlotsToVar (bool printBank, bool withRouting)
{
    tessel::vaultstate::BankCopy bank;
    {
        const std::lock_guard<std::mutex> lock (stateCopyMutex);
        bank = printBank ? printBankCopy : sourceBankCopy;
    }
    return tessel::vaultstate::slotItemsToVar (bank, withRouting);
}

// Builds the vault part of the session. It comes from the parked vault while a restore is
// outstanding, and otherwise from the published slot copies and the present markers.
juce::var TesselProcessor::saveVaultState()
{
    {
        const juce::ScopedLock lock (vaultLock);
        // Until the restore is finished the slots still hold the previous session, so saving them
        // now would lose the new one. A clone is returned so that the caller's document does not
        // share its object with the parked vault.
        if (tessel::state::holdsObject (pendingVault))
            return pendingVault.clone();
    }

    // A save on another thread skips the refresh and uses the copy published last, since the slots
    // may be written by the message thread at that moment.
    if (juce::MessageManager::existsAndIsCurrentThread())
        refreshVaultCopyIfIdle();

    const double rate = juce::jmax (sampleRate.load(), 1.0);
    auto vault = std::make_unique<juce::DynamicObject>();
    auto& v = *vault;
    setProperty (v, "activeSource", canonical (activeSource.load(), 0, 7));
    setProperty (v, "activePrint", canonical (activePrint.load(), 0, 7));
    setProperty (v, "viewingPrint", viewingPrint.load());
    const auto held = heldRegionOfActiveSource();
    // A held region is already in seconds, taken from the restored document, and is written
    // unchanged. The sample markers in the other branch are limited to the audio loaded, so for a
    // missing file they no longer say where the region was.
    if (held.slot >= 0)
    {
        setProperty (v, "trimInSec", held.trimInSec);
        setProperty (v, "trimOutSec", held.trimOutSec);
        setProperty (v, "tailStartSec", held.tailStartSec);
    }
    else
    {
        setProperty (v, "trimInSec", trimIn.load() / rate);
        setProperty (v, "trimOutSec", trimOut.load() / rate);
        // A negative start is written as a plain -1.0 and not divided by the rate;
        // restoreVaultState turns any negative number back into -1.
        setProperty (v, "tailStartSec", tailStart.load() < 0 ? -1.0 : tailStart.load() / rate);
    }
    // Restored print-lane markers wait for the next swell build; until then
    // they are what the document holds, so a restore saved again is the same.
    const bool ready = swellReady.load();
    const bool restoredWaiting = ! ready && restoredTrimPending.load();
    setProperty (v, "swellTrimInSec", (restoredWaiting ? restoredSwellTrimIn.load() : swellTrimIn.load()) / rate);
    setProperty (v, "swellTrimOutSec", (restoredWaiting ? restoredSwellTrimOut.load() : swellTrimOut.load()) / rate);
    // With no swell built and no restored markers waiting, the length is 0. When such a document
    // is restored, restoredTrimPending stays false and its swell markers are not waited for.
    setProperty (v, "swellLenSec", ready ? swellLength.load() / rate
                                         : restoredWaiting ? restoredSwellLength.load() / rate : 0.0);
    setProperty (v, "captureMode", canonical (captureTransport.captureMode.load(), 0, 5));
    setProperty (v, "fallbackBars", canonical (captureTransport.captureBars.load(), 1, 64));
    setProperty (v, "locatorLock", captureTransport.locatorLock.load());
    setProperty (v, "sources", saveSlotsToVar (false, false));
    setProperty (v, "prints", saveSlotsToVar (true, true));
    return juce::var (vault.release());
}

//==============================================================================
void TesselProcessor::startPendingVaultRestore()
{
    // One queued restore serves any number of schedules: it takes the vault
    // that waits when it starts.
    if (vaultRestoreQueued.exchange (true))
        return;
    runOnRenderThread ([this]
    {
        // Cleared before the vault is taken, so a schedule that arrives during the restore queues
        // another run. Cleared afterwards, that request would be swallowed and its vault would
        // stay parked.
        vaultRestoreQueued = false;
        applyPendingVaultState();
    });
}

// Parks the vault for the render thread, replacing one that is still waiting. If the processor is
// not prepared nothing is queued here, and the vault stays parked, where saves find it.
void TesselProcessor::scheduleVaultRestore (const juce::var& vault)
{
    if (! tessel::state::holdsObject (vault))
        return;

    {
        const juce::ScopedLock lock (vaultLock);
        pendingVault = vault;
        // Raised under the same lock that guards the vault, so applyPendingVaultState reads a
        // vault and the number belonging to it as a pair.
        ++vaultRestoreGeneration;
        restoreCancel = true; // a restore still reading files reads them for nothing
    }
    if (isPrepared.load())
        startPendingVaultRestore();
}

// Gives the stored region only while it belongs to the active source and that slot's file is still
// missing. Picking another slot or filling this one ends its use without a call to
// releaseHeldRegion; the caller recognises the empty result by its negative slot.
TesselProcessor::HeldRegion TesselProcessor::heldRegionOfActiveSource() const
{
    const int active = activeSource.load();
    const std::lock_guard<std::mutex> lock (stateCopyMutex);
    // The test for a negative slot comes first because the same number indexes the bank in the
    // last condition.
    if (heldRegion.slot < 0 || heldRegion.slot != active
        || sourceBankCopy[(size_t) heldRegion.slot].status != (int) SlotStatus::missingFile)
        return {};
    return heldRegion;
}

void TesselProcessor::releaseHeldRegion()
{
    const std::lock_guard<std::mutex> lock (stateCopyMutex);
    heldRegion = {};
}

// True from the moment a vault is parked until the restore of that same vault has filled the
// slots, which includes the wait for the processor to be prepared.
bool TesselProcessor::isRestoringVault() const
{
    const juce::ScopedLock lock (vaultLock);
    return tessel::state::holdsObject (pendingVault);
}

// Counts over both banks the slots whose file gave no reason for not being read. Those with a
// reason are listed by describeUnreadFileSlots, so a slot is reported in one of the two places and
// not in both.
int TesselProcessor::countMissingFileSlots() const
{
    const std::lock_guard<std::mutex> lock (stateCopyMutex);
    int missing = 0;
    for (const auto* bank : { &sourceBankCopy, &printBankCopy })
        for (const auto& slot : *bank)
            missing += slot.status == (int) SlotStatus::missingFile && slot.unreadReason.isEmpty() ? 1 : 0;
    return missing;
}

juce::StringArray TesselProcessor::describeUnreadFileSlots() const
{
    const std::lock_guard<std::mutex> lock (stateCopyMutex);
    juce::StringArray lines;
    // Slots are numbered from 1 for the user, so index 0 of the first bank reads "Source Slot 1",
    // followed by the reason.
    for (const auto* bank : { &sourceBankCopy, &printBankCopy })
        for (size_t i = 0; i < bank->size(); ++i)
            if (const auto& slot = (*bank)[i]; slot.status == (int) SlotStatus::missingFile && slot.unreadReason.isNotEmpty())
                lines.add ((bank == &sourceBankCopy ? "Source Slot " : "Print Slot ") + juce::String ((int) i + 1) + " - "
                           + slot.unreadReason);
    return lines;
}

// A negative generation marks a restore called directly, not through the parked vault; a newer
// schedule does not overtake it and only closing stops it.
bool TesselProcessor::isRestoreSuperseded (int generation) const noexcept
{
    return closing.load() || (generation >= 0 && generation != vaultRestoreGeneration.load());
}

// Runs on the render thread and takes whatever vault is parked by then, which may be newer than
// the one that queued it. With none parked it does nothing.
void TesselProcessor::applyPendingVaultState()
{
    if (! isPrepared.load())
        return;
    juce::var vault;
    int generation = 0;
    {
        // The vault stays parked until it is restored: a save meanwhile returns it.
        const juce::ScopedLock lock (vaultLock);
        vault = pendingVault;
        generation = vaultRestoreGeneration.load();
        // Withdraws the stop request that came with the schedule of this very vault, unless the
        // processor is closing. Being under vaultLock, it cannot wipe out the request of a later
        // schedule, which sets the flag again after this.
        restoreCancel = closing.load();
    }
    if (tessel::state::holdsObject (vault))
        restoreVaultState (vault, generation);
}

// Decodes the files a document names into up to eight records without touching the real slots. A
// slot the document does not name stays empty in the result. An unreadable file still gives a
// record, so its path, range and name are not lost.
TesselProcessor::RestoredBank TesselProcessor::readSlotsFromVar (const juce::var& items, bool isPrint, int generation,
                                                                 int& changedFiles)
{
    RestoredBank bank;
    // Reset before the early return, so a missing list reports no changed files. Each slot has one
    // bit: a changed file at index 3 sets 8.
    changedFiles = 0;
    const auto* array = items.getArray();
    if (array == nullptr)
        return bank;

    // Items naming the same slot are applied in order and the last one decides
    // everything, so only that one is looked at (and its file decoded): a
    // document listing one heavy file thousands of times costs one decode.
    std::array<const juce::var*, 8> lastItem {};
    // Keeps pointers to the array's own elements, so the loop must go by reference and the list
    // must stay unchanged until the second loop is done.
    for (const auto& item : *array)
    {
        if (! tessel::state::holdsObject (item) || ! item.hasProperty ("slot"))
            continue;
        const double slotNumber = toDouble (item.getProperty ("slot", juce::var()));
        if (! std::isfinite (slotNumber))
            continue;
        const int index = truncToInt (slotNumber);
        if (index >= 0 && index <= 7)
            lastItem[(size_t) index] = &item;
    }

    for (size_t index = 0; index < lastItem.size(); ++index)
    {
        // Checked again before each slot, since decoding can take long. The partial bank returned
        // after a stop is not used: restoreVaultState makes the same check under the lock and
        // leaves.
        if (lastItem[index] == nullptr || isRestoreSuperseded (generation))
            continue;
        const auto& item = *lastItem[index];
        const auto savedPath = tessel::vaultstate::pathFromDocument (item.getProperty ("file", juce::var()).toString());
        // A relative path has no fixed folder to start from, so it is replaced by an empty one and
        // not looked up against whatever directory is current.
        const auto path = juce::File::isAbsolutePath (savedPath) ? savedPath : juce::String();
        const auto start = toNonNegativeInt64 (getNumberProperty (item, "start", 0.0));
        const auto len = toNonNegativeInt64 (getNumberProperty (item, "len", 0.0));

        SlotRecord slot;
        slot.sampleRate = sampleRate.load();
        const auto savedFacts = tessel::vaultstate::fileFactsFromItem (item);
        DecodedAudio decoded;
        const bool openable = tessel::vaultstate::isOpenableAudioPath (path);
        juce::String unreadReason;
        // Only a restore of the parked vault gets the stop flag. A direct one passes null, so a
        // request meant for a parked vault does not cut its reading short.
        if (openable && decodeAudioFile (juce::File (path), start, len, decoded, &unreadReason, nullptr,
                                         generation >= 0 ? &restoreCancel : nullptr))
        {
            slot.audio = std::move (decoded.audio);
            slot.numSamples = decoded.numSamples;
            slot.sampleRate = decoded.rate;
            slot.fileFacts = decoded.facts;
            slot.status = isPrint ? SlotStatus::print : SlotStatus::loadedSource;
            // Another file under the saved name is loaded all the same; the
            // user is told which slot it is.
            if (savedFacts.differFrom (decoded.facts))
                changedFiles |= 1 << (int) index;
            // What made a print is in the sidecar written beside it, when
            // that sidecar is the one of this very file.
            if (isPrint)
                slot.hasRecipe = tessel::sidecar::readRecipeBeside (juce::File (path), decoded.facts.frames, slot.recipe);
        }
        else
        {
            // The slot keeps its place without audio. Path, range and saved file facts stay with
            // it, so saving the session again still names the same file.
            slot.status = SlotStatus::missingFile;
            slot.fileFacts = savedFacts; // kept on record with the path
            // A file that is there but could not be read (its drive too
            // slow, its content damaged) is kept the same way, but the
            // window says what is true of it.
            if (openable)
                slot.unreadReason = unreadReason;
        }
        // The path and range are those of the document whether or not the file could be read.
        slot.filePath = path;
        slot.fileStart = start;
        slot.fileLength = len;

        const auto name = item.getProperty ("name", juce::var());
        // A missing, empty or non-text name is replaced by one made from the path.
        slot.name = name.isString() && name.toString().isNotEmpty() ? name.toString() : displayNameFromPath (path);
        if (isPrint)
        {
            // The document's routing overrules the one in the recipe file, so slot and recipe
            // agree on what the session saved.
            slot.routing = getClampedIntProperty (item, "routing", 5, 0);
            if (slot.hasRecipe)
                slot.recipe.tailType = slot.routing;
        }
        bank[index] = std::move (slot);
    }
    return bank;
}

// Restores at once, outside the parked-vault scheme: the -1 means that no newer schedule cancels
// it and that a vault still parked is left there.
void TesselProcessor::restoreVaultState (const juce::var& vault)
{
    restoreVaultState (vault, -1);
}

// Works in stages: decode with no lock held, convert to the host's rate, then swap everything in
// under the slot lock, and set the capture options last. A restore that is overtaken leaves before
// the first slot is cleared, so slots and markers are replaced together or not at all.
void TesselProcessor::restoreVaultState (const juce::var& vault, int generation)
{
    if (! tessel::state::holdsObject (vault))
        return;

    previewPlaying = false;

    // The files first, with no lock held: renders, imports and the host's
    // prepare-to-play carry on while they are read.
    int changedSources = 0, changedPrints = 0;
    auto sources = readSlotsFromVar (vault.getProperty ("sources", juce::var()), false, generation, changedSources);
    auto prints = readSlotsFromVar (vault.getProperty ("prints", juce::var()), true, generation, changedPrints);

    // Files decoded at another rate than the host's of now are converted
    // before the lock is taken, a slot at a time, looking at the stop request
    // between slots.
    auto convertBanks = [&] (double rate)
    {
        for (auto* bank : { &sources, &prints })
        {
            for (auto& restored : *bank)
            {
                // Returning false tells lockSlotsAtCurrentRate that the conversion was given up;
                // the check after the call then ends the restore.
                if (isRestoreSuperseded (generation))
                    return false;
                // Slots without an item and slots whose file is missing have no audio to convert.
                if (! restored.has_value() || restored->numSamples <= 0)
                    continue;
                auto& slot = *restored;
                DecodedAudio decoded { std::move (slot.audio), slot.numSamples, slot.sampleRate, slot.fileFacts };
                convertDecodedToRate (decoded, rate);
                slot.audio = std::move (decoded.audio);
                slot.numSamples = decoded.numSamples;
                // Records the rate the audio now has, so a further pass converts from this rate
                // and not from that of the file.
                slot.sampleRate = rate;
            }
        }
        return true;
    };

    bool showPrint = false;
    {
        const auto lock = lockSlotsAtCurrentRate (convertBanks);
        // A newer vault was scheduled meanwhile: its own restore fills the slots.
        if (! lock.owns_lock() || isRestoreSuperseded (generation))
            return;

        const double rate = juce::jmax (sampleRate.load(), 1.0);
        // Replaces a whole bank. Each slot is cleared first, also when the document has nothing
        // for it, so no audio of the previous session stays behind.
        auto fill = [this] (std::array<SlotRecord, 8>& bank, RestoredBank& restored)
        {
            const bool isPrint = &bank == &printSlots;
            for (size_t i = 0; i < bank.size(); ++i)
            {
                bank[i].clear();
                noteSlotStored (isPrint, (int) i);
                if (! restored[i].has_value())
                    continue;
                auto& slot = *restored[i];
                if (slot.numSamples > 0)
                {
                    // The audio is moved out of the record and stored back into that same record,
                    // which joins the bank only when it is complete.
                    DecodedAudio decoded { std::move (slot.audio), slot.numSamples, slot.sampleRate, slot.fileFacts };
                    storeDecodedAudio (slot, std::move (decoded), juce::File (slot.filePath), slot.fileStart, slot.fileLength);
                }
                // Also reached by slots without audio, so a missing file's record carries the
                // present rate too.
                slot.sampleRate = sampleRate.load();
                bank[i] = std::move (slot);
            }
        };
        fill (sourceSlots, sources);
        fill (printSlots, prints);

        const int source = getClampedIntProperty (vault, "activeSource", 7, 0);
        const int print = getClampedIntProperty (vault, "activePrint", 7, 0);
        activeSource = source;
        activePrint = print;
        // The print view is opened only if the chosen print really has audio; otherwise the source
        // view is shown whatever the document says.
        showPrint = getBoolProperty (vault, "viewingPrint", false) && printSlots[(size_t) print].numSamples > 0;
        viewingPrint = showPrint;

        const int available = sourceSlots[(size_t) source].numSamples;
        const int newTrimIn = juce::jmin (secondsToSamples (getNumberProperty (vault, "trimInSec", 0.0), rate), available);
        // The end falls back to the full length when missing and is kept between the start and the
        // end of the audio. At 48000 Hz with 96000 samples, a start of 0.5 s is 24000 and an end
        // of 3 s is cut to 96000; an end of 0.25 s would lie before the start, so it becomes 24000
        // and the region is empty.
        const int t = secondsToSamples (getNumberProperty (vault, "trimOutSec", available / rate), rate);
        const int newTrimOut = t < newTrimIn ? newTrimIn : juce::jmin (t, available);
        trimIn = newTrimIn;
        trimOut = newTrimOut;
        const double tailSeconds = getNumberProperty (vault, "tailStartSec", -1.0);
        // The tail start is counted from the trim start, so its limit is the length of the region:
        // with a region from 24000 to 96000 it can be at most 72000.
        tailStart = tailSeconds < 0.0 ? -1 : juce::jmin (secondsToSamples (tailSeconds, rate), juce::jmax (newTrimOut - newTrimIn, 0));

        // A source whose file is missing has no audio to hold its region: the
        // session's region stays on record for it (saved again as it was)
        // until the user picks another slot or fills this one.
        HeldRegion held;
        if (sourceSlots[(size_t) source].status == SlotStatus::missingFile)
        {
            held.slot = source;
            // Read from the vault again in seconds, because the sample markers above have been
            // limited to the audio there is. The end is kept from falling before the start.
            held.trimInSec = juce::jmax (0.0, getNumberProperty (vault, "trimInSec", 0.0));
            held.trimOutSec = juce::jmax (held.trimInSec, getNumberProperty (vault, "trimOutSec", 0.0));
            held.tailStartSec = tailSeconds < 0.0 ? -1.0 : tailSeconds;
        }

        restoredSwellLength = secondsToSamples (getNumberProperty (vault, "swellLenSec", 0.0), rate);
        restoredSwellTrimIn = secondsToSamples (getNumberProperty (vault, "swellTrimInSec", 0.0), rate);
        restoredSwellTrimOut = secondsToSamples (getNumberProperty (vault, "swellTrimOutSec", 0.0), rate);
        // Markers without a swell length have nothing to refer to, so they are not left waiting
        // for the next build.
        restoredTrimPending = restoredSwellLength.load() > 0;

        // Cleared after the restored markers and their pending flag are in place, because
        // saveVaultState chooses between built and restored markers by this flag.
        swellReady = false;
        swellDirty = true;
        swellChanged = true;
        pullReshapePending = false;

        publishVaultStateCopy();
        {
            // Stored after the banks are published, since heldRegionOfActiveSource also looks at
            // the status in the published copy; before that it would still see the previous
            // session's slot.
            const std::lock_guard<std::mutex> copyLock (stateCopyMutex);
            heldRegion = held;
        }
        // Source slots use the low eight bits and print slots the next eight, so a changed print
        // at index 2 shows as 4 << 8, which is 1024.
        changedFileSlots = changedSources | (changedPrints << 8);

        // The parked vault is now what the slots hold (taken in the lock order
        // slotMutex, then vaultLock).
        const juce::ScopedLock vaultGuard (vaultLock);
        // The parked vault is dropped only if no newer one has taken its place, and only after the
        // slot copies are published. A save therefore finds either the parked vault or the filled
        // slots, not the old session.
        if (generation >= 0 && generation == vaultRestoreGeneration.load())
            pendingVault = juce::var();
    }

    captureTransport.captureMode = getClampedIntProperty (vault, "captureMode", 5, 0);
    // Asks for the stored value itself, to tell a missing key from one that holds 0. Missing or
    // non-finite gives 4 bars, while 0 is raised to 1 and 100 is cut to 64.
    const auto* barsValue = vault.getDynamicObject()->getProperties().getVarPointer ("fallbackBars");
    const double bars = barsValue != nullptr ? toDouble (*barsValue) : 4.0;
    captureTransport.captureBars = std::isfinite (bars) ? juce::jlimit (1, 64, truncToInt (bars)) : 4;
    captureTransport.locatorLock = getBoolProperty (vault, "locatorLock", true);

    // Raised when slots and capture options are all in place, so whoever reacts to these flags
    // finds the whole session there.
    slotsChanged = true;
    vaultRestored = true;

    // Asked for after the slot lock has been released, and only when the restored session opens on
    // a print.
    if (showPrint)
        requestPrintRender (false);
}
