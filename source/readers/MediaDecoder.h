#pragma once

#include "MeteredInput.h"
#include "SampleSource.h"

#include <memory>

namespace tessel
{
// The system media decoder for compressed audio: MP3 (MPEG-1, 2 and 2.5 layer
// III), AAC and ALAC in MPEG-4 (.m4a), and CAF. On Linux it stands on the
// distribution's FFmpeg libraries. The content decides among those three
// containers; anything else is refused. Before the demuxer sees the file its
// tables are checked (MediaContainerCheck), and every byte it reads and every
// packet it decodes is charged to the decode's budget.
class MediaDecoder final : public SampleSource
{
public:
    explicit MediaDecoder (MeteredInput& input);
    ~MediaDecoder() override;

    bool open() override;
    // A frame within the first few seconds is reached by decoding from the
    // start; one further in by the container's seek and the stream's
    // timestamps, decoding only a second before it.
    bool seek (juce::int64 frame) override;

    // Frames (at 44.1 kHz, in proportion at other rates) below which a
    // region is reached by decoding from the start.
    static constexpr juce::int64 directSeekFrames = 4 * 44100;
    int read (float* left, float* right, int numFrames) override;

    struct State;

private:
    MeteredInput& input;
    std::unique_ptr<State> state;
};
} // namespace tessel
