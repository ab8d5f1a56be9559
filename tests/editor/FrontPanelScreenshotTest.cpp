/*
 * Walks one editor through a chain of states and saves a PNG of each: the defaults, a live delay,
 * a factory preset with the filter on, the second page and the delete dialog. The states build on
 * one another in a single test, so their order matters. write() handles the images of the editor
 * itself.
 */
#include "EditorTestKit.h"
#include "HeadlessDialogs.h"

using editortest::EditorFixture;

// Writes PNGs of the panel in the states worth looking at, into the folder
// named by TESSEL_SCREENSHOT_DIR; without it there is nothing to do.
class FrontPanelScreenshots : public EditorFixture
{
protected:
    // The message queue is pumped first so that pending updates reach the picture. A failed
    // assertion in here ends write() but not the test that called it.
    void write (const juce::String& name)
    {
        editortest::pumpMessages();
        const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
        juce::FileOutputStream out (folder.getChildFile (name + ".png"));
        // FileOutputStream opens an existing file at its end, so without the rewind and truncate a
        // second run would append to the old PNG.
        out.setPosition (0);
        out.truncate();
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }

    juce::File folder;
};

TEST_F (FrontPanelScreenshots, DefaultsDelayWithLivePreverbAndPresetWithFilter)
{
    const auto path = juce::SystemStats::getEnvironmentVariable ("TESSEL_SCREENSHOT_DIR", {});
    if (path.isEmpty())
        GTEST_SKIP() << "set TESSEL_SCREENSHOT_DIR to write the screenshots";
    folder = juce::File (path);
    ASSERT_TRUE (folder.createDirectory());

    editor->syncControlsFromProcessor();
    write ("front-defaults");

    ASSERT_TRUE (editortest::choose (*editortest::findControlAs<juce::ComboBox> (*editor, "delayFlavour"), 2));
    ASSERT_TRUE (editortest::typeValue (*editortest::findControlAs<juce::Slider> (*editor, "delayBlend"), 0.45));
    ASSERT_TRUE (editortest::click (*editor, "livePreverb"));
    editor->timerCallback();
    write ("front-delay-live");

    ASSERT_TRUE (chooseWhenReady ("presetBox", 12));
    processor->filterOn = true;
    processor->filterMotion = true;
    processor->hpfEnd = 400.0f;
    processor->lpfEnd = 6000.0f;
    // The four filter values were set on the processor directly, past the controls, which must
    // therefore be synced before the picture is taken.
    editor->syncControlsFromProcessor();
    editor->timerCallback();
    write ("front-factory-preset");
    editor->showPage (1);
    write ("vault-filter-open");

    // The delete question, as the preset bar asks it.
    editortest::tolerateMissingWindowManager();
    editor->showPage (0);
    processor->saveUserPreset ("Night Bus", "User");
    editor->rebuildPresetMenu();
    editor->updatePresetName();
    ASSERT_TRUE (editortest::click (*editor, "deletePreset"));
    ASSERT_NE (editor->dialog, nullptr);
    // write() pictures the editor only, so the dialog is drawn and saved separately.
    const auto image = editor->dialog->createComponentSnapshot (editor->dialog->getLocalBounds(), true, 1.0f);
    juce::FileOutputStream out (folder.getChildFile ("dialog-delete.png"));
    out.setPosition (0);
    out.truncate();
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
}
