/*
 * Turns the frames of an uncompressed WAV or AIFF into left and right floats, one block at a time.
 * Opening must succeed first, because seeking and reading both rely on the layout it stores.
 * Seeking only moves a frame counter; each block read then places the shared input from that
 * counter, so where the input was left before does not matter.
 */
#include "PcmFileSource.h"

#include <cstring>

namespace tessel
{
namespace
{
// Bytes read from the file per pass.
constexpr int blockBytes = 1 << 18;

// One sample of the layout's encoding as float; integers at full scale of
// their container map to -1..1.
float decodeSample (const juce::uint8* p, const PcmLayout& layout) noexcept
{
    const int width = layout.bytesPerSample;
    juce::uint64 raw = 0;
    // Gathers the bytes most significant first in either byte order: little-endian 34 12 and
    // big-endian 12 34 both give 0x1234.
    for (int i = 0; i < width; ++i)
        raw |= (juce::uint64) p[layout.bigEndian ? i : width - 1 - i] << (8 * (width - 1 - i));
    raw &= ~(((juce::uint64) 1 << layout.paddingBits) - 1); // what lies below the sample's bits is no part of it

    switch (layout.encoding)
    {
        case PcmLayout::Encoding::unsignedInt:
            return ((float) raw - 128.0f) / 128.0f;
        case PcmLayout::Encoding::signedInt:
        {
            // Sign-extend from the container's width, then scale by its full range.
            const auto shifted = (juce::int64) (raw << (64 - 8 * width));
            // Dividing by 2^63 suits every width, as the sign bit now sits at the top: 16-bit
            // 0xC000 gives -0.5.
            return (float) ((double) shifted / 9223372036854775808.0);
        }
        case PcmLayout::Encoding::floatingPoint:
        {
            if (width == 4)
            {
                const auto bits = (juce::uint32) raw;
                float value;
                std::memcpy (&value, &bits, sizeof (value));
                // Floats are not clamped, so values beyond -1..1 pass through.
                return value;
            }
            double value;
            std::memcpy (&value, &raw, sizeof (value));
            return (float) value;
        }
    }
    return 0.0f;
}
} // namespace

PcmFileSource::PcmFileSource (MeteredInput& in, bool isAiff) : input (in), aiff (isAiff) {}

bool PcmFileSource::open()
{
    PcmLayout::Refusal why;
    const auto found = aiff ? PcmLayout::readAiff (input, &why) : PcmLayout::readWave (input, &why);
    if (! found.has_value())
        return refuse (why.reason, why.encoding);
    layout = *found;
    format.sampleRate = layout.sampleRate;
    format.numChannels = layout.numChannels;
    format.exactLength = layout.numFrames;
    // Exceeds the exact length when the headers promise more frames than the file holds.
    format.claimedLength = layout.claimedFrames;
    format.channels = layout.channels;
    return true;
}

bool PcmFileSource::seek (juce::int64 frame)
{
    // The end itself is a valid target; the next read there returns 0.
    if (frame < 0 || frame > layout.numFrames)
        return false;
    position = frame;
    return true;
}

int PcmFileSource::read (float* left, float* right, int numFrames)
{
    const int frameBytes = layout.bytesPerFrame();
    const auto available = layout.numFrames - position;
    int wanted = (int) juce::jmin<juce::int64> (numFrames, available);
    if (wanted <= 0)
        return 0;

    const int leftOffset = layout.channels.left * layout.bytesPerSample;
    const int rightOffset = layout.channels.right * layout.bytesPerSample;
    // At 6 bytes a frame this is 43690 frames; the minimum of 1 keeps the loop moving when a frame
    // is larger than a block.
    const int framesPerBlock = juce::jmax (1, blockBytes / frameBytes);
    int done = 0;
    while (done < wanted)
    {
        const int frames = juce::jmin (framesPerBlock, wanted - done);
        const auto bytes = (size_t) frames * (size_t) frameBytes;
        block.resize (bytes);
        if (! input.setPosition (layout.dataStart + (position + done) * frameBytes))
            return -1;
        const int got = input.read (block.data(), (int) bytes);
        // Bytes of a frame cut short are dropped, and a failed read counts as no frames.
        const int whole = juce::jmax (got, 0) / frameBytes;
        for (int i = 0; i < whole; ++i)
        {
            const auto* frame = block.data() + (size_t) i * (size_t) frameBytes;
            left[done + i] = decodeSample (frame + leftOffset, layout);
            right[done + i] = decodeSample (frame + rightOffset, layout);
        }
        done += whole;
        if (whole < frames)
        {
            // The file gave less than it holds: a read error or a spent budget.
            position += done;
            // Even on -1, the whole frames decoded so far are in the buffers and the position has
            // moved past them.
            return input.getBudget().exhausted() || input.hasFailed() ? -1 : done;
        }
    }
    position += done;
    return done;
}
} // namespace tessel
