/*
 * Drives the slot operations of a TesselProcessor on the calling thread: selecting, clearing,
 * renaming, capturing and searching for a free slot in the source and print banks. A test plants
 * slots with fill, or audio with recordCapture, then lowers the change flags, runs an operation
 * and reads back slots, markers and flags. swellDirty tells that the swell has to be made again,
 * slotsChanged that a slot or the selection changed. Both stay up once raised, so they have to be
 * lowered right before the operation whose effect is checked.
 */
#include "TemporaryMusicFolder.h"
#include "processor/TesselProcessor.h"
#include "vault/UserFolders.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
class VaultSlots : public ::testing::Test
{
protected:
    // Captures take their rate from this call: the capture test finds 44100 in the slot it stored.
    void SetUp() override { processor.prepareToPlay (44100.0, 512); }

    // Writes the record directly, past the processor's own operations, so markers, selection and
    // flags stay as they were. With 0 samples and missingFile it makes a slot that is in use but
    // holds no audio.
    static void fill (SlotRecord& slot, int samples, SlotStatus status, const juce::String& name)
    {
        // setSize leaves new memory unset, hence the clear that follows.
        slot.audio.setSize (2, samples);
        slot.audio.clear();
        slot.numSamples = samples;
        slot.status = status;
        slot.name = name;
        slot.sampleRate = 44100.0;
    }

    // Records a capture of `samples` samples of a constant left/right pair.
    void recordCapture (int samples, float left, float right)
    {
        // The samples are appended only while recording is on. A capture does not use the
        // recording up: one call here can feed two captureToSourceSlot calls.
        std::vector<float> l ((size_t) samples, left), r ((size_t) samples, right);
        processor.captureBuffer.recording = true;
        processor.captureBuffer.appendToCaptureBuffer (l.data(), r.data(), samples);
        processor.captureBuffer.recording = false;
    }

    // After this, a raised flag can only come from the operation that follows.
    void clearFlags()
    {
        processor.swellDirty = false;
        processor.slotsChanged = false;
    }

    // Members are built in this order and destroyed in reverse, so the folder stands before the
    // processor is constructed and outlives it.
    TemporaryMusicFolder temporaryMusic { "tessel-slots" };
    const juce::File& root = temporaryMusic.folder();
    TesselProcessor processor;
};

TEST_F (VaultSlots, IndexesOutsideTheBankChangeNothingAndRaiseNoFlag)
{
    fill (processor.sourceSlots[2], 100, SlotStatus::loadedSource, "Kick");
    fill (processor.printSlots[2], 100, SlotStatus::print, "Swell 2bar");
    processor.publishVaultStateCopy();
    // None of these is a value that selecting source 2 would leave: that gives trimIn 0, trimOut
    // 100, tailStart -1 and no print view. A stray reset therefore shows.
    processor.activeSource = 2;
    processor.activePrint = 2;
    processor.viewingPrint = true;
    processor.trimIn = 10;
    processor.trimOut = 90;
    processor.tailStart = 5;

    // Each operation is wrapped to take just an index, so that one loop can run them; the rename
    // is bound to the source bank.
    const std::vector<std::pair<const char*, std::function<void (int)>>> operations = {
        { "selectSource", [&] (int i) { processor.selectSourceSlot (i); } },
        { "selectPrint", [&] (int i) { processor.selectPrintSlot (i); } },
        { "clearSource", [&] (int i) { processor.clearSourceSlot (i); } },
        { "clearPrint", [&] (int i) { processor.clearPrintSlot (i); } },
        { "rename", [&] (int i) { processor.renameSlot (false, i, "X"); } },
    };
    // The bank holds slots 0 to 7: -1 lies just below it, 8 just above, and 1 << 30 far outside.
    for (const auto& [name, operation] : operations)
        for (const int index : { -1, 8, 1 << 30 })
        {
            SCOPED_TRACE (juce::String (name) + " " + juce::String (index));
            clearFlags();
            operation (index);
            EXPECT_FALSE (processor.swellDirty.load());
            EXPECT_FALSE (processor.slotsChanged.load());
            EXPECT_EQ (processor.activeSource.load(), 2);
            EXPECT_EQ (processor.activePrint.load(), 2);
            EXPECT_TRUE (processor.viewingPrint.load());
            EXPECT_EQ (processor.trimIn.load(), 10);
            EXPECT_EQ (processor.trimOut.load(), 90);
            EXPECT_EQ (processor.tailStart.load(), 5);
            EXPECT_EQ (processor.sourceSlots[2].numSamples, 100);
            EXPECT_EQ (processor.printSlots[2].numSamples, 100);
        }

    // The getters answer a bad index with an empty name instead of reading past the bank.
    EXPECT_EQ (processor.getPrintSlotName (8), juce::String());
    EXPECT_EQ (processor.getSourceSlotName (-1), juce::String());
    EXPECT_EQ (processor.getPrintSlotName (2), "Swell 2bar");
}

TEST_F (VaultSlots, SelectingASourceSelectsItsWholeLengthAndDropsTheTailMarker)
{
    // The odd length makes sure trimOut is read from the slot: 1234 samples give the region 0 to
    // 1234.
    fill (processor.sourceSlots[3], 1234, SlotStatus::loadedSource, "Pad");
    processor.viewingPrint = true;
    processor.tailStart = 40;
    clearFlags();

    processor.selectSourceSlot (3);
    EXPECT_EQ (processor.activeSource.load(), 3);
    EXPECT_FALSE (processor.viewingPrint.load());
    EXPECT_EQ (processor.trimIn.load(), 0);
    EXPECT_EQ (processor.trimOut.load(), 1234);
    // -1 stands for no tail marker; 0 would be a marker at the start of the region.
    EXPECT_EQ (processor.tailStart.load(), -1);
    EXPECT_TRUE (processor.swellDirty.load());
    EXPECT_TRUE (processor.slotsChanged.load());

    // An empty slot can be selected too; the old end of 1234 must not survive, so the region
    // becomes 0 to 0.
    processor.selectSourceSlot (4); // empty
    EXPECT_EQ (processor.trimIn.load(), 0);
    EXPECT_EQ (processor.trimOut.load(), 0);
}

TEST_F (VaultSlots, SelectingAPrintShowsItOnlyWhenItHoldsAudio)
{
    fill (processor.printSlots[1], 500, SlotStatus::print, "Swell 2bar");
    // In use by its status but without samples: it is the audio that decides whether a print is
    // shown.
    fill (processor.printSlots[5], 0, SlotStatus::missingFile, "Gone");

    struct Case { int index; bool viewing; };
    // The order matters: the first case turns the print view on, so the second has to turn it off.
    // The flags are raised for slots without audio as well.
    for (const auto& c : { Case { 1, true }, Case { 5, false }, Case { 6, false } })
    {
        clearFlags();
        processor.selectPrintSlot (c.index);
        EXPECT_EQ (processor.activePrint.load(), c.index);
        EXPECT_EQ (processor.viewingPrint.load(), c.viewing) << c.index;
        EXPECT_TRUE (processor.swellDirty.load());
        EXPECT_TRUE (processor.slotsChanged.load());
    }
}

TEST_F (VaultSlots, ClearingEmptiesTheSlotAndTouchesTheSelectionOnlyWhenItWasActive)
{
    fill (processor.sourceSlots[0], 300, SlotStatus::loadedSource, "Kick");
    fill (processor.sourceSlots[1], 300, SlotStatus::loadedSource, "Snare");
    processor.sourceSlots[1].filePath = "/somewhere/Snare.wav";
    // Differs from the 44100 that fill sets, so a rate reset to the processor's own would be
    // noticed.
    processor.sourceSlots[1].sampleRate = 48000.0;
    processor.activeSource = 0;
    processor.trimIn = 10;
    processor.trimOut = 200;
    processor.tailStart = 20;

    clearFlags();
    processor.clearSourceSlot (1); // not the active one
    // A reference into the bank, so it shows the slot as the clear left it.
    const auto& cleared = processor.sourceSlots[1];
    EXPECT_EQ (cleared.status, SlotStatus::empty);
    EXPECT_EQ (cleared.numSamples, 0);
    // Zero channels means the buffer itself was given up, not just its sample count set to 0.
    EXPECT_EQ (cleared.audio.getNumChannels(), 0);
    EXPECT_TRUE (cleared.name.isEmpty());
    EXPECT_TRUE (cleared.filePath.isEmpty());
    EXPECT_EQ (cleared.sampleRate, 48000.0); // the rate survives
    EXPECT_EQ (processor.trimIn.load(), 10);
    EXPECT_EQ (processor.trimOut.load(), 200);
    // Slot 1 was not feeding the swell, so only the slot flag goes up.
    EXPECT_FALSE (processor.swellDirty.load());
    EXPECT_TRUE (processor.slotsChanged.load());

    clearFlags();
    processor.clearSourceSlot (0); // the active one
    EXPECT_EQ (processor.trimIn.load(), 0);
    EXPECT_EQ (processor.trimOut.load(), 0);
    // Clearing resets the trim but keeps the tail marker, unlike selecting a source, which sets it
    // to -1.
    EXPECT_EQ (processor.tailStart.load(), 20);
    EXPECT_TRUE (processor.swellDirty.load());

    // The active print: the swell goes stale only when the lane was showing it.
    for (const bool viewing : { false, true })
    {
        // The first pass empties the slot, so it is filled again for the second.
        fill (processor.printSlots[0], 300, SlotStatus::print, "Swell 2bar");
        processor.activePrint = 0;
        processor.viewingPrint = viewing;
        clearFlags();
        processor.clearPrintSlot (0);
        EXPECT_EQ (processor.printSlots[0].status, SlotStatus::empty);
        EXPECT_FALSE (processor.viewingPrint.load());
        EXPECT_EQ (processor.swellDirty.load(), viewing);
        EXPECT_TRUE (processor.slotsChanged.load());
    }
}

TEST_F (VaultSlots, FreeSlotFindersCountEveryNonEmptyStatusAsInUse)
{
    EXPECT_EQ (processor.findFreeSourceSlot(), 0);
    // Seven loaded sources and one missing file fill the bank: a missing file still holds a
    // reference that a new source must not push out.
    for (int i = 0; i < 8; ++i)
        fill (processor.sourceSlots[(size_t) i], 10, i == 7 ? SlotStatus::missingFile : SlotStatus::loadedSource, "S");
    EXPECT_EQ (processor.findFreeSourceSlot(), -1);

    fill (processor.printSlots[0], 0, SlotStatus::missingFile, "Gone");
    // Slot 0 has no samples, yet it counts as used, so the search goes on to 1.
    EXPECT_EQ (processor.findFreePrintSlot(), 1);
}

TEST_F (VaultSlots, RenamingTrimsTheTextAndRaisesTheSlotFlag)
{
    fill (processor.printSlots[4], 10, SlotStatus::print, "Swell 2bar");
    clearFlags();
    // Only the outer spaces go; the one inside the name stays. The audio is the same, so the swell
    // does not go stale.
    processor.renameSlot (true, 4, "  Big Hit  ");
    EXPECT_EQ (processor.getPrintSlotName (4), "Big Hit");
    EXPECT_TRUE (processor.slotsChanged.load());
    EXPECT_FALSE (processor.swellDirty.load());
}

TEST_F (VaultSlots, ACaptureLandsInTheActiveSlotAndIsWrittenToCaptures)
{
    // The default name counts from one: index 4 becomes "Capture 5".
    processor.activeSource = 4;
    processor.viewingPrint = true;
    processor.tailStart = 9;
    recordCapture (2000, 0.25f, -0.5f);
    clearFlags();

    processor.captureToSourceSlot();

    const auto& slot = processor.sourceSlots[4];
    EXPECT_EQ (slot.status, SlotStatus::loadedSource);
    EXPECT_EQ (slot.numSamples, 2000);
    EXPECT_EQ (slot.name, "Capture 5");
    EXPECT_EQ (slot.sampleRate, 44100.0);
    // The last left and the first right sample together show that the full length arrived and that
    // the channels were not swapped.
    EXPECT_FLOAT_EQ (slot.audio.getSample (0, 1999), 0.25f);
    EXPECT_FLOAT_EQ (slot.audio.getSample (1, 0), -0.5f);
    // Start 0 with length 0 refers to the whole file.
    EXPECT_EQ (slot.fileStart, 0);
    EXPECT_EQ (slot.fileLength, 0);
    EXPECT_FALSE (processor.viewingPrint.load());
    EXPECT_EQ (processor.trimIn.load(), 0);
    EXPECT_EQ (processor.trimOut.load(), 2000);
    EXPECT_EQ (processor.tailStart.load(), -1);
    EXPECT_TRUE (processor.swellDirty.load());
    EXPECT_TRUE (processor.slotsChanged.load());

    // A copy of the first path. slot is a reference, so its filePath changes with the second
    // capture below.
    const juce::File written (slot.filePath);
    EXPECT_EQ (written.getParentDirectory(), tessel::getCapturesFolder());
    EXPECT_TRUE (written.existsAsFile());
    EXPECT_TRUE (written.getFileName().startsWith ("Capture_20")) << written.getFileName();
    // Compares only the length, 23 characters, since the time in the name cannot be known
    // beforehand.
    EXPECT_EQ (written.getFileNameWithoutExtension().length(), juce::String ("Capture_20240131_235959").length());
    EXPECT_TRUE (written.getSiblingFile (written.getFileNameWithoutExtension() + ".tsmeta.json").existsAsFile());

    // A second capture into a named slot keeps its name and gets a file of its own.
    processor.sourceSlots[4].name = "Kick";
    // This can fall within the same second as the first capture, so the time in the name is not
    // enough to keep the two files apart.
    processor.captureToSourceSlot();
    EXPECT_EQ (processor.sourceSlots[4].name, "Kick");
    EXPECT_NE (processor.sourceSlots[4].filePath, written.getFullPathName());
    EXPECT_TRUE (juce::File (processor.sourceSlots[4].filePath).existsAsFile());
    EXPECT_TRUE (written.existsAsFile());
}

TEST_F (VaultSlots, AnEmptyCaptureLeavesTheSlotAlone)
{
    fill (processor.sourceSlots[0], 300, SlotStatus::loadedSource, "Kick");
    clearFlags();
    // Nothing was recorded, so the call has to return before it touches the slot or the flag.
    processor.captureToSourceSlot();
    EXPECT_EQ (processor.sourceSlots[0].numSamples, 300);
    EXPECT_EQ (processor.sourceSlots[0].name, "Kick");
    EXPECT_FALSE (processor.slotsChanged.load());
}

TEST_F (VaultSlots, ACaptureIsKeptWhenTheCapturesFolderCannotBeWritten)
{
    // A plain file where the Music folder should be: no folder can be made under it.
    ASSERT_TRUE (root.createDirectory());
    const auto blocker = root.getChildFile ("Music");
    ASSERT_TRUE (blocker.replaceWithText ("not a folder"));

    recordCapture (500, 0.1f, 0.1f);
    processor.captureToSourceSlot();

    const auto& slot = processor.sourceSlots[0];
    EXPECT_EQ (slot.status, SlotStatus::loadedSource);
    EXPECT_EQ (slot.numSamples, 500);
    // The audio stays in the slot and the empty path tells that no file backs it.
    EXPECT_TRUE (slot.filePath.isEmpty());
    // The one child is the blocker: no partial file or replacement folder appeared beside it.
    EXPECT_EQ (root.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    EXPECT_EQ (blocker.loadFileAsString(), "not a folder");
}

TEST_F (VaultSlots, EveryStoreIntoASlotRaisesItsGenerationAndNothingElseDoes)
{
    // A source in slot 1 and a print in print slot 1, then each operation in turn.
    fill (processor.sourceSlots[0], 1000, SlotStatus::loadedSource, "Kick");
    for (int i = 0; i < 1000; ++i)
        processor.sourceSlots[0].audio.setSample (0, i, 0.5f * std::sin (0.05f * (float) i));
    // Sets the trim to the whole source, which the swell below is made from.
    processor.selectSourceSlot (0);
    // Print slot 0 is the first empty one, so this print lands there and leaves a file for the
    // load case.
    ASSERT_TRUE (processor.printSwellToSlot().succeeded());
    const auto wav = juce::File (processor.printSlots[0].filePath);

    struct Case
    {
        const char* name;
        bool print; // the slot that must change: print slot 1, else source slot 1
        std::function<void()> operation;
        // raises tells whether the slot's generation must change; touchesOtherSlots exempts an
        // operation that works on both banks from the check on the other one.
        bool raises, touchesOtherSlots;
    };
    // The cases share one processor and run in this order, each starting from what the last one
    // left. The discard comes last because it empties the source.
    const Case cases[] = {
        { "a print replacing the active print", true, [&]
          {
              // With slots 1 to 7 taken the bank is full, so the print has to replace the active
              // slot 0.
              for (int i = 1; i < 8; ++i)
                  fill (processor.printSlots[(size_t) i], 10, SlotStatus::print, "Full");
              processor.activePrint = 0;
              processor.printSwellToSlot();
          }, true, false },
        { "a rename", true, [&] { processor.renameSlot (true, 0, "Other"); }, true, false },
        { "selecting", true, [&] { processor.selectPrintSlot (0); }, false, false },
        { "a file loaded", false, [&] { processor.loadSourceFile (0, wav, 0, 0); }, true, false },
        { "a capture", false, [&] { recordCapture (500, 0.1f, 0.1f); processor.captureToSourceSlot(); }, true, false },
        { "selecting", false, [&] { processor.selectSourceSlot (0); }, false, false },
        { "a rate change", false, [&] { processor.prepareToPlay (48000.0, 512); }, true, true },
        { "a discard", false, [&] { processor.clearSourceSlot (0); }, true, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto before = processor.getSlotGeneration (c.print, 0);
        const auto otherBank = processor.getSlotGeneration (! c.print, 0);
        c.operation();
        // Tests for a difference, not for one step: an operation may store into the slot more than
        // once.
        EXPECT_EQ (processor.getSlotGeneration (c.print, 0) != before, c.raises);
        if (! c.touchesOtherSlots)
        {
            EXPECT_EQ (processor.getSlotGeneration (! c.print, 0), otherBank);
        }
    }
}
} // namespace
