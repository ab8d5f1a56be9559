#pragma once

#include <juce_core/juce_core.h>

namespace tessel
{
// One decoder of one file format, reading from a MeteredInput. The loader only
// needs the first two channels as float, read forward from a chosen frame.
class SampleSource
{
public:
    virtual ~SampleSource() = default;

    struct Format
    {
        double sampleRate = 0.0;
        int numChannels = 0;
        // Frames the file really holds when its container says so exactly
        // (uncompressed audio, measured against the file's size); -1 when
        // only decoding to the end tells.
        juce::int64 exactLength = -1;
    };

    // Reads the headers; false when the file is not of this format, or its
    // figures cannot be decoded.
    virtual bool open() = 0;
    const Format& getFormat() const noexcept { return format; }

    // Moves to a frame counted from the start; false when the audio ends
    // before it or the decoder cannot get there.
    virtual bool seek (juce::int64 frame) = 0;

    // Reads up to numFrames frames from the current position: the first
    // channel into left, the second into right (a mono file fills both).
    // Returns the frames read, 0 at the end of the audio, -1 on a failure.
    virtual int read (float* left, float* right, int numFrames) = 0;

protected:
    Format format;
};
} // namespace tessel
