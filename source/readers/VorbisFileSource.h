#pragma once

#include "MeteredInput.h"
#include "SampleSource.h"

#include <memory>

namespace tessel
{
// Ogg Vorbis through the system's reference decoder, fed by the metered input.
class VorbisFileSource final : public SampleSource
{
public:
    explicit VorbisFileSource (MeteredInput& input);
    ~VorbisFileSource() override;

    bool open() override;
    bool seek (juce::int64 frame) override;
    int read (float* left, float* right, int numFrames) override;

    struct Callbacks;

private:
    // What codec an Ogg file that is not Vorbis carries, in a user's words.
    juce::String codecOfFirstPage();

    MeteredInput& input;
    struct State;
    std::unique_ptr<State> state;
    bool ended = false;
};
} // namespace tessel
