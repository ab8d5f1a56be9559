#include "StereoPair.h"

namespace tessel
{
namespace
{
constexpr juce::uint32 frontLeftBit = 0x1, frontRightBit = 0x2;

juce::uint32 bigEndian32 (const juce::uint8* p) noexcept
{
    return (juce::uint32) p[0] << 24 | (juce::uint32) p[1] << 16 | (juce::uint32) p[2] << 8 | (juce::uint32) p[3];
}

int bitCount (juce::uint32 bits) noexcept
{
    int count = 0;
    for (; bits != 0; bits &= bits - 1)
        ++count;
    return count;
}

StereoPair pairOf (int left, int right, int numChannels) noexcept
{
    if (left < 0 || right < 0 || left >= numChannels || right >= numChannels)
        return StereoPair::firstTwo (numChannels);
    return { left, right };
}
} // namespace

StereoPair StereoPair::firstTwo (int numChannels) noexcept
{
    return { 0, numChannels > 1 ? 1 : 0 };
}

StereoPair StereoPair::fromSpeakerMask (juce::uint32 mask, int numChannels) noexcept
{
    if ((mask & frontLeftBit) == 0 || (mask & frontRightBit) == 0)
        return firstTwo (numChannels);
    // A channel's place is the number of mask bits below its own.
    return pairOf (bitCount (mask & (frontLeftBit - 1)), bitCount (mask & (frontRightBit - 1)), numChannels);
}

StereoPair StereoPair::forVorbis (int numChannels) noexcept
{
    // 3: L C R; 5: L C R Ls Rs; 6: L C R Ls Rs LFE; 7: L C R Ls Rs Cs LFE;
    // 8: L C R Ls Rs Lb Rb LFE. Two and four channels begin L R.
    if (numChannels == 3 || (numChannels >= 5 && numChannels <= 8))
        return { 0, 2 };
    return firstTwo (numChannels);
}

StereoPair StereoPair::fromChannelLayoutChunk (const juce::uint8* bytes, size_t size, int numChannels) noexcept
{
    if (bytes == nullptr || size < 12)
        return firstTwo (numChannels);
    const auto tag = bigEndian32 (bytes);
    constexpr juce::uint32 useDescriptions = 0, useBitmap = 1u << 16;
    if (tag == useBitmap)
        return fromSpeakerMask (bigEndian32 (bytes + 4), numChannels);
    if (tag == useDescriptions)
    {
        // Each description: a label (1 left, 2 right), flags and three coordinates.
        constexpr juce::uint32 leftLabel = 1, rightLabel = 2;
        const auto count = (size_t) bigEndian32 (bytes + 8);
        int left = -1, right = -1;
        for (size_t i = 0; i < count && i < (size - 12) / 20 && i < (size_t) numChannels; ++i)
        {
            const auto label = bigEndian32 (bytes + 12 + i * 20);
            if (label == leftLabel && left < 0)
                left = (int) i;
            else if (label == rightLabel && right < 0)
                right = (int) i;
        }
        return pairOf (left, right, numChannels);
    }

    // Predefined layouts: the tag's high half names the order. Those that do
    // not begin with left and right:
    switch (tag >> 16)
    {
        case 114: case 116: case 120: case 124:            // C L R ... (MPEG 3.0 B, 4.0 B, 5.0 D, 5.1 D)
        case 141: case 142: case 143: case 144:            // C L R ... (AAC 6.0, 6.1, 7.0, octagonal)
            return pairOf (1, 2, numChannels);
        case 119: case 123:                                // L C R ... (MPEG 5.0 C, 5.1 C)
            return pairOf (0, 2, numChannels);
        case 127:                                          // C Lc Rc L R ... (MPEG 7.1 B)
            return pairOf (3, 4, numChannels);
        default:
            return firstTwo (numChannels);
    }
}
} // namespace tessel
