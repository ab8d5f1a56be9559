// Print, Export WAV and Drag to DAW after a new source has emptied the print
// lane: each writes the swell of the source now selected (made for it first),
// never the previous source's swell, and the lane then shows what was written.
#include "EditorTestKit.h"
#include "HeadlessDialogs.h"
#include "plugin/PitchedTakes.h"

#include "vault/FileNaming.h"
#include "vault/PluginState.h"
#include "vault/UserFolders.h"

using editortest::waitFor;

namespace
{
// A near 441 Hz, B near 2205 Hz: a written swell tells by its pitch which it was made of.
using pitchedtakes::highOverLow;
constexpr int lengthA = 44100, lengthB = 66150;

struct Command
{
    const char* name;
    const char* control; // the widget pressed (none for the drag: the strip asks for its file)
    const char* said;    // how the status line starts once the file is written
    const char* word;    // the command in the status line's "Nothing to ..." texts
};

void PrintTo (const Command& command, std::ostream* os) { *os << command.name; }

// The vault page with source A dropped on source slot 2 (slots 1 and 3 hold
// audio already, so the next chosen file goes to slot 4) and its swell made.
class PrintAfterNewSource : public editortest::EditorFixture, public ::testing::WithParamInterface<Command>
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        editortest::tolerateMissingWindowManager();
        const auto takes = musicFolder.folder().getChildFile ("takes");
        takes.createDirectory();
        fileA = takes.getChildFile ("a.wav");
        fileB = takes.getChildFile ("b.wav");
        ASSERT_TRUE (pitchedtakes::writeToneWav (fileA, lengthA, pitchedtakes::lowTone));
        ASSERT_TRUE (pitchedtakes::writeToneWav (fileB, lengthB, pitchedtakes::highTone));
        fillSourceSlot (0, 22050);
        fillSourceSlot (2, 22050);
        editor->showPage (1);

        editor->importFiles ({ fileA.getFullPathName() }, 1);
        ASSERT_TRUE (waitFor ([this] { return status().startsWith ("Source loaded"); })) << status();
        ASSERT_EQ (processor->activeSource.load(), 1);
        clickWhenReady ("createSwell");
        ASSERT_TRUE (waitFor ([this] { return status().startsWith ("Swell created"); })) << status();
        settleWindow();
        processor->previewPlaying = false; // no audio thread plays the audition out here
        ASSERT_GT (lane().printLength, 0);
    }

    void TearDown() override
    {
        waitFor ([this] { return processor->getPendingWindowJobs() == 0; });
        EditorFixture::TearDown();
    }

    juce::String status() { return controlAs<juce::Label> ("status").getText(); }
    juce::String printStatus() { return controlAs<juce::Label> ("printStatus").getText(); }
    SwellCanvas& lane() { return controlAs<SwellCanvas> ("printLane"); }

    // Presses the command (or drags the strip) and returns the file it wrote.
    juce::File runCommand (const Command& command)
    {
        if (command.control == nullptr)
        {
            // A drag asks the strip for its file on every move until one is written.
            juce::File file;
            EXPECT_TRUE (waitFor ([&]
            {
                file = controlAs<DragOutZone> ("dragOut").getDragFile();
                return file.existsAsFile() && processor->getPendingWindowJobs() == 0;
            }));
            editortest::pumpMessages();
            return file;
        }
        EXPECT_TRUE (clickWhenReady (command.control));
        EXPECT_TRUE (waitFor ([&] { return status().startsWith (command.said); })) << status();
        return editor->lastRevealFile;
    }

    void shootWhenAsked (const juce::String& name)
    {
        const auto folder = juce::SystemStats::getEnvironmentVariable ("TESSEL_SCREENSHOT_DIR", {});
        if (folder.isEmpty())
            return;
        juce::File (folder).createDirectory();
        const auto file = juce::File (folder).getChildFile (name + ".png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat png;
        png.writeImageToStream (editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f), out);
    }

    juce::File fileA, fileB;
};

TEST_P (PrintAfterNewSource, WritesTheNewSourcesSwellAndTheLaneShowsIt)
{
    const auto& command = GetParam();

    // Another file chosen: it goes to the first free slot and empties the lane.
    editor->importChosenFile (fileB);
    ASSERT_TRUE (waitFor ([this] { return status().startsWith ("Source loaded"); })) << status();
    settleWindow();
    ASSERT_EQ (processor->activeSource.load(), 3);
    EXPECT_EQ (lane().printLength, 0);
    EXPECT_EQ (printStatus(), "printed swell: (none)");
    EXPECT_TRUE (controlAs<juce::Label> ("printLaneCaption").getText().contains ("SETTINGS CHANGED"));

    const auto file = runCommand (command);
    ASSERT_TRUE (file.existsAsFile()) << status();
    if (juce::String (command.name) == "Print")
    {
        EXPECT_EQ (status(), "Printed to Print Slot 1 - drag it to your DAW");
    }

    // The file is the swell of B, made for it: not the swell of A the lane no longer showed.
    const auto written = pitchedtakes::readWav (file);
    ASSERT_GT (written.getNumSamples(), 0);
    EXPECT_GT (highOverLow (written, written.getNumSamples()), 100.0) << "the previous source's swell was written";
    const auto sidecar = juce::JSON::parse (tessel::naming::sidecarFileFor (file));
    EXPECT_EQ ((int) sidecar["edit"]["trimIn"], 0);
    EXPECT_EQ ((int) sidecar["edit"]["trimOut"], lengthB) << "the sidecar describes another region";

    // The lane shows the swell that was written, measured as it is drawn.
    ASSERT_TRUE (waitFor ([this]
    {
        editor->timerCallback();
        return lane().printLength > 0 && ! editor->isWindowBusy();
    })) << printStatus();
    EXPECT_TRUE (printStatus().startsWith ("out ")) << printStatus();
    ASSERT_NE (lane().printBuffer, nullptr);
    EXPECT_GT (highOverLow (*lane().printBuffer, lane().printLength), 100.0);
    EXPECT_FALSE (controlAs<juce::Label> ("printLaneCaption").getText().contains ("SETTINGS CHANGED"));

    if (juce::String (command.name) == "Print")
    {
        ASSERT_EQ (editor->getWidth(), 1320);
        ASSERT_EQ (editor->getHeight(), 752);
        shootWhenAsked ("print-after-import");
    }
}

// A session the host loads after the swell was made (here its settings
// alone) replaces the session: the swell is not written with the new
// session's edits, the lane shows nothing, and the status line says why.
TEST_P (PrintAfterNewSource, NothingIsWrittenOfASwellMadeBeforeAHostLoadAndTheWindowSaysWhy)
{
    const auto& command = GetParam();
    const auto session = tessel::state::toDocumentText (processor->buildState (false));
    processor->setStateInformation (session.toRawUTF8(), (int) session.getNumBytesAsUTF8());
    settleWindow();
    EXPECT_EQ (lane().printLength, 0);
    const auto captures = tessel::getCapturesFolder(), library = tessel::getLibraryFolder();
    const int filesBefore = captures.getNumberOfChildFiles (juce::File::findFiles) + library.getNumberOfChildFiles (juce::File::findFiles);

    const auto said = juce::String ("Nothing to ") + command.word
                      + " - the session was replaced since the swell was made; press Create Swell";
    if (command.control == nullptr)
        EXPECT_EQ (controlAs<DragOutZone> ("dragOut").getDragFile(), juce::File());
    else
        EXPECT_TRUE (clickWhenReady (command.control));
    EXPECT_TRUE (waitFor ([&] { return status() == said; })) << status();
    ASSERT_TRUE (waitFor ([this] { return processor->getPendingWindowJobs() == 0; }));
    editortest::pumpMessages();

    EXPECT_EQ (captures.getNumberOfChildFiles (juce::File::findFiles) + library.getNumberOfChildFiles (juce::File::findFiles),
               filesBefore);
    EXPECT_EQ (processor->printSlots[0].status, SlotStatus::empty);
    EXPECT_EQ (printStatus(), "printed swell: (none)");
}

// A preset chosen after the swell was made empties the lane, as a new source
// does: each command makes the swell with the preset's settings first, and
// the lane then shows what was written.
TEST_P (PrintAfterNewSource, APresetChosenAfterTheSwellIsMadeWithItBeforeItIsWritten)
{
    const auto& command = GetParam();
    ASSERT_TRUE (chooseWhenReady ("presetBox", 2));
    settleWindow();
    EXPECT_EQ (lane().printLength, 0);
    const auto serialBefore = processor->swellSerial.load();

    const auto file = runCommand (command);
    ASSERT_TRUE (file.existsAsFile()) << status();
    EXPECT_NE (processor->swellSerial.load(), serialBefore) << "the swell made before the preset was written";
    const auto sidecar = juce::JSON::parse (tessel::naming::sidecarFileFor (file));
    EXPECT_EQ (sidecar["edit"]["routing"].toString(), juce::String (tessel::state::tailTypeIds[(size_t) processor->tailType.load()]))
        << "the sidecar names settings the file was not made with";
    settleWindow();
    EXPECT_GT (lane().printLength, 0) << "the lane does not show what was written";
}

const Command commands[] = {
    { "Print", "print", "Printed to Print Slot", "print" },
    { "ExportWav", "exportWav", "Exported: ", "export" },
    { "DragToDaw", nullptr, "", "drag" },
};

INSTANTIATE_TEST_SUITE_P (Commands, PrintAfterNewSource, ::testing::ValuesIn (commands),
                          [] (const ::testing::TestParamInfo<Command>& param) { return std::string (param.param.name); });
} // namespace
