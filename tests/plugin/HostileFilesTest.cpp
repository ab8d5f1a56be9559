// Files made to hurt the loader: figures that divide by zero, metadata that
// claims gigabytes, tables that ask the media libraries for an index larger
// than the file, packets that never decode, junk after the audio. Each must
// end in a refusal, or in the audio it really holds, on a bounded budget.
#include "HostileAudioFixtures.h"
#include "MediaFixture.h"
#include "TemporaryMusicFolder.h"
#include "readers/MediaContainerCheck.h"
#include "readers/AudioFileLoader.h"
#include "readers/DecodeBudget.h"

#include <gtest/gtest.h>

#include <cstring>

#include <limits>

namespace
{
using namespace tessel::testing::hostile;
using tessel::AudioFileLoader;
using tessel::DecodeBudget;
using Stop = DecodeBudget::Stop;

class HostileFiles : public ::testing::Test
{
protected:
    juce::File write (const juce::String& name, const juce::MemoryBlock& bytes)
    {
        const auto file = folder.getChildFile (name);
        EXPECT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        return file;
    }

    AudioFileLoader::Report load (const juce::File& file, const DecodeBudget::Limits& limits = {})
    {
        audio = {};
        numSamples = 0;
        return AudioFileLoader::load (file, 0, 0, 44100.0, audio, numSamples, limits);
    }

    // A real 16-bit stereo WAV or AIFF of `frames` frames with extra chunks
    // placed before its audio.
    static juce::MemoryBlock wavWith (const std::vector<Chunk>& extra, int frames)
    {
        std::vector<Chunk> chunks { { "fmt ", wavFormat (1, 2, 44100, 16) } };
        chunks.insert (chunks.end(), extra.begin(), extra.end());
        chunks.push_back ({ "data", pcm16 (2, frames, false) });
        return riffFile (chunks);
    }
    static juce::MemoryBlock aiffWith (const std::vector<Chunk>& extra, int frames)
    {
        std::vector<Chunk> chunks { { "COMM", aiffCommon (2, (juce::uint32) frames, 16, 44100.0) } };
        chunks.insert (chunks.end(), extra.begin(), extra.end());
        chunks.push_back ({ "SSND", aiffSoundData (pcm16 (2, frames, true)) });
        return aiffFile (chunks);
    }

    TemporaryMusicFolder temporaryMusic { "hostile-files" };
    const juce::File& folder = temporaryMusic.folder();
    juce::AudioBuffer<float> audio;
    int numSamples = 0;
};

TEST_F (HostileFiles, TheFindingsFilesAreRefusedWithoutHarm)
{
    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
    };
    const Case cases[] = {
        { "dividing.wav", dividingFormatWav() },             // the framework divided INT_MIN by -1
        { "cue-points.wav", cueBeyondRiffEndWav() },         // 2,000,000 cue points past the RIFF's end
        { "cue-length.wav", hugeCueLengthWav() },            // a 4 GB cue chunk in 20 bytes
        { "markers.aiff", markersBeyondFormEndAiff() },      // 65,535 markers past the FORM's end
        { "ixml.wav", xmlOverrunWav ("iXML") },              // a read overrun in the XML parser
        { "axml.wav", xmlOverrunWav ("axml") },
        { "cate.aiff", shortCategoryAiff() },                // a read overrun in the category chunk
        { "channels.wav", manyChannelsMaskZeroWav() },       // 300 channels with mask 0
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = write (c.name, c.bytes);
        const auto report = load (file);
        EXPECT_FALSE (report.loaded);
        EXPECT_EQ (numSamples, 0);
        EXPECT_LE (report.bytesRead, file.getSize()) << "nothing the headers claim is followed";
    }
}

TEST_F (HostileFiles, MetadataChunksAreSteppedOverUnread)
{
    // The same hostile chunks inside files with real audio: the audio loads
    // whole, so each chunk was skipped by its length and never parsed.
    juce::MemoryOutputStream cueCount;
    cueCount.writeInt (2000000);
    juce::MemoryOutputStream markerCount;
    markerCount.writeShortBigEndian ((short) 0xffff);
    const unsigned char xml[] = { '<', 'a', '>', 0xff };
    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
    };
    const Case cases[] = {
        { "cue.wav", wavWith ({ { "cue ", cueCount.getMemoryBlock() } }, 3000) },
        { "ixml.wav", wavWith ({ { "iXML", juce::MemoryBlock (xml, sizeof (xml)) }, { "axml", juce::MemoryBlock (xml, sizeof (xml)) } }, 3000) },
        { "odd.wav", wavWith ({ { "LIST", juce::MemoryBlock (5, true) }, { "bext", juce::MemoryBlock (1, true) } }, 3000) },
        { "marks.aiff", aiffWith ({ { "MARK", markerCount.getMemoryBlock() }, { "COMT", markerCount.getMemoryBlock() } }, 3000) },
        { "cate.aiff", aiffWith ({ { "cate", juce::MemoryBlock (5, true) }, { "basc", juce::MemoryBlock (3, true) } }, 3000) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_TRUE (load (write (c.name, c.bytes)).loaded);
        EXPECT_EQ (numSamples, 3000);
        EXPECT_NEAR (audio.getSample (0, 0), 8000.0f / 32768.0f, 1.0e-6f);
        EXPECT_NEAR (audio.getSample (1, 8), -8000.0f / 32768.0f, 1.0e-6f);
    }
}

TEST_F (HostileFiles, SampleTablesLargerThanTheFileNeverReachTheDemuxer)
{
    // 640 bytes asking for 89 million index entries (2.1 GB), whatever the
    // name says (the container is probed), and 4,000 chunks at one offset.
    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
    };
    const Case cases[] = {
        { "table.m4a", hugeSampleTableM4a() },
        { "table.mp3", hugeSampleTableM4a() },
        { "table.caf", hugeSampleTableM4a() },
        { "chunks.m4a", repeatedChunksM4a() },
        { "packets.caf", cafWithPacketTable (2000000000ll, 4) },
        // Edit lists that each replay the whole track: the demuxer's index
        // grows with edits x samples (75 million entries, 300 million).
        { "edits.m4a", editListMultipliedM4a (30000, 2500) },
        { "long-edits.m4a", editListMultipliedM4a (1000000, 300) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto report = load (write (c.name, c.bytes));
        EXPECT_FALSE (report.loaded);
        EXPECT_EQ (report.stop, Stop::tooLarge);
        EXPECT_EQ (report.describeFailure(), "its tables claim more than the file holds");
    }
}

TEST_F (HostileFiles, ContainersTheCheckRefusesSayWhatIsWrongWithThem)
{
    using tessel::MediaContainerCheck;
    const auto edge = (int) ((MediaContainerCheck::maxIndexEntries - 100) / MediaContainerCheck::entriesPerFragment);
    auto withBox = [] (const char* type)
    {
        juce::MemoryOutputStream out;
        out << editListMultipliedM4a (100, 0);
        out.writeIntBigEndian (8);
        out.write (type, 4);
        return out.getMemoryBlock();
    };
    auto withBoxLargerThanItsParent = []
    {
        juce::MemoryOutputStream out;
        out << editListMultipliedM4a (100, 0);
        out.writeIntBigEndian (16);
        out.write ("moof", 4);
        out.writeIntBigEndian (100);
        out.write ("traf", 4);
        return out.getMemoryBlock();
    };
    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        const char* reason;
    };
    // A million empty fragments in 8 MB: the demuxer would keep 100 MB for them.
    const Case cases[] = {
        { "fragments.m4a", emptyFragmentsM4a (edge + 1), "it is split into more fragments than Tessel can index" },
        { "overrun.m4a", withBoxLargerThanItsParent(), "its header is damaged" },
        { "encrypted.m4a", withBox ("pssh"), "its encoding is not supported (encrypted audio)" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto report = load (write (c.name, c.bytes));
        EXPECT_FALSE (report.loaded);
        EXPECT_EQ (report.describeFailure(), c.reason);
    }
}

TEST_F (HostileFiles, PacketsThatNeverDecodeEndOnTheBudget)
{
    // Tables that fit the file, all pointing at bytes no AAC frame begins
    // with: only the count of packets without audio stops the decoder.
    const auto file = write ("undecodable.m4a", undecodablePacketsM4a (400, 50));

    DecodeBudget::Limits limits;
    limits.maxPacketsWithoutAudio = 100;
    const auto report = load (file, limits);
    EXPECT_FALSE (report.loaded);
    EXPECT_EQ (report.stop, Stop::noAudio);
    EXPECT_EQ (report.framesDecoded, 0);
}

TEST_F (HostileFiles, JunkAfterTheAudioEndsTheReadingNotTheLoad)
{
    // A short MP3 followed by 64 MB of zeros (sparse where the system allows).
    const auto file = folder.getChildFile ("tail.mp3");
    ASSERT_TRUE (tessel::testing::writeEncodedSine (file, "mp3", "libmp3lame", 44100, 2, 44100 / 2, 440.0, 0.5f));
    const auto audioBytes = file.getSize();
    ASSERT_TRUE (extendWithZeros (file, audioBytes + (64 << 20)));

    const auto report = load (file);
    ASSERT_TRUE (report.loaded);
    EXPECT_NEAR (numSamples, 44100 / 2, 1200);
    EXPECT_NEAR (audio.getMagnitude (0, 4410, 8820), 0.5f, 0.06f);
    DecodeBudget::Limits defaults;
    EXPECT_LT (report.bytesRead, audioBytes + 2 * defaults.maxBytesWithoutAudio) << "the zeros are not all read";
}

TEST_F (HostileFiles, ASpentClockFailsEveryReaderWithItsReason)
{
    DecodeBudget::Limits spent;
    spent.baseSeconds = -1.0;
    spent.bytesPerSecondAllowance = 1.0e30;
    const auto wav = write ("clock.wav", wavWith ({}, 3000));
    const auto mp3 = folder.getChildFile ("clock.mp3");
    ASSERT_TRUE (tessel::testing::writeEncodedSine (mp3, "mp3", "libmp3lame", 44100, 1, 4410, 440.0, 0.5f));
    for (const auto& file : { wav, mp3 })
    {
        SCOPED_TRACE (file.getFileName());
        ASSERT_TRUE (load (file).loaded) << "loads on the normal budget";
        const auto report = load (file, spent);
        EXPECT_FALSE (report.loaded);
        EXPECT_EQ (report.stop, Stop::tooSlow);
        EXPECT_EQ (report.describeFailure(), "decoding it took too long");
    }
}

TEST (DecodeBudget, CountsOnlyWhatComesAfterTheHeadersAndResetsOnAudio)
{
    DecodeBudget::Limits limits;
    limits.maxPacketsWithoutAudio = 3;
    limits.maxBytesWithoutAudio = 100;
    DecodeBudget budget (1000, limits);

    // Headers (tags, pictures) before the audio count towards nothing but the total.
    EXPECT_TRUE (budget.chargeBytes (500));
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE (budget.chargePacket());

    budget.startAudio();
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (budget.chargePacket()) << i;
    budget.noteAudio();
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (budget.chargePacket()) << "counted again from the audio, " << i;
    EXPECT_FALSE (budget.chargePacket()) << "one past the limit";
    EXPECT_EQ (budget.stopReason(), Stop::noAudio);
    EXPECT_FALSE (budget.failed()) << "junk after the audio ends it, it does not fail it";
    EXPECT_FALSE (budget.chargeBytes (1)) << "a stopped budget gives nothing more";

    DecodeBudget bytes (1000, limits);
    bytes.startAudio();
    EXPECT_TRUE (bytes.chargeBytes (100));
    EXPECT_FALSE (bytes.chargeBytes (1));
    EXPECT_EQ (bytes.stopReason(), Stop::noAudio);

    // The file twice over and the extra allowance, then no more.
    DecodeBudget total (1000, {});
    EXPECT_TRUE (total.chargeBytes (2000 + (1 << 20)));
    EXPECT_FALSE (total.chargeBytes (1));
    EXPECT_EQ (total.stopReason(), Stop::tooManyBytes);
    EXPECT_TRUE (total.failed());
}

TEST (DecodeBudget, TheClockFollowsTheBytesReadNotTheFileSize)
{
    DecodeBudget::Limits limits;
    limits.baseSeconds = 5.0;
    limits.bytesPerSecondAllowance = 1 << 20;
    limits.maxSeconds = 20.0;
    DecodeBudget budget ((juce::int64) 4 << 30, limits);
    EXPECT_DOUBLE_EQ (budget.getDeadlineSeconds(), 5.0) << "a region of a large file gets no time for what it skips";
    EXPECT_TRUE (budget.chargeBytes (3 << 20));
    EXPECT_DOUBLE_EQ (budget.getDeadlineSeconds(), 8.0);
    EXPECT_TRUE (budget.chargeBytes (100 << 20));
    EXPECT_DOUBLE_EQ (budget.getDeadlineSeconds(), 20.0) << "capped";

    // What a demuxer reads while it seeks is not junk without audio.
    limits.maxBytesWithoutAudio = 100;
    DecodeBudget seeking (1000000, limits);
    seeking.startAudio();
    seeking.setSeeking (true);
    EXPECT_TRUE (seeking.chargeBytes (5000));
    seeking.setSeeking (false);
    EXPECT_TRUE (seeking.chargeBytes (100));
    EXPECT_FALSE (seeking.chargeBytes (1));
    EXPECT_EQ (seeking.stopReason(), Stop::noAudio);
}

//==============================================================================
// The edges of the limits: the last accepted figure and the first refused.
TEST_F (HostileFiles, EveryLimitIsPinnedAtItsEdge)
{
    struct Case
    {
        const char* name;
        juce::MemoryBlock accepted, refused;
    };
    auto wavOf = [] (int channels, juce::uint32 rate)
    {
        return riffFile ({ { "fmt ", wavFormat (1, channels, rate, 16) }, { "data", pcm16 (channels, 64, false) } });
    };
    // Chunks before the audio: the reader looks at 4096 chunk headers at most.
    auto wavAfterChunks = [] (int chunksBefore)
    {
        std::vector<Chunk> chunks { { "fmt ", wavFormat (1, 1, 44100, 16) } };
        for (int i = 0; i < chunksBefore; ++i)
            chunks.push_back ({ "junk", {} });
        chunks.push_back ({ "data", pcm16 (1, 64, false) });
        return riffFile (chunks);
    };
    const Case cases[] = {
        { "channels.wav", wavOf (AudioFileLoader::maxChannels, 44100), wavOf (AudioFileLoader::maxChannels + 1, 44100) },
        { "fastest.wav", wavOf (1, 384000), wavOf (1, 384001) },
        { "slowest.wav", wavOf (1, 1000), wavOf (1, 999) },
        { "chunks.wav", wavAfterChunks (4094), wavAfterChunks (4095) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_TRUE (load (write (juce::String ("ok-") + c.name, c.accepted)).loaded);
        EXPECT_FALSE (load (write (juce::String ("no-") + c.name, c.refused)).loaded);
    }
}

TEST (MediaContainerCheck, TablesArePinnedAtTheirEdges)
{
    using tessel::MediaContainerCheck;
    auto safe = [] (const juce::MemoryBlock& bytes, MediaContainerCheck::Container container)
    {
        juce::MemoryInputStream stream (bytes, false);
        return MediaContainerCheck::isSafeToOpen (stream, container);
    };

    // Samples of one size: as many as the file can hold, and one more.
    auto constantSize = [] (juce::uint32 count, juce::uint32 size, juce::int64 fileSize)
    {
        Mp4Tables tables;
        tables.sttsCount = tables.sampleCount = tables.samplesPerChunk = count;
        tables.constantSize = size;
        tables.chunkOffsets = { -1 };
        auto bytes = mp4Audio (tables);
        const auto base = (juce::int64) bytes.getSize();
        tables.mediaData = juce::MemoryBlock ((size_t) juce::jmax<juce::int64> (0, fileSize - base), true);
        return mp4Audio (tables);
    };
    const auto fileOf1000 = constantSize (1, 1, 1000);
    ASSERT_EQ (fileOf1000.getSize(), 1000u);
    EXPECT_TRUE (safe (constantSize (500, 2, 1000), MediaContainerCheck::Container::mpeg4));
    EXPECT_FALSE (safe (constantSize (501, 2, 1000), MediaContainerCheck::Container::mpeg4));

    // Samples read in chunks: at most one index entry per 160 samples of a
    // chunk, and maxIndexEntries in all.
    auto chunked = [] (juce::int64 samplesPerChunk)
    {
        Mp4Tables tables;
        tables.sttsCount = 1;
        tables.sttsDelta = 1;
        tables.sampleCount = 1;
        tables.constantSize = 1;
        tables.samplesPerChunk = (juce::uint32) samplesPerChunk;
        tables.chunkOffsets = { -1 };
        tables.mediaData = juce::MemoryBlock (16, true);
        return mp4Audio (tables);
    };
    const auto limit = MediaContainerCheck::maxIndexEntries;
    EXPECT_TRUE (safe (chunked (160 * (limit - 1)), MediaContainerCheck::Container::mpeg4));
    EXPECT_FALSE (safe (chunked (160 * limit), MediaContainerCheck::Container::mpeg4));

    // A CAF packet table: packets of one size must fit the file.
    const auto caf = cafWithPacketTable (1, 4);
    const auto cafSize = (juce::int64) caf.getSize();
    EXPECT_TRUE (safe (cafWithPacketTable (cafSize / 4, 4), MediaContainerCheck::Container::caf));
    EXPECT_FALSE (safe (cafWithPacketTable (cafSize / 4 + 1, 4), MediaContainerCheck::Container::caf));

    // Counts of several packet tables are checked one by one, never summed
    // into an overflow first.
    juce::MemoryOutputStream twoTables;
    twoTables.write ("caff", 4);
    twoTables.writeIntBigEndian (0x00010000);
    for (int i = 0; i < 2; ++i)
    {
        twoTables.write ("pakt", 4);
        twoTables.writeInt64BigEndian (24);
        twoTables.writeInt64BigEndian (std::numeric_limits<juce::int64>::max());
        twoTables.writeRepeatedByte (0, 16);
    }
    EXPECT_FALSE (safe (twoTables.getMemoryBlock(), MediaContainerCheck::Container::caf));

    // An ID3 tag fits the file, or the file is refused.
    EXPECT_TRUE (safe (id3TagClaiming (90, 90), MediaContainerCheck::Container::mp3));
    EXPECT_FALSE (safe (id3TagClaiming (91, 90), MediaContainerCheck::Container::mp3));
}

TEST (MediaContainerCheck, EditListsChapterTracksAndFragmentListsArePinnedAtTheirEdges)
{
    using tessel::MediaContainerCheck;
    auto safe = [] (const juce::MemoryBlock& bytes)
    {
        juce::MemoryInputStream stream (bytes, false);
        return MediaContainerCheck::isSafeToOpen (stream, MediaContainerCheck::Container::mpeg4);
    };
    // 100,000 one-byte samples and edits that play all of them, that play
    // nothing (empty edits) or that have no duration (the rest of the track).
    auto edited = [] (juce::uint32 edits, juce::int32 mediaTime, bool openEnded)
    {
        auto bytes = editListMultipliedM4a (100000, edits);
        if (mediaTime == 0 && ! openEnded)
            return bytes;
        Mp4Tables tables;
        tables.sttsCount = tables.sampleCount = tables.samplesPerChunk = 100000;
        tables.constantSize = 1;
        tables.chunkOffsets = { -1 };
        tables.mediaData = juce::MemoryBlock (100000, true);
        tables.editCount = edits;
        tables.editDuration = openEnded ? 0 : 1000;
        tables.editMediaTime = mediaTime;
        return mp4Audio (tables);
    };
    // maxIndexEntries is 40 times the track.
    ASSERT_EQ (MediaContainerCheck::maxIndexEntries, 40 * 100000);
    EXPECT_TRUE (safe (edited (1, 0, false)));
    EXPECT_TRUE (safe (edited (39, 0, false)));
    EXPECT_FALSE (safe (edited (41, 0, false)));
    EXPECT_TRUE (safe (edited (1000, -1, false))) << "empty edits build nothing";
    EXPECT_TRUE (safe (edited (39, 0, true)));
    EXPECT_FALSE (safe (edited (41, 0, true))) << "an edit without a duration plays the whole track";

    // Tables after the track (a stray media box at the top level, which the
    // demuxer reads into the track it has already indexed) do not stand in
    // for the track's own: the multiplied track is still refused.
    EXPECT_TRUE (safe (withStrayEmptyTables (edited (39, 0, false))));
    EXPECT_FALSE (safe (withStrayEmptyTables (edited (41, 0, false))));

    // The demuxer reads sample tables and edit lists inside any box it opens:
    // a container renamed to user data, a metadata list or a name of nobody's
    // hides nothing.
    auto renamed = [] (juce::MemoryBlock bytes, const char* from, const char* to)
    {
        auto* data = static_cast<char*> (bytes.getData());
        for (size_t i = 0; i + 4 <= bytes.getSize(); ++i)
            if (std::memcmp (data + i, from, 4) == 0)
                std::memcpy (data + i, to, 4);
        return bytes;
    };
    for (const auto* name : { "udta", "ilst", "zzzz" })
    {
        SCOPED_TRACE (name);
        EXPECT_FALSE (safe (renamed (editListMultipliedM4a (100000, 41), "stbl", name)));
        EXPECT_FALSE (safe (renamed (editListMultipliedM4a (100000, 41), "edts", name)));
        EXPECT_FALSE (safe (renamed (hugeSampleTableM4a(), "stbl", name)));
        EXPECT_TRUE (safe (renamed (editListMultipliedM4a (100000, 39), "edts", name)));
    }

    // A chapter track: each sample becomes a chapter.
    auto textTrack = [] (juce::uint32 samples)
    {
        Mp4Tables tables;
        tables.sttsCount = tables.sampleCount = tables.samplesPerChunk = samples;
        tables.constantSize = 1;
        tables.chunkOffsets = { -1 };
        tables.mediaData = juce::MemoryBlock (samples, true);
        tables.handler = "text";
        return mp4Audio (tables);
    };
    EXPECT_TRUE (safe (textTrack ((juce::uint32) MediaContainerCheck::maxTextSamples)));
    EXPECT_FALSE (safe (textTrack ((juce::uint32) MediaContainerCheck::maxTextSamples + 1)));

    // Segment indexes list fragments; the demuxer keeps them sorted, so a
    // second list that goes back before the first moves the whole list for
    // each of its entries.
    auto withSegmentIndexes = [] (std::initializer_list<juce::uint32> firstOffsets)
    {
        juce::MemoryOutputStream out;
        const auto audio = editListMultipliedM4a (100, 0);
        out.write (audio.getData(), audio.getSize());
        for (const auto firstOffset : firstOffsets)
        {
            out.writeIntBigEndian (8 + 24 + 65535 * 12);
            out.write ("sidx", 4);
            out.writeIntBigEndian (0); // version 0, no flags
            out.writeIntBigEndian (1); // reference id
            out.writeIntBigEndian (44100);
            out.writeIntBigEndian (0); // earliest time
            out.writeIntBigEndian ((int) firstOffset);
            out.writeShortBigEndian (0);
            out.writeShortBigEndian ((short) 65535);
            for (int i = 0; i < 65535; ++i)
            {
                out.writeIntBigEndian (10); // referenced size
                out.writeIntBigEndian (1024);
                out.writeIntBigEndian (0);
            }
        }
        return out.getMemoryBlock();
    };
    EXPECT_TRUE (safe (withSegmentIndexes ({ 0 })));
    EXPECT_TRUE (safe (withSegmentIndexes ({ 0, 0 }))) << "the second list follows the first in the file";
    EXPECT_FALSE (safe (withSegmentIndexes ({ 100000000u, 0 })));
}

// Every fragment the demuxer lists costs it about four index entries; the
// fragments and the samples together stay within the index a load may have,
// and a refusal says what made the file too much (or what else is wrong).
TEST (MediaContainerCheck, FragmentsCountForWhatTheDemuxerBuildsAndRefusalsNameTheirCause)
{
    using tessel::MediaContainerCheck;
    using Verdict = MediaContainerCheck::Verdict;
    auto verdict = [] (const juce::MemoryBlock& bytes)
    {
        juce::MemoryInputStream stream (bytes, false);
        return MediaContainerCheck::check (stream, MediaContainerCheck::Container::mpeg4);
    };
    // The fixture's track has 100 samples.
    const auto edge = (int) ((MediaContainerCheck::maxIndexEntries - 100) / MediaContainerCheck::entriesPerFragment);
    EXPECT_EQ (verdict (emptyFragmentsM4a (edge)), Verdict::safe);
    EXPECT_EQ (verdict (emptyFragmentsM4a (edge + 1)), Verdict::tooManyFragments);

    auto appended = [] (juce::MemoryBlock bytes, const char* type)
    {
        juce::MemoryOutputStream out;
        out << bytes;
        out.writeIntBigEndian (8);
        out.write (type, 4);
        return out.getMemoryBlock();
    };
    // A box that claims more than the box around it holds.
    auto overrunning = [] (juce::MemoryBlock bytes, const char* type)
    {
        auto* data = static_cast<char*> (bytes.getData());
        for (size_t i = 4; i + 4 <= bytes.getSize(); ++i)
            if (std::memcmp (data + i, type, 4) == 0)
            {
                const unsigned char huge[4] = { 0x10, 0, 0, 0 };
                std::memcpy (data + i - 4, huge, 4);
                break;
            }
        return bytes;
    };
    // Movie boxes inside movie boxes, deeper than any file nests them.
    auto nested = [] (int depth)
    {
        juce::MemoryBlock bytes;
        for (int i = 0; i < depth; ++i)
        {
            juce::MemoryOutputStream out;
            out.writeIntBigEndian ((int) bytes.getSize() + 8);
            out.write ("moov", 4);
            out << bytes;
            bytes = out.getMemoryBlock();
        }
        return bytes;
    };
    const auto audio = editListMultipliedM4a (100, 0);
    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        Verdict expected;
    };
    const Case cases[] = {
        { "a plain file", audio, Verdict::safe },
        { "a table larger than the file", hugeSampleTableM4a(), Verdict::tablesTooLarge },
        { "an edit list replaying the track", editListMultipliedM4a (100000, 41), Verdict::tablesTooLarge },
        { "a box larger than its parent", overrunning (audio, "stbl"), Verdict::damaged },
        { "nesting as deep as allowed", nested (MediaContainerCheck::maxDepth), Verdict::safe },
        { "nesting deeper", nested (MediaContainerCheck::maxDepth + 1), Verdict::damaged },
        { "encryption", appended (audio, "pssh"), Verdict::encrypted },
        { "a compressed movie box", appended (audio, "cmov"), Verdict::compressedHeader },
    };
    for (const auto& c : cases)
        EXPECT_EQ (verdict (c.bytes), c.expected) << c.name;
}

// Metadata the libraries keep in a dictionary that is searched through for
// every entry added: entries x entries. 100,000 ID3 frames in a 2 MB MP3 took
// two minutes inside the demuxer's open, where no budget reaches.
TEST (MediaContainerCheck, MetadataEntriesArePinnedAtTheirEdgeInEveryContainer)
{
    using tessel::MediaContainerCheck;
    using Container = MediaContainerCheck::Container;
    auto safe = [] (const juce::MemoryBlock& bytes, Container container)
    {
        juce::MemoryInputStream stream (bytes, false);
        return MediaContainerCheck::isSafeToOpen (stream, container);
    };
    const auto limit = (int) MediaContainerCheck::maxTagEntries;

    // An ID3v2.3 tag of user text frames, then a little MPEG audio.
    auto id3Frames = [] (int count)
    {
        juce::MemoryOutputStream frames;
        for (int i = 0; i < count; ++i)
        {
            frames.write ("TXXX", 4);
            frames.writeIntBigEndian (11);
            frames.writeShort (0);
            frames.writeByte (0);
            frames.write (("d" + juce::String (i).paddedLeft ('0', 7)).toRawUTF8(), 8);
            frames.writeByte (0);
            frames.writeByte ('v');
        }
        const auto size = (int) frames.getDataSize();
        juce::MemoryOutputStream out;
        out.write ("ID3\x03\x00\x00", 6);
        for (const int shift : { 21, 14, 7, 0 })
            out.writeByte ((char) ((size >> shift) & 0x7f));
        out << frames.getMemoryBlock();
        out.writeRepeatedByte (0xff, 64);
        return out.getMemoryBlock();
    };
    EXPECT_TRUE (safe (id3Frames (limit), Container::mp3));
    EXPECT_FALSE (safe (id3Frames (limit + 1), Container::mp3));

    // An APE tag's footer at the end of an MP3.
    auto apeItems = [] (int count)
    {
        juce::MemoryOutputStream out;
        out.writeRepeatedByte (0xff, 64);
        out.write ("APETAGEX", 8);
        out.writeInt (2000);
        out.writeInt (32);
        out.writeInt (count);
        out.writeRepeatedByte (0, 12);
        return out.getMemoryBlock();
    };
    EXPECT_TRUE (safe (apeItems (limit), Container::mp3));
    EXPECT_FALSE (safe (apeItems (limit + 1), Container::mp3));

    // A CAF information chunk's count of strings.
    auto cafInfo = [] (int count)
    {
        auto caf = cafWithPacketTable (1, 4);
        juce::MemoryOutputStream out;
        out.write (caf.getData(), 8);
        out.write ("info", 4);
        out.writeInt64BigEndian (4);
        out.writeIntBigEndian (count);
        out.write (static_cast<const char*> (caf.getData()) + 8, caf.getSize() - 8);
        return out.getMemoryBlock();
    };
    EXPECT_TRUE (safe (cafInfo (limit), Container::caf));
    EXPECT_FALSE (safe (cafInfo (limit + 1), Container::caf));

    // An MPEG-4 metadata list of custom items under the movie's user data.
    auto userData = [] (int count)
    {
        juce::MemoryOutputStream items;
        for (int i = 0; i < count; ++i)
        {
            items.writeIntBigEndian (8);
            items.write ("----", 4);
        }
        juce::MemoryOutputStream ilst, meta, udta;
        ilst.writeIntBigEndian (8 + (int) items.getDataSize());
        ilst.write ("ilst", 4);
        ilst << items.getMemoryBlock();
        meta.writeIntBigEndian (12 + (int) ilst.getDataSize());
        meta.write ("meta", 4);
        meta.writeIntBigEndian (0);
        meta << ilst.getMemoryBlock();
        udta.writeIntBigEndian (8 + (int) meta.getDataSize());
        udta.write ("udta", 4);
        udta << meta.getMemoryBlock();
        auto audio = editListMultipliedM4a (100, 0);
        audio.append (udta.getData(), udta.getDataSize());
        return audio;
    };
    // The metadata and list boxes count too.
    EXPECT_TRUE (safe (userData (limit - 2), Container::mpeg4));
    EXPECT_FALSE (safe (userData (limit - 1), Container::mpeg4));
}
} // namespace
