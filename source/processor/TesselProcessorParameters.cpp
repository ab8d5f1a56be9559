/*
 * Declares the plugin's parameters and passes their changes on to the atomics that the audio and
 * render code read. A host change goes through parameterChanged, which finds the mirror for the
 * ID, clamps the value, stores it and then raises a follow-up that may mark state dirty or ask for
 * a new live response. setParameterById and pushParametersToHost go the other way and tell the
 * host. The engine knobs are not host parameters, so their setters store the value and raise the
 * follow-up directly.
 */
#include "TesselProcessor.h"

#include "RenderThread.h"
#include "TesselParameters.h"

namespace
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

// A skew below 1 gives low values more of the knob's travel: with 0.35 the middle of a 20 to 2000
// Hz range lies near 293 Hz. A skew of 1 is linear.
std::unique_ptr<juce::AudioParameterFloat> makeFloat (const char* id, const char* name, float lo, float hi,
                                                      float interval, float skew, float defaultValue)
{
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, name,
                                                        juce::NormalisableRange<float> (lo, hi, interval, skew),
                                                        defaultValue);
}

std::unique_ptr<juce::AudioParameterFloat> makeUnitParameter (const char* id, const char* name, float defaultValue)
{
    return makeFloat (id, name, 0.0f, 1.0f, 0.001f, 1.0f, defaultValue);
}

std::unique_ptr<juce::AudioParameterChoice> makeChoice (const char* id, const char* name,
                                                        const juce::StringArray& choices, int defaultIndex)
{
    return std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 1 }, name, choices, defaultIndex);
}

std::unique_ptr<juce::AudioParameterBool> makeBool (const char* id, const char* name, bool defaultValue)
{
    return std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 1 }, name, defaultValue);
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout TesselProcessor::createParameterLayout()
{
    Layout layout;
    // The IDs identify values in saved sessions and automation, so renaming one cuts it off from
    // them. A choice's plain value is its index, so the order of its list matters too: Ping-Pong
    // is 2, the stereo mode for which renderLiveImpulse alternates the sides.
    layout.add (makeFloat ("output", "Output", -24.0f, 24.0f, 0.01f, 1.0f, 0.0f),
                makeUnitParameter ("mix", "Mix", 0.25f),
                makeBool ("live_mode", "Live Preverb", false),
                makeFloat ("live_wet", "Live Wet", 0.0f, 1.5f, 0.001f, 1.0f, 1.0f),
                makeUnitParameter ("live_dry", "Dry Amount", 1.0f),
                makeUnitParameter ("live_pitch_blend", "Pitch Blend", 1.0f),
                makeChoice ("live_time", "Time", { "1/32", "1/16", "1/8", "1/4", "1/2", "1 Bar", "2 Bars", "4 Bars" }, 3),
                makeChoice ("live_feel", "Feel", { "Straight", "Dotted", "Triplet" }, 0),
                makeUnitParameter ("live_shape", "Shape", 0.5f),
                makeFloat ("pitch_semis", "Pitch", -24.0f, 24.0f, 0.01f, 1.0f, 0.0f),
                makeChoice ("tail_type", "Tail Type",
                            { "Reverb Swell", "Delay Swell", "Delay>Reverb", "Reverb>Delay", "Parallel", "Post Color" }, 0),
                makeChoice ("delay_flavor", "Delay Flavor",
                            { "Off", "Reel Echo", "Digital Pedal", "Magnetic Drum", "Tape Witness", "Cold Rack", "Vault Delay" }, 0),
                makeBool ("delay_sync", "Delay Sync", false),
                makeChoice ("delay_division", "Delay Division",
                            { "1/1", "1/2", "1/4.", "1/4", "1/4T", "1/8.", "1/8", "1/8T", "1/16" }, 3),
                makeUnitParameter ("delay_blend", "Delay Blend", 0.0f),
                makeChoice ("reverb_flavor", "Reverb Flavor",
                            { "Off", "Velvet Hall", "Modern Space", "Ghost Shimmer", "Phantom Plate", "Rust Spring" }, 0),
                makeUnitParameter ("reverb_blend", "Reverb Blend", 1.0f),
                makeUnitParameter ("delay_swell_pos", "Delay Bloom", 0.5f),
                makeUnitParameter ("delay_decay", "Delay Decay", 0.4f),
                makeChoice ("delay_stereo", "Delay Stereo", { "Stereo", "Dual Mono", "Ping-Pong", "Orbit" }, 0),
                makeUnitParameter ("pull", "Pull", 0.5f),
                makeUnitParameter ("tail", "Tail", 0.35f),
                makeUnitParameter ("ghost", "Ghost", 0.0f),
                makeUnitParameter ("damage", "Damage", 0.0f),
                makeUnitParameter ("reveal", "Reveal", 1.0f),
                makeUnitParameter ("width", "Width", 0.7f),
                makeUnitParameter ("ringout", "Ringout", 0.35f),
                makeUnitParameter ("swell_level", "Swell Level", 0.8f),
                makeFloat ("out_hpf", "Out HPF", 20.0f, 2000.0f, 0.1f, 0.35f, 20.0f),
                makeFloat ("out_lpf", "Out LPF", 200.0f, 20000.0f, 1.0f, 0.35f, 20000.0f));
    return layout;
}

const TesselProcessor::Mirror* TesselProcessor::findMirror (const juce::String& id) const noexcept
{
    for (const auto& mirror : mirrors)
        if (id == mirror.id)
            return &mirror;
    return nullptr;
}

void TesselProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    // An ID without a mirror is ignored. A value that clampMirrorValue refuses leaves the mirror
    // as it was and raises no follow-up.
    const auto* mirror = findMirror (parameterID);
    if (mirror == nullptr)
        return;

    float stored = 0.0f;
    auto followUp = tessel::params::FollowUp::none;
    if (! tessel::params::clampMirrorValue (mirror->id, newValue, stored, followUp))
        return;

    // Stored before the follow-up, because that may wake the render thread, which must find the
    // new value.
    mirror->store (stored);
    raiseFollowUp ((int) followUp);
}

void TesselProcessor::markDirty()
{
    // While a state is being applied, the changes it causes do not count as edits to the preset.
    if (! applyingState.load())
        presetDirty = true;
}

void TesselProcessor::requestLiveRebuild()
{
    // The flag goes up before the wake-up; the other way round the thread could wake, find no
    // request and go back to sleep.
    liveIRRebuildRequested = true;
    wakeRenderThread();
}

void TesselProcessor::raiseFollowUp (int followUp)
{
    using tessel::params::FollowUp;
    switch ((FollowUp) followUp)
    {
        case FollowUp::none:
            break;
        case FollowUp::dirty:
            markDirty();
            break;
        // Marks the rendered swell as outdated whatever the mode, but rebuilds the live response
        // just while live mode is on.
        case FollowUp::changesSwell:
            markDirty();
            swellDirty = true;
            if (liveMode.load())
                requestLiveRebuild();
            break;
        // Rebuilds even with live mode off and does not mark the preset dirty.
        case FollowUp::liveRebuild:
            requestLiveRebuild();
            break;
        case FollowUp::pullReshape:
            pullReshapePending = true;
            markDirty();
            break;
        case FollowUp::playback:
            swellChanged = true;
            markDirty();
            break;
    }
}

void TesselProcessor::setParameterById (const juce::String& id, float plainValue)
{
    auto* parameter = parameterState.getParameter (id);
    if (parameter == nullptr)
        return;

    float normalised = 0.0f;
    // The host takes values from 0 to 1, so a plain 0 dB in the range from -24 to 24 becomes 0.5.
    if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        normalised = ranged->convertTo0to1 (plainValue);
    else
        normalised = plainValue;
    // Checked before the clamp because a NaN fails both comparisons in jlimit and would pass
    // through to the host. Zero stands for the bottom of the range.
    if (! std::isfinite (normalised))
        normalised = 0.0f;
    parameter->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, normalised));
}

void TesselProcessor::pushParametersToHost()
{
    // Goes by the list of mirrored IDs; one without an entry in the mirror table is skipped.
    for (const auto* id : tessel::params::mirroredIds)
        if (const auto* mirror = findMirror (id))
            setParameterById (id, mirror->read());
}

void TesselProcessor::setDelayEngineValue (int index, float value)
{
    if (index < 0 || index >= (int) delayValues.size())
        return;
    delayValues[(size_t) index].exchange (tessel::params::clampEngineKnobValue (value));
    // No parameterChanged call follows for these values, so the follow-up has to be raised here.
    raiseFollowUp ((int) tessel::params::FollowUp::changesSwell);
}

void TesselProcessor::setReverbEngineValue (int index, float value)
{
    if (index < 0 || index >= (int) reverbValues.size())
        return;
    reverbValues[(size_t) index].exchange (tessel::params::clampEngineKnobValue (value));
    // The live response depends on these knobs, for instance on index 3 for its cutoff, so a
    // change must be able to trigger a rebuild.
    raiseFollowUp ((int) tessel::params::FollowUp::changesSwell);
}

float TesselProcessor::getOutputDecibels() const
{
    // Read straight from the parameter in decibels, without a mirror. The fallback of 0 dB leaves
    // the level unchanged in processBlock.
    if (auto* value = parameterState.getRawParameterValue ("output"))
        return value->load();
    return 0.0f;
}
