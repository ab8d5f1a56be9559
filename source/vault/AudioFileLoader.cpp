#include "AudioFileLoader.h"

#include "SlotResampler.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace tessel
{
namespace
{
void registerFormats (juce::AudioFormatManager& manager)
{
    manager.registerBasicFormats();
   #if JUCE_USE_MP3AUDIOFORMAT
    // Some builds of the framework leave the MP3 reader out of the basic set.
    if (manager.findFormatForFileExtension (".mp3") == nullptr)
        manager.registerFormat (new juce::MP3AudioFormat(), false);
   #endif
}

// For uncompressed formats the claimed length must fit in the file: a header
// claiming more is truncated or crafted, and reading it would give silence.
bool claimedRegionFitsInFile (const juce::AudioFormatReader& reader, const juce::File& file,
                              juce::int64 endSample)
{
    const auto format = reader.getFormatName();
    if (format != "WAV file" && format != "AIFF file")
        return true;
    const auto bytesPerFrame = (juce::int64) reader.numChannels * (juce::int64) ((reader.bitsPerSample + 7) / 8);
    if (bytesPerFrame <= 0)
        return false;
    return endSample <= file.getSize() / bytesPerFrame;
}

bool streamFailed (const juce::AudioFormatReader& reader)
{
    if (auto* fileStream = dynamic_cast<juce::FileInputStream*> (reader.input))
        return fileStream->getStatus().failed();
    return false;
}

void replaceNonFinite (juce::AudioBuffer<float>& buffer, int numSamples)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        auto* data = buffer.getWritePointer (channel);
        for (int i = 0; i < numSamples; ++i)
            if (! std::isfinite (data[i]))
                data[i] = 0.0f;
    }
}
} // namespace

bool AudioFileLoader::load (const juce::File& file, juce::int64 start, juce::int64 len, double targetRate,
                            juce::AudioBuffer<float>& scratch, juce::AudioBuffer<float>& result, int& resultSamples)
{
    if (! (targetRate >= minFileRate && targetRate <= maxFileRate) || ! file.existsAsFile())
        return false;

    juce::AudioFormatManager manager;
    registerFormats (manager);
    std::unique_ptr<juce::AudioFormatReader> reader (manager.createReaderFor (file));
    if (reader == nullptr || reader->numChannels < 1)
        return false;

    const double fileRate = reader->sampleRate > 0.0 ? reader->sampleRate : targetRate;
    if (! (fileRate >= minFileRate && fileRate <= maxFileRate))
        return false;

    const juce::int64 fileLength = juce::jmax<juce::int64> (reader->lengthInSamples, 0);
    const juce::int64 startUsed = start < 0 ? 0 : juce::jmin (start, fileLength);
    const juce::int64 remaining = fileLength - startUsed;
    const juce::int64 count = len >= 1 ? juce::jmin (len, remaining) : remaining;

    // 60 s of output, counted in file samples (a faster file needs more).
    const double ratio = fileRate / juce::jmax (targetRate, 1.0);
    const auto cap = (juce::int64) std::trunc (targetRate * maxSeconds * juce::jmax (ratio, 1.0));
    const juce::int64 wanted = juce::jmin (cap, count);
    if (wanted < 1 || ! claimedRegionFitsInFile (*reader, file, startUsed + wanted))
        return false;

    const int n = (int) wanted;
    scratch.setSize (2, n, false, false, true);
    scratch.clear();
    if (! reader->read (&scratch, 0, n, startUsed, true, true) || streamFailed (*reader))
        return false;
    reader.reset();
    replaceNonFinite (scratch, n);

    if (std::abs (fileRate - targetRate) > 1.0)
    {
        const auto converted = resampling::resampledLength (n, fileRate, targetRate);
        const auto outCap = (juce::int64) std::trunc (targetRate * maxSeconds);
        const int out = (int) juce::jmin (converted, outCap);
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
    return true;
}
} // namespace tessel
