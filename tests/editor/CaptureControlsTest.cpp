/*
 * Clicks the capture controls of the editor window while a scripted play head accompanies the
 * processor's blocks, then checks captions, status line, settings and source slots. A click only
 * places a request; the blocks run after it carry it out, which is why a stopping click is
 * followed by one more block. Storing the audio comes later still, so tests tick the window until
 * no job is pending before they read slots or files. Some tests write the transport's fields
 * directly to reach a state without recording.
 */
#include "WindowRoadKit.h"

using windowroad::ScriptedPlayHead;

namespace
{
class CaptureControls : public windowroad::VaultPageFixture
{
protected:
    juce::String captureCaption() { return controlAs<juce::TextButton> ("capture").getButtonText(); }
    // A block holds 512 samples, so the slot lengths expected below are multiples of 512. The same
    // play head serves each call, and changes a test makes to it apply from the next block.
    void blocks (int count) { windowroad::runBlocks (*processor, head, count); }

    // Ticks until the finished capture has been stored and reported.
    bool waitForStoredCapture()
    {
        // Each poll ticks the window first so that the status it reads is current. An empty job
        // queue is not enough: the status must also have moved on from "Storing", because tests
        // read it right afterwards.
        return windowroad::waitUntil ([this]
        {
            tick();
            return processor->getPendingWindowJobs() == 0 && ! status().startsWith ("Storing");
        });
    }

    // Only builds the path and creates nothing, so a test can also check that the folder does not
    // exist.
    juce::File capturesFolder() const { return musicFolder.music().getChildFile ("Tessel").getChildFile ("Captures"); }

    ScriptedPlayHead head;
};

TEST_F (CaptureControls, ModeBarAndLockButtonsWriteTheCaptureSettings)
{
    struct ModeCase
    {
        int button, mode;
    };
    // Button positions and mode numbers differ: button 2 sets mode 5 and button 1 sets mode 4.
    // Button 0 comes last, when the mode is 4, so its click has to change the setting instead of
    // finding it at 0 already.
    for (const auto& c : { ModeCase { 2, 5 }, ModeCase { 1, 4 }, ModeCase { 0, 0 } })
    {
        ASSERT_TRUE (editortest::click (control ("captureMode" + juce::String (c.button))));
        EXPECT_EQ (processor->getCaptureMode(), c.mode);
        for (int other = 0; other < 3; ++other)
            EXPECT_EQ (controlAs<juce::TextButton> ("captureMode" + juce::String (other)).getToggleState(),
                       other == c.button);
    }

    // Raised by hand without running the transport. The tick lets the window take the flag in
    // before the bar buttons are clicked.
    processor->captureTransport.fallbackActive = true;
    tick();
    const int bars[] = { 1, 2, 4, 8 };
    for (int i = 0; i < 4; ++i)
    {
        ASSERT_TRUE (editortest::click (control ("fallbackBar" + juce::String (i))));
        EXPECT_EQ (processor->getCaptureBars(), bars[i]);
    }

    // Compared with its earlier value, so the test does not depend on the default.
    const bool lock = processor->getLocatorLock();
    ASSERT_TRUE (editortest::click (control ("locatorLock")));
    EXPECT_EQ (processor->getLocatorLock(), ! lock);
    EXPECT_EQ (status(), "Ready") << "capture settings write no status";
}

TEST_F (CaptureControls, AReopenedWindowShowsTheProcessorsSettings)
{
    struct Case
    {
        int mode, bars;
        const char* modeButton;
        const char* barButton;
    };
    // Modes without a button (restored one-, two- or four-bar captures) show
    // Manual; bar counts without a button show 4; neither is changed.
    const Case cases[] = { { 4, 8, "captureMode1", "fallbackBar3" },
                           { 5, 1, "captureMode2", "fallbackBar0" },
                           { 2, 3, "captureMode0", "fallbackBar2" } };
    for (const auto& c : cases)
    {
        // Written before the window opens, so the buttons can only be right if the new window
        // reads the processor.
        processor->captureTransport.captureMode = c.mode;
        processor->captureTransport.captureBars = c.bars;
        processor->captureTransport.locatorLock = false;
        openEditor();
        EXPECT_TRUE (controlAs<juce::TextButton> (c.modeButton).getToggleState()) << c.mode;
        EXPECT_TRUE (controlAs<juce::TextButton> (c.barButton).getToggleState()) << c.bars;
        EXPECT_FALSE (controlAs<juce::ToggleButton> ("locatorLock").getToggleState());
        EXPECT_EQ (processor->getCaptureMode(), c.mode);
        EXPECT_EQ (processor->getCaptureBars(), c.bars);
    }
}

// A session restored while the window is open moves the buttons with it.
TEST_F (CaptureControls, ARestoredSessionMovesTheModeBarAndLockButtons)
{
    const auto settingsShown = [this] (const char* modeButton, const char* barButton, bool lock)
    {
        return controlAs<juce::TextButton> (modeButton).getToggleState()
               && controlAs<juce::TextButton> (barButton).getToggleState()
               && controlAs<juce::ToggleButton> ("locatorLock").getToggleState() == lock;
    };
    // Makes a saved session with the given settings by swapping them into the live transport,
    // serialising, and putting the old values back. No tick happens in between, so the open window
    // does not see the temporary values.
    const auto sessionWith = [this] (int mode, int bars, bool lock)
    {
        auto& transport = processor->captureTransport;
        const int oldMode = transport.captureMode.load(), oldBars = transport.captureBars.load();
        const bool oldLock = transport.locatorLock.load();
        transport.captureMode = mode;
        transport.captureBars = bars;
        transport.locatorLock = lock;
        juce::MemoryBlock session;
        processor->getStateInformation (session);
        transport.captureMode = oldMode;
        transport.captureBars = oldBars;
        transport.locatorLock = oldLock;
        return session;
    };

    const auto dawLoc = sessionWith (4, 8, false);
    const auto twoBars = sessionWith (2, 3, true);
    // Puts the window on button 0 first. The first session then has to move all three controls:
    // mode, bars and lock.
    ASSERT_TRUE (editortest::click (control ("captureMode0")));
    tick();
    ASSERT_TRUE (settingsShown ("captureMode0", "fallbackBar2", true));

    processor->setStateInformation (dawLoc.getData(), (int) dawLoc.getSize());
    // The window follows a restored session on a later tick, so the check polls.
    EXPECT_TRUE (windowroad::waitUntil ([&] { tick(); return settingsShown ("captureMode1", "fallbackBar3", false); }));
    EXPECT_EQ (processor->getCaptureMode(), 4);

    // A mode or bar count without a button shows Manual and 4, and stays in the processor.
    processor->setStateInformation (twoBars.getData(), (int) twoBars.getSize());
    EXPECT_TRUE (windowroad::waitUntil ([&] { tick(); return settingsShown ("captureMode0", "fallbackBar2", true); }));
    EXPECT_EQ (processor->getCaptureMode(), 2);
    EXPECT_EQ (processor->getCaptureBars(), 3);
}

TEST_F (CaptureControls, AManualCaptureRecordsUntilStoppedAndIsStoredWithItsFile)
{
    ASSERT_TRUE (editortest::click (control ("capture")));
    blocks (100); // 51200 samples
    tick();
    EXPECT_EQ (captureCaption(), "Stop");
    // 51200 samples at 44.1 kHz last 1.16 s, shown with one decimal.
    EXPECT_EQ (status(), "Capturing  1.2 s");

    ASSERT_TRUE (editortest::click (control ("capture")));
    // Lets the processor act on the stop request. This block is not recorded: the slot still holds
    // exactly 100 x 512 samples.
    blocks (1);
    ASSERT_TRUE (waitForStoredCapture());

    EXPECT_EQ (status(), "Captured to Source 1");
    EXPECT_EQ (captureCaption(), "Capture");
    const auto& slot = processor->sourceSlots[0];
    EXPECT_EQ (slot.status, SlotStatus::loadedSource);
    EXPECT_EQ (slot.numSamples, 51200);
    EXPECT_EQ (slot.name, "Capture 1");
    ASSERT_TRUE (juce::File (slot.filePath).existsAsFile());
    EXPECT_EQ (juce::File (slot.filePath).getParentDirectory(), capturesFolder());
    EXPECT_TRUE (juce::File (slot.filePath).getFileName().startsWith ("Capture_"));
    EXPECT_EQ (capturesFolder().getNumberOfChildFiles (juce::File::findFiles, "*.tsmeta.json"), 1);
    // The trim range spans the whole new capture, with the end equal to its length.
    EXPECT_EQ (processor->trimIn.load(), 0);
    EXPECT_EQ (processor->trimOut.load(), 51200);
}

TEST_F (CaptureControls, ACaptureLandsInTheSlotItWasArmedFor)
{
    fillSourceSlot (5, 3000); // occupied, and the slot the user will switch to
    // Slot indices count from 0, so this is the slot the status line calls Source 3.
    processor->selectSourceSlot (2);

    ASSERT_TRUE (editortest::click (control ("capture")));
    blocks (20);
    processor->selectSourceSlot (5); // the user looks at another slot while recording
    blocks (20);
    ASSERT_TRUE (editortest::click (control ("capture")));
    blocks (1);
    ASSERT_TRUE (waitForStoredCapture());

    EXPECT_EQ (status(), "Captured to Source 3");
    // Both runs of 20 blocks belong to the same capture: changing the selection neither splits nor
    // redirects it.
    EXPECT_EQ (processor->sourceSlots[2].numSamples, 40 * 512);
    EXPECT_EQ (processor->sourceSlots[5].numSamples, 3000) << "the slot selected meanwhile is untouched";
    EXPECT_EQ (processor->activeSource.load(), 2) << "the capture is what the window shows";
}

TEST_F (CaptureControls, ADawLocatorCaptureWaitsForTheHostAndCanBeDisarmed)
{
    ASSERT_TRUE (editortest::click (control ("captureMode1")));
    head.loop = std::make_pair (4.0, 8.0);

    ASSERT_TRUE (editortest::click (control ("capture")));
    blocks (1);
    tick();
    EXPECT_EQ (captureCaption(), "Disarm");
    EXPECT_EQ (status(), "Armed - press play in host");

    // The host now plays, but position 1.0 lies before the loop start at 4.0, so the capture stays
    // armed and records nothing yet.
    head.playing = true;
    head.ppq = 1.0;
    blocks (1);
    tick();
    EXPECT_EQ (status(), "Armed - playback will capture the range");

    ASSERT_TRUE (editortest::click (control ("capture")));
    blocks (1);
    tick();
    EXPECT_EQ (captureCaption(), "Capture");
    // The flag that announces a finished capture stays down, so disarming leaves nothing to store.
    EXPECT_FALSE (processor->captureTransport.captured.load());
    EXPECT_EQ (processor->sourceSlots[0].status, SlotStatus::empty);
}

TEST_F (CaptureControls, APressAfterTheCaptureFinishedIsIgnored)
{
    // Finished is shown for one block; a press then must not leave a stop
    // request behind for the next capture.
    processor->captureTransport.captureState = 3;
    ASSERT_TRUE (editortest::click (control ("capture")));
    EXPECT_FALSE (processor->captureTransport.stopRequested.load());
    EXPECT_FALSE (processor->captureTransport.armRequested.load());

    // Back to idle by hand. A leftover stop request would end the new capture within these ten
    // blocks, and the caption would no longer be "Stop".
    processor->captureTransport.captureState = 0;
    ASSERT_TRUE (editortest::click (control ("capture")));
    blocks (10);
    tick();
    EXPECT_EQ (captureCaption(), "Stop") << "the next capture runs";
    EXPECT_EQ (processor->captureTransport.captureState.load(), 2);
}

TEST_F (CaptureControls, AnEmptyCaptureIsReportedAsNothingCapturedAndLeavesTheSelection)
{
    fillSourceSlot (0, 1234);
    editor->refreshWaveform();
    editor->setSelection (100, 900); // the user's A and B
    // Cleared after the setup, so the final check on this flag concerns the empty capture alone.
    processor->swellDirty = false;

    // Imitates a capture that finished with no samples: the write position is 0 and the finished
    // flag is up, without any block having run.
    processor->captureBuffer.writePosition = 0;
    processor->captureTransport.captured = true;
    ASSERT_TRUE (waitForStoredCapture());

    EXPECT_EQ (status(), "Nothing was captured");
    EXPECT_EQ (processor->sourceSlots[0].numSamples, 1234);
    EXPECT_FALSE (capturesFolder().exists());
    EXPECT_EQ (processor->trimIn.load(), 100);
    EXPECT_EQ (processor->trimOut.load(), 900);
    EXPECT_FALSE (processor->swellDirty.load());
}

TEST_F (CaptureControls, ACaptureWhoseFileCannotBeWrittenSaysSoAndKeepsTheAudio)
{
    // A plain file where the Music folder should be: nothing can be written.
    ASSERT_TRUE (musicFolder.music().replaceWithText ("not a folder"));

    ASSERT_TRUE (editortest::click (control ("capture")));
    blocks (10);
    ASSERT_TRUE (editortest::click (control ("capture")));
    blocks (1);
    ASSERT_TRUE (waitForStoredCapture());

    EXPECT_TRUE (status().startsWith ("Captured to Source 1 - WAV could not be written")) << status();
    EXPECT_EQ (processor->sourceSlots[0].numSamples, 10 * 512);
    // The slot keeps its audio, and the empty path records that no file stands behind it.
    EXPECT_TRUE (processor->sourceSlots[0].filePath.isEmpty());
}

TEST_F (CaptureControls, ACaptureThatFillsTheBufferReportsTheLimit)
{
    ASSERT_TRUE (editortest::click (control ("capture")));
    // 60 x 44100 / 512 is cut to 5167, and two more blocks make 2646528 samples, just over the
    // 2646000 of a full minute. No second click follows, so the full buffer itself must end the
    // capture.
    const int blocksFor60s = (int) (60.0 * 44100.0 / 512.0) + 2;
    blocks (blocksFor60s);
    ASSERT_TRUE (waitForStoredCapture());

    EXPECT_EQ (status(), "Reached 60 s limit");
    EXPECT_EQ (processor->sourceSlots[0].numSamples, processor->captureBuffer.capacity);
}
} // namespace
