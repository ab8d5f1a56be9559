#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

// The built-in presets: compact descriptions turned into state objects.
namespace tessel::presets
{
// (knob key in lower case, value); applied in order over the engine defaults.
using KnobValueList = std::vector<std::pair<const char*, float>>;

struct FactoryPreset
{
    juce::String name;
    juce::String category;
    juce::var state;
};

// A preset state object: engine choices with every knob of each engine (its
// defaults, then the given values), the routing id and the pitch.
juce::var buildPresetJson (int delayType, const KnobValueList& delayValues, int reverbType,
                           const KnobValueList& reverbValues, const char* routing, float pitch);

// A live-preverb preset: reverb only, live mode on, with the live settings.
juce::var buildLivePresetJson (int reverbType, const KnobValueList& reverbValues, int liveTime, int liveFeel,
                               float liveShape, float liveMix, float pitch, float liveWet);

void addFactoryPreset (std::vector<FactoryPreset>& list, const juce::String& name, const juce::String& category,
                       const juce::var& state);

// Appends the 58 built-in presets in list order.
void addFactoryPresets (std::vector<FactoryPreset>& list);

// The settings a reset applies: the same as the first built-in preset.
juce::var buildDefaultState();
} // namespace tessel::presets
