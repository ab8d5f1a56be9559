#pragma once

#include "MeteredInput.h"
#include "SampleSource.h"

#include <memory>
#include <vector>

namespace tessel
{
// FLAC through the system's reference decoder, fed by the metered input. Only
// the stream information block is asked for; every other metadata block is
// stepped over by the decoder without being parsed.
class FlacFileSource final : public SampleSource
{
public:
    explicit FlacFileSource (MeteredInput& input);
    ~FlacFileSource() override;

    bool open() override;
    bool seek (juce::int64 frame) override;
    int read (float* left, float* right, int numFrames) override;

    // The decoder's callbacks (C linkage is not needed: they are passed as pointers).
    struct Callbacks;

private:
    // Decodes the next frame into the pending block; false at the end of the
    // audio (or when the stream changes shape, which ends it there).
    bool decodeNextFrame();
    // Decodes from the start and drops frames up to frame.
    bool skipFromStart (juce::int64 frame);

    MeteredInput& input;
    // Owns the library's decoder object (an anonymous type in its header).
    struct Decoder;
    std::unique_ptr<Decoder> decoder;

    unsigned int streamRate = 0, streamChannels = 0, streamBits = 0;
    bool haveStreamInfo = false, shapeChanged = false, ended = false;
    std::vector<float> pendingLeft, pendingRight;
    int pendingStart = 0, pendingCount = 0;
};
} // namespace tessel
