#pragma once

#include <juce_core/juce_core.h>

namespace tessel
{
// Which channels of a file are its front left and front right, by the
// format's own channel order; a slot takes those two. Files whose layout
// names no front pair give their first two channels (a mono file its one).
struct StereoPair
{
    int left = 0;
    int right = 0;

    // The first two channels, or the one channel twice.
    static StereoPair firstTwo (int numChannels) noexcept;
    // A WAVE_FORMAT_EXTENSIBLE speaker mask (or a CAF channel bitmap): the
    // channels are in the order of the mask's bits.
    static StereoPair fromSpeakerMask (juce::uint32 mask, int numChannels) noexcept;
    // Vorbis's fixed orders for one to eight channels (L, C, R, ...).
    static StereoPair forVorbis (int numChannels) noexcept;
    // A CAF channel layout ("chan" chunk, also found in AIFF-C): a layout
    // tag, a bitmap, or one description per channel. bytes is the chunk's
    // payload.
    static StereoPair fromChannelLayoutChunk (const juce::uint8* bytes, size_t size, int numChannels) noexcept;
};
} // namespace tessel
