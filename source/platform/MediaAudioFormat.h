#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace tessel
{
// The system media decoder for compressed audio the basic formats cannot open:
// MP3 (MPEG-1, 2 and 2.5 layer III), AAC and ALAC in .m4a, and .caf. On Linux
// it stands on the distribution's FFmpeg libraries. Read-only.
class MediaAudioFormat : public juce::AudioFormat
{
public:
    MediaAudioFormat();
    ~MediaAudioFormat() override;

    juce::Array<int> getPossibleSampleRates() override { return {}; }
    juce::Array<int> getPossibleBitDepths() override { return { 32 }; }
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }
    bool isCompressed() override { return true; }

    // The content decides, not the name: only MP3, MPEG-4 and CAF containers
    // holding an audio stream are opened.
    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails) override;

    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                              const juce::StringPairArray&, int) override
    {
        return nullptr;
    }
    using juce::AudioFormat::createWriterFor;
};

// A reader whose stream tells where the decoded audio really ends; container
// lengths of compressed files are estimates, so readers of them ask this.
class EndAwareReader
{
public:
    virtual ~EndAwareReader() = default;
    // The number of samples the file holds once decoding has reached its
    // end, -1 before that.
    virtual juce::int64 getEndOfAudio() const noexcept = 0;
};
} // namespace tessel
