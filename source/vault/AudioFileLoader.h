#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

namespace tessel
{
// Decodes a region of an audio file into stereo at targetRate, at most 60 s.
// Files are untrusted (a saved project loads them with no user action), so
// every figure a header claims is checked before anything is allocated, and
// memory grows only as decoded audio really arrives.
class AudioFileLoader
{
public:
    // Rates a real audio file can have; anything else is a corrupt header.
    static constexpr double minFileRate = 1000.0;
    static constexpr double maxFileRate = 384000.0;
    static constexpr double maxSeconds = 60.0;
    // More channels than any real recording has; also keeps a frame within
    // what the framework's uncompressed readers can take in one pass.
    static constexpr int maxChannels = 64;
    // Bit depths the readers can frame.
    static constexpr int minBitsPerSample = 8;
    static constexpr int maxBitsPerSample = 64;

    // Reads [start, start + len) of file (start < 0 reads from 0, len < 1 to the
    // end) into result as two channels at targetRate; a mono file fills both.
    // A file holding less than its header claims gives what it holds. On
    // failure returns false and leaves result alone. The decoding scratch is
    // released before returning. cutAtLimit, when given, is set when the
    // region held more than 60 s (only its first 60 s are in result).
    static bool load (const juce::File& file, juce::int64 start, juce::int64 len, double targetRate,
                      juce::AudioBuffer<float>& result, int& resultSamples, bool* cutAtLimit = nullptr);
};
} // namespace tessel
