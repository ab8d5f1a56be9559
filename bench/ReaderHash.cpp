// One hash of what every reader decodes, for comparing two builds: a change
// that must not change what is read leaves every line the same.
//
//   TesselReaderHash [folder]
//
// Writes the audio fixtures of the tests (uncompressed layouts, FLAC, Ogg
// Vorbis, MP3, .m4a, .caf, mono and stereo, and hostile inputs) into a
// temporary folder (or into folder, where they are kept), loads each whole and as a region at 44.1 kHz and at
// 48 kHz, and prints per load whether it loaded, the frames it gave and a
// 64-bit FNV-1a hash of the output's float bits. Each fixture's line "input"
// hashes its bytes, so a difference there is the fixture's, not the reader's.
// Not a test.
#include "HostileAudioFixtures.h"
#include "MediaFixture.h"
#include "readers/AudioFileLoader.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>

namespace
{
using namespace tessel::testing::hostile;

// Running 64-bit FNV-1a state. Calls to add() chain, so feeding data in pieces gives the same
// value as feeding it at once. With nothing added it keeps its starting value, and that is what
// main() prints for a load that failed.
struct Fnv1a
{
    std::uint64_t value = 0xcbf29ce484222325ull;

    void add (const void* data, size_t size)
    {
        const auto* bytes = static_cast<const unsigned char*> (data);
        for (size_t i = 0; i < size; ++i)
            value = (value ^ bytes[i]) * 0x100000001b3ull;
    }
};

// Channel c of the test signal at frame i: a tone of its own per channel and a
// high partial, so resampling and channel order both show in the hash.
double signal (int c, int i, double rate)
{
    // Time comes from the frame index over the rate, so the tones keep their pitch at every file
    // rate. Channel 0 carries 440 Hz, channel 1 660 Hz, channel 3 1100 Hz; c also shifts the
    // partial's phase by c radians. The amplitudes add up to 0.7 at most, so the signal stays
    // clear of full scale.
    const double t = i / rate;
    const double pi2 = 2.0 * juce::MathConstants<double>::pi;
    return 0.5 * std::sin (pi2 * (440.0 + 220.0 * c) * t) + 0.2 * std::sin (pi2 * 5300.0 * t + c);
}

// How samples() turns a value into bits. Integers may have any whole byte width used here;
// floatingPoint needs a width of 4 or 8.
enum class Kind
{
    unsignedInt,
    signedInt,
    floatingPoint
};

// Interleaved frames of the signal in `width`-byte samples.
juce::MemoryBlock samples (int channels, int frames, double rate, Kind kind, int width, bool bigEndian)
{
    // Each sample is first brought into the low bytes of a 64-bit integer, whatever its kind, so
    // that one loop at the end can write all the layouts in either byte order.
    juce::MemoryOutputStream out;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
        {
            const double value = signal (c, i, rate);
            juce::uint64 raw = 0;
            // Four-byte floats are narrowed before their bits are copied. The next branch copies
            // all eight bytes of the double, so it relies on the width being 8.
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
                // Half the integer range: 32768 for 16 bits. The positive side is held one step
                // lower, at 32767, because two's complement has no +32768.
                const double full = std::ldexp (1.0, width * 8 - 1);
                auto scaled = (juce::int64) juce::jlimit (-full, full - 1.0, std::round (value * full));
                // Unsigned samples are centred on half scale: with 8 bits, silence becomes 128 and
                // the range -128..127 becomes 0..255.
                if (kind == Kind::unsignedInt)
                    scaled += (juce::int64) full;
                // A negative number wraps to its two's complement form here, so its low bytes are
                // already the right ones for any narrower width.
                raw = (juce::uint64) scaled;
            }
            // Shifts for a 3-byte sample run 0, 8, 16 when little-endian and 16, 8, 0 when
            // big-endian.
            for (int b = 0; b < width; ++b)
                out.writeByte ((char) ((raw >> (8 * (bigEndian ? width - 1 - b : b))) & 0xff));
        }
    return out.getMemoryBlock();
}

juce::MemoryBlock wav (int format, int channels, int rate, int bits, Kind kind)
{
    // One and a half seconds in integer arithmetic: 22050 Hz gives 33075 frames.
    const int frames = rate * 3 / 2;
    return riffFile ({ { "fmt ", wavFormat (format, channels, (juce::uint32) rate, bits) },
                       { "data", samples (channels, frames, rate, kind, bits / 8, false) } });
}

juce::MemoryBlock extensibleWav (int channels, int rate, int bits, int subFormat)
{
    const int frames = rate * 3 / 2;
    // The sample kind follows subFormat, so the two cannot disagree: 3 gives floats, anything else
    // signed integers. With 3, bits has to be 32 or 64 to suit samples().
    const auto kind = subFormat == 3 ? Kind::floatingPoint : Kind::signedInt;
    return riffFile ({ { "fmt ", extensibleWavFormat (channels, (juce::uint32) rate, bits, channels == 1 ? 4u : 3u, subFormat) },
                       { "data", samples (channels, frames, rate, kind, bits / 8, false) } });
}

// AIFF, or AIFF-C when compression is given ("NONE", "sowt", "fl32").
juce::MemoryBlock aiff (int channels, int rate, int bits, const char* compression = nullptr)
{
    const int frames = rate * 3 / 2;
    // Of the compressions used here, "sowt" alone stores its samples little-endian. A null
    // compression is plain AIFF and must be tested before strcmp.
    const bool littleEndian = compression != nullptr && std::strcmp (compression, "sowt") == 0;
    const bool isFloat = compression != nullptr && std::strcmp (compression, "fl32") == 0;
    const auto data = samples (channels, frames, rate, isFloat ? Kind::floatingPoint : Kind::signedInt, bits / 8, ! littleEndian);
    // The frame count in COMM and the samples in SSND come from the same frames value, so the
    // header agrees with the data.
    return aiffFile ({ { "COMM", aiffCommon (channels, (juce::uint32) frames, bits, rate, compression) },
                       { "SSND", aiffSoundData (data) } },
                     -1, compression != nullptr ? "AIFC" : "AIFF");
}

// The framework's Ogg writer numbers its stream at random (and its random
// source cannot be seeded): every page gets serial 1 and its checksum again,
// so that every run writes the same bytes.
void fixOggSerial (juce::MemoryBlock& bytes)
{
    auto* data = static_cast<unsigned char*> (bytes.getData());
    const size_t size = bytes.getSize();
    size_t page = 0;
    // Walks page by page. An Ogg page header has 27 fixed bytes, so fewer bytes left, or a missing
    // "OggS" mark, ends the walk; an empty block is left as it is.
    while (page + 27 <= size && std::memcmp (data + page, "OggS", 4) == 0)
    {
        // Byte 26 counts the entries of the segment table that follows the fixed header, and the
        // entries add up to the body's size. Two segments of 255 and 10 bytes make a page of 27 +
        // 2 + 265 = 294 bytes.
        const size_t segments = data[page + 26];
        size_t length = 27 + segments;
        for (size_t i = 0; i < segments && page + 27 + i < size; ++i)
            length += data[page + 27 + i];
        // A page that runs past the end is left untouched, since its checksum could not be
        // computed over all its bytes.
        if (page + length > size)
            return;
        const unsigned char serial[4] = { 1, 0, 0, 0 };
        std::memcpy (data + page + 14, serial, 4);
        // The checksum covers the whole page, with its own four bytes counted as zero and the new
        // serial already in place. Both writes must therefore come before the loop below.
        std::memset (data + page + 22, 0, 4);
        juce::uint32 crc = 0;
        for (size_t i = 0; i < length; ++i)
        {
            // Ogg's CRC-32 takes the highest bit first, starts at zero and has no final inversion,
            // unlike the common zip variant, so a stock CRC-32 routine would not match. The result
            // is stored lowest byte first.
            crc ^= (juce::uint32) data[page + i] << 24;
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04c11db7u : crc << 1;
        }
        for (int b = 0; b < 4; ++b)
            data[page + 22 + (size_t) b] = (unsigned char) (crc >> (8 * b));
        page += length;
    }
}

// A file written by the framework's FLAC or Ogg Vorbis writer.
juce::MemoryBlock writtenByFramework (const char* extension, int channels, int rate, int bits)
{
    const int frames = rate * 3 / 2;
    juce::AudioBuffer<float> audio (channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            audio.setSample (c, i, (float) signal (c, i, rate));

    std::unique_ptr<juce::AudioFormat> format;
    // Any extension other than "flac" gets the Ogg Vorbis writer, while the tests further down
    // look at the first letter for 'o'.
    if (juce::String (extension) == "flac")
        format = std::make_unique<juce::FlacAudioFormat>();
    else
        format = std::make_unique<juce::OggVorbisAudioFormat>();
    juce::MemoryBlock bytes;
    {
        // The writer lives in this inner scope because its destructor finishes the file. Only
        // after that is bytes complete and ready for fixOggSerial(). The last argument picks a
        // quality option for Ogg and is 0 for FLAC.
        std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (
            new juce::MemoryOutputStream (bytes, false), rate, (unsigned int) channels, bits, {}, extension[0] == 'o' ? 5 : 0));
        // An empty block signals failure; bytesOf() turns it into a fixture that could not be
        // written.
        if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (audio, 0, frames))
            return {};
    }
    if (extension[0] == 'o')
        fixOggSerial (bytes);
    return bytes;
}

juce::MemoryBlock firstHalf (const juce::MemoryBlock& bytes)
{
    // The header stays as it was, so the file still announces the full length while half of its
    // bytes are gone.
    return juce::MemoryBlock (bytes.getData(), bytes.getSize() / 2);
}

struct Fixture
{
    // Serves as the file's name in the folder and as the label of its output lines, so it has to
    // be unique: a second fixture of the same name would overwrite the first file.
    const char* name;
    // Writes the fixture to the file; false when it could not.
    std::function<bool (const juce::File&)> write;
};

std::function<bool (const juce::File&)> bytesOf (std::function<juce::MemoryBlock()> make)
{
    // The bytes are made when the fixture is written, not when the table is built, so one
    // fixture's data is in memory at a time. make is captured by copy because the returned
    // function outlives this call.
    return [make] (const juce::File& file)
    {
        const auto bytes = make();
        return bytes.getSize() > 0 && file.replaceWithData (bytes.getData(), bytes.getSize());
    };
}

std::function<bool (const juce::File&)> encoded (const char* container, const char* encoder, int rate, int channels)
{
    // The captures copy the pointers, not the text, so container and encoder must outlive the
    // returned function, as string literals do.
    return [=] (const juce::File& file)
    { return tessel::testing::writeEncodedSine (file, container, encoder, rate, channels, rate * 3 / 2, 440.0, 0.5f); };
}

std::vector<Fixture> fixtures()
{
    // The order here is the order of the printed lines, so moving an entry shows up when two
    // outputs are compared line by line.
    return {
        { "pcm16-mono.wav", bytesOf ([] { return wav (1, 1, 44100, 16, Kind::signedInt); }) },
        { "pcm16-stereo.wav", bytesOf ([] { return wav (1, 2, 48000, 16, Kind::signedInt); }) },
        { "u8-mono.wav", bytesOf ([] { return wav (1, 1, 22050, 8, Kind::unsignedInt); }) },
        { "pcm24-stereo.wav", bytesOf ([] { return wav (1, 2, 96000, 24, Kind::signedInt); }) },
        { "pcm32-stereo.wav", bytesOf ([] { return wav (1, 2, 44100, 32, Kind::signedInt); }) },
        { "float32-stereo.wav", bytesOf ([] { return wav (3, 2, 48000, 32, Kind::floatingPoint); }) },
        { "float64-mono.wav", bytesOf ([] { return wav (3, 1, 32000, 64, Kind::floatingPoint); }) },
        { "ext24-stereo.wav", bytesOf ([] { return extensibleWav (2, 48000, 24, 1); }) },
        { "extfloat-mono.wav", bytesOf ([] { return extensibleWav (1, 44100, 32, 3); }) },
        { "four-channels.wav", bytesOf ([] { return wav (1, 4, 48000, 16, Kind::signedInt); }) },
        { "pcm16-stereo.aiff", bytesOf ([] { return aiff (2, 44100, 16); }) },
        { "pcm24-mono.aiff", bytesOf ([] { return aiff (1, 48000, 24); }) },
        { "none-stereo.aifc", bytesOf ([] { return aiff (2, 48000, 16, "NONE"); }) },
        { "sowt-mono.aifc", bytesOf ([] { return aiff (1, 44100, 16, "sowt"); }) },
        { "fl32-stereo.aifc", bytesOf ([] { return aiff (2, 96000, 32, "fl32"); }) },
        { "16-mono.flac", bytesOf ([] { return writtenByFramework ("flac", 1, 44100, 16); }) },
        { "24-stereo.flac", bytesOf ([] { return writtenByFramework ("flac", 2, 48000, 24); }) },
        { "mono.ogg", bytesOf ([] { return writtenByFramework ("ogg", 1, 44100, 16); }) },
        { "stereo.ogg", bytesOf ([] { return writtenByFramework ("ogg", 2, 48000, 16); }) },
        { "mpeg1-stereo.mp3", encoded ("mp3", "libmp3lame", 44100, 2) },
        { "mpeg2-mono.mp3", encoded ("mp3", "libmp3lame", 22050, 1) },
        { "mpeg25-mono.mp3", encoded ("mp3", "libmp3lame", 8000, 1) },
        { "aac-stereo.m4a", encoded ("ipod", "aac", 48000, 2) },
        { "aac-mono.m4a", encoded ("ipod", "aac", 44100, 1) },
        { "alac-stereo.m4a", encoded ("ipod", "alac", 44100, 2) },
        { "pcm-mono.caf", encoded ("caf", "pcm_s16be", 32000, 1) },
        { "alac-stereo.caf", encoded ("caf", "alac", 48000, 2) },
        { "pcm24in32-stereo.wav", bytesOf ([] {
              // Samples of 24 declared bits in four bytes each, eight per stereo frame. samples()
              // scales to the full 32 bits, so the byte below the declared 24 carries signal too.
              const int frames = 44100 * 3 / 2;
              return riffFile ({ { "fmt ", wavFormat (1, 2, 44100, 24, 8) }, { "data", samples (2, frames, 44100, Kind::signedInt, 4, false) } });
          }) },
        { "aac-fragments.m4a", [] (const juce::File& file)
          { return tessel::testing::writeEncodedSine (file, "mp4", "aac", 44100, 2, 44100 * 3 / 2, 440.0, 0.5f, "movflags=empty_moov:frag_duration=100000"); } },
        // Hostile inputs: most are refused; those with audio give what they hold.
        { "cut.flac", bytesOf ([] { return firstHalf (writtenByFramework ("flac", 2, 48000, 16)); }) },
        { "cut.wav", bytesOf ([] { return firstHalf (wav (1, 2, 44100, 16, Kind::signedInt)); }) },
        { "dividing.wav", bytesOf (dividingFormatWav) },
        { "cue-points.wav", bytesOf (cueBeyondRiffEndWav) },
        { "cue-length.wav", bytesOf (hugeCueLengthWav) },
        { "markers.aiff", bytesOf (markersBeyondFormEndAiff) },
        { "ixml.wav", bytesOf ([] { return xmlOverrunWav ("iXML"); }) },
        { "cate.aiff", bytesOf (shortCategoryAiff) },
        { "channels.wav", bytesOf (manyChannelsMaskZeroWav) },
        { "table.m4a", bytesOf (hugeSampleTableM4a) },
        { "chunks.m4a", bytesOf (repeatedChunksM4a) },
        { "packets.caf", bytesOf ([] { return cafWithPacketTable (2000000000ll, 4); }) },
        { "undecodable.m4a", bytesOf ([] { return undecodablePacketsM4a (400, 50); }) },
        { "id3.mp3", bytesOf ([] { return id3TagClaiming (91, 90); }) },
        { "fragments.m4a", bytesOf ([] { return emptyFragmentsM4a (1000); }) },
        { "claims-more.wav", bytesOf ([] {
              // The data holds one second, 48000 frames of 6 bytes or 288000 bytes, against the
              // 21600000 bytes, 75 seconds' worth, given as the chunk's third value.
              auto bytes = riffFile ({ { "fmt ", wavFormat (1, 2, 48000, 24) }, { "data", samples (2, 48000, 48000, Kind::signedInt, 3, false), 75 * 48000 * 6 } });
              return bytes;
          }) },
    };
}

struct Load
{
    const char* name;
    // The rate asked of the loader for its output, independent of the file's own rate.
    double rate;
    juce::int64 start, length; // in file frames
};

// Whole loads pass 0 for both start and length. The regions cover file frames 4410 to 26459, so
// their place in time depends on the file: the start is 0.1 s at 44.1 kHz but about 0.046 s at 96
// kHz. The 8000 Hz fixture lasts 1.5 s, some 12000 frames, so there the region reaches past the
// end.
constexpr Load loads[] = {
    { "44100-whole", 44100.0, 0, 0 },
    { "48000-whole", 48000.0, 0, 0 },
    { "44100-region", 44100.0, 4410, 22050 },
    { "48000-region", 48000.0, 4410, 22050 },
};
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;

    const bool keep = argc > 1;
    // A relative argument is resolved against the working directory; an absolute path is taken as
    // it stands. The temporary folder gets a name not yet in use, so the deletion at the end does
    // not touch an older folder.
    const auto folder = keep ? juce::File::getCurrentWorkingDirectory().getChildFile (argv[1])
                             : juce::File::getSpecialLocation (juce::File::tempDirectory)
                                   .getNonexistentChildFile ("tessel-reader-hash", {}, false);
    // A folder that already exists counts as success, so a named folder can be used again and its
    // fixtures are replaced.
    if (! folder.createDirectory())
    {
        std::fprintf (stderr, "cannot create %s\n", folder.getFullPathName().toRawUTF8());
        return 1;
    }

    std::printf ("%-20s %-12s %-6s %8s  %s\n", "fixture", "load", "loaded", "frames", "hash");
    // Counts fixtures that could not be written, which alone set the exit code at the end. A
    // refused load is a result to compare, not a failure.
    int failures = 0;
    for (const auto& fixture : fixtures())
    {
        const auto file = folder.getChildFile (fixture.name);
        if (! fixture.write (file))
        {
            std::printf ("%-20s %-12s could not be written\n", fixture.name, "input");
            ++failures;
            continue;
        }
        juce::MemoryBlock bytes;
        // Hashes the file as read back from disk, which also covers the encoded fixtures, whose
        // bytes never pass through this program's own buffers.
        file.loadFileAsData (bytes);
        Fnv1a input;
        input.add (bytes.getData(), bytes.getSize());
        // On an input line the frames column holds the file's size in bytes.
        std::printf ("%-20s %-12s %-6s %8d  %016" PRIx64 "\n", fixture.name, "input", "-", (int) bytes.getSize(), input.value);

        for (const auto& load : loads)
        {
            juce::AudioBuffer<float> audio;
            int frames = 0;
            const bool loaded = tessel::AudioFileLoader::load (file, load.start, load.length, load.rate, audio, frames);
            Fnv1a output;
            // Channels are hashed one after the other, so swapped channels change the value. The
            // loop runs to the frames the loader reported, not to the buffer's own length.
            if (loaded)
                for (int c = 0; c < audio.getNumChannels(); ++c)
                    for (int i = 0; i < frames; ++i)
                    {
                        const float sample = audio.getSample (c, i);
                        juce::uint32 bitsOf;
                        std::memcpy (&bitsOf, &sample, 4);
                        // Taking the bytes by shifts fixes their order, so the hash does not
                        // depend on the machine's byte order. Hashing bits rather than values also
                        // tells 0.0 from -0.0.
                        const unsigned char little[4] = { (unsigned char) bitsOf, (unsigned char) (bitsOf >> 8),
                                                          (unsigned char) (bitsOf >> 16), (unsigned char) (bitsOf >> 24) };
                        output.add (little, 4);
                    }
            std::printf ("%-20s %-12s %-6s %8d  %016" PRIx64 "\n", fixture.name, load.name, loaded ? "yes" : "no",
                         loaded ? frames : 0, output.value);
        }
    }
    std::fflush (stdout);
    if (! keep)
        folder.deleteRecursively();
    return failures == 0 ? 0 : 1;
}
