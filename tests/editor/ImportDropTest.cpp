/*
 * Drives audio import through the editor's entry points: text and file drags, drops on the window,
 * the source lane or a slot button, and the file chooser. The tests then check which of the eight
 * source slots hold what and what the status line reports. Loads finish on another thread, so
 * settle() has to run between an import and any look at its final outcome. Sample counts act as
 * fingerprints: where files differ in length, numSamples tells which one landed in a slot. Slots
 * count from 0 in the code and from 1 in the status text.
 */
#include "WindowRoadKit.h"
#include "plugin/HostileAudioFixtures.h"

#include <condition_variable>
#include <mutex>
#include <thread>

using editortest::EditorFixture;

namespace
{
// A typical test makes its input with wav(), starts an import through the editor, calls settle()
// and then reads status(), loadedSlotCount() or the slots. A failed assertion inside settle() ends
// only settle(), so the test still goes on to its own checks.
class ImportDrop : public EditorFixture
{
protected:
    juce::String status() { return controlAs<juce::Label> ("status").getText(); }

    // A WAV of the given length in the test's own folder.
    juce::File wav (const juce::String& name, int numSamples = 4410)
    {
        const auto file = musicFolder.folder().getChildFile ("audio").getChildFile (name);
        // This has to be EXPECT: the fatal ASSERT macros return without a value and do not compile
        // in a function that returns a File. After a failed write the caller still gets the path.
        EXPECT_TRUE (windowroad::writeToneWav (file, numSamples)) << name;
        return file;
    }

    // Waits for the loads handed to the render thread and their report.
    void settle() { ASSERT_TRUE (windowroad::waitForWindowJobs (*processor)); }

    // Counts by status rather than by length, so a slot in any state other than empty is included.
    // It takes no lock itself; the tests call it after settle().
    int loadedSlotCount() const
    {
        int count = 0;
        for (const auto& slot : processor->sourceSlots)
            count += slot.status != SlotStatus::empty ? 1 : 0;
        return count;
    }
};

TEST (ImportText, EntitiesAndTagValuesAreReadLiterally)
{
    struct Case
    {
        const char* text;
        const char* expected;
    };
    // The order of the passes shows in the third case: "&amp;lt;" first becomes "&lt;" and a later
    // pass turns that into "<". In the fourth, "&amp;" matches only at the front, and the "&" it
    // leaves is not scanned again by the same pass, so "&amp;amp;amp;" loses just one "amp;".
    // Numeric and unknown entities stay as they are.
    const Case entities[] = { { "a &amp; b", "a & b" },
                              { "&lt;x&gt; &quot;q&quot; &apos;", "<x> \"q\" '" },
                              { "&amp;lt;", "<" }, // one pass after another
                              { "&amp;amp;amp;", "&amp;amp;" }, // one level per pass, never recursive
                              { "&#60; &unknown;", "&#60; &unknown;" } };
    for (const auto& c : entities)
        EXPECT_EQ (TesselEditor::decodeXmlEntities (c.text), juce::String (c.expected)) << c.text;

    // The value is trimmed and found wherever the tag stands, even after another one. A missing
    // closing tag, or one that comes before its opening tag, gives an empty string rather than the
    // rest of the text.
    const Case tags[] = { { "<start> 100 </start>", "100" },
                          { "<end>5</end><start>7</start>", "7" },
                          { "<start>100", "" },
                          { "</start><start>", "" },
                          { "", "" } };
    for (const auto& c : tags)
        EXPECT_EQ (TesselEditor::findXmlTagValue (c.text, "start"), juce::String (c.expected)) << c.text;
}

// Seven candidates go in and three paths come out. The relative path, the text file and the
// missing file are dropped, and the last line repeats the file that the URL already named, so
// duplicates are recognised after decoding and not by their spelling.
TEST_F (ImportDrop, DroppedTextYieldsExistingAudioPathsInOrder)
{
    // Each name tests one form of quoting: the spaces are escaped in a file URL, the ampersand is
    // an entity inside the XML element, and the third path stands in quotes with blanks around it.
    const auto spaced = wav ("My Audio kick.wav");
    const auto amp = wav ("a&b.wav");
    const auto plain = wav ("plain.aiff.wav");
    const auto notAudio = musicFolder.folder().getChildFile ("notes.txt");
    ASSERT_TRUE (notAudio.replaceWithText ("x"));

    const auto url = juce::URL (spaced).toString (false);
    ASSERT_TRUE (url.startsWithIgnoreCase ("file://"));
    const auto text = "<clip><filename>" + amp.getFullPathName().replace ("&", "&amp;") + "</filename></clip>\n"
                      + url + "\n"
                      + "  \"" + plain.getFullPathName() + "\"  \n"
                      + "relative/plain.wav\n"
                      + notAudio.getFullPathName() + "\n"
                      + musicFolder.folder().getChildFile ("missing.wav").getFullPathName() + "\n"
                      + spaced.getFullPathName() + "\n"; // already listed

    const auto paths = TesselEditor::extractDroppedAudioPaths (text);
    ASSERT_EQ (paths.size(), 3) << paths.joinIntoString (" | ");
    EXPECT_EQ (paths[0], amp.getFullPathName());
    EXPECT_EQ (paths[1], spaced.getFullPathName());
    EXPECT_EQ (paths[2], plain.getFullPathName());
}

// A yes here only means that the drop is worth accepting. Whether the file exists is settled at
// the drop itself, where a missing path is reported as a failure.
TEST_F (ImportDrop, InterestIsDecidedFromTheTextAlone)
{
    // Paths under a folder that does not exist: only the text can say yes.
    const auto ghost = juce::String ("/no-such-mount/share/loop.wav");
    EXPECT_TRUE (editor->isInterestedInTextDrag (ghost));
    EXPECT_TRUE (editor->isInterestedInTextDrag ("file:///no-such-mount/share/loop%20two.flac"));
    EXPECT_TRUE (editor->isInterestedInTextDrag ("<filename>/no-such-mount/a.aif</filename>"));
    EXPECT_FALSE (editor->isInterestedInTextDrag ("relative/loop.wav"));
    EXPECT_FALSE (editor->isInterestedInTextDrag ("/no-such-mount/readme.txt"));
    // The path alone was accepted above. The padding takes the text past maxDroppedTextLength by
    // the length of the path, so it is the size that turns the answer to no.
    EXPECT_FALSE (editor->isInterestedInTextDrag (ghost + juce::String::repeatedString (" ", TesselEditor::maxDroppedTextLength)));

    // Files by their extension only, existing or not.
    EXPECT_TRUE (editor->isInterestedInFileDrag ({ "/no-such-mount/b.WAV" }));
    // The extension check ignores case, as the .WAV above shows, but it still turns away other
    // types.
    EXPECT_FALSE (editor->isInterestedInFileDrag ({ "/tmp/a.txt" }));
}

TEST_F (ImportDrop, DroppedFilesFillTheFreeSlotsInOrder)
{
    // With slots 0 and 2 taken, the free ones are 1, 3, 4 and 5. The files are 2000 to 2003
    // samples long, so a file in the wrong slot shows up as a wrong length.
    fillSourceSlot (0, 1000);
    fillSourceSlot (2, 1000);
    juce::StringArray files;
    for (int i = 0; i < 4; ++i)
        files.add (wav ("f" + juce::String (i) + ".wav", 2000 + i).getFullPathName());

    editor->filesDropped (files, 10, 10);
    settle();

    EXPECT_EQ (status(), "Source loaded - Play Source or create a swell");
    const int expectedSlots[] = { 1, 3, 4, 5 };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (processor->sourceSlots[(size_t) expectedSlots[i]].numSamples, 2000 + i);
    EXPECT_EQ (processor->sourceSlots[0].numSamples, 1000);
    // After a drop of several files the first one loaded becomes the active source, not the last,
    // and the trim end follows its length of 2000 samples.
    EXPECT_EQ (processor->activeSource.load(), 1);
    EXPECT_EQ (processor->trimOut.load(), 2000);
}

TEST_F (ImportDrop, AFileLongerThanASlotHoldsIsCutAtSixtySecondsAndTheStatusSaysSo)
{
    // At 8 kHz, 60 s is 480000 frames; the slot holds 60 s at 44.1 kHz.
    struct Case { int frames; bool cut; };
    // 480000 frames at 8 kHz are exactly 60 s and count as whole; one frame more is already a cut.
    // The third file lasts 75 s. All three end up as 60 * 44100 = 2646000 samples, because the
    // slot holds audio resampled to 44.1 kHz, so only the status tells them apart.
    const Case cases[] = { { 480000, false }, { 480001, true }, { 8000 * 75, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.frames);
        const auto file = musicFolder.folder().getChildFile ("audio").getChildFile ("long" + juce::String (c.frames) + ".wav");
        ASSERT_TRUE (windowroad::writeToneWav (file, c.frames, 8000.0));
        editor->importFiles ({ file.getFullPathName() }, 0);
        settle();
        editortest::pumpMessages();

        EXPECT_EQ (processor->sourceSlots[0].numSamples, 60 * 44100);
        // All the cases load into slot 0 without clearing it in between, so the first finds it
        // empty and the later ones replace what is there.
        EXPECT_TRUE (status().startsWith ("Source 1 replaced") || status().startsWith ("Source loaded")) << status();
        EXPECT_EQ (status().endsWith ("Only the first 60 s of the file were kept."), c.cut) << status();
    }
}

TEST_F (ImportDrop, MoreFilesThanSlotsAreCountedAsSkipped)
{
    juce::StringArray files;
    for (int i = 0; i < 10; ++i)
        files.add (wav ("t" + juce::String (i) + ".wav").getFullPathName());

    // The source lane's drop goes the same way as the window's.
    ASSERT_TRUE (editor->sourceLane.onFilesDropped != nullptr);
    editor->sourceLane.onFilesDropped (files);
    settle();

    // Ten files meet eight empty slots, which leaves two over. They are counted in the report and
    // do not overwrite anything.
    EXPECT_EQ (status(), "Imported 8 files. 2 skipped (source slots full).");
    EXPECT_EQ (loadedSlotCount(), 8);
    EXPECT_EQ (processor->activeSource.load(), 0);
}

// The first two files fail on their extension or their absence before any decoding and get the
// general message. The third has a fitting name and exists, so it is tried, and the message can
// give its name and the reason.
TEST_F (ImportDrop, NothingUsableIsReportedAsAFailure)
{
    const auto notAudio = musicFolder.folder().getChildFile ("a.txt");
    ASSERT_TRUE (notAudio.replaceWithText ("x"));
    const auto broken = musicFolder.folder().getChildFile ("broken.wav");
    ASSERT_TRUE (broken.replaceWithText ("not a wav file"));

    // A file that was tried is named, with why it was refused.
    const std::pair<juce::String, juce::String> drops[] = {
        { notAudio.getFullPathName(), "Could not import audio file" },
        { musicFolder.folder().getChildFile ("missing.wav").getFullPathName(), "Could not import audio file" },
        { broken.getFullPathName(), "Could not import audio file \"broken.wav\": its content is not what its name says" },
    };
    for (const auto& [path, expected] : drops)
    {
        // Two cases in a row expect the same text, so the label is reset to keep the message of
        // one from passing for that of the next.
        controlAs<juce::Label> ("status").setText ("Ready", juce::dontSendNotification);
        editor->filesDropped ({ path }, 0, 0);
        settle();
        EXPECT_EQ (status(), expected) << path;
        EXPECT_EQ (loadedSlotCount(), 0);
    }
}

// The file gets as far as being tried, so its name is in the message, but the reason differs from
// that of a file whose content does not match its extension.
TEST_F (ImportDrop, AFileTheDecoderGivesUpOnSaysWhy)
{
    // 640 bytes whose tables ask for 89 million samples.
    const auto file = musicFolder.folder().getChildFile ("table.m4a");
    const auto bytes = tessel::testing::hostile::hugeSampleTableM4a();
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
    editor->filesDropped ({ file.getFullPathName() }, 0, 0);
    settle();
    EXPECT_EQ (status(), "Could not import audio file \"table.m4a\": its tables claim more than the file holds");
    EXPECT_EQ (loadedSlotCount(), 0);
}

TEST_F (ImportDrop, ADropOnASlotButtonLoadsIntoThatSourceSlotAndSaysWhatItReplaced)
{
    fillSourceSlot (5, 1000);
    editor->currentBank = 1; // the buttons show the print bank
    const auto first = wav ("first.wav", 3000);
    const auto second = wav ("second.wav", 5000);

    auto* slotButton = editortest::findControlAs<SlotButton> (*editor, "slot5");
    ASSERT_NE (slotButton, nullptr);
    ASSERT_TRUE (slotButton->onFilesDropped != nullptr);
    // The text file is passed over, the first audio file takes the slot, and the second is ignored
    // instead of moving on to a free slot. The load also switches the buttons back to bank 0,
    // where the new source can be seen.
    slotButton->onFilesDropped ({ "/no-such/file.txt", first.getFullPathName(), second.getFullPathName() });
    settle();

    EXPECT_EQ (processor->sourceSlots[5].numSamples, 3000);
    EXPECT_EQ (loadedSlotCount(), 1) << "only the first valid file is taken";
    EXPECT_EQ (editor->currentBank, 0);
    EXPECT_EQ (status(), "Source 6 replaced - Play Source or create a swell");

    // An empty target slot is simply loaded.
    auto* emptyButton = editortest::findControlAs<SlotButton> (*editor, "slot7");
    ASSERT_NE (emptyButton, nullptr);
    emptyButton->onFilesDropped ({ second.getFullPathName() });
    settle();
    EXPECT_EQ (processor->sourceSlots[7].numSamples, 5000);
    EXPECT_EQ (status(), "Source loaded - Play Source or create a swell");
}

TEST_F (ImportDrop, TheChooserFillsTheActiveSlotOnlyWhenItIsEmpty)
{
    const auto chosen = wav ("chosen.wav", 2500);

    // Empty active slot: it takes the file.
    processor->activeSource = 3;
    editor->importChosenFile (chosen);
    settle();
    EXPECT_EQ (processor->sourceSlots[3].numSamples, 2500);
    EXPECT_EQ (status(), "Source loaded - Play Source or create a swell");
    EXPECT_EQ (editor->getImportStartFolder(), chosen.getParentDirectory());

    // Occupied active slot: the lowest free one takes it and the audio stays.
    fillSourceSlot (3, 999);
    // Slot 3 is filled with 999 samples beforehand, so the check below can tell kept audio from a
    // second load of the 2500-sample file. Slot 0 is the lowest free slot and becomes the active
    // one.
    editor->importChosenFile (chosen);
    settle();
    EXPECT_EQ (processor->sourceSlots[3].numSamples, 999);
    EXPECT_EQ (processor->sourceSlots[0].numSamples, 2500);
    EXPECT_EQ (processor->activeSource.load(), 0);

    // Every slot in use: the active slot is replaced, and the window says so.
    for (int i = 0; i < 8; ++i)
        fillSourceSlot (i, 999);
    // Index 6 is "Source 7" in the status. All slots held 999 samples, so 2500 in this one can
    // only come from the chosen file.
    processor->activeSource = 6;
    editor->importChosenFile (chosen);
    settle();
    EXPECT_EQ (processor->sourceSlots[6].numSamples, 2500);
    EXPECT_EQ (status(), "Source 7 replaced - Play Source or create a swell");

    // Cancelled, or a file that went away: nothing happens.
    controlAs<juce::Label> ("status").setText ("Ready", juce::dontSendNotification);
    // An empty File stands for a cancelled chooser. Neither call may touch the status, which is
    // why it was set to a known text first.
    editor->importChosenFile (juce::File());
    editor->importChosenFile (musicFolder.folder().getChildFile ("gone.wav"));
    settle();
    EXPECT_EQ (status(), "Ready");
}

// The remembered folder is used only while it exists. A fresh editor has none, and one that has
// since been removed counts the same, so both lead to the home folder.
TEST_F (ImportDrop, TheChooserStartsInTheLastImportFolderElseTheHomeFolder)
{
    EXPECT_EQ (editor->getImportStartFolder(), juce::File::getSpecialLocation (juce::File::userHomeDirectory));

    editor->lastImportFolder = musicFolder.folder();
    EXPECT_EQ (editor->getImportStartFolder(), musicFolder.folder());

    editor->lastImportFolder = musicFolder.folder().getChildFile ("removed-since");
    EXPECT_EQ (editor->getImportStartFolder(), juce::File::getSpecialLocation (juce::File::userHomeDirectory));
}

TEST_F (ImportDrop, AHostClipLoadsItsRegionIntoTheLowestFreeSlot)
{
    const auto loop = wav ("loop.wav", 8000);
    auto clip = [&loop] (const juce::String& start, const juce::String& end)
    {
        return "<clip><filename>" + loop.getFullPathName() + "</filename><region><start>" + start
               + "</start><end>" + end + "</end></region></clip>";
    };

    struct Case
    {
        juce::String text;
        int expectedSamples;
    };
    // The bounds count samples of the 8000-sample file: 100 to 300 gives 200, and 7000 up to the
    // clamped end gives 8000 - 7000 = 1000. A region that is empty or starts below zero is
    // ignored, and the clip loads whole.
    const Case cases[] = {
        { clip ("100", "300"), 200 },
        { clip ("5000", "5000"), 8000 },     // empty region: the whole file
        { clip ("-5", "300"), 8000 },        // negative start: the whole file
        { clip ("7000", "99999999999999999999999"), 1000 }, // huge end: clamped to the file
        { "<filename>" + loop.getFullPathName() + "</filename>", 8000 }, // no region tags
    };
    for (const auto& c : cases)
    {
        // Each case starts from the same layout, with only slot 0 taken, so the lowest free slot
        // is 1 every time.
        for (int i = 0; i < 8; ++i)
            processor->clearSourceSlot (i);
        fillSourceSlot (0, 10);
        editor->textDropped (c.text, 0, 0);
        settle();
        EXPECT_EQ (processor->sourceSlots[1].numSamples, c.expectedSamples) << c.text;
        EXPECT_EQ (processor->activeSource.load(), 1);
        EXPECT_EQ (status(), "Source loaded - Play Source or create a swell");
    }

    // Two clips into one free slot: the second is skipped and counted.
    for (int i = 0; i < 7; ++i)
        fillSourceSlot (i, 10);
    processor->clearSourceSlot (7);
    // Both clips name the same file with different regions and still count as two entries, unlike
    // repeated plain paths, which are listed once. The report for clips is also worded differently
    // from the one for dropped files.
    editor->textDropped (clip ("0", "100") + clip ("100", "200"), 0, 0);
    settle();
    EXPECT_EQ (status(), "Imported 1, 1 skipped (source slots full)");
}

TEST_F (ImportDrop, HostileClipTextIsRefusedWithoutHarm)
{
    const auto loop = wav ("loop.wav", 8000);
    const auto element = "<filename>" + loop.getFullPathName() + "</filename>";
    struct Case
    {
        juce::String text;
        juce::String expectedStatus;
        int expectedSlots;
    };
    // In the third case "&amp;lt;" decodes to "<" in front of the path, so the result does not
    // start like an absolute path and is refused. In the last, the skipped count is worked out
    // from maxDroppedEntries and not from the 5000 elements in the text, since entries past that
    // limit are not counted either.
    const Case cases[] = {
        // About 11 MB of elements: refused unread.
        { juce::String::repeatedString ("<filename>x", 1000000), "Could not import audio file", 0 },
        { "<filename>" + loop.getFullPathName(), "Could not import audio file", 0 }, // no closing tag
        // Entities decode once per pass, never into a usable path here.
        { "<filename>&amp;lt;" + loop.getFullPathName() + "</filename>", "Could not import audio file", 0 },
        // 64-bit numbers far past the file: the region cannot load, and the
        // text's own path then loads the whole file.
        { element + "<region><start>9223372036854775806</start><end>99999999999999999999</end></region>",
          "Source loaded - Play Source or create a swell", 1 },
        // Thousands of clips: no more are looked at than a drop may hold.
        { juce::String::repeatedString (element, 5000),
          "Imported 8, " + juce::String (TesselEditor::maxDroppedEntries - 8) + " skipped (source slots full)", 8 },
    };
    for (const auto& c : cases)
    {
        // All slots are emptied before each case, so expectedSlots is the total after the drop and
        // not an increase.
        for (int i = 0; i < 8; ++i)
            processor->clearSourceSlot (i);
        controlAs<juce::Label> ("status").setText ("Ready", juce::dontSendNotification);
        editor->textDropped (c.text, 0, 0);
        settle();
        EXPECT_EQ (status(), c.expectedStatus) << c.text.substring (0, 160);
        EXPECT_EQ (loadedSlotCount(), c.expectedSlots) << c.text.substring (0, 160);
    }
    // The slots still hold the result of the last case, where slot 0 took the whole file.
    EXPECT_EQ (processor->sourceSlots[0].numSamples, 8000);
}

// A clip element that leads to no load does not end the import: the plain paths in the same text
// are tried next, and the good file goes into slot 0.
TEST_F (ImportDrop, AClipWithAMissingFileFallsBackToThePathsInTheText)
{
    const auto good = wav ("good.wav", 1500);
    const auto text = "<filename>" + musicFolder.folder().getChildFile ("missing.wav").getFullPathName()
                      + "</filename>\n" + good.getFullPathName() + "\n";
    editor->textDropped (text, 0, 0);
    settle();
    EXPECT_EQ (processor->sourceSlots[0].numSamples, 1500);
    EXPECT_EQ (status(), "Source loaded - Play Source or create a swell");
}

TEST_F (ImportDrop, AnImportDoesNotWaitOnTheSlotLock)
{
    const auto file = wav ("slow.wav", 2000);

    // The test holds the slot lock itself, so an import that waited for it on this thread would
    // never return from filesDropped().
    editortest::SlotLockHolder render (processor->slotMutex);

    editor->filesDropped ({ file.getFullPathName() }, 0, 0);
    editor->timerCallback();
    // The state is read while the lock is held but compared after the release. settle() also comes
    // after it, so the test never waits for a load while keeping the lock from it.
    const auto whileLocked = status();
    const bool importEnabledWhileLocked = control ("importAudio").isEnabled();
    render.release();

    EXPECT_EQ (whileLocked, "Importing...");
    EXPECT_FALSE (importEnabledWhileLocked);
    settle();
    EXPECT_EQ (processor->sourceSlots[0].numSamples, 2000);
    EXPECT_EQ (status(), "Source loaded - Play Source or create a swell");
}
} // namespace

// An import makes an existing swell stale: the print lane says so, and the
// import's own report stays on the status line over the following ticks.
TEST_F (ImportDrop, AnImportsReportOutlastsTheStaleSwellItLeaves)
{
    // The import is stored as a function because it must run after the slots and the swell have
    // been set up for its case, not when the table is built.
    struct Case
    {
        const char* name;
        std::function<void()> import;
        const char* report;
    };
    const auto longFile = musicFolder.folder().getChildFile ("audio").getChildFile ("seventy-five-seconds.wav");
    ASSERT_TRUE (windowroad::writeToneWav (longFile, 8000 * 75, 8000.0));
    const auto shortFile = wav ("short.wav", 5000);
    // The first 30,000 bytes of 75 s of 24-bit stereo at 48 kHz: it ended early.
    const auto truncated = shortFile.getSiblingFile ("take.wav");
    const auto truncatedToo = shortFile.getSiblingFile ("take two.wav");
    {
        using namespace tessel::testing::hostile;
        // The data chunk claims 75 s at 6 bytes a frame, 2 channels of 3 bytes, or 21600000 bytes.
        // Cut to 30000 bytes with its header, the file holds about 30000 / 288000 = 0.1 s, which
        // is the figure in the reports below.
        const auto whole = riffFile ({ { "fmt ", wavFormat (1, 2, 48000, 24) }, { "data", juce::MemoryBlock (30000, true), 75 * 48000 * 6 } });
        for (const auto& file : { truncated, truncatedToo })
            ASSERT_TRUE (file.replaceWithData (whole.getData(), 30000));
    }
    // One file that ended early is reported with its lengths. When several did, only their number
    // is given, so the last case says 2 for three files, as short.wav is complete.
    const Case cases[] {
        { "a long file through Import Audio", [&] { editor->importChosenFile (longFile); },
          "Source loaded - Play Source or create a swell. Only the first 60 s of the file were kept." },
        { "a file dropped on an occupied slot", [&] { editor->importFiles ({ shortFile.getFullPathName() }, 7); },
          "Source 8 replaced - Play Source or create a swell" },
        { "a file that ended early through Import Audio", [&] { editor->importChosenFile (truncated); },
          "Source loaded - Play Source or create a swell. The file ended early: 0.1 s of its 75 s." },
        { "a file that ended early over an occupied slot", [&] { editor->importFiles ({ truncated.getFullPathName() }, 7); },
          "Source 8 replaced - Play Source or create a swell. The file ended early: 0.1 s of its 75 s." },
        { "two of three dropped files ended early",
          [&] { editor->filesDropped ({ truncated.getFullPathName(), shortFile.getFullPathName(), truncatedToo.getFullPathName() }, 0, 0); },
          "Source loaded - Play Source or create a swell. 2 files ended early." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        for (int slot = 0; slot < 8; ++slot)
            processor->clearSourceSlot (slot);
        // Slot 7 gives the swell its audio and is also the target of the two cases that expect
        // "Source 8 replaced". The other imports find a free slot and leave it alone.
        fillSourceSlot (7, 44100);
        ASSERT_TRUE (processor->buildSwellNow());
        // Clearing the flag and running one tick gives a caption without the warning. Otherwise
        // the check at the end could pass on what the previous case left behind.
        processor->swellDirty = false;
        editor->timerCallback();
        ASSERT_FALSE (controlAs<juce::Label> ("printLaneCaption").getText().contains ("SETTINGS CHANGED"));

        c.import();
        settle();
        editortest::pumpMessages();
        // Each tick may refresh the labels, so a stale-swell notice that overwrote the import's
        // report would show up within these three.
        for (int tick = 0; tick < 3; ++tick)
            editor->timerCallback();

        EXPECT_EQ (status(), c.report);
        EXPECT_TRUE (controlAs<juce::Label> ("printLaneCaption").getText().contains ("SETTINGS CHANGED"));
    }
}
