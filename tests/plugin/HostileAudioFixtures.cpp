/*
 * Builds audio file images in memory whose headers often claim lengths, counts or formats that
 * their contents don't back up, as input for tests of audio readers. The RIFF and AIFF fixtures
 * hand a list of chunks to one shared writer, while the MPEG-4 ones fill an Mp4Tables and let
 * mp4Audio lay out the boxes around it. Values from the caller go into the headers unchecked,
 * which is what lets a tiny file describe a huge one. No state is kept between calls, and apart
 * from extendWithZeros, which grows a file on disk, the functions just return their bytes or text.
 */
#include "HostileAudioFixtures.h"

#include <cmath>
#include <cstring>

#if ! JUCE_WINDOWS
 #include <unistd.h>
#endif

namespace tessel::testing::hostile
{
namespace
{
// Always writes exactly four bytes: a shorter id is padded with spaces and a longer one is cut, so
// "abc" becomes "abc ".
void writeFourCC (juce::MemoryOutputStream& out, const juce::String& id)
{
    char bytes[4] = { ' ', ' ', ' ', ' ' };
    std::memcpy (bytes, id.toRawUTF8(), (size_t) juce::jmin (4, (int) id.getNumBytesAsUTF8()));
    out.write (bytes, 4);
}

// A negative claimed size means "write the true one". Zero and above are written as given, even
// when wrong, and the bytes that follow stay the same. RIFF and AIFF share this layout and differ
// here in byte order and in the container and form names.
juce::MemoryBlock chunkFile (const std::vector<Chunk>& chunks, juce::int64 claimedSize, const char* container,
                             const char* form, bool bigEndian)
{
    juce::MemoryOutputStream body;
    writeFourCC (body, form);
    for (const auto& chunk : chunks)
    {
        writeFourCC (body, chunk.id);
        const auto length = (juce::uint32) (chunk.claimedLength >= 0 ? chunk.claimedLength
                                                                      : (juce::int64) chunk.payload.getSize());
        bigEndian ? body.writeIntBigEndian ((int) length) : body.writeInt ((int) length);
        body << chunk.payload;
        // The pad byte goes by the real payload, not the claimed length, and isn't counted in the
        // chunk's own length. A 5-byte payload is written with length 5 but takes up 6 bytes.
        if (chunk.payload.getSize() % 2 != 0)
            body.writeByte (0);
    }
    juce::MemoryOutputStream out;
    writeFourCC (out, container);
    // The true size covers the form type and the chunks, but not the container's own eight header
    // bytes. One chunk with a 5-byte payload gives 4 + 8 + 6 = 18.
    const auto size = (juce::uint32) (claimedSize >= 0 ? claimedSize : (juce::int64) body.getDataSize());
    bigEndian ? out.writeIntBigEndian ((int) size) : out.writeInt ((int) size);
    out << body.getMemoryBlock();
    return out.getMemoryBlock();
}

// Big-endian box writers for the MPEG-4 files.
juce::MemoryBlock box (const char* type, const juce::MemoryBlock& payload)
{
    juce::MemoryOutputStream out;
    // A box's size includes its own 8-byte header, so an empty payload gives 8. The type must have
    // at least four characters, because four bytes are copied without a length check.
    out.writeIntBigEndian ((int) (8 + payload.getSize()));
    out.write (type, 4);
    out << payload;
    return out.getMemoryBlock();
}

juce::MemoryBlock fullBox (const char* type, int version, int flags, const juce::MemoryBlock& payload)
{
    juce::MemoryOutputStream body;
    // The version takes the top byte and the flags the low 24 bits of a single word.
    body.writeIntBigEndian ((version << 24) | (flags & 0xffffff));
    body << payload;
    return box (type, body.getMemoryBlock());
}

// Empty blocks add nothing, so an optional box can be passed as an empty block, as mp4Audio does
// with its edit list.
juce::MemoryBlock joined (std::initializer_list<juce::MemoryBlock> parts)
{
    juce::MemoryOutputStream out;
    for (const auto& part : parts)
        out << part;
    return out.getMemoryBlock();
}

void writeUnityMatrix (juce::MemoryOutputStream& out)
{
    // The identity matrix in mixed fixed point: 0x10000 is 1.0 in 16.16, while the last entry is
    // 2.30, where 1.0 is 0x40000000.
    for (const int value : { 0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000 })
        out.writeIntBigEndian (value);
}

// An ES descriptor for AAC LC at 44.1 kHz, two channels.
juce::MemoryBlock aacDescriptor()
{
    // The second byte of each descriptor counts the bytes after it, nested ones included, so the
    // lengths must change together. The outer 25 is 3 + (2 + 17) + (2 + 1), and the 17 is 13 bytes
    // of config plus the 4-byte AAC descriptor.
    const unsigned char bytes[] = {
        0x03, 25, 0x00, 0x00, 0x00,                    // ES descriptor, id 0, no flags
        0x04, 17, 0x40, 0x15, 0x00, 0x00, 0x00,        // decoder config: AAC, audio stream, buffer 0
        0x00, 0x01, 0xf4, 0x00, 0x00, 0x01, 0xf4, 0x00, // max and average bit rate
        0x05, 2, 0x12, 0x10,                           // AAC LC, 44100 Hz, 2 channels
        0x06, 1, 0x02                                  // sync layer config
    };
    return juce::MemoryBlock (bytes, sizeof (bytes));
}
} // namespace

juce::MemoryBlock riffFile (const std::vector<Chunk>& chunks, juce::int64 claimedRiffSize, const char* container)
{
    return chunkFile (chunks, claimedRiffSize, container, "WAVE", false);
}

juce::MemoryBlock aiffFile (const std::vector<Chunk>& chunks, juce::int64 claimedFormSize, const char* form)
{
    return chunkFile (chunks, claimedFormSize, "FORM", form, true);
}

juce::MemoryBlock wavFormat (int format, int channels, juce::uint32 rate, int bits, int blockAlign)
{
    juce::MemoryOutputStream out;
    // A negative alignment is worked out from whole bytes per sample: 2 channels of 12 bits give 2
    // * 2 = 4. Any other value, zero included, is written as passed.
    if (blockAlign < 0)
        blockAlign = channels * ((bits + 7) / 8);
    out.writeShort ((short) format);
    out.writeShort ((short) channels);
    out.writeInt ((int) rate);
    // Unsigned arithmetic makes an oversized byte rate wrap modulo 2^32 instead of overflowing a
    // signed int.
    out.writeInt ((int) (rate * (juce::uint32) blockAlign));
    out.writeShort ((short) blockAlign);
    out.writeShort ((short) bits);
    return out.getMemoryBlock();
}

juce::MemoryBlock extensibleWavFormat (int channels, juce::uint32 rate, int bits, juce::uint32 mask, int subFormat)
{
    juce::MemoryOutputStream out;
    out << wavFormat (0xfffe, channels, rate, bits);
    // Counts the extension bytes that follow: 2 for valid bits, 4 for the channel mask and 16 for
    // the sub-format GUID.
    out.writeShort (22);
    out.writeShort ((short) bits);
    out.writeInt ((int) mask);
    // KSDATAFORMAT_SUBTYPE_PCM / _IEEE_FLOAT: {0000000x-0000-0010-8000-00aa00389b71}
    out.writeInt (subFormat);
    const unsigned char rest[12] = { 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
    out.write (rest, sizeof (rest));
    return out.getMemoryBlock();
}

juce::MemoryBlock aiffCommon (int channels, juce::uint32 frames, int bits, double rate, const char* compression)
{
    juce::MemoryOutputStream out;
    out.writeShortBigEndian ((short) channels);
    out.writeIntBigEndian ((int) frames);
    out.writeShortBigEndian ((short) bits);
    // 80-bit extended: sign and exponent, then a 64-bit mantissa with its leading one.
    int exponent = 0;
    const double mantissa = std::frexp (rate, &exponent); // rate = mantissa * 2^exponent, 0.5 <= mantissa < 1
    // frexp keeps its mantissa below 1, but the 80-bit format has its leading one before the
    // point, hence the minus 1. For 44100 frexp gives exponent 16, so 16383 + 15 = 16398 is
    // stored. The rate must be positive, since no sign is written.
    out.writeShortBigEndian ((short) (16383 + exponent - 1));
    // A mantissa of at least 0.5 scaled by 2^64 has its top bit set and still fits in 64 bits. For
    // 44100 the result is 0xac44 followed by zeros.
    const auto bits64 = (juce::uint64) std::ldexp (mantissa, 64);
    out.writeInt64BigEndian ((juce::int64) bits64);
    if (compression != nullptr)
    {
        out.write (compression, 4);
        out.writeByte (0); // empty name, padded
        out.writeByte (0);
    }
    return out.getMemoryBlock();
}

juce::MemoryBlock aiffSoundData (const juce::MemoryBlock& samples, juce::uint32 offset)
{
    juce::MemoryOutputStream out;
    out.writeIntBigEndian ((int) offset);
    out.writeIntBigEndian (0);
    // The offset is honest here: that many filler bytes really do stand between the header and the
    // first sample.
    out.writeRepeatedByte (0, offset);
    out << samples;
    return out.getMemoryBlock();
}

// Interleaved square wave, the same on each channel: 8 frames at 8000, then 8 at -8000, so it
// repeats every 16 frames.
juce::MemoryBlock pcm16 (int channels, int frames, bool bigEndian)
{
    juce::MemoryOutputStream out;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
        {
            const auto value = (short) ((i / 8) % 2 == 0 ? 8000 : -8000);
            bigEndian ? out.writeShortBigEndian (value) : out.writeShort (value);
        }
    return out.getMemoryBlock();
}

//==============================================================================
juce::MemoryBlock dividingFormatWav()
{
    // Written by hand because wavFormat would derive the byte rate from the other fields. Read as
    // signed 32-bit values, the rate is -1 and the byte rate is the lowest int, so dividing the
    // second by the first gives a result that doesn't fit in an int.
    juce::MemoryOutputStream format;
    format.writeShort (1);
    format.writeShort (1);
    format.writeInt ((int) 0xffffffffu);
    format.writeInt ((int) 0x80000000u);
    format.writeShort (9);
    format.writeShort (65);
    return riffFile ({ { "fmt ", format.getMemoryBlock() }, { "data", juce::MemoryBlock (8, true) } });
}

juce::MemoryBlock cueBeyondRiffEndWav()
{
    // The chunk claims room for every point, so a reader that trusts it makes
    // each of them (from the zeros past the end of the file).
    juce::MemoryOutputStream count;
    count.writeInt (2000000);
    // The chunk really holds just the 4-byte count but claims 4 + 2000000 * 24 = 48000004 bytes.
    // The RIFF size of 8 covers only the form type and the chunk id, so the chunk's length and
    // contents lie past the declared end.
    return riffFile ({ { "cue ", count.getMemoryBlock(), 4 + 2000000ll * 24 } }, 8);
}

juce::MemoryBlock hugeCueLengthWav()
{
    // No payload at all behind a claimed length near 4 GiB, which turns negative if a reader keeps
    // it in a signed 32-bit int.
    return riffFile ({ { "cue ", {}, 0xf0000000ll } }, 8);
}

juce::MemoryBlock markersBeyondFormEndAiff()
{
    // The chunk length is the true 2 bytes, but the count inside claims 65535 markers, and the
    // form size of 8 ends right after the chunk id.
    juce::MemoryOutputStream count;
    count.writeShortBigEndian ((short) 0xffff);
    return aiffFile ({ { "MARK", count.getMemoryBlock() } }, 8);
}

juce::MemoryBlock xmlOverrunWav (const char* chunkId)
{
    // 0xff never occurs in valid UTF-8. A decoder that takes it for the start of a long sequence
    // can step over the zeros meant to end the text.
    const unsigned char text[] = { '<', 'a', '>', 0xff, 0, 0 };
    return riffFile ({ { chunkId, juce::MemoryBlock (text, sizeof (text)) } });
}

juce::MemoryBlock shortCategoryAiff()
{
    const unsigned char text[] = { 'a', 'b', 'c', 'd', 'e' };
    return aiffFile ({ { "cate", juce::MemoryBlock (text, sizeof (text)) } });
}

juce::MemoryBlock manyChannelsMaskZeroWav()
{
    // 300 channels with a mask that names no speaker positions. The four frames of sound are
    // really there: 300 * 4 * 2 = 2400 bytes.
    return riffFile ({ { "fmt ", extensibleWavFormat (300, 44100, 16, 0) }, { "data", pcm16 (300, 4, false) } });
}

//==============================================================================
juce::MemoryBlock mp4Audio (const Mp4Tables& tables)
{
    // Lays out file type, movie and media data in that order. Table values come straight from the
    // argument and aren't checked against each other or against the media size, so callers may
    // make them disagree.
    juce::MemoryOutputStream sampleEntry;
    sampleEntry.writeRepeatedByte (0, 6);
    sampleEntry.writeShortBigEndian (1); // data reference
    sampleEntry.writeRepeatedByte (0, 8);
    sampleEntry.writeShortBigEndian (2);
    sampleEntry.writeShortBigEndian (16);
    sampleEntry.writeIntBigEndian (0);
    // The rate is 16.16 fixed point. The unsigned literal matters, as 44100 shifted by 16 is
    // beyond a signed int.
    sampleEntry.writeIntBigEndian ((int) (44100u << 16));
    sampleEntry << fullBox ("esds", 0, 0, aacDescriptor());

    juce::MemoryOutputStream stsd, stts, stsc, stsz;
    stsd.writeIntBigEndian (1);
    stsd << box ("mp4a", sampleEntry.getMemoryBlock());
    stts.writeIntBigEndian (1);
    stts.writeIntBigEndian ((int) tables.sttsCount);
    stts.writeIntBigEndian ((int) tables.sttsDelta);
    // A single entry starting at chunk 1 applies to all later chunks too, so each chunk claims the
    // same number of samples.
    stsc.writeIntBigEndian (1);
    stsc.writeIntBigEndian (1);
    stsc.writeIntBigEndian ((int) tables.samplesPerChunk);
    stsc.writeIntBigEndian (1);
    stsz.writeIntBigEndian ((int) tables.constantSize);
    stsz.writeIntBigEndian ((int) tables.sampleCount);
    // Sizes are listed only when there is no constant size. The count above comes from
    // sampleCount, not from the length of this list.
    if (tables.constantSize == 0)
        for (const auto size : tables.sampleSizes)
            stsz.writeIntBigEndian ((int) size);

    // The chunk offsets point into the media data, which follows the movie box.
    auto buildMovie = [&] (juce::int64 mediaStart)
    {
        juce::MemoryOutputStream stco;
        stco.writeIntBigEndian ((int) tables.chunkOffsets.size());
        // A negative offset stands for the start of the media data and others are written
        // literally. Several negative entries make several chunks share the same bytes.
        for (const auto offset : tables.chunkOffsets)
            stco.writeIntBigEndian ((int) (offset < 0 ? mediaStart : offset));
        const auto stbl = box ("stbl", joined ({ fullBox ("stsd", 0, 0, stsd.getMemoryBlock()),
                                                 fullBox ("stts", 0, 0, stts.getMemoryBlock()),
                                                 fullBox ("stsc", 0, 0, stsc.getMemoryBlock()),
                                                 fullBox ("stsz", 0, 0, stsz.getMemoryBlock()),
                                                 fullBox ("stco", 0, 0, stco.getMemoryBlock()) }));
        juce::MemoryOutputStream dref;
        dref.writeIntBigEndian (1);
        // Flag 1 says the media is in this same file, so the entry carries no location.
        dref << fullBox ("url ", 0, 1, {});
        const auto minf = box ("minf", joined ({ fullBox ("smhd", 0, 0, juce::MemoryBlock (4, true)),
                                                 box ("dinf", fullBox ("dref", 0, 0, dref.getMemoryBlock())), stbl }));
        juce::MemoryOutputStream mdhd, hdlr, tkhd, mvhd;
        // Multiplied in 64 bits and then capped, because the claimed counts can go well past what
        // the 32-bit duration fields hold.
        const auto duration = (int) juce::jmin<juce::int64> (0x7fffffff, (juce::int64) tables.sttsCount * tables.sttsDelta);
        mdhd.writeIntBigEndian (0);
        mdhd.writeIntBigEndian (0);
        mdhd.writeIntBigEndian (44100);
        mdhd.writeIntBigEndian (duration);
        mdhd.writeShortBigEndian (0x55c4);
        mdhd.writeShortBigEndian (0);
        hdlr.writeIntBigEndian (0);
        hdlr.write (tables.handler, 4);
        hdlr.writeRepeatedByte (0, 13);
        const auto mdia = box ("mdia", joined ({ fullBox ("mdhd", 0, 0, mdhd.getMemoryBlock()),
                                                 fullBox ("hdlr", 0, 0, hdlr.getMemoryBlock()), minf }));
        tkhd.writeIntBigEndian (0);
        tkhd.writeIntBigEndian (0);
        tkhd.writeIntBigEndian (1);
        tkhd.writeIntBigEndian (0);
        // Track and movie durations are in the movie's 1000 units per second, not the media's
        // 44100. Dividing by 44 approximates that: 44100 becomes 1002.
        tkhd.writeIntBigEndian (duration / 44);
        tkhd.writeRepeatedByte (0, 8);
        tkhd.writeShortBigEndian (0);
        tkhd.writeShortBigEndian (0);
        tkhd.writeShortBigEndian (0x0100);
        tkhd.writeShortBigEndian (0);
        writeUnityMatrix (tkhd);
        tkhd.writeIntBigEndian (0);
        tkhd.writeIntBigEndian (0);
        mvhd.writeIntBigEndian (0);
        mvhd.writeIntBigEndian (0);
        mvhd.writeIntBigEndian (1000);
        mvhd.writeIntBigEndian (duration / 44);
        mvhd.writeIntBigEndian (0x10000);
        mvhd.writeShortBigEndian (0x0100);
        mvhd.writeRepeatedByte (0, 10);
        writeUnityMatrix (mvhd);
        mvhd.writeRepeatedByte (0, 24);
        mvhd.writeIntBigEndian (2);
        juce::MemoryOutputStream elst;
        elst.writeIntBigEndian ((int) tables.editCount);
        // All entries are identical, so each edit plays the same stretch of media again.
        for (juce::uint32 i = 0; i < tables.editCount; ++i)
        {
            elst.writeIntBigEndian ((int) tables.editDuration);
            elst.writeIntBigEndian (tables.editMediaTime);
            elst.writeIntBigEndian (0x10000); // rate 1.0
        }
        const auto edits = tables.editCount > 0 ? box ("edts", fullBox ("elst", 0, 0, elst.getMemoryBlock())) : juce::MemoryBlock();
        return box ("moov", joined ({ fullBox ("mvhd", 0, 0, mvhd.getMemoryBlock()),
                                      box ("trak", joined ({ fullBox ("tkhd", 0, 7, tkhd.getMemoryBlock()), edits, mdia })) }));
    };

    juce::MemoryOutputStream ftyp;
    ftyp.write ("M4A ", 4);
    ftyp.writeIntBigEndian (0);
    ftyp.write ("M4A isommp42", 12);
    const auto fileType = box ("ftyp", ftyp.getMemoryBlock());
    // The offsets depend on the movie's size, so it is built twice. The first pass only measures:
    // each offset takes four bytes whatever its value, so both passes have equal size. The extra 8
    // skips the media box header; a 28-byte file type and a 600-byte movie put the media at 636.
    const auto movieSize = (juce::int64) buildMovie (0).getSize();
    const auto mediaStart = (juce::int64) fileType.getSize() + movieSize + 8;
    return joined ({ fileType, buildMovie (mediaStart), box ("mdat", tables.mediaData) });
}

juce::MemoryBlock hugeSampleTableM4a()
{
    // Claims 89 million one-byte samples in one chunk, backed by 64 bytes. The constant size keeps
    // the file small, as no size per sample is listed.
    Mp4Tables tables;
    tables.sttsCount = 89000000;
    tables.samplesPerChunk = 89000000;
    tables.constantSize = 1;
    tables.sampleCount = 89000000;
    tables.chunkOffsets = { -1 };
    tables.mediaData = juce::MemoryBlock (64, true);
    return mp4Audio (tables);
}

juce::MemoryBlock repeatedChunksM4a()
{
    // All 4000 chunks point at the same 5000 bytes, so 20 million samples are described by a
    // 5000-byte media box and a 16000-byte offset list.
    Mp4Tables tables;
    tables.sttsCount = 4000 * 5000;
    tables.samplesPerChunk = 5000;
    tables.constantSize = 1;
    tables.sampleCount = 4000 * 5000;
    tables.chunkOffsets.assign (4000, -1);
    tables.mediaData = juce::MemoryBlock (5000, true);
    return mp4Audio (tables);
}

juce::MemoryBlock undecodablePacketsM4a (int numChunks, int samplesPerChunk)
{
    // Unlike the constant-size fixtures, this lists each sample's size, so the file grows by four
    // bytes a sample. The chunks share one run of media: 3 chunks of 5 samples make 15 packets
    // over 5 bytes. The product is taken as an int and must fit in one.
    Mp4Tables tables;
    const auto count = (juce::uint32) (numChunks * samplesPerChunk);
    tables.sttsCount = count;
    tables.samplesPerChunk = (juce::uint32) samplesPerChunk;
    tables.constantSize = 0;
    tables.sampleCount = count;
    tables.sampleSizes.assign (count, 1);
    tables.chunkOffsets.assign ((size_t) numChunks, -1);
    // 0xff bytes never begin a valid AAC frame.
    tables.mediaData.setSize ((size_t) samplesPerChunk);
    tables.mediaData.fillWith (0xff);
    return mp4Audio (tables);
}

juce::MemoryBlock withStrayEmptyTables (juce::MemoryBlock mp4)
{
    auto box = [] (const char* type, const juce::MemoryBlock& payload)
    {
        juce::MemoryOutputStream out;
        out.writeIntBigEndian ((int) payload.getSize() + 8);
        out.write (type, 4);
        out << payload;
        return out.getMemoryBlock();
    };
    // The 12 zero bytes are version and flags, constant size and sample count, so the table lists
    // nothing. It is appended at the top level, outside the movie box, where a reader that looks
    // for table boxes at any depth meets it after the real one.
    const auto emptySizes = box ("stsz", juce::MemoryBlock (12, true));
    const auto stray = box ("mdia", box ("minf", box ("stbl", emptySizes)));
    mp4.append (stray.getData(), stray.getSize());
    return mp4;
}

juce::MemoryBlock editListMultipliedM4a (juce::uint32 numSamples, juce::uint32 numEdits)
{
    Mp4Tables tables;
    tables.sttsCount = numSamples;
    tables.samplesPerChunk = numSamples;
    tables.constantSize = 1;
    tables.sampleCount = numSamples;
    tables.chunkOffsets = { -1 };
    tables.mediaData = juce::MemoryBlock (numSamples, true);
    tables.editCount = numEdits;
    // Edit durations use the movie's 1000 units per second, so each edit spans the whole media,
    // rounded down. With 100 samples and a delta of 1024 that is 2321. The 64-bit product keeps
    // large sample counts from wrapping before the division.
    tables.editDuration = (juce::uint32) ((juce::uint64) numSamples * tables.sttsDelta * 1000 / 44100);
    tables.editMediaTime = 0;
    return mp4Audio (tables);
}

juce::MemoryBlock emptyFragmentsM4a (int numFragments)
{
    juce::MemoryOutputStream out;
    out << editListMultipliedM4a (100, 0);
    out.preallocate (out.getDataSize() + (size_t) numFragments * 8);
    // Each fragment is a bare header whose size of 8 leaves no room for contents, added after an
    // ordinary file without edits.
    for (int i = 0; i < numFragments; ++i)
    {
        out.writeIntBigEndian (8);
        out.write ("moof", 4);
    }
    return out.getMemoryBlock();
}

juce::MemoryBlock cafWithPacketTable (juce::int64 numPackets, juce::uint32 bytesPerPacket)
{
    juce::MemoryOutputStream out;
    out.write ("caff", 4);
    out.writeShortBigEndian (1);
    out.writeShortBigEndian (0);
    out.write ("desc", 4);
    // The chunk sizes are true and must follow the fields: 8 + 4 + 5 * 4 = 32 here, and 8 + 8 + 4
    // + 4 = 24 for the packet table. That table has no entries after its header, however many
    // packets it claims.
    out.writeInt64BigEndian (32);
    out.writeDoubleBigEndian (44100.0);
    out.write ("lpcm", 4);
    out.writeIntBigEndian (2); // little-endian integers
    out.writeIntBigEndian ((int) bytesPerPacket);
    out.writeIntBigEndian (1);
    out.writeIntBigEndian (1);
    out.writeIntBigEndian (16);
    out.write ("pakt", 4);
    out.writeInt64BigEndian (24);
    out.writeInt64BigEndian (numPackets);
    // Packets and valid frames are the same number because the description sets one frame per
    // packet.
    out.writeInt64BigEndian (numPackets);
    out.writeIntBigEndian (0);
    out.writeIntBigEndian (0);
    out.write ("data", 4);
    out.writeInt64BigEndian (4 + 64);
    out.writeIntBigEndian (0);
    out.writeRepeatedByte (0x10, 64);
    return out.getMemoryBlock();
}

juce::MemoryBlock id3TagClaiming (juce::uint32 tagBytes, int fillerBytes)
{
    juce::MemoryOutputStream out;
    out.write ("ID3", 3);
    out.writeByte (4);
    out.writeByte (0);
    out.writeByte (0);
    // The size is stored seven bits to a byte, highest first, with each top bit clear: 257 becomes
    // 0, 0, 2, 1. Bits above the 28th are dropped. The claim is independent of the filler actually
    // written.
    for (int shift = 21; shift >= 0; shift -= 7)
        out.writeByte ((char) ((tagBytes >> shift) & 0x7f));
    out.writeRepeatedByte (0, (size_t) fillerBytes);
    return out.getMemoryBlock();
}

bool extendWithZeros (const juce::File& file, juce::int64 size)
{
   #if JUCE_WINDOWS
    juce::FileOutputStream out (file);
    if (! out.openedOk())
        return false;
    // Writes at most 1 MiB at a time, and nothing if the stream already stands at or past the
    // wanted size.
    while (out.getPosition() < size)
        out.writeRepeatedByte (0, (size_t) juce::jmin<juce::int64> (1 << 20, size - out.getPosition()));
    return true;
   #else
    // Growing a file this way makes the new part read as zeros. A size below the current length
    // would shorten the file instead.
    return ::truncate (file.getFullPathName().toRawUTF8(), (off_t) size) == 0;
   #endif
}

// Returns JSON of exactly the requested number of bytes, unless that is less than the fixed text
// needs, in which case the array stays at its single 0. The name is inserted unescaped, so it must
// not contain quotes or backslashes.
juce::String oversizedPresetText (int bytes, const juce::String& name)
{
    const auto head = "{\r\n  \"schema\": 1,\r\n  \"name\": \"" + name + "\",\r\n  \"category\": \"User\",\r\n  \"junk\": [0";
    const juce::String tail ("]\r\n}\r\n");
    const int body = juce::jmax (0, bytes - (int) head.getNumBytesAsUTF8() - (int) tail.getNumBytesAsUTF8());
    juce::MemoryOutputStream out;
    out << head;
    for (int i = 0; i < body / 2; ++i)
        out << ",0";
    // Each filler element takes two bytes, so an odd remainder is made up with a space, which JSON
    // allows there. A body of 7 is three elements and one space.
    if (body % 2 != 0)
        out << " ";
    out << tail;
    return out.toString();
}
} // namespace tessel::testing::hostile
