/*
 * Checks the WAV files that a TesselProcessor writes by reading them back with JUCE and comparing
 * them with the audio that went in. The WavWriting fixture sends the Music folder to a temporary
 * one and plants known audio in slots; Printing builds on it with a short swell made from source
 * slot 0. The tests cover plain writes, slot exports and prints, along with their names, their
 * numbering and what is left after a failure. The folder override holds for the whole process, so
 * it is set before each test and cleared after it.
 */
#include "platform/KnownFolders.h"
#include "processor/TesselProcessor.h"
#include "vault/UserFolders.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#if ! JUCE_WINDOWS
 #include <csignal>
 #include <sys/resource.h>
#endif

namespace
{
// What readWav found. The defaults, above all a length of -1, match no real file, so a failed read
// shows up in the checks.
struct ReadBack
{
    juce::AudioBuffer<float> audio;
    double rate = 0.0;
    unsigned int bits = 0, channels = 0;
    juce::int64 length = -1;
};

ReadBack readWav (const juce::File& file)
{
    ReadBack result;
    juce::WavAudioFormat wav;
    // With true JUCE deletes the stream when the file cannot be read as WAV; otherwise the reader
    // owns it. Either way nothing is left to free here.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (file), true));
    if (reader == nullptr)
        return result;
    result.rate = reader->sampleRate;
    result.bits = reader->bitsPerSample;
    result.channels = reader->numChannels;
    result.length = reader->lengthInSamples;
    result.audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&result.audio, 0, (int) reader->lengthInSamples, 0, true, true);
    return result;
}

class WavWriting : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (root.createDirectory());
        // The folder is only named, not created: some tests check that it never appears, others
        // put a plain file in its place.
        tessel::platform::setMusicFolderOverride (root.getChildFile ("Music"));
        processor.prepareToPlay (44100.0, 512);
    }

    void TearDown() override
    {
        // Clears the override before the folder goes, so that no later test is pointed at a
        // deleted path.
        tessel::platform::clearMusicFolderOverride();
        root.deleteRecursively();
    }

    // Left a sine, right a quieter ramp: a channel swap cannot pass unnoticed.
    static juce::AudioBuffer<float> distinctChannels (int samples)
    {
        // Both channels stay within 0.8 of zero, so 24-bit samples hold them without clipping. The
        // right one climbs from -0.5 to just under -0.25.
        juce::AudioBuffer<float> audio (2, samples);
        for (int i = 0; i < samples; ++i)
        {
            audio.setSample (0, i, 0.8f * std::sin (0.05f * (float) i));
            audio.setSample (1, i, -0.5f + (float) i / (float) samples * 0.25f);
        }
        return audio;
    }

    static void fill (SlotRecord& slot, const juce::AudioBuffer<float>& audio, SlotStatus status, const juce::String& name)
    {
        // Makes a copy, so resampling the slot later does not change the caller's audio.
        slot.audio.makeCopyOf (audio);
        slot.numSamples = audio.getNumSamples();
        slot.status = status;
        slot.name = name;
        slot.sampleRate = 44100.0;
    }

    // The random part keeps test runs at the same time out of each other's folder.
    juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("tessel-wav-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
    // Initialised from root, so it has to come after it. It is not created here either; writing
    // the first file makes it.
    juce::File folder = root.getChildFile ("out");
    TesselProcessor processor;
};

TEST_F (WavWriting, RoundTripKeepsDepthChannelsRateLengthAndOrder)
{
    struct Case { int samples; double rate; };
    // Three rates, with a single sample as the shortest file that can be written.
    for (const auto& c : { Case { 4410, 44100.0 }, Case { 4801, 48000.0 }, Case { 1, 96000.0 } })
    {
        SCOPED_TRACE (c.rate);
        const auto audio = distinctChannels (c.samples);
        const juce::File written (processor.writeWavFile (audio, c.samples, c.rate, folder, "Trip"));
        ASSERT_TRUE (written.existsAsFile());

        const auto back = readWav (written);
        EXPECT_EQ (back.bits, 24u);
        EXPECT_EQ (back.channels, 2u);
        EXPECT_EQ (back.rate, c.rate);
        EXPECT_EQ (back.length, c.samples);
        // The largest error over both channels, so that one check covers all samples.
        float worst = 0.0f;
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < c.samples; ++i)
                worst = std::max (worst, std::abs (back.audio.getSample (channel, i) - audio.getSample (channel, i)));
        EXPECT_LT (worst, 1.0e-6f); // 24-bit steps are 1.2e-7
        // Frees the name "Trip" for the next case.
        written.deleteFile();
    }
}

TEST_F (WavWriting, MonoAudioIsWrittenAsStereoAndARatelessSlotAtTheProcessorRate)
{
    juce::AudioBuffer<float> mono (1, 100);
    mono.clear();
    // The one sample that is not zero has to show up in the right channel as well.
    mono.setSample (0, 10, 0.5f);
    const auto back = readWav (juce::File (processor.writeWavFile (mono, 100, 48000.0, folder, "Mono")));
    ASSERT_EQ (back.channels, 2u);
    EXPECT_NEAR (back.audio.getSample (1, 10), 0.5f, 1.0e-6f);

    fill (processor.sourceSlots[0], distinctChannels (64), SlotStatus::loadedSource, "Kick");
    // A rate of 0 is not usable in a file, so the export falls back to the 44100 given to
    // prepareToPlay.
    processor.sourceSlots[0].sampleRate = 0.0;
    const auto exported = readWav (juce::File (processor.exportSlotToWav (0, false, folder)));
    EXPECT_EQ (exported.rate, 44100.0);
}

TEST_F (WavWriting, NeverOverwritesAndNumbersClashesInBrackets)
{
    ASSERT_TRUE (folder.createDirectory());
    // Index 2 is written as 03, counted from one, and the space in the slot's name is dropped.
    const auto existing = folder.getChildFile ("Tessel_Print03_Swell2bar.wav");
    ASSERT_TRUE (existing.replaceWithText ("keep me"));
    fill (processor.printSlots[2], distinctChannels (300), SlotStatus::print, "Swell 2bar");

    // The text file takes the plain name by merely existing. Numbering starts at 2, and the next
    // export finds (2) taken and goes on to (3).
    EXPECT_EQ (processor.exportSlotToWav (2, true, folder), folder.getChildFile ("Tessel_Print03_Swell2bar(2).wav").getFullPathName());
    EXPECT_EQ (processor.exportSlotToWav (2, true, folder), folder.getChildFile ("Tessel_Print03_Swell2bar(3).wav").getFullPathName());
    EXPECT_EQ (existing.loadFileAsString(), "keep me");
    EXPECT_EQ (readWav (folder.getChildFile ("Tessel_Print03_Swell2bar(3).wav")).length, 300);

    // The angle brackets and spaces go from the file name, as not every file system takes them.
    fill (processor.sourceSlots[0], distinctChannels (10), SlotStatus::loadedSource, " <Kick> ");
    EXPECT_EQ (juce::File (processor.exportSlotToWav (0, false, folder)).getFileName(), "Tessel_Source01_Kick.wav");
}

TEST_F (WavWriting, NothingIsWrittenForEmptyMissingOrOutOfRangeSlots)
{
    processor.sourceSlots[1].status = SlotStatus::missingFile;
    processor.sourceSlots[1].name = "Gone";
    struct Case { int index; bool isPrint; };
    for (const auto& c : { Case { 0, false }, Case { 1, false }, Case { 0, true }, Case { -1, false }, Case { 8, true } })
        EXPECT_TRUE (processor.exportSlotToWav (c.index, c.isPrint, folder).isEmpty()) << c.index;

    juce::AudioBuffer<float> audio (2, 10);
    // The count passed in decides, not the buffer, which holds 10 samples.
    EXPECT_TRUE (processor.writeWavFile (audio, 0, 44100.0, folder, "Nothing").isEmpty());
    EXPECT_FALSE (folder.exists()); // not even the folder
}

TEST_F (WavWriting, AFileStandingWhereTheFolderShouldBeFailsCleanly)
{
    const auto blocker = root.getChildFile ("blocker");
    ASSERT_TRUE (blocker.replaceWithText ("a plain file"));
    const auto audio = distinctChannels (1000);

    // First the file itself is given as the folder, then a path below it; neither can be turned
    // into a folder.
    for (const auto& target : { blocker, blocker.getChildFile ("deeper") })
        EXPECT_TRUE (processor.writeWavFile (audio, 1000, 44100.0, target, "Take").isEmpty()) << target.getFullPathName();

    EXPECT_EQ (blocker.loadFileAsString(), "a plain file");
    EXPECT_EQ (root.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

#if ! JUCE_WINDOWS
// Lets this process write files of at most `bytes` bytes, as a nearly full disk would.
class ScopedFileSizeLimit
{
public:
    explicit ScopedFileSizeLimit (rlim_t bytes)
    {
        // By default this signal ends the process when a write passes the limit. Ignored, it lets
        // the write fail with an error that the processor can handle.
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        getrlimit (RLIMIT_FSIZE, &previous);
        rlimit limited = previous;
        // Only the soft limit is lowered. The hard one stays, so the destructor can raise the
        // limit again without special rights.
        limited.rlim_cur = bytes;
        active = setrlimit (RLIMIT_FSIZE, &limited) == 0;
    }
    ~ScopedFileSizeLimit()
    {
        // The limit goes back first; with the handler restored earlier, a write in between could
        // still end the process.
        setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }
    // Tells whether the limit took hold. Without it the export would succeed and the test would
    // prove nothing.
    bool active = false;

private:
    rlimit previous {};
    void (*previousHandler) (int) = nullptr;
};

TEST_F (WavWriting, AWriteThatRunsOutOfSpaceLeavesNothingBehindAndTheSlotAsItWas)
{
    fill (processor.sourceSlots[0], distinctChannels (44100), SlotStatus::loadedSource, "Long");
    juce::String result;
    {
        // 44100 samples of 2 channels at 3 bytes are 264600 bytes against 65536 allowed, so the
        // write fails part way. The block lifts the limit before the checks.
        const ScopedFileSizeLimit limit (64 * 1024); // the slot needs about 265 kB
        ASSERT_TRUE (limit.active);
        result = processor.exportSlotToWav (0, false, folder);
    }
    EXPECT_TRUE (result.isEmpty());
    // The part already written has to be deleted, or it would pass for a finished export.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 0);
    EXPECT_EQ (processor.sourceSlots[0].numSamples, 44100);

    // Without the limit the same export succeeds.
    EXPECT_EQ (readWav (juce::File (processor.exportSlotToWav (0, false, folder))).length, 44100);
}
#endif

TEST_F (WavWriting, ExportsReadACopyWhilePrepareToPlayResamplesTheSlot)
{
    // A tenth of a second: 4410 samples at 44100 Hz become 4800 at 48000, the only two pairs
    // accepted below.
    fill (processor.sourceSlots[0], distinctChannels (4410), SlotStatus::loadedSource, "Busy");
    std::atomic<bool> hostDone { false };
    std::thread host ([&] {
        for (int i = 0; i < 10; ++i)
        {
            processor.prepareToPlay (i % 2 == 0 ? 48000.0 : 44100.0, 512);
            std::this_thread::yield(); // give the exporter a chance at the lock
        }
        hostDone = true;
    });

    int exports = 0;
    // Goes on until the host thread is done, and for at least three exports in case it finishes
    // early.
    while (! hostDone.load() || exports < 3)
    {
        const juce::File written (processor.exportSlotToWav (0, false, folder));
        const auto back = readWav (written);
        // Whichever rate it caught, the file is whole and self-consistent.
        EXPECT_TRUE ((back.rate == 44100.0 && back.length == 4410) || (back.rate == 48000.0 && back.length == 4800))
            << back.rate << " " << back.length;
        // Keeps numbered copies from piling up over an unknown number of passes.
        written.deleteFile();
        ++exports;
    }
    // The loop uses only EXPECT, which does not return early, so the join is reached; destroying a
    // thread that was not joined would end the program.
    host.join();
}

TEST (PrintSlotChoice, LowestEmptySlotElseTheActivePrint)
{
    // The index in the bank is the position in the string. In "ppppppmp" the missing file at 6 is
    // not free, so the choice falls to the active slot 0; an active index of 9 is brought down to
    // 7.
    struct Case { const char* used; int active; int expected; };
    // used: one character per slot, '.' empty, 'p' print, 'm' missing file.
    const Case cases[] = {
        { "........", 0, 0 },
        { "pp.ppppp", 0, 2 },
        { "m.......", 0, 1 }, // a missing-file slot is in use
        { "pppppppp", 5, 5 },
        { "ppppppmp", 0, 0 },
        { "pppppppp", 9, 7 }, // a stray active index stays inside the bank
    };
    for (const auto& c : cases)
    {
        std::array<SlotRecord, 8> bank;
        for (size_t i = 0; i < 8; ++i)
            bank[i].status = c.used[i] == '.' ? SlotStatus::empty : c.used[i] == 'p' ? SlotStatus::print : SlotStatus::missingFile;
        EXPECT_EQ (TesselProcessor::choosePrintSlot (bank, c.active), c.expected) << c.used << " active " << c.active;
    }
}

class Printing : public WavWriting
{
protected:
    void SetUp() override
    {
        // Has to come first: it sets the Music folder and prepares the processor that the rest
        // relies on.
        WavWriting::SetUp();
        // A plain swell: no engines, one bar at 120 BPM, named after no preset.
        processor.delayFlavor = 0;
        processor.reverbFlavor = 0;
        // Without a preset the files are called Tessel_Swell_1bar and the slots "Swell 1bar", the
        // names the tests expect.
        processor.currentPreset = -1;
        processor.swellLengthBars = 1.0f;
        fill (processor.sourceSlots[0], distinctChannels (11025), SlotStatus::loadedSource, "Source");
        // fill does not set the trim, so the source is selected to make the region cover all 11025
        // samples.
        processor.selectSourceSlot (0);
    }

    void fillPrint (int index, const juce::String& name)
    {
        fill (processor.printSlots[(size_t) index], distinctChannels (50), SlotStatus::print, name);
    }
};

TEST_F (Printing, APrintWritesTheFileAndStoresItInTheFirstEmptyPrintSlot)
{
    // Not a default check: the print has to record this value as its routing.
    processor.tailType = 2;
    fillPrint (0, "Old 0");
    fillPrint (1, "Old 1");
    // Slot 0 is active and taken; with a free slot at 2 it must be left alone.
    processor.activePrint = 0;
    processor.slotsChanged = false;

    const auto result = processor.printSwellToSlot();
    ASSERT_TRUE (result.succeeded());
    EXPECT_EQ (result.slot, 2);
    EXPECT_FALSE (result.replacedEarlierPrint);

    const juce::File file (result.path);
    EXPECT_EQ (file, tessel::getCapturesFolder().getChildFile ("Tessel_Swell_1bar.wav"));
    const auto back = readWav (file);
    EXPECT_EQ (back.bits, 24u);
    EXPECT_EQ (back.channels, 2u);
    EXPECT_EQ (back.rate, 44100.0);

    const auto& slot = processor.printSlots[2];
    EXPECT_EQ (slot.status, SlotStatus::print);
    EXPECT_EQ (slot.name, "Swell 1bar");
    EXPECT_EQ (slot.routing, 2);
    EXPECT_EQ (slot.filePath, result.path);
    EXPECT_EQ (slot.numSamples, back.length);
    EXPECT_GT (slot.numSamples, 0);
    EXPECT_EQ (slot.sampleRate, 44100.0);
    // Compares the slot with the file on the right channel: both have to hold the same audio,
    // within 24-bit rounding.
    float worst = 0.0f;
    for (int i = 0; i < slot.numSamples; ++i)
        worst = std::max (worst, std::abs (slot.audio.getSample (1, i) - back.audio.getSample (1, i)));
    EXPECT_LT (worst, 1.0e-6f);
    // Two silent buffers would match as well, so the audio has to be heard too.
    EXPECT_GT (slot.audio.getMagnitude (0, slot.numSamples), 0.01f);

    EXPECT_EQ (processor.lastPrintedSlot.load(), 2);
    EXPECT_TRUE (processor.slotsChanged.load());
    // Printing does not move the selection to the new slot.
    EXPECT_EQ (processor.activePrint.load(), 0);
    EXPECT_EQ (processor.printSlots[0].name, "Old 0");

    // Printing again never overwrites the first file.
    const auto again = processor.printSwellToSlot();
    EXPECT_EQ (juce::File (again.path).getFileName(), "Tessel_Swell_1bar(2).wav");
    EXPECT_EQ (again.slot, 3);
    EXPECT_TRUE (file.existsAsFile());
}

TEST_F (Printing, AFullBankReplacesTheActivePrintAndSaysSo)
{
    for (int i = 0; i < 8; ++i)
        fillPrint (i, "Old " + juce::String (i));
    // Neither the first slot nor the last, so that 6 can only come from the active index.
    processor.activePrint = 6;

    const auto result = processor.printSwellToSlot();
    ASSERT_TRUE (result.succeeded());
    EXPECT_EQ (result.slot, 6);
    EXPECT_TRUE (result.replacedEarlierPrint);
    EXPECT_EQ (processor.lastPrintedSlot.load(), 6);
    EXPECT_EQ (processor.printSlots[6].name, "Swell 1bar");
    EXPECT_EQ (processor.printSlots[5].name, "Old 5");
}

TEST_F (Printing, AFailedWriteStoresNothingAndReportsFailure)
{
    fillPrint (0, "Old 0");
    // A new processor has -1 here, so 0 shows that a failed print keeps the earlier value.
    processor.lastPrintedSlot = 0;
    // A plain file where the Music folder should be.
    ASSERT_TRUE (root.getChildFile ("Music").replaceWithText ("in the way"));
    processor.slotsChanged = false;

    const auto result = processor.printSwellToSlot();
    EXPECT_FALSE (result.succeeded());
    EXPECT_EQ (result.slot, -1);
    // The file is written before the slot is stored, so after a failure neither the old print nor
    // the first empty slot has changed.
    EXPECT_EQ (processor.printSlots[0].name, "Old 0");
    EXPECT_EQ (processor.printSlots[1].status, SlotStatus::empty);
    EXPECT_EQ (processor.lastPrintedSlot.load(), 0);
    EXPECT_FALSE (processor.slotsChanged.load());
    EXPECT_TRUE (processor.exportSwellToCaptures().isEmpty());
}

TEST_F (Printing, NoSourceMeansNoFile)
{
    // Clearing the active source also sets the trim to 0, so there is nothing to make a swell
    // from.
    processor.clearSourceSlot (0);
    EXPECT_FALSE (processor.printSwellToSlot().succeeded());
    EXPECT_TRUE (processor.exportSwellToLibrary().isEmpty());
    EXPECT_FALSE (root.getChildFile ("Music").exists());
    for (const auto& slot : processor.printSlots)
        EXPECT_EQ (slot.status, SlotStatus::empty);
}

TEST_F (Printing, ExportsAndDragOutsWriteNumberedFilesAndTouchNoSlot)
{
    const juce::File first (processor.exportSwellToLibrary());
    const juce::File second (processor.exportSwellToLibrary());
    EXPECT_EQ (first, tessel::getLibraryFolder().getChildFile ("Tessel_Swell_1bar.wav"));
    EXPECT_EQ (second, tessel::getLibraryFolder().getChildFile ("Tessel_Swell_1bar(2).wav"));
    // The drag-out goes to the captures folder, so the names taken in the library do not matter to
    // it.
    const juce::File dragged (processor.exportSwellToCaptures());
    EXPECT_EQ (dragged.getParentDirectory(), tessel::getCapturesFolder());
    // Every one of the three files gets its sidecar, which carries the same base name, number
    // included.
    for (const auto& file : { first, second, dragged })
        EXPECT_TRUE (file.getSiblingFile (file.getFileNameWithoutExtension() + ".tsmeta.json").existsAsFile());
    for (const auto& slot : processor.printSlots)
        EXPECT_EQ (slot.status, SlotStatus::empty);
    EXPECT_EQ (processor.lastPrintedSlot.load(), -1);
}

TEST_F (Printing, TheOutputFiltersShapeTheFileOnlyAwayFromTheirDefaults)
{
    const auto plain = readWav (juce::File (processor.exportSwellToLibrary()));
    juce::AudioBuffer<float> rendered;
    // Returns the number of samples rendered; the buffer serves as the unfiltered reference for
    // the file.
    const int n = processor.renderPlaybackBuffer (rendered);
    ASSERT_EQ (plain.length, n);
    float worst = 0.0f;
    for (int i = 0; i < n; ++i)
        worst = std::max (worst, std::abs (plain.audio.getSample (0, i) - rendered.getSample (0, i)));
    EXPECT_LT (worst, 1.0e-6f); // 20 Hz and 20 kHz leave the file untouched

    processor.outLpf = 200.0f;
    const auto filtered = readWav (juce::File (processor.exportSwellToLibrary()));
    // The filter must not change the length, or the two levels would be measured over different
    // stretches.
    ASSERT_EQ (filtered.length, n);
    // The left channel is a 350 Hz sine: a 200 Hz low-pass takes most of it.
    EXPECT_LT (filtered.audio.getRMSLevel (0, 0, n), 0.7f * plain.audio.getRMSLevel (0, 0, n));
}
} // namespace
