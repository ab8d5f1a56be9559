// The vault in the host state: saved by reference, restored from the files
// once the processor is prepared, on the render thread.
#include "TemporaryMusicFolder.h"
#include "VaultRestoreWait.h"
#include "processor/TesselProcessor.h"
#include "vault/PluginState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#if ! JUCE_WINDOWS
 #include <sys/stat.h>
#endif

namespace juce
{
// JUCE defines this in its events module without declaring it in a public header, so it is
// declared here for the linker to find.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
// Handles what is waiting in this thread's message queue. The call returns false once nothing is
// pending, which ends the loop; the cap of 200 ends it when messages keep arriving.
void pumpMessages()
{
    for (int i = 0; i < 200 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

juce::File writeSineWav (const juce::File& file, double rate, int numSamples, int channels = 2)
{
    // A JUCE file stream opens an existing file at its end, so an old file would be added to
    // instead of replaced.
    file.deleteFile();
    juce::AudioBuffer<float> audio (channels, numSamples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < numSamples; ++i)
            audio.setSample (c, i, 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * i / rate));
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::OutputStream> stream = file.createOutputStream();
    // The writer takes the stream over only when it could be created. Until then the unique_ptr
    // owns it, so a failure leaks nothing.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), rate, (unsigned int) channels, 24, {}, 0));
    if (writer != nullptr)
    {
        // The writer owns the stream from here and deletes it; keeping it in both would free it
        // twice. The header is completed when the writer is destroyed on return.
        stream.release();
        writer->writeFromAudioSampleBuffer (audio, 0, numSamples);
    }
    return file;
}

juce::var parseObject (const juce::String& json) { return juce::JSON::parse (json); }

// Saves the processor as a host would and cuts out the vault on one line. Callers compare text, so
// a changed order of properties counts as a difference too.
juce::String vaultJsonOf (TesselProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    const auto state = juce::JSON::parse (block.toString());
    return juce::JSON::toString (state.getProperty ("vault", {}), true);
}

void setState (TesselProcessor& processor, const juce::var& state)
{
    const auto text = juce::JSON::toString (state);
    // The size is the count of UTF-8 bytes without the closing zero, so the receiver has to go by
    // the size.
    processor.setStateInformation (text.toRawUTF8(), (int) text.getNumBytesAsUTF8());
}

// Builds the state a host hands back. A stateVersion of 0 leaves the key out, for a state that
// carries no version. The returned var shares ownership of the object, so nothing has to delete
// it.
juce::var hostStateWithVault (const juce::var& vault, int stateVersion = 2)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("schema", 1);
    if (stateVersion > 0)
        object->setProperty ("stateVersion", stateVersion);
    object->setProperty ("vault", vault);
    return juce::var (object);
}

class VaultStateRestore : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // 132300 samples are 3 s and 22050 are 0.5 s at 44100 Hz; the expected lengths in the
        // tests follow from these.
        sourceWav = writeSineWav (folder.getChildFile ("Kick 01.wav"), 44100.0, 132300);
        printWav = writeSineWav (folder.getChildFile ("print.take.wav"), 44100.0, 22050);
    }


    // A vault with a source region, a print, and a source whose file is gone.
    juce::var makeVault (bool viewingPrint = false) const
    {
        // The region of slot 1 starts at 44100 and runs 88200 samples, so it ends exactly at the
        // file's 132300. Paths go through JSON::toString, which adds the quotes and escapes
        // backslashes. The empty name of slot 1 is deliberate: it makes the restore fall back to
        // the file's name.
        const auto json = juce::String (R"({
            "activeSource": 1, "activePrint": 0, "viewingPrint": VIEW,
            "trimInSec": 0.25, "trimOutSec": 1.5, "tailStartSec": 0.5,
            "swellTrimInSec": 1.5, "swellTrimOutSec": 3.5, "swellLenSec": 4.0,
            "captureMode": 3, "fallbackBars": 8, "locatorLock": false,
            "sources": [
              { "slot": 1, "name": "", "status": 1, "file": SOURCE, "start": 44100, "len": 88200, "seconds": 2.0 },
              { "slot": 4, "name": "Gone", "status": 1, "file": MISSING, "start": 10, "len": 20, "seconds": 1.0 }
            ],
            "prints": [
              { "slot": 0, "name": "Swell 2bar", "status": 3, "file": PRINT, "start": 0, "len": 0, "seconds": 0.5, "routing": 4 }
            ] })")
                              .replace ("VIEW", viewingPrint ? "true" : "false")
                              .replace ("SOURCE", juce::JSON::toString (sourceWav.getFullPathName()))
                              .replace ("PRINT", juce::JSON::toString (printWav.getFullPathName()))
                              .replace ("MISSING", juce::JSON::toString (folder.getChildFile ("nope.wav").getFullPathName()));
        return parseObject (json);
    }

    // folder refers into temporaryMusic, so this order of the members has to stay.
    TemporaryMusicFolder temporaryMusic { "vault-state" };
    const juce::File& folder = temporaryMusic.folder();
    juce::File sourceWav, printWav;
};

TEST_F (VaultStateRestore, WaitsForPrepareThenRestoresEverySlotAtThePreparedRate)
{
    TesselProcessor processor;
    const auto vault = makeVault();
    // The state arrives before prepareToPlay, so the rate to resample to is not settled yet and
    // the vault has to wait.
    setState (processor, hostStateWithVault (vault));

    // Not prepared: nothing is read yet, and a save hands the waiting vault back unchanged.
    pumpMessages();
    EXPECT_EQ (processor.sourceSlots[1].status, SlotStatus::empty);
    EXPECT_EQ (vaultJsonOf (processor), juce::JSON::toString (vault, true));

    processor.prepareToPlay (48000.0, 512);
    ASSERT_TRUE (waitForVaultRestore (processor));
    EXPECT_TRUE (processor.vaultRestored.load());

    const auto& source = processor.sourceSlots[1];
    EXPECT_EQ (source.status, SlotStatus::loadedSource);
    // The saved name was empty, so the file name without its extension takes its place.
    EXPECT_EQ (source.name, "Kick 01");
    EXPECT_EQ (source.fileStart, 44100);
    EXPECT_EQ (source.fileLength, 88200);
    EXPECT_DOUBLE_EQ (source.sampleRate, 48000.0);
    EXPECT_NEAR (source.numSamples, 96000, 1); // 2 s of the file, resampled

    const auto& print = processor.printSlots[0];
    EXPECT_EQ (print.status, SlotStatus::print);
    EXPECT_EQ (print.name, "Swell 2bar");
    EXPECT_EQ (print.routing, 4);
    // The 0.5 s print at 48000 Hz; one sample either way is left to the resampler's rounding.
    EXPECT_NEAR (print.numSamples, 24000, 1);

    const auto& missing = processor.sourceSlots[4];
    EXPECT_EQ (missing.status, SlotStatus::missingFile);
    EXPECT_EQ (missing.name, "Gone");
    // The region of a missing file stays in samples as saved, since without the file there is
    // nothing to convert it by.
    EXPECT_EQ (missing.fileStart, 10);
    EXPECT_EQ (missing.fileLength, 20);
    EXPECT_EQ (missing.numSamples, 0);

    EXPECT_EQ (processor.activeSource.load(), 1);
    // Markers are saved in seconds and turned into samples at the prepared rate: 0.25 s gives
    // 12000, 1.5 s gives 72000, and the tail at 0.5 s gives 24000.
    EXPECT_EQ (processor.trimIn.load(), 12000);
    EXPECT_EQ (processor.trimOut.load(), 72000);
    EXPECT_EQ (processor.tailStart.load(), 24000);
    // The swell is not ready yet, so its length and trim are held in fields of their own, marked
    // as pending: 4 s gives 192000, 1.5 s gives 72000 and 3.5 s gives 168000.
    EXPECT_EQ (processor.restoredSwellLength.load(), 192000);
    EXPECT_EQ (processor.restoredSwellTrimIn.load(), 72000);
    EXPECT_EQ (processor.restoredSwellTrimOut.load(), 168000);
    EXPECT_TRUE (processor.restoredTrimPending.load());
    EXPECT_FALSE (processor.swellReady.load());
    EXPECT_EQ (processor.getCaptureMode(), 3);
    EXPECT_EQ (processor.getCaptureBars(), 8);
    EXPECT_FALSE (processor.getLocatorLock());
}

TEST_F (VaultStateRestore, MissingFilesStayOnRecordThroughLaterSaves)
{
    juce::MemoryBlock saved;
    {
        // The block ends the first processor before the file is deleted; only the saved bytes pass
        // on to the second.
        TesselProcessor processor;
        processor.prepareToPlay (44100.0, 512);
        ASSERT_TRUE (processor.loadSourceFile (2, sourceWav, 44100, 88200).isNotEmpty());
        processor.renameSlot (false, 2, "Lead Vox");
        processor.getStateInformation (saved);
    }
    ASSERT_TRUE (sourceWav.deleteFile());

    TesselProcessor reopened;
    // Prepared before the state arrives, so the restore need not wait for a later prepareToPlay.
    reopened.prepareToPlay (44100.0, 512);
    reopened.setStateInformation (saved.getData(), (int) saved.getSize());
    ASSERT_TRUE (waitForVaultRestore (reopened));
    const auto& slot = reopened.sourceSlots[2];
    EXPECT_EQ (slot.status, SlotStatus::missingFile);
    EXPECT_EQ (slot.name, "Lead Vox");
    EXPECT_EQ (slot.filePath, sourceWav.getFullPathName());

    juce::MemoryBlock again;
    reopened.getStateInformation (again);
    // Entry 0 is slot 2: empty slots are left out of the list, so an entry is known by its "slot"
    // value and not by its position.
    const auto item = juce::JSON::parse (again.toString()).getProperty ("vault", {}).getProperty ("sources", {})[0];
    // With -1 as the default an absent key fails the check, where 0 could pass for a real value.
    EXPECT_EQ ((int) item.getProperty ("slot", -1), 2);
    // The missing state is itself saved, as 4, where a loaded source is saved as 1.
    EXPECT_EQ ((int) item.getProperty ("status", -1), 4);
    EXPECT_EQ (item.getProperty ("name", {}).toString(), "Lead Vox");
    EXPECT_EQ (item.getProperty ("file", {}).toString(), sourceWav.getFullPathName());
    EXPECT_EQ ((int) item.getProperty ("start", -1), 44100);
    EXPECT_EQ ((int) item.getProperty ("len", -1), 88200);
}

TEST_F (VaultStateRestore, ALaterItemThatFailsLeavesNoAudioOfAnEarlierOne)
{
    TesselProcessor processor;
    processor.prepareToPlay (44100.0, 512);
    // Both items name slot 0, so the second is applied over the audio that the first has just
    // loaded.
    auto vault = parseObject (juce::String (R"({ "sources": [
        { "slot": 0, "name": "First", "file": FILE },
        { "slot": 0, "name": "Second", "file": "/nowhere/missing.wav" } ] })")
                                  .replace ("FILE", juce::JSON::toString (sourceWav.getFullPathName())));
    // Called directly, the restore is complete on return, so this test does not wait.
    processor.restoreVaultState (vault);
    const auto& slot = processor.sourceSlots[0];
    EXPECT_EQ (slot.status, SlotStatus::missingFile);
    EXPECT_EQ (slot.name, "Second");
    EXPECT_EQ (slot.numSamples, 0);
    // The buffer has to be empty too: a count of 0 alone could hide the first file's samples.
    EXPECT_EQ (slot.audio.getNumSamples(), 0);
    EXPECT_EQ (slot.filePath, "/nowhere/missing.wav");
}

TEST_F (VaultStateRestore, OnlyAbsolutePathsToRegularFilesAreOpened)
{
    const auto emptyFile = folder.getChildFile ("empty.wav");
    emptyFile.create();
    const auto subFolder = folder.getChildFile ("folder.wav");
    subFolder.createDirectory();

    struct Case
    {
        juce::String path;
        juce::String expectedFile; // what the missing slot remembers
    };
    // A relative path is dropped altogether. The others are not loaded either but stay on record,
    // so that a later save still holds them.
    std::vector<Case> cases {
        { "Kick 01.wav", "" },                                  // relative
        { "//server/share/take.wav", "//server/share/take.wav" }, // network share
        { subFolder.getFullPathName(), subFolder.getFullPathName() },
        { emptyFile.getFullPathName(), emptyFile.getFullPathName() },
    };
   #if ! JUCE_WINDOWS
    const auto fifo = folder.getChildFile ("pipe.wav");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    cases.push_back ({ fifo.getFullPathName(), fifo.getFullPathName() }); // would block the message thread
    cases.push_back ({ "/dev/zero", "/dev/zero" });
   #endif

    TesselProcessor processor;
    processor.prepareToPlay (44100.0, 512);
    // The cases share slot 3 of one processor, so each restore also has to replace the path that
    // the one before left.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        auto* item = new juce::DynamicObject();
        item->setProperty ("slot", 3);
        item->setProperty ("file", c.path);
        auto* vault = new juce::DynamicObject();
        vault->setProperty ("sources", juce::Array<juce::var> { juce::var (item) });
        processor.restoreVaultState (juce::var (vault));
        EXPECT_EQ (processor.sourceSlots[3].status, SlotStatus::missingFile);
        EXPECT_EQ (processor.sourceSlots[3].filePath, c.expectedFile);
        EXPECT_EQ (processor.sourceSlots[3].numSamples, 0);
    }
}

TEST_F (VaultStateRestore, ItemsAndMarkersAreReadByTheirRules)
{
    TesselProcessor processor;
    processor.prepareToPlay (44100.0, 512);
    const auto file = juce::JSON::toString (printWav.getFullPathName()); // 0.5 s
    // The replacement is case-sensitive, so only the capital F placeholders become the path and
    // "fallbackBars" stays whole.
    processor.restoreVaultState (parseObject (juce::String (R"({
        "activeSource": 7.9, "activePrint": -3, "viewingPrint": true,
        "trimInSec": 0.3, "trimOutSec": 0.1, "tailStartSec": 0.9,
        "captureMode": 7, "fallbackBars": 0,
        "sources": [ { "slot": 8, "file": F }, { "slot": -1, "file": F }, { "file": F },
                     { "slot": "12", "file": F }, { "slot": 7.9, "file": F }, 5, "text" ] })")
                                                  .replace ("F", file)));
    EXPECT_EQ (processor.sourceSlots[7].status, SlotStatus::loadedSource); // 7.9 is slot 7
    // Items with a bad, absent or textual slot are skipped. None may fall back to slot 0, which a
    // plain conversion of an absent value would give.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (processor.sourceSlots[(size_t) i].status, SlotStatus::empty) << i;
    EXPECT_EQ (processor.activeSource.load(), 7);
    // -3 is raised to the lowest index.
    EXPECT_EQ (processor.activePrint.load(), 0);
    EXPECT_FALSE (processor.viewingPrint.load()); // the print slot is empty
    EXPECT_FALSE (processor.printRequested.load());
    // 0.3 s at 44100 Hz is sample 13230, within the 22050 of the file. The end at 0.1 s would be
    // 4410 and is moved up to the start.
    EXPECT_EQ (processor.trimIn.load(), 13230);
    EXPECT_EQ (processor.trimOut.load(), 13230); // end before start
    // The region is 0 samples long, so the tail at 0.9 s is cut to 0; it stays a marker and does
    // not become -1.
    EXPECT_EQ (processor.tailStart.load(), 0);   // at most the region length
    // A mode of 7 is lowered to 5, and 0 bars are raised to 1.
    EXPECT_EQ (processor.getCaptureMode(), 5);
    EXPECT_EQ (processor.getCaptureBars(), 1);
    EXPECT_TRUE (processor.getLocatorLock()); // absent means on

    // This vault lists no sources, so the slot filled above is empty again. The huge time has to
    // be limited before it becomes an int, which could not hold it.
    processor.restoreVaultState (parseObject (R"({ "fallbackBars": 100, "trimInSec": 1e300, "tailStartSec": -1 })"));
    EXPECT_EQ (processor.getCaptureBars(), 64);
    EXPECT_EQ (processor.trimIn.load(), 0); // no audio in the active source
    EXPECT_EQ (processor.tailStart.load(), -1);
}

TEST_F (VaultStateRestore, ARestoredPrintViewIsRenderedAgain)
{
    TesselProcessor processor;
    processor.prepareToPlay (44100.0, 512);
    processor.restoreVaultState (makeVault (true));
    EXPECT_TRUE (processor.viewingPrint.load());
    // The render runs on another thread and may be finished by now, so either still busy or
    // already done will do.
    EXPECT_TRUE (processor.renderBusy.load() || processor.printDone.load());
}

TEST_F (VaultStateRestore, AVersionBelowTwoIgnoresTheVault)
{
    struct Case
    {
        int version; // 0: key absent
        bool restores;
    };
    for (const auto c : { Case { 0, false }, Case { 1, false }, Case { 2, true } })
    {
        SCOPED_TRACE (c.version);
        TesselProcessor processor;
        processor.prepareToPlay (44100.0, 512);
        setState (processor, hostStateWithVault (parseObject (R"({ "captureMode": 4 })"), c.version));
        ASSERT_TRUE (waitForVaultRestore (processor));
        // 0 is the mode of a new processor, so it shows that the vault was passed over.
        EXPECT_EQ (processor.getCaptureMode(), c.restores ? 4 : 0);
    }

    TesselProcessor processor;
    processor.prepareToPlay (44100.0, 512);
    // Written out as text because the helper takes only whole versions. 2.5 counts as at least 2,
    // and the absent "schema" key does not stop the restore.
    const juce::String text = R"({ "stateVersion": 2.5, "vault": { "captureMode": 2 } })";
    processor.setStateInformation (text.toRawUTF8(), (int) text.getNumBytesAsUTF8());
    ASSERT_TRUE (waitForVaultRestore (processor));
    EXPECT_EQ (processor.getCaptureMode(), 2);
}

TEST_F (VaultStateRestore, AQueuedRestoreOutlivingItsProcessorDoesNothing)
{
    for (int i = 0; i < 3; ++i)
    {
        TesselProcessor processor;
        processor.prepareToPlay (44100.0, 512);
        // Scheduled from a second thread, as a host may do it. The join makes sure the call has
        // returned before the processor is destroyed at the end of the pass.
        std::thread hostThread ([&] { processor.scheduleVaultRestore (makeVault()); });
        hostThread.join(); // queued on the render thread; the processor goes at once
    }
    // Runs whatever message the dead processors may have left behind; the test passes by getting
    // through this without a crash.
    pumpMessages();
    SUCCEED();
}

// Holds the render thread in a job until released, so that what a restore
// leaves to it is seen not to have happened yet.
class RenderThreadHold
{
public:
    // The job owns a share of the events it waits on: the hold may go before
    // the render thread has returned from its wait.
    explicit RenderThreadHold (TesselProcessor& p)
        : events (std::make_shared<Events>())
    {
        // The lambda holds its own shared_ptr and does not capture this, which could be gone
        // before the job ends.
        p.runOnRenderThread ([shared = events]
        {
            shared->entered.signal();
            shared->release.wait (120000);
        });
        // Returns once the job is running, not merely queued, so the render thread is surely
        // occupied. Both waits end after 120 s, so a fault cannot hang the run for good.
        events->entered.wait (120000);
    }
    // Releases on an early return as well, when an ASSERT fails. Signalling again after letGo does
    // no harm.
    ~RenderThreadHold() { letGo(); }
    void letGo() { events->release.signal(); }

private:
    struct Events
    {
        juce::WaitableEvent entered, release;
    };
    std::shared_ptr<Events> events;
};

TEST_F (VaultStateRestore, TheHostThreadNeverReadsTheFiles)
{
    TesselProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    const auto vault = makeVault();
    // Declared after the processor and so destroyed before it: the render thread is let go before
    // the processor is taken down.
    RenderThreadHold hold (processor);

    // With the render thread held, the restore cannot have read anything by
    // the time the host's call returns: the call itself reads no file.
    setState (processor, hostStateWithVault (vault));
    EXPECT_EQ (processor.audioFilesDecoded.load(), 0);
    // Counts as restoring while the job only waits in the queue, which is what waitForVaultRestore
    // relies on.
    EXPECT_TRUE (processor.isRestoringVault());
    EXPECT_EQ (processor.sourceSlots[1].status, SlotStatus::empty);
    EXPECT_EQ (vaultJsonOf (processor), juce::JSON::toString (vault, true)); // a save meanwhile keeps the session

    hold.letGo();
    ASSERT_TRUE (waitForVaultRestore (processor));
    EXPECT_EQ (processor.sourceSlots[1].status, SlotStatus::loadedSource);
    EXPECT_EQ (processor.printSlots[0].status, SlotStatus::print);
    EXPECT_EQ (processor.sourceSlots[4].status, SlotStatus::missingFile);
    // The source and the print; the missing file adds nothing to the count.
    EXPECT_EQ (processor.audioFilesDecoded.load(), 2);
    EXPECT_FALSE (processor.isRestoringVault());
}

TEST_F (VaultStateRestore, ANewerSessionReplacesOneStillWaiting)
{
    TesselProcessor processor;
    processor.prepareToPlay (44100.0, 512);
    // Gives no start or length, so the whole file is loaded.
    auto only = [this] (const juce::File& file, const char* name)
    {
        return parseObject (juce::String (R"({ "sources": [ { "slot": 0, "name": "NAME", "file": FILE } ] })")
                                .replace ("NAME", name)
                                .replace ("FILE", juce::JSON::toString (file.getFullPathName())));
    };
    {
        // The inner block ends the hold, so both states arrive before the render thread can take
        // up either.
        RenderThreadHold hold (processor);
        setState (processor, hostStateWithVault (only (sourceWav, "first")));
        setState (processor, hostStateWithVault (only (printWav, "second")));
        EXPECT_EQ (processor.audioFilesDecoded.load(), 0);
    }
    ASSERT_TRUE (waitForVaultRestore (processor));
    EXPECT_EQ (processor.audioFilesDecoded.load(), 1) << "the replaced session's files are never read";
    EXPECT_EQ (processor.sourceSlots[0].name, "second");
    // The length of the print file; the replaced session would have given 132300.
    EXPECT_EQ (processor.sourceSlots[0].numSamples, 22050);
}
} // namespace
