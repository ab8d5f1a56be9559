#include "MediaContainerCheck.h"

#include <cstring>
#include <vector>

namespace tessel
{
namespace
{
constexpr juce::uint32 fourCC (const char (&name)[5]) noexcept
{
    return (juce::uint32) (juce::uint8) name[0] << 24 | (juce::uint32) (juce::uint8) name[1] << 16
           | (juce::uint32) (juce::uint8) name[2] << 8 | (juce::uint32) (juce::uint8) name[3];
}

juce::uint32 bigEndian32 (const juce::uint8* p) noexcept
{
    return (juce::uint32) p[0] << 24 | (juce::uint32) p[1] << 16 | (juce::uint32) p[2] << 8 | (juce::uint32) p[3];
}

juce::int64 bigEndian64 (const juce::uint8* p) noexcept
{
    return (juce::int64) ((juce::uint64) bigEndian32 (p) << 32 | bigEndian32 (p + 4));
}

bool readAt (juce::InputStream& input, juce::int64 position, void* destination, int size)
{
    return position >= 0 && input.setPosition (position) && input.read (destination, size) == size;
}

// Whether count entries of entryBytes each fit in bytes.
bool fits (juce::int64 count, juce::int64 entryBytes, juce::int64 bytes) noexcept
{
    return count >= 0 && bytes >= 0 && (entryBytes <= 0 || count <= bytes / entryBytes);
}

//==============================================================================
// MPEG-4: walks the boxes the demuxer reads and checks every table it sizes
// memory by against the box holding it.
class Mpeg4Walk
{
public:
    using Verdict = MediaContainerCheck::Verdict;

    Mpeg4Walk (juce::InputStream& in, juce::int64 size) : input (in), fileSize (size) {}

    Verdict run()
    {
        if (walk (0, fileSize, 0))
        {
            finishTrack();
            if (! refused && withinIndex())
                return Verdict::safe;
        }
        return cause == Verdict::safe ? Verdict::tablesTooLarge : cause;
    }

private:
    struct Track
    {
        juce::int64 sampleCount = 0;
        juce::int64 chunkCount = 0;
        std::vector<std::pair<juce::int64, juce::int64>> chunkRuns; // first chunk, samples per chunk
        juce::uint32 handler = 0;
        juce::int64 mediaTimescale = 0;
        juce::int64 shortestSampleDuration = -1; // in the media's timescale; -1 unknown
        // The edit list, summed: edits that play media, those among them
        // with no duration (the rest of the track), and the others' duration
        // in the movie's timescale.
        juce::int64 playingEdits = 0, openEndedEdits = 0;
        double editedMovieTime = 0.0;
    };

    // Index entries a track can make: one per sample, or, for audio read in
    // chunks, one per at most 160 samples of each chunk. An edit list makes
    // the demuxer build the index again, once for each edit, over the samples
    // that edit covers, so a short list over a long track multiplies it.
    void finishTrack()
    {
        juce::int64 chunkBased = 0;
        for (size_t i = 0; i < track.chunkRuns.size(); ++i)
        {
            const auto first = track.chunkRuns[i].first;
            const auto next = i + 1 < track.chunkRuns.size() ? track.chunkRuns[i + 1].first : track.chunkCount + 1;
            const auto chunks = juce::jlimit<juce::int64> (0, track.chunkCount, next - first);
            chunkBased += chunks * (track.chunkRuns[i].second / 160 + 1);
            if (chunkBased > MediaContainerCheck::maxIndexEntries)
                break;
        }
        const auto entries = juce::jmax (track.sampleCount, chunkBased);
        const auto edited = editedEntries (entries);
        indexEntries += edited > (double) MediaContainerCheck::maxIndexEntries ? MediaContainerCheck::maxIndexEntries + 1
                                                                                : juce::jmax (entries, (juce::int64) edited);

        // A chapter track's samples are each read, and each becomes a chapter
        // that is compared with every chapter before it.
        if ((track.handler == fourCC ("text") || track.handler == fourCC ("sbtl") || track.handler == fourCC ("subt"))
            && track.sampleCount > MediaContainerCheck::maxTextSamples)
            refused = true;
        track = {};
    }

    // The entries the edits of the track rebuild: each edit covers the
    // samples its duration spans (the whole track when that is unknown), at
    // most all of them, and a sample or two at its ends.
    double editedEntries (juce::int64 entries) const
    {
        if (track.playingEdits == 0)
            return 0.0;
        const auto whole = (double) entries;
        double covered = whole * (double) (track.openEndedEdits);
        const auto timedEdits = (double) (track.playingEdits - track.openEndedEdits);
        if (movieTimescale > 0 && track.mediaTimescale > 0 && track.shortestSampleDuration > 0)
        {
            const auto samples = track.editedMovieTime * (double) track.mediaTimescale / (double) movieTimescale
                                 / (double) track.shortestSampleDuration;
            covered += juce::jmin (whole * timedEdits, samples + 2.0 * timedEdits);
        }
        else
        {
            covered += whole * timedEdits;
        }
        return covered;
    }

    // Records why the file is refused (the first reason found); returns false.
    bool fail (Verdict why) noexcept
    {
        if (cause == Verdict::safe)
            cause = why;
        return false;
    }

    // What the demuxer builds, within the index a load may have: an entry
    // per sample (more where edits replay them), and for each fragment it
    // lists, a place in its list of fragments with a state per track. Each
    // is paid for by bytes of the file (a table entry, a sample, a box of
    // its own), so the index grows with the file, never faster; what passes
    // maxIndexEntries in all is refused for what made it.
    bool withinIndex() noexcept
    {
        if (indexEntries > MediaContainerCheck::maxIndexEntries)
            return fail (Verdict::tablesTooLarge);
        const auto listed = juce::jmax (movieFragments, fragments);
        if (listed > (MediaContainerCheck::maxIndexEntries - indexEntries) / MediaContainerCheck::entriesPerFragment)
            return fail (Verdict::tooManyFragments);
        return true;
    }

    bool walk (juce::int64 start, juce::int64 end, int depth)
    {
        if (depth > MediaContainerCheck::maxDepth)
            return fail (Verdict::damaged);
        for (auto position = start; position + 8 <= end;)
        {
            if (! withinIndex())
                return false;
            juce::uint8 header[16];
            // Inside a box, what follows a header is read with it; at the top
            // level, where media data follows, little more than the header.
            const auto readAheadTo = depth == 0 ? position + 64 : end;
            if (! read (position, header, 8, readAheadTo))
                return fail (Verdict::damaged);
            const auto type = bigEndian32 (header + 4);
            juce::int64 size = bigEndian32 (header);
            juce::int64 headerBytes = 8;
            if (size == 1)
            {
                if (position + 16 > end || ! read (position + 8, header + 8, 8, readAheadTo))
                    return fail (Verdict::damaged);
                size = bigEndian64 (header + 8);
                headerBytes = 16;
            }
            else if (size == 0)
            {
                size = end - position;
            }
            if (size < headerBytes)
                return fail (Verdict::damaged);
            if (size > end - position)
            {
                // Media data cut short is a recording that ends early; any other
                // box running past its parent is a lie about its size.
                return (depth == 0 && type == fourCC ("mdat")) || fail (Verdict::damaged);
            }
            if (! visit (type, position + headerBytes, size - headerBytes, depth))
                return false;
            position += size;
        }
        return true;
    }

    bool visit (juce::uint32 type, juce::int64 payload, juce::int64 bytes, int depth)
    {
        switch (type)
        {
            case fourCC ("trak"):
            {
                // The demuxer builds a track's index as its box ends, from the
                // tables read inside it: tables that follow elsewhere (a stray
                // box after the track) must not stand in for them here.
                finishTrack();
                const bool walked = walk (payload, payload + bytes, depth + 1);
                finishTrack();
                return walked;
            }
            case fourCC ("udta"):
                return countMetadata (payload, payload + bytes, 0);
            case fourCC ("moof"):
                // The demuxer lists every movie fragment it meets.
                ++movieFragments;
                return walk (payload, payload + bytes, depth + 1);
            case fourCC ("moov"): case fourCC ("mdia"): case fourCC ("minf"): case fourCC ("stbl"):
            case fourCC ("mvex"): case fourCC ("traf"): case fourCC ("edts"): case fourCC ("mfra"):
                return walk (payload, payload + bytes, depth + 1);

            // Encrypted media cannot be played; a compressed movie box hides
            // its tables from this check.
            case fourCC ("cmov"):
                return fail (Verdict::compressedHeader);
            case fourCC ("enca"): case fourCC ("sinf"): case fourCC ("senc"): case fourCC ("saiz"):
            case fourCC ("saio"): case fourCC ("pssh"): case fourCC ("tenc"):
                return fail (Verdict::encrypted);

            default:
                return checkTable (type, payload, bytes) && scanForHiddenBoxes (type, payload, payload + bytes, depth + 1);
        }
    }

    // The demuxer reads a sample table, an edit list or a track's boxes
    // wherever it meets them, inside any box it opens: a renamed container
    // must not hide them from this check. A box whose payload reads as boxes
    // is looked through; one that does not (audio, pictures, text, the
    // fields of a table) holds nothing hidden.
    bool scanForHiddenBoxes (juce::uint32 type, juce::int64 start, juce::int64 end, int depth)
    {
        if (isOpaque (type) || depth > MediaContainerCheck::maxDepth)
            return true;
        for (auto position = start; position + 8 <= end;)
        {
            juce::uint8 header[8];
            if (! read (position, header, 8, end))
                return true;
            const juce::int64 size = bigEndian32 (header);
            const auto childType = bigEndian32 (header + 4);
            if (size < 8 || size > end - position || ! looksLikeBoxType (header + 4))
                return true;
            if (! visit (childType, position + 8, size - 8, depth))
                return false;
            position += size;
        }
        return true;
    }

    // Media, pictures and text that never hold boxes the demuxer reads, and
    // the tables, whose payloads are fields.
    static bool isOpaque (juce::uint32 type) noexcept
    {
        switch (type)
        {
            case fourCC ("mdat"): case fourCC ("free"): case fourCC ("skip"): case fourCC ("wide"):
            case fourCC ("data"): case fourCC ("uuid"): case fourCC ("stsz"): case fourCC ("stz2"):
            case fourCC ("stco"): case fourCC ("co64"): case fourCC ("stsc"): case fourCC ("stts"):
            case fourCC ("ctts"): case fourCC ("stss"): case fourCC ("stps"): case fourCC ("elst"):
            case fourCC ("sidx"): case fourCC ("tfra"): case fourCC ("trun"):
                return true;
            default:
                return false;
        }
    }

    static bool looksLikeBoxType (const juce::uint8* type) noexcept
    {
        for (int i = 0; i < 4; ++i)
            if (! ((type[i] >= 0x20 && type[i] <= 0x7e) || type[i] == 0xa9))
                return false;
        return true;
    }

    // Metadata items under a user data box: each of its boxes and each item
    // of a metadata list becomes an entry of one dictionary, which the
    // libraries search through for every entry they add. Counted, never
    // failed on: these boxes come in more than one shape.
    bool countMetadata (juce::int64 start, juce::int64 end, int depth)
    {
        for (auto position = start; position + 8 <= end && depth < 4;)
        {
            juce::uint8 header[12];
            if (! read (position, header, 12 <= end - position ? 12 : 8, end))
                break;
            const juce::int64 size = bigEndian32 (header);
            const auto type = bigEndian32 (header + 4);
            if (size < 8 || size > end - position)
                break;
            if (++metadataEntries > MediaContainerCheck::maxTagEntries)
                return false;
            if (type == fourCC ("meta"))
            {
                // A full box in MPEG-4 files, a plain one in QuickTime's.
                const bool full = size >= 12 && bigEndian32 (header + 8) == 0;
                if (! countMetadata (position + (full ? 12 : 8), position + size, depth + 1))
                    return false;
            }
            else if (type == fourCC ("ilst"))
            {
                if (! countMetadata (position + 8, position + size, depth + 1))
                    return false;
            }
            else if (type != fourCC ("hdlr") && ! visit (type, position + 8, size - 8, depth + 1))
            {
                // The demuxer reads a sample table or a track's boxes wherever
                // it meets them, user data included: they are checked here too.
                // (A metadata handler is not the track's.)
                return false;
            }
            position += size;
        }
        return true;
    }

    // A full box's version and flags, then up to 24 bytes of its fields.
    // A box too short for its own fields is damaged.
    bool readFields (juce::int64 payload, juce::int64 bytes, int fieldBytes, juce::uint8* out)
    {
        return (bytes >= 4 + fieldBytes && read (payload, out, 4 + fieldBytes, payload + bytes)) || fail (Verdict::damaged);
    }

    bool checkTable (juce::uint32 type, juce::int64 payload, juce::int64 bytes)
    {
        juce::uint8 f[32] = {};
        switch (type)
        {
            case fourCC ("stsz"):
            {
                if (! readFields (payload, bytes, 8, f))
                    return false;
                const juce::int64 sampleSize = bigEndian32 (f + 4), count = bigEndian32 (f + 8);
                track.sampleCount = count;
                return sampleSize > 0 ? fits (count, sampleSize, fileSize) : fits (count, 4, bytes - 12);
            }
            case fourCC ("stz2"):
            {
                if (! readFields (payload, bytes, 8, f))
                    return false;
                const int fieldBits = f[7];
                const juce::int64 count = bigEndian32 (f + 8);
                track.sampleCount = count;
                return (fieldBits == 4 || fieldBits == 8 || fieldBits == 16) && count <= (bytes - 12) * 8 / fieldBits;
            }
            case fourCC ("stco"): case fourCC ("co64"):
            {
                if (! readFields (payload, bytes, 4, f))
                    return false;
                track.chunkCount = bigEndian32 (f + 4);
                return fits (track.chunkCount, type == fourCC ("stco") ? 4 : 8, bytes - 8);
            }
            case fourCC ("stsc"):
                return readChunkRuns (payload, bytes);
            case fourCC ("stss"): case fourCC ("stps"):
                return readFields (payload, bytes, 4, f) && fits (bigEndian32 (f + 4), 4, bytes - 8);
            case fourCC ("stts"):
                return readSampleDurations (payload, bytes);
            case fourCC ("ctts"):
                return readFields (payload, bytes, 4, f) && fits (bigEndian32 (f + 4), 8, bytes - 8);
            case fourCC ("elst"):
                return readEdits (payload, bytes);
            case fourCC ("mvhd"): case fourCC ("mdhd"):
            {
                // Creation and modification times, then the timescale.
                if (! readFields (payload, bytes, 0, f))
                    return false;
                const int at = f[0] == 1 ? 16 : 8;
                if (! readFields (payload, bytes, at + 4, f))
                    return false;
                (type == fourCC ("mvhd") ? movieTimescale : track.mediaTimescale) = bigEndian32 (f + 4 + at);
                return true;
            }
            case fourCC ("hdlr"):
                if (! readFields (payload, bytes, 8, f))
                    return false;
                track.handler = bigEndian32 (f + 8);
                return true;
            case fourCC ("sidx"):
                return checkSegmentIndex (payload, bytes);
            case fourCC ("sbgp"):
            {
                // Grouping type, a parameter from version 1, then the count.
                if (! readFields (payload, bytes, 4, f))
                    return false;
                const int countAt = 4 + (f[0] == 1 ? 8 : 4);
                return readFields (payload, bytes, countAt, f) && fits (bigEndian32 (f + countAt), 8, bytes - countAt - 4);
            }
            case fourCC ("sgpd"):
            {
                // Grouping type, a default length from version 1, a default index from version 2.
                if (! readFields (payload, bytes, 4, f))
                    return false;
                const int countAt = 8 + (f[0] >= 1 ? 4 : 0) + (f[0] >= 2 ? 4 : 0);
                return readFields (payload, bytes, countAt, f) && fits (bigEndian32 (f + countAt), 1, bytes - countAt - 4);
            }
            case fourCC ("trex"):
                if (! readFields (payload, bytes, 20, f))
                    return false;
                trexSampleSize = bigEndian32 (f + 16);
                return true;
            case fourCC ("tfhd"):
                return readFragmentHeader (payload, bytes);
            case fourCC ("trun"):
                return checkRun (payload, bytes);
            case fourCC ("tfra"):
            {
                if (! readFields (payload, bytes, 12, f))
                    return false;
                const juce::int64 entryBytes = (f[0] == 1 ? 16 : 8) + ((f[11] >> 4) & 3) + 1 + ((f[11] >> 2) & 3) + 1 + (f[11] & 3) + 1;
                const juce::int64 count = bigEndian32 (f + 12);
                if (! fits (count, entryBytes, bytes - 16))
                    return false;
                // Each entry names a fragment by its offset.
                const int offsetBytes = f[0] == 1 ? 8 : 4;
                return forEachEntry (payload + 16, count, (int) entryBytes, [&] (const juce::uint8* entry)
                {
                    const auto timeBytes = offsetBytes;
                    const auto offset = offsetBytes == 8 ? bigEndian64 (entry + timeBytes) : (juce::int64) bigEndian32 (entry + timeBytes);
                    return noteFragment (offset);
                });
            }
            default:
                return true;
        }
    }

    // Calls visit on each of count entries of entryBytes from position, read
    // in blocks; stops with false when visit does.
    template <typename Visit>
    bool forEachEntry (juce::int64 position, juce::int64 count, int entryBytes, Visit&& visit)
    {
        constexpr juce::int64 entriesPerBlock = 4096;
        std::vector<juce::uint8> block;
        for (juce::int64 done = 0; done < count;)
        {
            const auto n = juce::jmin (entriesPerBlock, count - done);
            block.resize ((size_t) (n * entryBytes));
            if (! read (position + done * entryBytes, block.data(), (int) block.size()))
                return false;
            for (juce::int64 i = 0; i < n; ++i)
                if (! visit (block.data() + i * entryBytes))
                    return false;
            done += n;
        }
        return true;
    }

    bool readEdits (juce::int64 payload, juce::int64 bytes)
    {
        juce::uint8 f[8];
        if (! readFields (payload, bytes, 4, f))
            return false;
        const bool wide = f[0] == 1;
        const int entryBytes = wide ? 20 : 12;
        const juce::int64 count = bigEndian32 (f + 4);
        if (! fits (count, entryBytes, bytes - 8))
            return false;
        return forEachEntry (payload + 8, count, entryBytes, [&] (const juce::uint8* entry)
        {
            const auto duration = wide ? bigEndian64 (entry) : (juce::int64) bigEndian32 (entry);
            const auto mediaTime = wide ? bigEndian64 (entry + 8) : (juce::int64) (juce::int32) bigEndian32 (entry + 4);
            if (mediaTime == -1)
                return true; // an empty edit plays nothing
            ++track.playingEdits;
            if (duration <= 0)
                ++track.openEndedEdits;
            else
                track.editedMovieTime += (double) duration;
            return true;
        });
    }

    bool readSampleDurations (juce::int64 payload, juce::int64 bytes)
    {
        juce::uint8 f[8];
        if (! readFields (payload, bytes, 4, f))
            return false;
        const juce::int64 count = bigEndian32 (f + 4);
        if (! fits (count, 8, bytes - 8))
            return false;
        track.shortestSampleDuration = -1;
        return forEachEntry (payload + 8, count, 8, [&] (const juce::uint8* entry)
        {
            const juce::int64 duration = bigEndian32 (entry + 4);
            if (bigEndian32 (entry) > 0 && (track.shortestSampleDuration < 0 || duration < track.shortestSampleDuration))
                track.shortestSampleDuration = duration;
            return true;
        });
    }

    // The demuxer keeps one sorted list of fragments by offset: one that
    // arrives out of order is inserted by moving those after it.
    bool noteFragment (juce::int64 offset)
    {
        ++fragments;
        if (offset <= lastFragmentOffset)
            ++fragmentsOutOfOrder;
        lastFragmentOffset = juce::jmax (lastFragmentOffset, offset);
        return withinIndex()
               && ((double) fragmentsOutOfOrder * (double) fragments <= MediaContainerCheck::maxFragmentMoves
                   || fail (Verdict::tooManyFragments));
    }

    bool checkSegmentIndex (juce::int64 payload, juce::int64 bytes)
    {
        // Reference id and timescale, then the earliest time and first
        // offset (wider from version 1), two reserved bytes and the count.
        juce::uint8 f[32];
        if (! readFields (payload, bytes, 4, f))
            return false;
        const int timesBytes = f[0] == 0 ? 8 : 16;
        const int fieldBytes = 8 + timesBytes + 4;
        if (! readFields (payload, bytes, fieldBytes, f))
            return false;
        const auto firstOffset = timesBytes == 8 ? (juce::int64) bigEndian32 (f + 16) : bigEndian64 (f + 20);
        const juce::int64 count = (juce::int64) f[4 + fieldBytes - 2] << 8 | f[4 + fieldBytes - 1];
        if (! fits (count, 12, bytes - 4 - fieldBytes))
            return false;
        auto offset = payload + bytes + juce::jlimit<juce::int64> (0, fileSize, firstOffset);
        return forEachEntry (payload + 4 + fieldBytes, count, 12, [&] (const juce::uint8* entry)
        {
            const bool ok = noteFragment (offset);
            offset += bigEndian32 (entry) & 0x7fffffff;
            return ok;
        });
    }

    bool readChunkRuns (juce::int64 payload, juce::int64 bytes)
    {
        juce::uint8 f[8];
        if (! readFields (payload, bytes, 4, f))
            return false;
        const juce::int64 count = bigEndian32 (f + 4);
        if (! fits (count, 12, bytes - 8) || count > MediaContainerCheck::maxIndexEntries)
            return false;
        track.chunkRuns.clear();
        std::vector<juce::uint8> table ((size_t) count * 12);
        if (count > 0 && ! read (payload + 8, table.data(), (int) table.size()))
            return false;
        for (juce::int64 i = 0; i < count; ++i)
            track.chunkRuns.emplace_back (bigEndian32 (table.data() + i * 12), bigEndian32 (table.data() + i * 12 + 4));
        return true;
    }

    bool readFragmentHeader (juce::int64 payload, juce::int64 bytes)
    {
        juce::uint8 f[40];
        if (! readFields (payload, bytes, 4, f))
            return false;
        const auto flags = bigEndian32 (f) & 0xffffff;
        int offset = 8; // version and flags, track id
        offset += (flags & 0x01) != 0 ? 8 : 0;
        offset += (flags & 0x02) != 0 ? 4 : 0;
        offset += (flags & 0x08) != 0 ? 4 : 0;
        fragmentSampleSize = 0;
        if ((flags & 0x10) != 0)
        {
            if (bytes < offset + 4 || ! read (payload, f, offset + 4, payload + bytes))
                return fail (Verdict::damaged);
            fragmentSampleSize = bigEndian32 (f + offset);
        }
        return true;
    }

    bool checkRun (juce::int64 payload, juce::int64 bytes)
    {
        juce::uint8 f[8];
        if (! readFields (payload, bytes, 4, f))
            return false;
        const auto flags = bigEndian32 (f) & 0xffffff;
        const juce::int64 count = bigEndian32 (f + 4);
        const juce::int64 fixed = 8 + ((flags & 0x01) != 0 ? 4 : 0) + ((flags & 0x04) != 0 ? 4 : 0);
        int perSample = 0;
        for (const juce::uint32 field : { 0x100u, 0x200u, 0x400u, 0x800u })
            perSample += (flags & field) != 0 ? 4 : 0;
        indexEntries += count;
        if (perSample > 0)
            return fits (count, perSample, bytes - fixed);
        // Every sample takes a byte of the file at least.
        const auto sampleSize = juce::jmax<juce::int64> (1, fragmentSampleSize > 0 ? fragmentSampleSize : trexSampleSize);
        return fits (count, sampleSize, fileSize);
    }

    // Reads size bytes at position through a small window that reads on up
    // to readAheadTo: a box's header, its fields and its children lie close
    // together, so one read of the file serves many (a fragment's boxes take
    // one), and nothing past the box is read with them. Larger reads go to
    // the file.
    bool read (juce::int64 position, void* destination, int size, juce::int64 readAheadTo = 0)
    {
        if (position < windowStart || position + size > windowStart + windowSize)
        {
            if (size > windowBytes)
                return readAt (input, position, destination, size);
            const auto wanted = (int) juce::jlimit<juce::int64> (size, windowBytes, juce::jmin (readAheadTo, fileSize) - position);
            windowSize = 0;
            if (position + wanted > fileSize || ! readAt (input, position, window, wanted))
                return false;
            windowStart = position;
            windowSize = wanted;
        }
        std::memcpy (destination, window + (position - windowStart), (size_t) size);
        return true;
    }

    static constexpr int windowBytes = 512;
    juce::uint8 window[windowBytes];
    juce::int64 windowStart = 0;
    int windowSize = 0;

    juce::InputStream& input;
    juce::int64 fileSize;
    juce::int64 indexEntries = 0;
    Verdict cause = Verdict::safe;
    Track track;
    juce::int64 movieTimescale = 0;
    juce::int64 metadataEntries = 0;
    // Fragments listed by fragment indexes, and movie fragments met.
    juce::int64 fragments = 0, fragmentsOutOfOrder = 0, lastFragmentOffset = -1, movieFragments = 0;
    bool refused = false;
    juce::int64 trexSampleSize = 0, fragmentSampleSize = 0;
};

//==============================================================================
using Verdict = MediaContainerCheck::Verdict;

// CAF: every chunk inside the file (the audio data may run to its end), and
// a packet table that fits its chunk, or the file when packets have one size.
Verdict checkCaf (juce::InputStream& input, juce::int64 fileSize)
{
    juce::uint8 header[12];
    if (! readAt (input, 0, header, 8) || bigEndian32 (header) != fourCC ("caff"))
        return Verdict::damaged;
    juce::int64 bytesPerPacket = 0, packets = 0;
    int chunks = 0;
    for (juce::int64 position = 8; position + 12 <= fileSize;)
    {
        if (++chunks > MediaContainerCheck::maxChunks || ! readAt (input, position, header, 12))
            return Verdict::damaged;
        const auto type = bigEndian32 (header);
        const auto size = bigEndian64 (header + 4);
        const auto payload = position + 12;
        if (type == fourCC ("data") && (size == -1 || size > fileSize - payload))
            break;
        if (size < 0 || size > fileSize - payload)
            return Verdict::damaged;
        juce::uint8 fields[32];
        if (type == fourCC ("info") && size >= 4 && readAt (input, payload, fields, 4)
            && bigEndian32 (fields) > MediaContainerCheck::maxTagEntries)
            return Verdict::tablesTooLarge; // each entry is a metadata entry
        if (type == fourCC ("desc") && size >= 32 && readAt (input, payload, fields, 32))
            bytesPerPacket = bigEndian32 (fields + 16);
        else if (type == fourCC ("pakt"))
        {
            if (size < 24 || ! readAt (input, payload, fields, 8))
                return Verdict::damaged;
            const auto count = bigEndian64 (fields);
            if (! (bytesPerPacket > 0 ? fits (count, bytesPerPacket, fileSize) : fits (count, 1, size - 24)))
                return Verdict::tablesTooLarge;
            packets += count; // at most the file's size each, so the sum cannot overflow
            if (packets > MediaContainerCheck::maxIndexEntries)
                return Verdict::tablesTooLarge;
        }
        position = payload + size;
    }
    return packets <= MediaContainerCheck::maxIndexEntries ? Verdict::safe : Verdict::tablesTooLarge;
}

juce::int64 synchsafe (const juce::uint8* p, int bytes) noexcept
{
    juce::int64 value = 0;
    for (int i = 0; i < bytes; ++i)
        value = (value << 7) | (p[i] & 0x7f);
    return value;
}

// The frames of one ID3v2 tag (header at position, body of size bytes): each
// becomes a metadata entry. Counting stops, without failing, where the
// frames stop making sense (padding, or a tag the demuxer will skip).
juce::int64 countId3Frames (juce::InputStream& input, juce::int64 position, juce::int64 size, const juce::uint8* header)
{
    const int version = header[3];
    const bool hasExtendedHeader = (header[5] & 0x40) != 0;
    const int headerBytes = version == 2 ? 6 : 10;
    auto at = position + 10;
    const auto end = position + 10 + size;
    juce::uint8 frame[10];
    if (hasExtendedHeader && version >= 3)
    {
        if (! readAt (input, at, frame, 4))
            return 0;
        at += version == 3 ? 4 + (juce::int64) bigEndian32 (frame) : synchsafe (frame, 4);
    }
    juce::int64 frames = 0;
    constexpr int blockBytes = 1 << 16;
    std::vector<juce::uint8> block;
    juce::int64 blockStart = -1;
    while (at + headerBytes <= end && frames <= MediaContainerCheck::maxTagEntries)
    {
        // Frame headers are read through a block: a tag may hold thousands.
        if (blockStart < 0 || at + headerBytes > blockStart + (juce::int64) block.size())
        {
            block.resize ((size_t) juce::jmin<juce::int64> (blockBytes, end - at));
            if (! readAt (input, at, block.data(), (int) block.size()))
                break;
            blockStart = at;
        }
        const auto* p = block.data() + (at - blockStart);
        const int idBytes = version == 2 ? 3 : 4;
        bool validId = true;
        for (int i = 0; i < idBytes; ++i)
            validId = validId && ((p[i] >= 'A' && p[i] <= 'Z') || (p[i] >= '0' && p[i] <= '9'));
        if (! validId)
            break;
        const juce::int64 frameBytes = version == 2 ? ((juce::int64) p[3] << 16 | p[4] << 8 | p[5])
                                       : version == 4 ? synchsafe (p + 4, 4)
                                                      : (juce::int64) bigEndian32 (p + 4);
        ++frames;
        at += headerBytes + frameBytes;
    }
    return frames;
}

// An APE tag at the file's end (or before an ID3v1 tag): its item count.
juce::int64 apeTagItems (juce::InputStream& input, juce::int64 fileSize)
{
    for (const juce::int64 footerAt : { fileSize - 32, fileSize - 128 - 32 })
    {
        juce::uint8 footer[32];
        if (footerAt >= 0 && readAt (input, footerAt, footer, 32) && std::memcmp (footer, "APETAGEX", 8) == 0)
            return (juce::int64) footer[16] | (juce::int64) footer[17] << 8 | (juce::int64) footer[18] << 16 | (juce::int64) footer[19] << 24;
    }
    return 0;
}

// MP3: the ID3v2 tags at its start each fit in the file, and the tags hold
// at most maxTagEntries entries.
Verdict checkId3Tags (juce::InputStream& input, juce::int64 fileSize)
{
    if (apeTagItems (input, fileSize) > MediaContainerCheck::maxTagEntries)
        return Verdict::tablesTooLarge;
    juce::int64 position = 0, entries = 0;
    for (int tags = 0; position + 10 <= fileSize; ++tags)
    {
        juce::uint8 header[10];
        if (tags > MediaContainerCheck::maxChunks || ! readAt (input, position, header, 10))
            return Verdict::damaged;
        if (header[0] != 'I' || header[1] != 'D' || header[2] != '3')
            return Verdict::safe;
        juce::int64 size = 0;
        for (int i = 6; i < 10; ++i)
        {
            if ((header[i] & 0x80) != 0)
                return Verdict::damaged;
            size = (size << 7) | header[i];
        }
        const auto body = size;
        size += 10 + ((header[5] & 0x10) != 0 ? 10 : 0);
        if (size > fileSize - position)
            return Verdict::tablesTooLarge;
        entries += countId3Frames (input, position, body, header);
        if (entries > MediaContainerCheck::maxTagEntries)
            return Verdict::tablesTooLarge;
        position += size;
    }
    return Verdict::safe;
}
} // namespace

MediaContainerCheck::Verdict MediaContainerCheck::check (juce::InputStream& input, Container container)
{
    const auto fileSize = input.getTotalLength();
    if (fileSize <= 0)
        return Verdict::damaged;
    switch (container)
    {
        case Container::mpeg4: return Mpeg4Walk (input, fileSize).run();
        case Container::caf: return checkCaf (input, fileSize);
        case Container::mp3: return checkId3Tags (input, fileSize);
    }
    return Verdict::damaged;
}

bool MediaContainerCheck::isSafeToOpen (juce::InputStream& input, Container container)
{
    return check (input, container) == Verdict::safe;
}
} // namespace tessel
