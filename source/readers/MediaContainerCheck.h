#pragma once

#include <juce_core/juce_core.h>

namespace tessel
{
// Looks at the tables of an MPEG-4, CAF or MP3 file before the media
// libraries see it. Their demuxers size memory by the counts these tables
// claim (a sample index, a chunk table, a tag) before reading what the counts
// describe, so a few hundred bytes can ask for gigabytes. A file passes when
// every table fits in the box or chunk that holds it, samples of one fixed
// size fit in the file, and all it makes the demuxer build comes to at most
// maxIndexEntries index entries: each sample once for every edit of an edit
// list that plays it (the demuxer rebuilds its index per edit), and
// entriesPerFragment for each fragment the demuxer lists. Everything counted
// is paid for by bytes of the file, so what a file costs grows with its size,
// however many boxes it is made of.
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
    // What the demuxer keeps for a fragment (a place in its sorted list of
    // fragments, and a state for each track), in index entries.
    static constexpr juce::int64 entriesPerFragment = 4;
    // Fragments listed out of order times all fragments listed: the demuxer
    // moves its sorted list of fragments for each one out of order.
    static constexpr double maxFragmentMoves = 5.0e7;
    // Metadata entries (ID3 frames, APE items, CAF information strings,
    // MPEG-4 user data and list items): each is added to a dictionary that
    // is searched through for every entry added.
    static constexpr juce::int64 maxTagEntries = 4096;
    // Chunks of a CAF file, or tags before an MP3's audio, looked at: more
    // than any real file has. And how deep MPEG-4 boxes may nest.
    static constexpr int maxChunks = 100000;
    static constexpr int maxDepth = 16;

    // What the check found: the file may be opened, or why not.
    enum class Verdict
    {
        safe,
        tablesTooLarge,   // a table claims more than its box or the file holds, or an index larger than maxIndexEntries
        tooManyFragments, // its fragments, listed, with its samples, come to more than maxIndexEntries
        damaged,          // boxes or chunks that run past what holds them, nest too deep or are too short for their fields
        encrypted,        // encrypted media, which cannot be played
        compressedHeader  // a compressed movie box, which hides its tables from this check
    };

    // The verdict on the file (read from its start) as container.
    static Verdict check (juce::InputStream& input, Container container);
    // True when the file can be opened as container.
    static bool isSafeToOpen (juce::InputStream& input, Container container);
};
} // namespace tessel
