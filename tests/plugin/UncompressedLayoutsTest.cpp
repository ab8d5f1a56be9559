// Every way a WAV or AIFF file lays out its samples reads back as the same
// values: the reader of our own has to keep what the framework's readers did.
#include "HostileAudioFixtures.h"
#include "TemporaryMusicFolder.h"
#include "readers/AudioFileLoader.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace
{
using namespace tessel::testing::hostile;

constexpr int frames = 600;

// Left and right: steps of 1/16 (exact in every format, 8-bit included),
// the right channel the negated left.
float leftValue (int i) { return (float) ((i % 16) - 8) / 16.0f; }
float rightValue (int i) { return -leftValue (i); }

enum class Kind
{
    unsignedInt,
    signedInt,
    floatingPoint
};

// Interleaved frames of `channels` channels (the first two as above, the
// rest silence) in `width`-byte containers holding `bits` significant bits
// (the bits below them set: they are no part of the sample).
juce::MemoryBlock samples (int channels, Kind kind, int width, bool bigEndian, int bits = 0)
{
    juce::MemoryOutputStream out;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
        {
            const double value = c == 0 ? leftValue (i) : c == 1 ? rightValue (i) : 0.0;
            juce::uint64 raw = 0;
            if (kind == Kind::floatingPoint && width == 4)
            {
                const auto f = (float) value;
                juce::uint32 bitsOf;
                std::memcpy (&bitsOf, &f, 4);
                raw = bitsOf;
            }
            else if (kind == Kind::floatingPoint)
                std::memcpy (&raw, &value, 8);
            else
            {
                const int used = bits > 0 ? bits : width * 8;
                auto scaled = (juce::int64) std::llround (value * std::ldexp (1.0, used - 1));
                if (kind == Kind::unsignedInt)
                    scaled += (juce::int64) 1 << (used - 1);
                const int padding = width * 8 - used;
                raw = (juce::uint64) scaled << padding | (((juce::uint64) 1 << padding) - 1); // left-justified in the container
            }
            for (int b = 0; b < width; ++b)
            {
                const int shift = 8 * (bigEndian ? width - 1 - b : b);
                out.writeByte ((char) ((raw >> shift) & 0xff));
            }
        }
    return out.getMemoryBlock();
}

juce::MemoryBlock wav (int format, int channels, int bits, const juce::MemoryBlock& data, int blockAlign = -1)
{
    return riffFile ({ { "fmt ", wavFormat (format, channels, 48000, bits, blockAlign) }, { "data", data } });
}

juce::MemoryBlock aiffC (const char* compression, int bits, const juce::MemoryBlock& data)
{
    return aiffFile ({ { "COMM", aiffCommon (2, frames, bits, 48000.0, compression) }, { "SSND", aiffSoundData (data) } },
                     -1, "AIFC");
}

juce::MemoryBlock rf64 (const char* container, bool withPlaceholderSize, juce::int64 claimedDataSize = -1)
{
    const auto data = samples (2, Kind::signedInt, 2, false);
    juce::MemoryOutputStream ds64;
    ds64.writeInt64 (0); // RIFF size
    ds64.writeInt64 (claimedDataSize >= 0 ? claimedDataSize : (juce::int64) data.getSize());
    ds64.writeInt64 (frames);
    ds64.writeInt (0);
    return riffFile ({ { "ds64", ds64.getMemoryBlock() },
                       { "fmt ", wavFormat (1, 2, 48000, 16) },
                       { "data", data, withPlaceholderSize ? 0xffffffffll : -1 } },
                     0xffffffffll, container);
}

// A stereo tone of amplitude 0.5 advancing by step radians a frame, length frames long.
juce::AudioBuffer<float> stereoTone (int length, double step)
{
    juce::AudioBuffer<float> tone (2, length);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            tone.setSample (c, i, 0.5f * (float) std::sin (step * i));
    return tone;
}

// What the framework's writer of format makes of audio, in 16 bits; empty
// when it could not.
juce::MemoryBlock writtenByFramework (juce::AudioFormat& format, const juce::AudioBuffer<float>& audio, double rate)
{
    juce::MemoryBlock bytes;
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::MemoryOutputStream (bytes, false), rate,
                                                                             (unsigned int) audio.getNumChannels(), 16, {}, 0));
    if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
        return {};
    writer.reset();
    return bytes;
}

class UncompressedLayouts : public ::testing::Test
{
protected:
    // Writes bytes as the named file and loads it, or a region of it, at rate.
    tessel::AudioFileLoader::Report load (const juce::String& name, const juce::MemoryBlock& bytes, double rate,
                                          juce::int64 start = 0, juce::int64 length = 0)
    {
        const auto file = folder.getChildFile (name);
        EXPECT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        loaded = {};
        loadedFrames = 0;
        return tessel::AudioFileLoader::load (file, start, length, rate, loaded, loadedFrames, tessel::DecodeBudget::Limits());
    }

    TemporaryMusicFolder temporaryMusic { "uncompressed-layouts" };
    const juce::File& folder = temporaryMusic.folder();
    // What the last load gave.
    juce::AudioBuffer<float> loaded;
    int loadedFrames = 0;
};

TEST_F (UncompressedLayouts, EveryLayoutReadsTheSameSamples)
{
    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
    };
    const auto pcm16le = samples (2, Kind::signedInt, 2, false);
    const auto pcm16be = samples (2, Kind::signedInt, 2, true);
    const Case cases[] = {
        { "pcm16.wav", wav (1, 2, 16, pcm16le) },
        { "unsigned8.wav", wav (1, 2, 8, samples (2, Kind::unsignedInt, 1, false)) },
        { "pcm24.wav", wav (1, 2, 24, samples (2, Kind::signedInt, 3, false)) },
        { "pcm32.wav", wav (1, 2, 32, samples (2, Kind::signedInt, 4, false)) },
        { "float32.wav", wav (3, 2, 32, samples (2, Kind::floatingPoint, 4, false)) },
        { "float64.wav", wav (3, 2, 64, samples (2, Kind::floatingPoint, 8, false)) },
        { "twentybits.wav", wav (1, 2, 20, samples (2, Kind::signedInt, 3, false, 20)) }, // 20 bits in 3 bytes
        // 24 bits in 4-byte slots with no extensible header: the block align is the stride.
        { "pcm24in32.wav", wav (1, 2, 24, samples (2, Kind::signedInt, 4, false, 24), 8) },
        { "extensible24.wav", riffFile ({ { "fmt ", extensibleWavFormat (2, 48000, 24, 3) }, { "data", samples (2, Kind::signedInt, 3, false) } }) },
        { "extensiblefloat.wav", riffFile ({ { "fmt ", extensibleWavFormat (2, 48000, 32, 3, 3) }, { "data", samples (2, Kind::floatingPoint, 4, false) } }) },
        { "fourchannels.wav", wav (1, 4, 16, samples (4, Kind::signedInt, 2, false)) },
        { "rf64.wav", rf64 ("RF64", true) },
        { "rf64exact.wav", rf64 ("RF64", false) },
        { "bw64.wav", rf64 ("BW64", true) },
        { "rf64cut.wav", rf64 ("RF64", true, std::numeric_limits<juce::int64>::max()) }, // holds less than it claims
        { "datafirst.wav", riffFile ({ { "data", pcm16le }, { "fmt ", wavFormat (1, 2, 48000, 16) } }) },
        { "unfinished.wav", riffFile ({ { "fmt ", wavFormat (1, 2, 48000, 16) }, { "data", pcm16le } }, 0) },
        { "pcm16.aiff", aiffFile ({ { "COMM", aiffCommon (2, frames, 16, 48000.0) }, { "SSND", aiffSoundData (pcm16be) } }) },
        { "pcm8.aiff", aiffFile ({ { "COMM", aiffCommon (2, frames, 8, 48000.0) }, { "SSND", aiffSoundData (samples (2, Kind::signedInt, 1, true)) } }) },
        { "pcm24.aiff", aiffFile ({ { "COMM", aiffCommon (2, frames, 24, 48000.0) }, { "SSND", aiffSoundData (samples (2, Kind::signedInt, 3, true)) } }) },
        { "offset.aiff", aiffFile ({ { "SSND", aiffSoundData (pcm16be, 12) }, { "COMM", aiffCommon (2, frames, 16, 48000.0) } }) },
        { "none.aifc", aiffC ("NONE", 16, pcm16be) },
        { "sowt.aifc", aiffC ("sowt", 16, pcm16le) },
        { "raw.aifc", aiffC ("raw ", 8, samples (2, Kind::unsignedInt, 1, true)) },
        { "fl32.aifc", aiffC ("fl32", 32, samples (2, Kind::floatingPoint, 4, true)) },
        { "fl64.aifc", aiffC ("fl64", 64, samples (2, Kind::floatingPoint, 8, true)) },
        // Integers named by their width and byte order rather than NONE/sowt.
        { "in24.aifc", aiffC ("in24", 24, samples (2, Kind::signedInt, 3, true)) },
        { "in32.aifc", aiffC ("in32", 32, samples (2, Kind::signedInt, 4, true)) },
        { "42ni.aifc", aiffC ("42ni", 24, samples (2, Kind::signedInt, 3, false)) },
        { "23ni.aifc", aiffC ("23ni", 32, samples (2, Kind::signedInt, 4, false)) },
        // A recorder that never finished its header: RIFF and data sizes 0.
        { "crashed.wav", riffFile ({ { "fmt ", wavFormat (1, 2, 48000, 16) }, { "data", pcm16le, 0 } }, 0) },
        { "crashedriffsized.wav", riffFile ({ { "fmt ", wavFormat (1, 2, 48000, 16) }, { "data", pcm16le, 0 } }) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto name = juce::String (c.name);
        if (name.endsWith (".aifc"))
            name = name.replace (".aifc", ".aif");
        const auto file = folder.getChildFile (name);
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));

        juce::AudioBuffer<float> audio;
        int numSamples = 0;
        ASSERT_TRUE (tessel::AudioFileLoader::load (file, 0, 0, 48000.0, audio, numSamples));
        ASSERT_EQ (numSamples, frames);
        // Steps of 1/16 are exact in every encoding: any difference is a misread.
        int wrong = 0;
        for (int i = 0; i < frames; ++i)
            wrong += audio.getSample (0, i) != leftValue (i) || audio.getSample (1, i) != rightValue (i);
        EXPECT_EQ (wrong, 0);
    }
}

namespace
{
// The tail the plain sub-formats share, and one of a format of someone else's.
const unsigned char plainTail[12] = { 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
const unsigned char foreignTail[12] = { 0x8a, 0x41, 0xd3, 0x11, 0x9c, 0x27, 0x00, 0x60, 0x08, 0x3a, 0x04, 0x43 };

// A mono extensible format chunk naming its sample format by this GUID.
juce::MemoryBlock extensibleFormatWithGuid (juce::uint32 code, const unsigned char (&tail)[12], int bits = 16)
{
    juce::MemoryOutputStream out;
    out << wavFormat (0xfffe, 1, 48000, bits);
    out.writeShort (22);
    out.writeShort ((short) bits);
    out.writeInt (4);
    out.writeInt ((int) code);
    out.write (tail, sizeof (tail));
    return out.getMemoryBlock();
}
} // namespace

TEST_F (UncompressedLayouts, FormatsItCannotReadAreRefusedSayingWhy)
{
    const auto pcm = samples (1, Kind::signedInt, 2, false);
    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        juce::String reason;
    };
    const juce::String damaged = "its header is damaged";
    auto unsupported = [] (const char* encoding) { return "its encoding is not supported (" + juce::String (encoding) + ")"; };
    const juce::MemoryBlock list (12, true);
    const Case cases[] = {
        { "adpcm.wav", wav (2, 1, 4, pcm), unsupported ("Microsoft ADPCM") },
        { "mp3.wav", wav (0x55, 1, 0, pcm), unsupported ("MP3 in WAV") },
        { "oddtag.wav", wav (0x1234, 1, 16, pcm), unsupported ("WAV format 0x1234") },
        { "float16.wav", wav (3, 1, 16, pcm), unsupported ("16-bit floating point") },
        { "fourbytesplusone.wav", wav (1, 1, 40, pcm), unsupported ("40-bit integer PCM") },
        { "slow.wav", riffFile ({ { "fmt ", wavFormat (1, 1, 500, 16) }, { "data", pcm } }), unsupported ("a sample rate of 500 Hz") },
        { "nodata.wav", riffFile ({ { "fmt ", wavFormat (1, 1, 48000, 16) } }), damaged },
        { "noformat.wav", riffFile ({ { "data", pcm } }), damaged },
        { "shortformat.wav", riffFile ({ { "fmt ", juce::MemoryBlock (14, true) }, { "data", pcm } }), damaged },
        { "zerochannels.wav", wav (1, 0, 16, pcm), damaged },
        { "zerorate.wav", riffFile ({ { "fmt ", wavFormat (1, 1, 0, 16) }, { "data", pcm } }), damaged },
        // An empty data chunk followed by another chunk is empty, not unfinished.
        { "emptydata.wav", riffFile ({ { "fmt ", wavFormat (1, 1, 48000, 16) }, { "data", {} }, { "LIST", list } }), "it holds no audio" },
        { "ulaw.aif", aiffC ("ulaw", 8, pcm), unsupported ("AIFF-C compression 'ulaw'") },
        { "nocommon.aif", aiffFile ({ { "SSND", aiffSoundData (pcm) } }), damaged },
        { "wrongform.aif", aiffFile ({ { "COMM", aiffCommon (2, frames, 16, 48000.0) }, { "SSND", aiffSoundData (pcm) } }, -1, "8SVX"),
          "its content is not what its name says" },
        // Extensible files whose sub-format only looks like PCM or float: a
        // foreign GUID that starts as theirs do, or their tail with a longer code.
        { "foreignguid-pcm.wav", riffFile ({ { "fmt ", extensibleFormatWithGuid (1, foreignTail) }, { "data", pcm } }), unsupported ("a WAV sub-format it does not know") },
        { "foreignguid-float.wav", riffFile ({ { "fmt ", extensibleFormatWithGuid (3, foreignTail, 32) }, { "data", pcm } }), unsupported ("a WAV sub-format it does not know") },
        { "widecode.wav", riffFile ({ { "fmt ", extensibleFormatWithGuid (0x00010001, plainTail) }, { "data", pcm } }), unsupported ("a WAV sub-format it does not know") },
        // Block aligns the bits cannot be laid out in: frames that do not
        // split into one slot per channel, slots narrower than the bits, and
        // slots wider than any sample of their kind is stored in.
        { "noblockalign.wav", wav (1, 2, 16, pcm, 0), damaged },
        { "oddframes.wav", wav (1, 2, 24, pcm, 7), damaged },
        { "narrowslots.wav", wav (1, 2, 16, pcm, 2), damaged },
        { "eightbyteslots.wav", wav (1, 2, 24, pcm, 16), unsupported ("24-bit integer PCM in 8-byte slots") },
        { "eightbitsintwobytes.wav", wav (1, 1, 8, pcm, 2), unsupported ("8-bit integer PCM in 2-byte slots") },
        { "floatinwideslots.wav", wav (3, 2, 32, pcm, 16), unsupported ("32-bit floating point in 8-byte slots") },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto report = load (c.name, c.bytes, 48000.0);
        EXPECT_FALSE (report.loaded);
        EXPECT_EQ (report.describeFailure(), c.reason);
        EXPECT_EQ (report.describeFailureOfFile(), "\"" + juce::String (c.name) + "\": " + c.reason);
    }
}

// A file that holds less than its headers claim loads what it holds, and the
// report says it ended early, with where, whenever that cut the region short.
TEST_F (UncompressedLayouts, AFileThatEndedEarlySaysHowMuchOfItWasThere)
{
    // A WAV whose data chunk claims claimedFrames and holds heldFrames.
    auto wavClaiming = [] (juce::uint32 rate, int channels, int bits, juce::int64 heldFrames, juce::int64 claimedFrames)
    {
        const int frameBytes = channels * bits / 8;
        juce::MemoryBlock data ((size_t) (heldFrames * frameBytes));
        data.fillWith (0x40);
        return riffFile ({ { "fmt ", wavFormat (1, channels, rate, bits) }, { "data", data, claimedFrames * frameBytes } },
                         4 + 8 + 16 + 8 + claimedFrames * frameBytes);
    };
    // The first bytes of a whole stereo tone written by the framework.
    auto firstBytesOf = [] (juce::AudioFormat&& format, int length, double fraction)
    {
        const auto bytes = writtenByFramework (format, stereoTone (length, 0.05), 44100.0);
        return juce::MemoryBlock (bytes.getData(), (size_t) ((double) bytes.getSize() * fraction));
    };

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        double rate;
        juce::int64 start, length;
        juce::int64 claimed; // frames its headers claim when it ended early, -1 when it did not
        const char* words;   // what the report says, when checked
    };
    // The first 30,000 bytes of 75 s of 24-bit stereo at 48 kHz: 4,992 frames.
    const auto seventyFive = [&] { auto b = wavClaiming (48000, 2, 24, 4993, 75 * 48000); return juce::MemoryBlock (b.getData(), 30000); }();
    const Case cases[] = {
        { "seventy-five.wav", seventyFive, 48000.0, 0, 0, 75 * 48000, "the file ended early: 0.1 s of its 75 s" },
        { "seventy-five-from-a-point.wav", seventyFive, 48000.0, 4000, 0, 75 * 48000, nullptr },
        { "seventy-five-region-past-its-end.wav", seventyFive, 48000.0, 4000, 48000, 75 * 48000, nullptr },
        // The region asked for lies wholly in what is there: nothing is missing.
        { "seventy-five-region-within.wav", seventyFive, 48000.0, 0, 1000, -1, nullptr },
        // 12.5 s of 40 minutes, and 61 s of 75: that one loses nothing a slot keeps (it is cut at 60 s).
        { "forty-minutes.wav", wavClaiming (8000, 1, 8, 100000, 40 * 60 * 8000), 8000.0, 0, 0, 40 * 60 * 8000,
          "the file ended early: 12.5 s of its 40 min" },
        { "past-a-minute.wav", wavClaiming (8000, 1, 8, 61 * 8000, 75 * 8000), 8000.0, 0, 0, -1, nullptr },
        // A recorder that never finished its header claims nothing it lacks.
        { "unfinished.wav", riffFile ({ { "fmt ", wavFormat (1, 2, 44100, 16) }, { "data", pcm16 (2, 3000, false), 0 } }, 0),
          44100.0, 0, 0, -1, nullptr },
        { "whole.wav", wavClaiming (44100, 2, 16, 3000, 3000), 44100.0, 0, 0, -1, nullptr },
        { "half.aiff", firstBytesOf (juce::AiffAudioFormat(), 20000, 0.5), 44100.0, 0, 0, 20000, nullptr },
        { "half.flac", firstBytesOf (juce::FlacAudioFormat(), 20000, 0.5), 44100.0, 0, 0, 20000, nullptr },
        { "whole.flac", firstBytesOf (juce::FlacAudioFormat(), 20000, 1.0), 44100.0, 0, 0, -1, nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto report = load (c.name, c.bytes, c.rate, c.start, c.length);
        ASSERT_TRUE (report.loaded);
        const bool endedEarly = c.claimed >= 0;
        EXPECT_EQ (report.endedEarly, endedEarly);
        EXPECT_EQ (report.describeEarlyEnd().isNotEmpty(), endedEarly);
        if (endedEarly)
        {
            EXPECT_EQ (report.framesHeld, c.start + loadedFrames) << "where its audio ended";
            EXPECT_EQ (report.framesClaimed, c.claimed);
        }
        if (c.words != nullptr)
        {
            EXPECT_EQ (report.describeEarlyEnd(), c.words);
        }
    }
}

// The lossless and the lossy decoders start a region where it is asked for.
TEST_F (UncompressedLayouts, FlacAndOggRegionsStartWhereAsked)
{
    const int length = 200000;
    juce::AudioBuffer<float> ramp (1, length);
    for (int i = 0; i < length; ++i)
        ramp.setSample (0, i, (float) ((i % 4096) - 2048) / 4096.0f);

    for (const auto* extension : { ".flac", ".ogg" })
    {
        SCOPED_TRACE (extension);
        const auto file = folder.getChildFile (juce::String ("ramp") + extension);
        {
            std::unique_ptr<juce::AudioFormat> format;
            if (juce::String (extension) == ".flac")
                format = std::make_unique<juce::FlacAudioFormat>();
            else
                format = std::make_unique<juce::OggVorbisAudioFormat>();
            auto stream = std::make_unique<juce::FileOutputStream> (file);
            std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream.get(), 48000.0, 1, 16, {}, 0));
            ASSERT_NE (writer, nullptr);
            stream.release();
            ASSERT_TRUE (writer->writeFromAudioSampleBuffer (ramp, 0, length));
        }
        juce::AudioBuffer<float> audio;
        int numSamples = 0;
        ASSERT_TRUE (tessel::AudioFileLoader::load (file, 150000, 1000, 48000.0, audio, numSamples));
        EXPECT_EQ (numSamples, 1000);
        if (juce::String (extension) == ".flac")
        {
            for (const int i : { 0, 1, 500, 999 })
                EXPECT_NEAR (audio.getSample (0, i), ramp.getSample (0, 150000 + i), 1.0e-4f) << i;
        }

        EXPECT_FALSE (tessel::AudioFileLoader::load (file, length + 10, 0, 48000.0, audio, numSamples)) << "past the end";
        ASSERT_TRUE (tessel::AudioFileLoader::load (file, length - 100, 0, 48000.0, audio, numSamples));
        EXPECT_EQ (numSamples, 100) << "to the end";
    }
}

TEST_F (UncompressedLayouts, ACutFlacGivesTheFramesItHolds)
{
    const int length = 48000;
    const auto tone = stereoTone (length, 0.01);
    juce::FlacAudioFormat flac;
    const auto bytes = writtenByFramework (flac, tone, 48000.0);
    ASSERT_GT (bytes.getSize(), 0u);
    const auto file = folder.getChildFile ("cut.flac");
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize() / 2));

    juce::AudioBuffer<float> audio;
    int numSamples = 0;
    ASSERT_TRUE (tessel::AudioFileLoader::load (file, 0, 0, 48000.0, audio, numSamples));
    EXPECT_GT (numSamples, length / 4);
    EXPECT_LT (numSamples, length * 3 / 4);
    EXPECT_NEAR (audio.getSample (0, numSamples / 2), tone.getSample (0, numSamples / 2), 1.0e-3f);
}
} // namespace
