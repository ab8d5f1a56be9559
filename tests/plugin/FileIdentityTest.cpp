// A file is read as what its bytes are, whatever its name says, and a file
// that cannot be read is refused with its name and a reason a user can act on.
#include "HostileAudioFixtures.h"
#include "MediaFixture.h"
#include "TemporaryMusicFolder.h"
#include "readers/AudioFileLoader.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

namespace
{
using tessel::AudioFileLoader;

// Loads ask for this rate, and the fixture's tones are one second long, so a complete lossless
// load holds exactly this many samples.
constexpr int rate = 44100;

class FileIdentity : public ::testing::Test
{
protected:
    // Clears both outputs first, so a refused load cannot leave the samples of the load before it
    // to be checked. The zero after start is the length, which asks for everything from there on.
    AudioFileLoader::Report load (const juce::File& file, juce::int64 start = 0)
    {
        audio = {};
        numSamples = 0;
        return AudioFileLoader::load (file, start, 0, rate, audio, numSamples, tessel::DecodeBudget::Limits());
    }

    // One second of a 440 Hz sine at 0.5, mono, through one of the framework's writers.
    juce::File writeWithFramework (juce::AudioFormat& format, const juce::String& name)
    {
        const auto file = folder.getChildFile (name);
        auto stream = std::make_unique<juce::FileOutputStream> (file);
        // Only the Ogg format gets a quality index other than 0, picked by its name. The tone is
        // lossy there, so its level is checked with a wider tolerance later.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (stream.get(), rate, 1, 16, {}, format.getFormatName().contains ("Ogg") ? 8 : 0));
        if (writer == nullptr)
            return {};
        // A writer that was created owns the stream and deletes it. Releasing earlier would leak
        // the stream when no writer comes back, and not releasing would delete it twice.
        stream.release();
        juce::AudioBuffer<float> sine (1, rate);
        for (int i = 0; i < rate; ++i)
            sine.setSample (0, i, 0.5f * (float) std::sin (2.0 * M_PI * 440.0 * i / rate));
        // The writer is destroyed on return, which finishes and closes the file before the caller
        // reads it. A failed write gives an empty File, which the callers' existence checks catch.
        return writer->writeFromAudioSampleBuffer (sine, 0, rate) ? file : juce::File();
    }

    // Makes the same one-second tone for containers and encoders given by name. As above, failure
    // is an empty File and not a test failure at this point.
    juce::File writeEncoded (const juce::String& name, const char* container, const char* encoder)
    {
        const auto file = folder.getChildFile (name);
        return tessel::testing::writeEncodedSine (file, container, encoder, rate, 1, rate, 440.0, 0.5f) ? file : juce::File();
    }

    TemporaryMusicFolder temporaryMusic { "file-identity" };
    // Refers into temporaryMusic, so it must stay declared after it: members are initialised in
    // declaration order.
    const juce::File& folder = temporaryMusic.folder();
    juce::AudioBuffer<float> audio;
    int numSamples = 0;
};

// Each content is copied to a name with another format's extension, so a loader that went by the
// extension would pick the wrong reader.
TEST_F (FileIdentity, FilesLoadAsWhatTheirBytesAreWhateverTheirName)
{
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat vorbis;
    const auto flacFile = writeWithFramework (flac, "content.flac");

    // FLAC after an ID3 tag, as some taggers leave it.
    const auto tagged = folder.getChildFile ("tagged.flac");
    {
        juce::MemoryBlock bytes = tessel::testing::hostile::id3TagClaiming (64, 64);
        juce::MemoryBlock flacBytes;
        // Also stops the test when the FLAC file could not be written, since an empty File has no
        // data to load.
        ASSERT_TRUE (flacFile.loadFileAsData (flacBytes));
        bytes.append (flacBytes.getData(), flacBytes.getSize());
        ASSERT_TRUE (tagged.replaceWithData (bytes.getData(), bytes.getSize()));
    }

    struct Case
    {
        juce::File content;
        const char* renamedTo;
        // Lossy encoders may pad the ends and shift the level a little, so these rows are compared
        // with tolerances; the others must keep their exact length.
        bool lossy;
    };
    // The files are written while this array is being built, so a missing encoder only shows at
    // the existence check in the loop.
    const Case cases[] = {
        { writeWithFramework (wav, "content.wav"), "wav-named.flac", false },
        { writeWithFramework (aiff, "content.aiff"), "aiff-named.wav", false },
        { flacFile, "flac-named.wav", false },
        { tagged, "tagged-flac-named.mp3", false },
        { writeWithFramework (vorbis, "content.ogg"), "ogg-named.flac", true },
        { writeEncoded ("content.mp3", "mp3", "libmp3lame"), "mp3-named.wav", true },
        { writeEncoded ("content.m4a", "ipod", "aac"), "m4a-named.ogg", true },
        { writeEncoded ("content.caf", "caf", "pcm_s16be"), "caf-named.aiff", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.renamedTo);
        ASSERT_TRUE (c.content.existsAsFile());
        const auto renamed = folder.getChildFile (c.renamedTo);
        ASSERT_TRUE (c.content.copyFileTo (renamed));
        const auto report = load (renamed);
        ASSERT_TRUE (report.loaded) << report.describeFailure();
        // Lossy rows may be off by 2400 samples, about 54 ms at 44100; with a tolerance of 0 the
        // count must be exactly 44100.
        EXPECT_NEAR (numSamples, rate, c.lossy ? 2400 : 0);
        // Measures the middle half, samples 11025 to 33074, to stay clear of what an encoder does
        // at the ends. The peak there should be the sine's 0.5.
        EXPECT_NEAR (audio.getMagnitude (0, rate / 4, rate / 2), 0.5f, c.lossy ? 0.06f : 0.001f);
    }
}

// The first two rows hold the same bytes under .wav and .txt: the reason depends on whether the
// name promised audio.
TEST_F (FileIdentity, RefusalsNameTheFileAndSayWhy)
{
    const auto text = folder.getChildFile ("notes.wav");
    ASSERT_TRUE (text.replaceWithText ("this is not audio at all, just some words in a file"));
    const auto textNamedText = folder.getChildFile ("notes.txt");
    ASSERT_TRUE (text.copyFileTo (textNamedText));
    const auto empty = folder.getChildFile ("empty.mp3");
    ASSERT_TRUE (empty.create());

    const auto notAudio = "its content is not audio in a format Tessel reads (WAV, AIFF, FLAC, Ogg Vorbis, MP3, M4A, CAF)";
    struct Case
    {
        juce::File file;
        juce::int64 start;
        juce::String reason;
    };
    // The short.caf row starts at 5 * 44100 = 220500, far past its 44100 samples. absent.wav is
    // never created, so it stands for a file that cannot be opened.
    const Case cases[] = {
        { text, 0, "its content is not what its name says" },
        { textNamedText, 0, notAudio },
        { empty, 0, "it holds no audio" },
        { writeEncoded ("short.caf", "caf", "pcm_s16be"), 5 * rate, "the region asked for starts after its audio ends" },
        { folder.getChildFile ("absent.wav"), 0, "the file could not be read" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file.getFileName());
        const auto report = load (c.file, c.start);
        EXPECT_FALSE (report.loaded);
        EXPECT_EQ (report.describeFailureOfFile(), "\"" + c.file.getFileName() + "\": " + c.reason);
    }

    // Encodings inside formats it reads: the codec is named.
    const auto opus = folder.getChildFile ("voice.ogg");
    // Written directly because writeEncoded is fixed at 44100 and Opus does not take that rate;
    // 48000 is one it does.
    ASSERT_TRUE (tessel::testing::writeEncodedSine (opus, "ogg", "libopus", 48000, 1, 48000, 440.0, 0.5f));
    const auto ac3 = writeEncoded ("film.m4a", "mp4", "ac3");
    ASSERT_TRUE (ac3.existsAsFile());
    for (const auto& [file, encoding] : { std::pair<juce::File, juce::String> { opus, "Ogg Opus" }, { ac3, "AC-3" } })
    {
        SCOPED_TRACE (file.getFileName());
        const auto report = load (file);
        EXPECT_FALSE (report.loaded);
        // The opening words and the codec's name are checked apart, so the text around the name
        // may vary.
        EXPECT_TRUE (report.describeFailure().startsWith ("its encoding is not supported (")) << report.describeFailure();
        EXPECT_TRUE (report.describeFailure().contains (encoding)) << report.describeFailure();
    }
}
} // namespace

namespace
{
// A region far into a compressed file is reached by the container's seek: the
// same samples as a decode from the start gives, for a fraction of the work.
TEST_F (FileIdentity, ARegionFarIntoACompressedFileIsReachedBySeekingWithTheSameSamples)
{
    // A low rate keeps a minute of audio small: 62 s is 496000 samples.
    constexpr int lowRate = 8000;
    constexpr int seconds = 62;
    struct Case
    {
        const char* name;
        const char* container;
        const char* encoder;
    };
    const Case cases[] = {
        { "far.mp3", "mp3", "libmp3lame" },
        { "far.m4a", "ipod", "aac" },
        { "far.caf", "caf", "pcm_s16be" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = folder.getChildFile (c.name);
        ASSERT_TRUE (tessel::testing::writeEncodedSine (file, c.container, c.encoder, lowRate, 1, seconds * lowRate, 440.0, 0.5f));

        juce::AudioBuffer<float> whole, region;
        int wholeSamples = 0, regionSamples = 0;
        const tessel::DecodeBudget::Limits limits;
        const auto fromStart = AudioFileLoader::load (file, 0, 0, lowRate, whole, wholeSamples, limits);
        ASSERT_TRUE (fromStart.loaded);
        // A load without a length stops at 60 s here, 480000 samples, although the file holds 62
        // s.
        ASSERT_EQ (wholeSamples, 60 * lowRate);

        // The region covers samples 400000 to 439999, inside the 480000 of the whole decode, so
        // the comparison loop never reads past its end.
        const juce::int64 start = 50 * lowRate, length = 5 * lowRate;
        const auto seeked = AudioFileLoader::load (file, start, length, lowRate, region, regionSamples, limits);
        ASSERT_TRUE (seeked.loaded) << seeked.describeFailure();
        ASSERT_EQ (regionSamples, length);
        float worst = 0.0f;
        for (int i = 0; i < regionSamples; ++i)
            worst = juce::jmax (worst, std::abs (region.getSample (0, i) - whole.getSample (0, (int) start + i)));
        // At 8000 Hz a 440 Hz tone of 0.5 differs by up to about 0.17 between neighbouring
        // samples, so a region starting one sample off fails this clearly.
        EXPECT_LT (worst, 1.0e-3f) << "the region starts on the same sample";
        // A second before the region and the region itself, not 50 seconds.
        EXPECT_LT (seeked.packetsDecoded * 4, fromStart.packetsDecoded);
    }
}
} // namespace
