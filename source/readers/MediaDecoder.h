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
    // Decodes from the start up to the frame: positions are exact whatever
    // the container's own seeking would give.
    bool seek (juce::int64 frame) override;
    int read (float* left, float* right, int numFrames) override;

    struct State;

private:
    MeteredInput& input;
    std::unique_ptr<State> state;
};
} // namespace tessel
