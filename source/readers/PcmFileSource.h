#pragma once

#include "MeteredInput.h"
#include "PcmLayout.h"
#include "SampleSource.h"

#include <vector>

namespace tessel
{
// Uncompressed WAV and AIFF samples, read straight from the data chunk the
// layout found. Reads only the bytes of the frames asked for.
class PcmFileSource final : public SampleSource
{
public:
    PcmFileSource (MeteredInput& input, bool isAiff);

    bool open() override;
    bool seek (juce::int64 frame) override;
    int read (float* left, float* right, int numFrames) override;

private:
    MeteredInput& input;
    bool aiff;
    PcmLayout layout;
    juce::int64 position = 0;
    std::vector<juce::uint8> block;
};
} // namespace tessel
