// What the window says while and after a host loads a session: a vault not
// yet read is shown as restoring, and every file missing or replaced and a
// capture the load ended are reported, whatever is loaded next.
#include "WindowRoadKit.h"

#include <functional>

namespace
{
class SessionLoadWindow : public windowroad::VaultPageFixture
{
protected:
    void setState (const juce::String& text)
    {
        processor->setStateInformation (text.toRawUTF8(), (int) text.getNumBytesAsUTF8());
    }

    // Ticks the window until its status line reads text.
    bool waitForStatus (const juce::String& text)
    {
        return editortest::waitFor ([&]
        {
            tick();
            return status() == text;
        }, 120000);
    }

    static juce::String quoted (const juce::File& file) { return juce::JSON::toString (file.getFullPathName()); }

    juce::File file (const char* name) const { return musicFolder.folder().getChildFile (name); }
};

TEST_F (SessionLoadWindow, AVaultWaitingForTheFirstPrepareIsShownAsRestoringAndTakesNoImport)
{
    // A host that restores the session before it prepares the plug-in.
    editor.reset();
    processor = std::make_unique<TesselProcessor>();
    openEditor();
    ASSERT_TRUE (editortest::click (control ("openVault")));
    const auto take = file ("take.wav");
    const auto other = file ("other.wav");
    ASSERT_TRUE (windowroad::writeToneWav (take, 4410));
    ASSERT_TRUE (windowroad::writeToneWav (other, 2205));
    setState (R"({"stateVersion": 2, "vault": {"sources": [{"slot": 2, "name": "Take", "file": )" + quoted (take) + "}]}}");

    tick();
    EXPECT_EQ (status(), "Restoring vault...");
    EXPECT_FALSE (control ("importAudio").isEnabled()) << "no import into slots about to be replaced";

    // A drop meanwhile is refused with the reason, not reported as loaded.
    editor->filesDropped ({ other.getFullPathName() }, 10, 10);
    ASSERT_TRUE (waitForStatus ("Could not import audio file \"other.wav\": the session's vault is still being restored"));
    for (const auto& slot : processor->sourceSlots)
        EXPECT_NE (slot.filePath, other.getFullPathName());

    processor->prepareToPlay (48000.0, 256);
    ASSERT_TRUE (waitForStatus ("Vault restored from the session"));
    EXPECT_EQ (processor->sourceSlots[2].status, SlotStatus::loadedSource);
    // The report can come while the window's read of the restored slots
    // still waits behind the render thread: import is back on the first
    // tick that finds the window idle.
    settleWindow();
    EXPECT_TRUE (control ("importAudio").isEnabled());
}

TEST_F (SessionLoadWindow, WhatARestoreFoundIsReportedEvenWhenAPrintIsLoadedAfterIt)
{
    const auto take = file ("take.wav");
    const auto print = file ("print.wav");
    ASSERT_TRUE (windowroad::writeToneWav (take, 4410));
    ASSERT_TRUE (windowroad::writeToneWav (print, 22050));
    const auto gone = quoted (file ("gone.wav"));
    // The take was saved as a 3 s stereo file at 44.1 kHz; the one there now is 0.1 s long.
    const auto changedTake = R"({"slot": 1, "name": "Take", "file": )" + quoted (take)
                             + R"(, "fileRate": 44100, "fileChannels": 2, "fileFrames": 132300})";
    const auto sameTake = R"({"slot": 1, "name": "Take", "file": )" + quoted (take)
                          + R"(, "fileRate": 44100, "fileChannels": 2, "fileFrames": 4410})";
    const auto twoMissing = R"({"slot": 4, "file": )" + gone + R"(}, {"slot": 5, "file": )" + gone + "}";
    const auto printItem = R"({"slot": 0, "name": "Swell", "file": )" + quoted (print) + "}";

    struct Case
    {
        const char* what;
        juce::String sources;
        bool viewingPrint;
        const char* expected;
    };
    const Case cases[] = {
        { "missing files, a print viewed", twoMissing, true,
          "Vault restored - 2 slots' files are missing. Print Slot 1 loaded. Print / Export / Drag to use it." },
        { "missing files, no print viewed", twoMissing, false, "Vault restored - 2 slots' files are missing" },
        { "a file replaced since the save", changedTake, false,
          "Vault restored from the session. Source Slot 2's file has changed since the session was saved" },
        { "a file replaced since the save, a print viewed", changedTake, true,
          "Vault restored from the session. Source Slot 2's file has changed since the session was saved. "
          "Print Slot 1 loaded. Print / Export / Drag to use it." },
        { "the file as it was saved, a print viewed", sameTake, true, "Print Slot 1 loaded. Print / Export / Drag to use it." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        setState (R"({"stateVersion": 2, "vault": {"activeSource": 1, "viewingPrint": )"
                  + juce::String (c.viewingPrint ? "true" : "false") + R"(, "sources": [)" + c.sources
                  + R"(], "prints": [)" + printItem + "]}}");
        EXPECT_TRUE (waitForStatus (c.expected)) << "shown: " << status();
        EXPECT_EQ (processor->sourceSlots[1].status,
                   c.sources == twoMissing ? SlotStatus::empty : SlotStatus::loadedSource) << "a replaced file is loaded";
    }
}

TEST_F (SessionLoadWindow, ACaptureRunningWhenASessionLoadsIsEndedUnstoredAndSaidSo)
{
    const auto take = file ("take.wav");
    ASSERT_TRUE (windowroad::writeToneWav (take, 4410));
    processor->captureTransport.captureMode = CaptureTransport::manual;
    processor->armCapture();
    juce::AudioBuffer<float> block (2, 256);
    juce::MidiBuffer midi;
    for (int b = 0; b < 8; ++b)
    {
        for (int i = 0; i < 256; ++i)
            block.setSample (0, i, 0.5f), block.setSample (1, i, -0.5f);
        processor->processBlock (block, midi);
    }
    tick();
    ASSERT_EQ (processor->captureTransport.captureState.load(), (int) CaptureTransport::recording);

    setState (R"({"stateVersion": 2, "vault": {"sources": [{"slot": 0, "name": "Take", "file": )" + quoted (take) + "}]}}");
    tick();
    EXPECT_EQ (controlAs<juce::TextButton> ("capture").getButtonText(), "Capture");

    ASSERT_TRUE (waitForStatus ("Vault restored from the session. The capture that was running was stopped, not stored"));
    processor->processBlock (block, midi);
    tick();
    EXPECT_EQ (processor->sourceSlots[0].filePath, take.getFullPathName()) << "the restored slot keeps its file";
    EXPECT_EQ (processor->sourceSlots[0].numSamples, 4410);
}
} // namespace
