#include "WavFileWriter.h"

#include "FileNaming.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace tessel
{
namespace
{
constexpr int streamBufferBytes = 32768;

// Reads the header back: the cheapest proof that the file on disk is whole.
bool fileHoldsStereoWav (const juce::File& file, int numSamples, double sampleRate)
{
    juce::WavAudioFormat wav;
    auto stream = std::make_unique<juce::FileInputStream> (file);
    if (! stream->openedOk())
        return false;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (stream.release(), true));
    // The header holds whole hertz (the writer truncates), so a pulled-up or
    // pulled-down host rate such as 44055.944 Hz reads back as 44055.
    return reader != nullptr && reader->numChannels == 2 && reader->bitsPerSample == 24
        && reader->lengthInSamples == numSamples && (juce::int64) reader->sampleRate == (juce::int64) sampleRate;
}

bool writeInto (const juce::File& target, const juce::AudioBuffer<float>& audio, int numSamples, double sampleRate)
{
    auto stream = std::make_unique<juce::FileOutputStream> (target, streamBufferBytes);
    // The file was just created empty, so nothing is appended to.
    if (! stream->openedOk() || stream->getPosition() != 0)
        return false;

    juce::FileOutputStream* const rawStream = stream.get();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (rawStream, sampleRate, 2, 24, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release(); // the writer owns it now

    const int channels = audio.getNumChannels();
    const float* pointers[2] = { audio.getReadPointer (0), audio.getReadPointer (juce::jmin (1, channels - 1)) };

    bool ok = writer->writeFromFloatArrays (pointers, 2, numSamples);
    ok = ok && writer->flush();
    ok = ok && rawStream->getStatus().wasOk();
    writer.reset(); // rewrites the header and closes the file
    return ok && fileHoldsStereoWav (target, numSamples, sampleRate);
}
} // namespace

juce::File writeStereoWav24 (const juce::AudioBuffer<float>& audio, int numSamples, double sampleRate,
                             const juce::File& folder, const juce::String& baseName)
{
    if (numSamples <= 0 || audio.getNumChannels() < 1 || numSamples > audio.getNumSamples()
        || ! (sampleRate > 0.0) || folder == juce::File())
        return {};

    folder.createDirectory();
    const auto target = naming::claimNewFile (folder, baseName, ".wav");
    if (target == juce::File())
        return {};

    if (! writeInto (target, audio, numSamples, sampleRate))
    {
        target.deleteFile();
        return {};
    }
    return target;
}
} // namespace tessel
