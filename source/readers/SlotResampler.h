#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Sample-rate conversion of whole slots (a rate change of the host, or a file
// loaded at another rate).
namespace tessel::resampling
{
// Length of numSamples at fromRate once converted to toRate, truncated. Exact
// for whole-number rates (48000 samples at 48 kHz are 44100 at 44.1 kHz).
juce::int64 resampledLength (juce::int64 numSamples, double fromRate, double toRate) noexcept;

// Length a resampled slot takes: the converted length capped at 60 s of the
// new rate, or 1 when the conversion gives nothing.
int resampledSlotLength (juce::int64 numSamples, double fromRate, double toRate) noexcept;

// Largest magnitude a slot sample may hold (about +36 dB over full scale):
// louder float files are clipped here, so that no later stage overflows.
inline constexpr float maxSlotMagnitude = 64.0f;

// Replaces non-finite samples with silence and clips the rest into
// +-maxSlotMagnitude, over the first numSamples of every channel.
void makeFiniteAndBounded (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;

// Converts the first numSamples of source (1 or 2 channels) into a new two-
// channel buffer of outLength samples with a 5-point Lagrange interpolator;
// a mono source feeds both channels, input past the end reads as silence.
// Input and output are made finite and bounded.
juce::AudioBuffer<float> resampleToStereo (const juce::AudioBuffer<float>& source, int numSamples,
                                           double fromRate, double toRate, int outLength);
} // namespace tessel::resampling
