#pragma once

#include <juce_core/juce_core.h>

namespace tessel
{
// Looks at the tables of an MPEG-4, CAF or MP3 file before the media
// libraries see it. Their demuxers size memory by the counts these tables
// claim (a sample index, a chunk table, a tag) before reading what the counts
// describe, so a few hundred bytes can ask for gigabytes. A file passes when
// every table fits in the box or chunk that holds it, samples of one fixed
// size fit in the file, and all tables together index at most
// maxIndexEntries samples, counting each sample once for every edit of an
// edit list that plays it (the demuxer rebuilds its index per edit).
class MediaContainerCheck
{
public:
    enum class Container
    {
        mpeg4, // the "mov,mp4,m4a,..." family
        caf,
        mp3
    };

    // About 100 MB of index: a day of AAC at 48 kHz.
    static constexpr juce::int64 maxIndexEntries = 4000000;
    // Samples of a text (chapter) track: each becomes a chapter, and each
    // chapter is compared with all before it.
    static constexpr juce::int64 maxTextSamples = 10000;
    // Fragments listed out of order times all fragments listed: the demuxer
    // moves its sorted list of fragments for each one out of order.
    static constexpr double maxFragmentMoves = 5.0e7;
    // Metadata entries (ID3 frames, APE items, CAF information strings,
    // MPEG-4 user data and list items): each is added to a dictionary that
    // is searched through for every entry added.
    static constexpr juce::int64 maxTagEntries = 4096;
    // Boxes or chunks looked at, and how deep boxes may nest.
    static constexpr int maxBoxes = 100000;
    static constexpr int maxDepth = 16;

    // True when the file (read from its start) can be opened as container.
    static bool isSafeToOpen (juce::InputStream& input, Container container);
};
} // namespace tessel
