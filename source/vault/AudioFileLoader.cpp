#include "AudioFileLoader.h"

#include "MetadataChunkCheck.h"
#include "SlotResampler.h"
#include "platform/MediaAudioFormat.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <limits>

namespace tessel
{
namespace
{
constexpr int blockFrames = 65536;

void registerFormats (juce::AudioFormatManager& manager)
{
    manager.registerBasicFormats();
    // Compressed audio goes through the system's media decoder.
    manager.registerFormat (new MediaAudioFormat(), false);
}

bool isUncompressedFormat (const juce::AudioFormatReader& reader)
{
    const auto format = reader.getFormatName();
    return format == "WAV file" || format == "AIFF file";
}

// Shapes the readers can decode without dividing by a zero frame size or
// looping on a frame wider than their read chunk.
bool hasReadableShape (const juce::AudioFormatReader& reader)
{
    return reader.numChannels >= 1 && reader.numChannels <= (unsigned int) AudioFileLoader::maxChannels
           && reader.bitsPerSample >= (unsigned int) AudioFileLoader::minBitsPerSample
           && reader.bitsPerSample <= (unsigned int) AudioFileLoader::maxBitsPerSample;
}

// Whole frames an uncompressed file really holds from its first frame on, up
// to the claimed length. A mapped reader knows where the data starts, and
// mapping is cut at the end of the file.
juce::int64 framesHeldInFile (const juce::File& file, juce::AudioFormatManager& manager,
                              const juce::AudioFormatReader& reader, juce::int64 claimed)
{
    if (claimed <= 0)
        return 0;
    if (auto* format = manager.findFormatForFileExtension (file.getFileExtension()))
    {
        std::unique_ptr<juce::MemoryMappedAudioFormatReader> mapped (format->createMemoryMappedReader (file));
        if (mapped != nullptr && hasReadableShape (*mapped) && mapped->lengthInSamples == claimed)
            return mapped->mapEntireFile() ? juce::jlimit<juce::int64> (0, claimed, mapped->getMappedSection().getEnd()) : 0;
    }
    // No mapped reader: the file's size bounds what it can hold.
    const auto bytesPerFrame = (juce::int64) reader.numChannels * (juce::int64) (reader.bitsPerSample / 8);
    return bytesPerFrame > 0 ? juce::jmin (claimed, file.getSize() / bytesPerFrame) : 0;
}

bool streamFailed (const juce::AudioFormatReader& reader)
{
    if (auto* fileStream = dynamic_cast<juce::FileInputStream*> (reader.input))
        return fileStream->getStatus().failed();
    return false;
}

// Last frame (exclusive) of block holding anything but digital silence.
int soundEnd (const juce::AudioBuffer<float>& block, int numFrames)
{
    int end = 0;
    for (int channel = 0; channel < block.getNumChannels(); ++channel)
    {
        const auto* data = block.getReadPointer (channel);
        for (int i = numFrames; i > end; --i)
            if (data[i - 1] != 0.0f)
            {
                end = i;
                break;
            }
    }
    return end;
}

// Reads up to wanted frames from startUsed, growing the scratch only as audio
// arrives. Where the end of the audio is not known from the header (FLAC and
// Ogg can claim any length and then read as silence), digital silence read
// after the file's last byte was taken is not audio and is dropped.
bool readRegion (juce::AudioFormatReader& reader, juce::int64 startUsed, juce::int64 wanted, bool lengthIsExact,
                 juce::AudioBuffer<float>& scratch, int& framesRead)
{
    auto* endAware = dynamic_cast<EndAwareReader*> (&reader);
    juce::AudioBuffer<float> block (2, (int) juce::jmin<juce::int64> (blockFrames, wanted));
    juce::int64 kept = 0, heldSilence = 0, offset = 0;

    auto append = [&] (int frames)
    {
        if (frames <= 0)
            return;
        const auto needed = kept + heldSilence + frames;
        if (needed > scratch.getNumSamples())
        {
            const auto grown = juce::jmin<juce::int64> (wanted, juce::jmax<juce::int64> (needed, 2 * (juce::int64) scratch.getNumSamples()));
            scratch.setSize (2, (int) grown, true, true, false);
        }
        for (int channel = 0; channel < 2; ++channel)
        {
            if (heldSilence > 0)
                scratch.clear (channel, (int) kept, (int) heldSilence);
            scratch.copyFrom (channel, (int) (kept + heldSilence), block, channel, 0, frames);
        }
        kept += heldSilence + frames;
        heldSilence = 0;
    };

    while (offset < wanted)
    {
        const int frames = (int) juce::jmin<juce::int64> (blockFrames, wanted - offset);
        block.clear();
        if (! reader.read (&block, 0, frames, startUsed + offset, true, true) || streamFailed (reader))
            return false;
        offset += frames;

        if (lengthIsExact)
        {
            append (frames);
            continue;
        }
        if (endAware != nullptr)
        {
            const auto end = endAware->getEndOfAudio();
            const int real = end < 0 ? frames : (int) juce::jlimit<juce::int64> (0, frames, end - (startUsed + offset - frames));
            append (real);
            if (end >= 0)
                break;
            continue;
        }
        if (reader.input == nullptr || ! reader.input->isExhausted())
        {
            append (frames);
            continue;
        }
        const int sound = soundEnd (block, frames);
        if (sound > 0)
            append (sound);
        heldSilence += frames - sound;
    }
    framesRead = (int) kept;
    return true;
}
} // namespace

bool AudioFileLoader::load (const juce::File& file, juce::int64 start, juce::int64 len, double targetRate,
                            juce::AudioBuffer<float>& result, int& resultSamples, bool* cutAtLimit)
{
    if (! (targetRate >= minFileRate && targetRate <= maxFileRate) || ! file.existsAsFile())
        return false;
    // Before any framework reader parses the header.
    if (! MetadataChunkCheck::isSafeToOpen (file))
        return false;

    juce::AudioFormatManager manager;
    registerFormats (manager);
    std::unique_ptr<juce::AudioFormatReader> reader (manager.createReaderFor (file));
    if (reader == nullptr || ! hasReadableShape (*reader))
        return false;

    const double fileRate = reader->sampleRate > 0.0 ? reader->sampleRate : targetRate;
    if (! (fileRate >= minFileRate && fileRate <= maxFileRate))
        return false;

    // 60 s of output, counted in file samples (a faster file needs more).
    const double ratio = fileRate / juce::jmax (targetRate, 1.0);
    const auto cap = (juce::int64) std::trunc (targetRate * maxSeconds * juce::jmax (ratio, 1.0));

    // What the header claims is believed only as far as the data goes: an
    // uncompressed file is measured, a decoder that knows its end reads to it.
    const bool endIsDecoded = dynamic_cast<EndAwareReader*> (reader.get()) != nullptr;
    juce::int64 fileLength = juce::jmax<juce::int64> (reader->lengthInSamples, 0);
    if (isUncompressedFormat (*reader))
        fileLength = framesHeldInFile (file, manager, *reader, fileLength);
    else if (endIsDecoded)
        fileLength = std::numeric_limits<juce::int64>::max() / 2;

    const juce::int64 startUsed = start < 0 ? 0 : juce::jmin (start, fileLength);
    const juce::int64 remaining = fileLength - startUsed;
    const juce::int64 count = len >= 1 ? juce::jmin (len, remaining) : remaining;
    // One frame past the cap is asked for: when it arrives, the region was
    // longer than a slot holds (a decoder may not know its length beforehand).
    const juce::int64 wanted = juce::jmin (cap + 1, count);
    if (wanted < 1)
        return false;

    juce::AudioBuffer<float> scratch;
    int n = 0;
    if (! readRegion (*reader, startUsed, wanted, isUncompressedFormat (*reader), scratch, n) || n < 1)
        return false;
    reader.reset();
    bool cut = n > cap;
    if (cut)
        n = (int) cap;
    resampling::makeFiniteAndBounded (scratch, n);

    if (std::abs (fileRate - targetRate) > 1.0)
    {
        const auto converted = resampling::resampledLength (n, fileRate, targetRate);
        const auto outCap = (juce::int64) std::trunc (targetRate * maxSeconds);
        const int out = (int) juce::jmin (converted, outCap);
        cut = cut || converted > outCap; // a slower file is cut once converted
        if (out < 1)
            return false;
        result = resampling::resampleToStereo (scratch, n, fileRate, targetRate, out);
        resultSamples = out;
    }
    else
    {
        juce::AudioBuffer<float> copy (2, n);
        copy.copyFrom (0, 0, scratch, 0, 0, n);
        copy.copyFrom (1, 0, scratch, 1, 0, n);
        result = std::move (copy);
        resultSamples = n;
    }
    if (cutAtLimit != nullptr)
        *cutAtLimit = cut;
    return true;
}
} // namespace tessel
