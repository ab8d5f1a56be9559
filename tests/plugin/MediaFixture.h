#pragma once

#include <juce_core/juce_core.h>

// Compressed-audio fixtures, encoded by the tests themselves with the same
// media libraries the decoder uses.
namespace tessel::testing
{
// Writes a sine of the given frequency and amplitude (all channels alike) with
// an encoder ("libmp3lame", "aac", "alac", "pcm_s16be") into a container
// ("mp3", "ipod", "caf"). False when the encoder or muxer is unavailable.
bool writeEncodedSine (const juce::File& file, const char* container, const char* encoder, int sampleRate,
                       int channels, int frames, double frequency, float amplitude);
} // namespace tessel::testing
