#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

namespace tessel
{
// Writes the first numSamples of audio (its first two channels; a mono buffer
// feeds both) as a new 24-bit stereo WAV file folder/baseName.wav, or under the
// first free numbered name. Creates the folder. Every step is checked: on any
// failure the partly written file is deleted and an empty File comes back.
juce::File writeStereoWav24 (const juce::AudioBuffer<float>& audio, int numSamples, double sampleRate,
                             const juce::File& folder, const juce::String& baseName);
} // namespace tessel
