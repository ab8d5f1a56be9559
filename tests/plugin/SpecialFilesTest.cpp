// Names that are not regular files (folders, named pipes, devices, links to
// them, link loops) where a session, a folder listing or the user puts a
// file: each is refused at its open, with what it is, and nothing ever waits
// on a pipe or reads a device. And drives slower than any local one: waiting
// for the drive is not decoding work, and a drive too slow even for its own
// allowance is said to be so.
#include "HostileAudioFixtures.h"
#include "MediaFixture.h"
#include "NamedPipe.h"
#include "TemporaryMusicFolder.h"
#include "readers/AudioFileLoader.h"
#include "readers/DecodeBudget.h"
#include "readers/RegularFileInput.h"
#include "vault/FileNaming.h"
#include "vault/Presets.h"
#include "vault/SidecarMetadata.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace
{
using tessel::AudioFileLoader;
using tessel::DecodeBudget;
using tessel::RegularFileInput;
using Refusal = RegularFileInput::Refusal;
using namespace tessel::testing::hostile;

// A fixture whose folder already holds a named pipe called x.wav. Tests hand that pipe to one
// reader after another, and the check after the test body covers whatever they did with it.
class SpecialFiles : public ::testing::Test
{
protected:
    // The pipe is a member, so it has been made or has failed by the time this runs. Skipping here
    // keeps the test body from running at all.
    void SetUp() override
    {
        if (! pipe.wasMade())
            GTEST_SKIP() << "no named pipes here";
    }

    void TearDown() override
    {
        // A pipe opened the ordinary way for reading blocks until somebody writes to it. The test
        // body can pass and this can still fail the test.
        EXPECT_FALSE (pipe.wasWaitedOn()) << "the pipe was opened in a way that waits for a writer";
    }

    // A 16-bit stereo WAV of `frames` frames.
    juce::File writeWav (const juce::String& name, int frames)
    {
        // Each frame is two 16-bit samples, 4 bytes, so the 441 frames most tests ask for make
        // 1764 bytes of samples.
        const auto bytes = riffFile ({ { "fmt ", wavFormat (1, 2, 44100, 16) }, { "data", pcm16 (2, frames, false) } });
        const auto file = folder.getChildFile (name);
        EXPECT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        return file;
    }

    // The target need not exist yet, which is what lets a test build a loop of links. The flag
    // replaces a link that already has that name.
    juce::File link (const juce::String& name, const juce::File& target)
    {
        const auto file = folder.getChildFile (name);
        EXPECT_TRUE (target.createSymbolicLink (file, true));
        return file;
    }

    // These three depend on each other in this order: the reference needs the temporary folder and
    // the pipe needs the reference. They are destroyed in reverse, so the pipe goes before its
    // folder.
    TemporaryMusicFolder temporaryMusic { "special-files" };
    const juce::File& folder = temporaryMusic.folder();
    NamedPipe pipe { folder.getChildFile ("x.wav") };
};

TEST_F (SpecialFiles, OnlyARegularFileIsOpenedAndEverythingElseSaysWhatItIs)
{
    const auto wav = writeWav ("take.wav", 441);
    // The folder is named like a WAV file, so only a look at what it is can tell it apart.
    const auto subFolder = folder.getChildFile ("folder.wav");
    ASSERT_TRUE (subFolder.createDirectory());
    const auto loopA = folder.getChildFile ("loop-a.wav");
    // loop-b points at a loop-a that does not exist yet, and the next line closes the circle.
    // Following either link then never arrives at a file.
    link ("loop-b.wav", loopA);
    link ("loop-a.wav", folder.getChildFile ("loop-b.wav"));

    struct Case
    {
        const char* what;
        juce::File file;
        Refusal refusal;
        const char* loaderWords; // the import's reason; empty when it loads
    };
    // A link is judged by what it leads to: the one to the WAV loads, and the ones to the pipe and
    // the device are refused as a pipe and a device. A loop and a missing file lead to nothing, so
    // both are merely unreadable.
    const Case cases[] = {
        { "a WAV file", wav, Refusal::none, "" },
        { "a link to a WAV file", link ("to-take.wav", wav), Refusal::none, "" },
        { "a folder", subFolder, Refusal::folder, "it is a folder, not a file" },
        { "a named pipe", pipe.getFile(), Refusal::pipe, "it is a pipe, not a file" },
        { "a link to a named pipe", link ("to-pipe.wav", pipe.getFile()), Refusal::pipe, "it is a pipe, not a file" },
        { "/dev/zero", juce::File ("/dev/zero"), Refusal::device, "it is a device, not a file" },
        { "a link to /dev/urandom", link ("to-urandom.wav", juce::File ("/dev/urandom")), Refusal::device, "it is a device, not a file" },
        { "/dev/null", juce::File ("/dev/null"), Refusal::device, "it is a device, not a file" },
        { "a link loop", loopA, Refusal::unreadable, "the file could not be read" },
        { "nothing at all", folder.getChildFile ("absent.wav"), Refusal::unreadable, "the file could not be read" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        RegularFileInput input (c.file);
        EXPECT_EQ (input.getRefusal(), c.refusal);
        // Both rows that open expect the size of take.wav, since the link must report the length
        // of its target and not its own. Everything refused has length 0.
        EXPECT_EQ (input.getTotalLength(), c.refusal == Refusal::none ? wav.getSize() : 0);

        juce::MemoryBlock bytes;
        // The limit of 1048576 bytes is far above the size of the WAV, so tooLarge cannot stand in
        // for the refusal under test.
        EXPECT_EQ (RegularFileInput::readWhole (c.file, 1 << 20, bytes), c.refusal);

        juce::AudioBuffer<float> audio;
        int numSamples = 0;
        // /dev/zero and /dev/urandom have no end, so the load has to refuse them before it reads,
        // with the default limits in force.
        const auto report = AudioFileLoader::load (c.file, 0, 0, 44100.0, audio, numSamples, DecodeBudget::Limits());
        EXPECT_EQ (report.loaded, c.refusal == Refusal::none);
        EXPECT_EQ (report.describeFailure(), c.loaderWords);
    }
}

TEST_F (SpecialFiles, ASidecarOrPresetThatIsNoRegularFileIsPassedOverWithoutWaiting)
{
    const auto besidePipe = writeWav ("print.wav", 441);
    // The pipe is made at the very path where the sidecar of print.wav is looked for. The fixture
    // watches only its own pipe, so this one needs the separate check further down.
    NamedPipe sidecarPipe { tessel::naming::sidecarFileFor (besidePipe) };
    ASSERT_TRUE (sidecarPipe.wasMade());
    const auto besideDevice = writeWav ("print2.wav", 441);
    // Only the file name is passed on, because link() places it in the test folder, beside the
    // WAV.
    link (tessel::naming::sidecarFileFor (besideDevice).getFileName(), juce::File ("/dev/zero"));
    for (const auto& wav : { besidePipe, besideDevice })
    {
        tessel::sidecar::Recipe recipe;
        EXPECT_FALSE (tessel::sidecar::readRecipeBeside (wav, 441, recipe)) << wav.getFileName();
    }
    EXPECT_FALSE (sidecarPipe.wasWaitedOn());

    // A void value is how the preset reader says it got nothing.
    EXPECT_TRUE (tessel::presets::readPresetFile (pipe.getFile()).isVoid());
    EXPECT_TRUE (tessel::presets::readPresetFile (link ("zero.json", juce::File ("/dev/zero"))).isVoid());
}

TEST_F (SpecialFiles, AWholeReadStopsAtItsLimitAndAtTheSizeTheFileHadWhenOpened)
{
    const auto file = folder.getChildFile ("preset.json");
    ASSERT_TRUE (file.replaceWithText (juce::String::repeatedString ("x", 100)));
    juce::MemoryBlock bytes;
    // The limit is inclusive: 100 bytes pass at a limit of 100 and are refused at 99.
    EXPECT_EQ (RegularFileInput::readWhole (file, 100, bytes), Refusal::none);
    EXPECT_EQ (bytes.getSize(), 100u);
    // A refused read must leave the caller's block as it was, so this one starts with something to
    // lose.
    juce::MemoryBlock untouched ("kept", 4);
    EXPECT_EQ (RegularFileInput::readWhole (file, 99, untouched), Refusal::tooLarge);
    EXPECT_EQ (untouched.toString(), "kept");

    // A file that grows while it is read gives what it held at the open.
    RegularFileInput input (file);
    ASSERT_TRUE (file.appendText (juce::String::repeatedString ("y", 1000)));
    // The file now has 1100 bytes and the buffer has room for 2000, so a count of 100 can only
    // come from the size noted at the open.
    char buffer[2000];
    EXPECT_EQ (input.read (buffer, (int) sizeof (buffer)), 100);
    EXPECT_TRUE (input.isExhausted());
    // Position 101 exists in the file by now, but lies past the 100 bytes this input answers for.
    EXPECT_FALSE (input.setPosition (101));
}

//==============================================================================
TEST (DecodeWork, WaitingIsNotWorkAndWorkRunsOut)
{
    DecodeBudget::Limits limits;
    // Base and maximum are equal, so the work allowance is 0.1 s.
    limits.baseSeconds = 0.1;
    limits.maxSeconds = 0.1;
    DecodeBudget budget (1000, limits);
    // Three times the work allowance spent asleep, as a thread that waits on
    // a drive or is not given the processor is.
    std::this_thread::sleep_for (std::chrono::milliseconds (300));
    // 0.3 s have passed on the clock against an allowance of 0.1 s, so a budget that counted
    // elapsed time would fail here.
    EXPECT_TRUE (budget.inTime());

    // Work itself does run out (the guard only stops a budget that never does).
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    // volatile keeps the compiler from dropping the square roots, which would leave less work to
    // measure.
    volatile double sink = 0.0;
    while (budget.inTime() && std::chrono::steady_clock::now() < guard)
        for (int i = 0; i < 100000; ++i)
            sink = sink + std::sqrt ((double) i);
    // Had the guard ended the loop instead, the budget would still be in time and this would fail.
    EXPECT_EQ (budget.stopReason(), DecodeBudget::Stop::tooSlow);
}

// Plays a slow drive by sleeping in the hook the loader calls before each read, so no slow
// hardware is needed.
class SlowDrive : public ::testing::Test
{
protected:
    // A real WAV of three seconds, read in several passes, and an MP3.
    void SetUp() override
    {
        // 132300 frames at 44100 Hz are three seconds, or 529200 bytes of samples.
        const auto bytes = riffFile ({ { "fmt ", wavFormat (1, 2, 44100, 16) }, { "data", pcm16 (2, 132300, false) } });
        ASSERT_TRUE (wav.replaceWithData (bytes.getData(), bytes.getSize()));
        ASSERT_TRUE (tessel::testing::writeEncodedSine (mp3, "mp3", "libmp3lame", 44100, 1, 22050, 440.0, 0.5f));
    }

    // Loads with every read of the file held up by delay, counting the reads.
    AudioFileLoader::Report load (const juce::File& file, DecodeBudget::Limits limits, std::chrono::milliseconds delay)
    {
        // Starting from 0 lets a test that loads several files check the count of each on its own.
        reads = 0;
        // limits is a copy, so the hook does not end up in the caller's limits and reach a later
        // load.
        limits.beforeEachRead = [this, delay]
        {
            ++reads;
            std::this_thread::sleep_for (delay);
        };
        juce::AudioBuffer<float> audio;
        int numSamples = 0;
        return AudioFileLoader::load (file, 0, 0, 44100.0, audio, numSamples, limits);
    }

    TemporaryMusicFolder temporaryMusic { "slow-drive" };
    juce::File wav = temporaryMusic.folder().getChildFile ("take.wav");
    juce::File mp3 = temporaryMusic.folder().getChildFile ("take.mp3");
    std::atomic<int> reads { 0 };
};

TEST_F (SlowDrive, AFileReadSlowerThanTheWorkAllowanceLoads)
{
    DecodeBudget::Limits limits;
    // Two reads of 0.2 s already outlast these 0.3 s, so the load succeeds only if waiting is not
    // charged as work.
    limits.baseSeconds = 0.3;
    limits.maxSeconds = 0.3;
    const auto report = load (wav, limits, std::chrono::milliseconds (200));
    EXPECT_TRUE (report.loaded) << report.describeFailure();
    // Checks the test itself: with a single read, 0.2 s would stay under 0.3 s and the load would
    // prove nothing.
    EXPECT_GT (reads.load() * 0.2, limits.maxSeconds) << "the reads alone outlast the work allowance";
}

TEST_F (SlowDrive, ADriveSlowerThanItsOwnAllowanceIsNamedForWhatItIs)
{
    DecodeBudget::Limits limits;
    limits.readBaseSeconds = 0.05;
    // At this rate the bytes add practically nothing, so the drive has about 0.05 s in all and one
    // read held up for 0.1 s exceeds it.
    limits.readBytesPerSecondAllowance = 1.0e30;
    for (const auto& file : { wav, mp3 })
    {
        SCOPED_TRACE (file.getFileName());
        const auto report = load (file, limits, std::chrono::milliseconds (100));
        EXPECT_FALSE (report.loaded);
        EXPECT_EQ (report.stop, DecodeBudget::Stop::driveTooSlow);
        EXPECT_EQ (report.describeFailureOfFile(), "\"" + file.getFileName() + "\": its drive is too slow");
        EXPECT_EQ (reads.load(), 1) << "the first read that outlasts it is the last";
    }
}

TEST_F (SlowDrive, AStopRequestEndsASlowReadAtTheNextRead)
{
    std::atomic<bool> cancel { false };
    DecodeBudget::Limits limits;
    limits.cancel = &cancel;
    reads = 0;
    // This test calls the loader directly, because load() above would put its own hook over this
    // one. That is also why it resets the count itself.
    limits.beforeEachRead = [this, &cancel]
    {
        if (++reads == 2)
            cancel = true;
    };
    juce::AudioBuffer<float> audio;
    int numSamples = 0;
    const auto report = AudioFileLoader::load (wav, 0, 0, 44100.0, audio, numSamples, limits);
    EXPECT_FALSE (report.loaded);
    EXPECT_EQ (report.stop, DecodeBudget::Stop::cancelled);
    // The request comes during the second read, so a third would mean that the loader went on
    // after it.
    EXPECT_EQ (reads.load(), 2);
}
} // namespace
