#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// Small hand-made audio files with hostile figures in their headers, for the
// loader's tests and its measurement probe. Each is built byte by byte here.
namespace tessel::testing::hostile
{
// RIFF/WAVE and FORM/AIFF files built from chunks. A chunk's claimed length
// may differ from its payload; the container's own size may be given too.
struct Chunk
{
    juce::String id;
    juce::MemoryBlock payload;
    juce::int64 claimedLength = -1; // -1: the payload's size
};
juce::MemoryBlock riffFile (const std::vector<Chunk>& chunks, juce::int64 claimedRiffSize = -1,
                            const char* container = "RIFF");
juce::MemoryBlock aiffFile (const std::vector<Chunk>& chunks, juce::int64 claimedFormSize = -1,
                            const char* form = "AIFF");

// A PCM "fmt " payload; format 1 integer, 3 float. The block align is the
// bits' whole bytes per channel unless given.
juce::MemoryBlock wavFormat (int format, int channels, juce::uint32 rate, int bits, int blockAlign = -1);
// A WAVE_FORMAT_EXTENSIBLE payload with the given mask and sub-format (1 or 3).
juce::MemoryBlock extensibleWavFormat (int channels, juce::uint32 rate, int bits, juce::uint32 mask, int subFormat = 1);
// An AIFF "COMM" payload; with compression set it is the AIFF-C form.
juce::MemoryBlock aiffCommon (int channels, juce::uint32 frames, int bits, double rate, const char* compression = nullptr);
// An "SSND" payload: offset and block size, then the sample bytes.
juce::MemoryBlock aiffSoundData (const juce::MemoryBlock& samples, juce::uint32 offset = 0);
// Interleaved 16-bit frames of a square wave, little- or big-endian.
juce::MemoryBlock pcm16 (int channels, int frames, bool bigEndian);

// The inputs of the hostile-files findings, as small as the findings give them.
juce::MemoryBlock dividingFormatWav();        // fmt: rate 0xffffffff, 0x80000000 bytes/s, 65 bits (52 bytes)
juce::MemoryBlock cueBeyondRiffEndWav();      // RIFF size 8, a cue chunk claiming 2,000,000 points (24 bytes)
juce::MemoryBlock hugeCueLengthWav();         // RIFF size 8, a cue chunk claiming 4 GB (20 bytes)
juce::MemoryBlock markersBeyondFormEndAiff(); // FORM size 4, MARK claiming 65,535 markers
juce::MemoryBlock xmlOverrunWav (const char* chunkId); // "iXML" or "axml": "<a>" then 0xff (26 bytes)
juce::MemoryBlock shortCategoryAiff();        // a 5-byte "cate" chunk (26 bytes)
juce::MemoryBlock manyChannelsMaskZeroWav();  // extensible, 300 channels, mask 0

// A minimal MPEG-4 audio file (AAC, 44.1 kHz stereo) with the sample tables
// given: stts (count, delta), stsc (first chunk, samples per chunk), stsz
// (constant size, count, or a size per sample when constantSize is 0), stco
// (chunk offsets, -1 meaning the start of the media data).
struct Mp4Tables
{
    juce::uint32 sttsCount = 0, sttsDelta = 1024;
    juce::uint32 samplesPerChunk = 1;
    juce::uint32 constantSize = 0, sampleCount = 0;
    std::vector<juce::uint32> sampleSizes;
    std::vector<juce::int64> chunkOffsets;
    juce::MemoryBlock mediaData;
    // An edit list of editCount entries, each playing editDuration (in the
    // movie's 1/1000 s) from editMediaTime (-1: an empty edit); none when 0.
    juce::uint32 editCount = 0, editDuration = 0;
    juce::int32 editMediaTime = 0;
    // The track's handler ("soun", or "text" for a chapter track).
    const char* handler = "soun";
};
juce::MemoryBlock mp4Audio (const Mp4Tables& tables);
juce::MemoryBlock hugeSampleTableM4a();     // one chunk of 89 million one-byte samples (about 640 bytes)
juce::MemoryBlock repeatedChunksM4a();      // 4,000 chunks at one offset, 5,000 one-byte samples each
// Packets that all point at the same bytes and never decode, but whose tables
// fit the file: only a decode budget stops them.
juce::MemoryBlock undecodablePacketsM4a (int numChunks, int samplesPerChunk);
// numSamples one-byte samples and an edit list of numEdits entries that each
// play the whole track: the demuxer builds an index of edits x samples.
juce::MemoryBlock editListMultipliedM4a (juce::uint32 numSamples, juce::uint32 numEdits);
// A short MPEG-4 audio file followed by numFragments empty movie fragments
// (8 bytes each): the demuxer lists every one of them.
juce::MemoryBlock emptyFragmentsM4a (int numFragments);
// An MPEG-4 file with a stray media box of empty tables appended at the top
// level: the demuxer reads it into the track it has already indexed.
juce::MemoryBlock withStrayEmptyTables (juce::MemoryBlock mp4);

// A "caff" file with a packet table claiming numPackets of constant size.
juce::MemoryBlock cafWithPacketTable (juce::int64 numPackets, juce::uint32 bytesPerPacket);

// An ID3v2 tag header claiming tagBytes, followed by filler.
juce::MemoryBlock id3TagClaiming (juce::uint32 tagBytes, int fillerBytes);

// Makes file size bytes long; on systems that allow it the tail is sparse.
bool extendWithZeros (const juce::File& file, juce::int64 size);

// A user preset file of exactly the given size (when it is at least about 90
// bytes): a preset object named name with one large array of zeros under an
// unknown key.
juce::String oversizedPresetText (int bytes, const juce::String& name = "Heavy");
} // namespace tessel::testing::hostile
