/*
 * Checks that WAV and AIFF files whose metadata claims more than they hold are refused before a
 * reader acts on the claim. Each row of cases() lists metadata chunks and the verdict expected;
 * fileFor adds a format chunk and audio, and buildFile turns the list into bytes. One test gives
 * those bytes to MetadataChunkCheck directly, another sends them through AudioFileLoader as files
 * on disk, and both must agree with the same verdict. The last test covers input that must not be
 * refused.
 */
#include "vault/AudioFileLoader.h"
#include "vault/MetadataChunkCheck.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Small WAV and AIFF files built chunk by chunk, with whatever figures a
// crafted file claims. Each has real audio, so only the metadata decides.
struct Chunk
{
    // Exactly four characters, as buildFile writes four bytes; shorter names are padded with a
    // space.
    const char* id;
    juce::MemoryBlock payload;
    juce::int64 claimedLength = -1; // -1: the payload's own size
};

// The byte rate is 44100 frames of 2 bytes, and the following 2 is the size of one mono 16-bit
// frame. The payload comes to 16 bytes.
juce::MemoryBlock wavFmt()
{
    juce::MemoryOutputStream out;
    out.writeShort (1);        // PCM
    out.writeShort (1);        // mono
    out.writeInt (44100);
    out.writeInt (44100 * 2);
    out.writeShort (2);
    out.writeShort (16);
    return out.getMemoryBlock();
}

juce::MemoryBlock aiffComm (int frames)
{
    juce::MemoryOutputStream out;
    out.writeShortBigEndian (1);
    out.writeIntBigEndian (frames);
    out.writeShortBigEndian (16);
    // 44100 as an 80-bit extended float.
    const unsigned char rate[10] = { 0x40, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0 };
    out.write (rate, sizeof (rate));
    return out.getMemoryBlock();
}

// An AIFF sound chunk starts with two 32-bit fields, offset and block size, so 2000 frames take
// 4008 bytes there and 4000 in a WAV.
juce::MemoryBlock samples (int frames, bool withAiffOffsets)
{
    juce::MemoryOutputStream out;
    if (withAiffOffsets)
    {
        out.writeIntBigEndian (0);
        out.writeIntBigEndian (0);
    }
    for (int i = 0; i < frames; ++i)
        out.writeShort ((short) (i % 2 == 0 ? 8000 : -8000));
    return out.getMemoryBlock();
}

// A chunk holding a count of items and bytesAfter bytes of them: the
// bytesBefore in front of the count are the chunk's fixed fields.
juce::MemoryBlock counted (bool bigEndian, int countBytes, juce::uint32 count, int bytesAfter, int bytesBefore = 0)
{
    juce::MemoryOutputStream out;
    out.writeRepeatedByte (0, (size_t) bytesBefore);
    // The casts keep the bit pattern: a count of 0xffff becomes the short -1 and is written as two
    // 0xff bytes.
    if (countBytes == 2)
        bigEndian ? out.writeShortBigEndian ((short) count) : out.writeShort ((short) count);
    else
        bigEndian ? out.writeIntBigEndian ((int) count) : out.writeInt ((int) count);
    out.writeRepeatedByte (0, (size_t) bytesAfter);
    return out.getMemoryBlock();
}

// Sizes are big-endian in AIFF and little-endian in WAV. The outer size is computed from the real
// body, so a false claim sits in a chunk and not in the container around it.
juce::MemoryBlock buildFile (bool aiff, const std::vector<Chunk>& chunks)
{
    juce::MemoryOutputStream body;
    body.write (aiff ? "AIFF" : "WAVE", 4);
    for (const auto& chunk : chunks)
    {
        body.write (chunk.id, 4);
        // Changes only the length field; the payload is written at its real size.
        const auto length = chunk.claimedLength >= 0 ? chunk.claimedLength : (juce::int64) chunk.payload.getSize();
        aiff ? body.writeIntBigEndian ((int) (juce::uint32) length) : body.writeInt ((int) (juce::uint32) length);
        body << chunk.payload;
        // Chunks start on even offsets. The pad byte is not counted in the chunk's length.
        if (chunk.payload.getSize() % 2 != 0)
            body.writeByte (0);
    }
    juce::MemoryOutputStream out;
    out.write (aiff ? "FORM" : "RIFF", 4);
    aiff ? out.writeIntBigEndian ((int) body.getDataSize()) : out.writeInt ((int) body.getDataSize());
    out << body.getMemoryBlock();
    return out.getMemoryBlock();
}

constexpr int frames = 2000;

struct Case
{
    const char* name;
    bool aiff;
    std::vector<Chunk> metadata;
    // The verdict expected from the check, and also whether the loader must succeed.
    bool safe;
};

// The rows pair a count with the room for it. Two cue points need 48 bytes and have them; 65535
// markers would need at least 524280 and have 16. The real loop has 28 bytes, its count and 4
// more, which makes the 36 fixed bytes, then 24 for the loop. The too-short comment chunk claims 1
// byte, less than its 2-byte count.
std::vector<Case> cases()
{
    return {
        // Cue points are 24 bytes; loops 24 bytes after 36 of fixed fields;
        // AIFF markers and comments at least 8 bytes each.
        { "wav without metadata", false, {}, true },
        { "wav with two real cue points", false, { { "cue ", counted (false, 4, 2, 2 * 24) } }, true },
        { "wav cue chunk claiming 4 billion points", false, { { "cue ", counted (false, 4, 0xffffffffu, 2 * 24) } }, false },
        { "wav with one real loop", false, { { "smpl", counted (false, 4, 1, 4 + 24, 28) } }, true },
        { "wav loops counted past their chunk", false, { { "smpl", counted (false, 4, 1000, 4 + 24, 28) } }, false },
        { "wav metadata chunk running past the file", false, { { "LIST", counted (false, 4, 0, 0), 0x7ffffff0 } }, false },
        { "aiff with one real marker", true, { { "MARK", counted (true, 2, 1, 8) } }, true },
        { "aiff claiming 65535 markers in a few bytes", true, { { "MARK", counted (true, 2, 0xffff, 2 * 8) } }, false },
        { "aiff claiming 65535 comments", true, { { "COMT", counted (true, 2, 0xffff, 8) } }, false },
        { "aiff comment count in a chunk too short for it", true, { { "COMT", counted (true, 2, 0xffff, 0), 1 } }, false },
        { "aiff marker chunk running past the file", true, { { "MARK", counted (true, 2, 1, 8), 0x43b1b2b2 } }, false },
    };
}

juce::MemoryBlock fileFor (const Case& c)
{
    std::vector<Chunk> chunks;
    chunks.push_back (c.aiff ? Chunk { "COMM", aiffComm (frames) } : Chunk { "fmt ", wavFmt() });
    // Metadata before the audio, where the reader meets it first; a chunk
    // claiming more than the file holds must come last to be read that way.
    for (const auto& chunk : c.metadata)
        if (chunk.claimedLength < 0)
            chunks.push_back (chunk);
    chunks.push_back ({ c.aiff ? "SSND" : "data", samples (frames, c.aiff) });
    for (const auto& chunk : c.metadata)
        if (chunk.claimedLength >= 0)
            chunks.push_back (chunk);
    return buildFile (c.aiff, chunks);
}
} // namespace

TEST (MetadataChunkCheck, RefusesMetadataThatClaimsMoreThanTheFileHolds)
{
    for (const auto& c : cases())
    {
        SCOPED_TRACE (c.name);
        const auto bytes = fileFor (c);
        // Reads bytes in place without a copy, so the block has to outlive the stream.
        juce::MemoryInputStream stream (bytes, false);
        EXPECT_EQ (tessel::MetadataChunkCheck::isSafeToOpen (stream), c.safe);
    }
}

TEST (MetadataChunkCheck, TheLoaderRefusesWhatTheCheckRefusesAndReadsTheRest)
{
    // Supplies an unused path, which is made into a folder here. It has to be emptied explicitly
    // at the end, since deleting a single file doesn't remove a filled folder.
    const juce::TemporaryFile folder;
    folder.getFile().createDirectory();
    for (const auto& c : cases())
    {
        SCOPED_TRACE (c.name);
        const auto file = folder.getFile().getChildFile (c.aiff ? "take.aiff" : "take.wav");
        const auto bytes = fileFor (c);
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        juce::AudioBuffer<float> audio;
        int numSamples = 0;
        EXPECT_EQ (tessel::AudioFileLoader::load (file, -1, 0, 44100.0, audio, numSamples), c.safe);
        // The length is compared only for files that must load; a refused one promises nothing
        // about numSamples.
        if (c.safe)
            EXPECT_EQ (numSamples, frames);
    }
    folder.getFile().deleteRecursively();
}

TEST (MetadataChunkCheck, OtherFilesAndTruncatedAudioPass)
{
    // A recording cut short: its audio chunk claims more than is there.
    Case truncated { "truncated", false, {}, true };
    auto bytes = fileFor (truncated);
    // The file has 44 bytes of headers and 4000 of audio. After the cut, the data chunk still
    // claims 4000 bytes but 3000 remain, and that must be accepted.
    bytes.setSize (bytes.getSize() - 1000);
    juce::MemoryInputStream cut (bytes, false);
    EXPECT_TRUE (tessel::MetadataChunkCheck::isSafeToOpen (cut));

    // An empty stream, a bare tag and other formats must pass too: true means no false metadata
    // claim was found, not that the file can be read.
    for (const char* text : { "", "RIFF", "fLaC\0\0\0\"", "OggS and more bytes than twelve" })
    {
        juce::MemoryInputStream other (text, std::strlen (text), false);
        EXPECT_TRUE (tessel::MetadataChunkCheck::isSafeToOpen (other)) << text;
    }
}
