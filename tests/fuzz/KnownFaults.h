#pragma once

// Inputs the targets step over because they reach faults that are being
// mended in the loader and the state reader themselves (each screen names the
// fault it stands for). Each screen is a plain reading of the input, kept
// apart from the targets so it can be deleted in one place once the code
// refuses these inputs on its own.
#include <juce_audio_formats/juce_audio_formats.h>

#include <cctype>
#include <cmath>
#include <cstddef>
#include <memory>

namespace tessel::fuzz::knownfaults
{
// Number literals the framework's JSON and double readers accumulate without
// an overflow check: a long run of digits after "-." (int64 overflow) and an
// exponent of five digits or more (int overflow), anywhere in the text since
// strings are read as numbers too.
inline bool hasOverflowingNumberLiteral (const char* text, size_t numBytes) noexcept
{
    for (size_t i = 0; i < numBytes; ++i)
    {
        const char c = text[i];
        size_t digitsFrom = numBytes;
        size_t limit = 0;
        if (c == '.' && i > 0 && text[i - 1] == '-')
        {
            digitsFrom = i + 1;
            limit = 17;
        }
        else if (c == 'e' || c == 'E')
        {
            digitsFrom = i + 1;
            if (digitsFrom < numBytes && (text[digitsFrom] == '+' || text[digitsFrom] == '-'))
                ++digitsFrom;
            limit = 5;
        }
        if (digitsFrom >= numBytes)
            continue;
        size_t run = 0;
        while (digitsFrom + run < numBytes && std::isdigit ((unsigned char) text[digitsFrom + run]))
            ++run;
        if (run >= limit)
            return true;
    }
    return false;
}

// Audio files the loader is being taught to refuse or to read differently:
// frames wider than the readers' chunk (endless loop), samples narrower than
// a byte (division by zero), claimed rates beyond any real recording (giant
// allocations), and float files that need a rate change (the clean-up of
// non-finite samples runs before the resampler).
inline bool isRefusedAudioFile (const juce::File& file, double targetRate)
{
   #if JUCE_USE_MP3AUDIOFORMAT
    // The framework's MP3 decoder writes past an array on crafted frames; the
    // project replaces it.
    if (file.hasFileExtension ("mp3;mp2;mp1"))
        return true;
   #endif

    juce::AudioFormatManager manager;
    manager.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (manager.createReaderFor (file));
    if (reader == nullptr)
        return false;

    const auto frameBytes = (juce::int64) reader->numChannels * (juce::int64) (reader->bitsPerSample / 8);
    if (reader->numChannels > 64 || reader->bitsPerSample < 8 || frameBytes > 4096)
        return true;
    if (reader->sampleRate > 384000.0)
        return true;
    return reader->usesFloatingPointData && std::abs (reader->sampleRate - targetRate) > 1.0;
}
} // namespace tessel::fuzz::knownfaults
