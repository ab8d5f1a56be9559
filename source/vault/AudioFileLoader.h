#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

namespace tessel
{
// Decodes a region of an audio file into stereo at targetRate, at most 60 s.
// Files are untrusted (a saved project loads them with no user action), so
// every figure a header claims is checked before anything is allocated.
class AudioFileLoader
{
public:
    // Rates a real audio file can have; anything else is a corrupt header.
    static constexpr double minFileRate = 1000.0;
    static constexpr double maxFileRate = 1000000.0;
    static constexpr double maxSeconds = 60.0;

    // Reads [start, start + len) of file (start < 0 reads from 0, len < 1 to the
    // end) into result as two channels at targetRate; a mono file fills both.
    // On failure returns false and leaves result alone. scratch is reused
    // between calls and only grows.
    static bool load (const juce::File& file, juce::int64 start, juce::int64 len, double targetRate,
                      juce::AudioBuffer<float>& scratch, juce::AudioBuffer<float>& result, int& resultSamples);
};
} // namespace tessel
