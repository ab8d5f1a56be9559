#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// Compressed-audio fixtures, encoded by the tests themselves with the same
// media libraries the decoder uses.
namespace tessel::testing
{
// Writes a sine of the given frequency and amplitude (all channels alike) with
// an encoder ("libmp3lame", "aac", "alac", "pcm_s16be") into a container
// ("mp3", "ipod", "caf"). muxerOptions, when given, are the container's
// options as "key=value:key=value" (for example "movflags=frag_keyframe"); a
// "title" among them becomes the file's title tag. False when the encoder or
// muxer is unavailable.
bool writeEncodedSine (const juce::File& file, const char* container, const char* encoder, int sampleRate,
                       int channels, int frames, double frequency, float amplitude, const char* muxerOptions = nullptr);

// Writes `seconds` of a sine of sampleRate x 10 / 1024 Hz (ten cycles to an
// AAC frame, so that every frame is alike) at the given amplitude as AAC in
// an MPEG-4 file of fragments of fragmentMs each, as a streaming recorder
// writes. Only the first frames are encoded; the steady ones are then written
// again and again, so that hours of audio take a moment to make.
bool writeLongFragmentedAac (const juce::File& file, int sampleRate, int channels, double seconds, int fragmentMs,
                             float amplitude);

// Where a channel of a file is meant to play.
enum class Speaker
{
    frontLeft,
    frontRight,
    frontCentre,
    other
};

// Writes channels whose samples signal (speaker, frame) gives, in a layout of
// that many channels the encoder accepts (its first one, or the libraries'
// default when it lists none), in the order of that layout.
bool writeEncodedChannels (const juce::File& file, const char* container, const char* encoder, int sampleRate,
                           int channels, int frames, const std::function<float (Speaker, int)>& signal);
} // namespace tessel::testing
