#pragma once

#include "SampleSource.h"
#include "StereoPair.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace tessel
{
// Where the samples of an uncompressed file are and how they are stored, as
// read from its WAV (RIFF, RF64, BW64) or AIFF (AIFF, AIFF-C) headers. Only
// the format and data chunks are read; every other chunk is stepped over by
// its length without a byte of it being looked at.
struct PcmLayout
{
    enum class Encoding
    {
        unsignedInt,   // 8-bit WAV
        signedInt,
        floatingPoint
    };

    double sampleRate = 0.0;
    int numChannels = 0;
    int bytesPerSample = 0; // the container: 1..4 for integers, 4 or 8 for floats
    // Low bits of an integer container that hold no part of the sample (the
    // bits per sample fill a container from its most significant end).
    int paddingBits = 0;
    Encoding encoding = Encoding::signedInt;
    bool bigEndian = false;
    juce::int64 dataStart = 0;
    juce::int64 numFrames = 0; // what the file holds, not only what its header claims
    juce::int64 claimedFrames = 0; // what its headers claim: more than numFrames when the file ended early
    StereoPair channels;       // the front pair, by the file's speaker mask or channel layout

    int bytesPerFrame() const noexcept { return numChannels * bytesPerSample; }

    // Chunks looked at before giving up on finding the format and the data.
    static constexpr int maxChunks = 4096;

    // Why a file has no layout, and the encoding it names when that is why.
    struct Refusal
    {
        SampleSource::Refusal reason = SampleSource::Refusal::notThisFormat;
        juce::String encoding;
    };

    // The layout of a WAV or AIFF file, or nothing when the stream is neither
    // or its figures do not describe samples that can be read (refusal, when
    // given, tells which).
    static std::optional<PcmLayout> readWave (juce::InputStream& input, Refusal* refusal = nullptr);
    static std::optional<PcmLayout> readAiff (juce::InputStream& input, Refusal* refusal = nullptr);
};
} // namespace tessel
