#pragma once

#include "StereoPair.h"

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
        // Frames the file's headers claim, when they state it exactly; -1 when
        // they do not. More than the file holds when it ended early.
        juce::int64 claimedLength = -1;
        // The front left and right channels, which read() gives.
        StereoPair channels;
    };

    // Why open() refused a file.
    enum class Refusal
    {
        none,
        notThisFormat,       // the file does not begin as this format does
        damagedHeader,       // it does, but its headers cannot be read
        unsupportedEncoding, // its headers name an encoding this reader does not decode
        noAudio              // its headers are sound but it holds no audio
    };

    // Reads the headers; false when the file is not of this format, or its
    // figures cannot be decoded (getRefusal() tells which).
    virtual bool open() = 0;
    const Format& getFormat() const noexcept { return format; }
    Refusal getRefusal() const noexcept { return refusal; }
    // The encoding the file names, for an unsupportedEncoding refusal.
    const juce::String& getEncodingName() const noexcept { return encodingName; }

    // Moves to a frame counted from the start; false when the audio ends
    // before it or the decoder cannot get there.
    virtual bool seek (juce::int64 frame) = 0;

    // Reads up to numFrames frames from the current position: the front left
    // channel into left, the front right into right (a mono file fills both).
    // Returns the frames read, 0 at the end of the audio, -1 on a failure.
    virtual int read (float* left, float* right, int numFrames) = 0;

protected:
    // Records why open() fails; returns false for it to return.
    bool refuse (Refusal why, const juce::String& encoding = {})
    {
        refusal = why;
        encodingName = encoding;
        return false;
    }

    Format format;
    Refusal refusal = Refusal::none;
    juce::String encodingName;
};
} // namespace tessel
