/*
 * Opens the window's yes/no questions and name dialogs, answers them by key, and checks both their
 * look and their effect. One table of questions serves three of the tests; each entry prepares its
 * own state, opens the question and supplies a condition that tells refusal from consent. Escape
 * must leave that condition true, and Return must make it false. Dialogs close and jobs finish
 * asynchronously, so the tests wait for the dialog to be destroyed and the job queue to empty
 * before they go on.
 */
#include "EditorTestKit.h"
#include "HeadlessDialogs.h"

#include "vault/UserFolders.h"

using editortest::EditorFixture;
using editortest::findDialogButton;
using editortest::pickMenuItem;
using editortest::waitFor;

namespace
{
// A key press as the dialog receives it from the keyboard.
bool pressKey (juce::Component& dialog, int keyCode)
{
    // Calls the handler directly, so the questions need no keyboard focus. The result tells
    // whether the dialog used the key.
    return dialog.keyPressed (juce::KeyPress (keyCode));
}
} // namespace

// Every yes/no question of the window, from the preset bar and the vault page.
class ConfirmationDialog : public EditorFixture
{
protected:
    void SetUp() override
    {
        editortest::tolerateMissingWindowManager();
        EditorFixture::SetUp();
        // A fixed size gives the centring check and the snapshots the same layout on each run.
        editor->setSize (TesselEditor::designWidth, TesselEditor::designHeight);
    }

    // open leaves its result in editor->dialog, which can be null if a step failed, so callers
    // assert on it first. unchanged is meaningful only once the pending jobs are done.
    struct Question
    {
        const char* title;
        const char* confirmText;
        std::function<void()> open;
        // What must hold after the question was turned down.
        std::function<bool()> unchanged;
    };

    std::vector<Question> questions()
    {
        // The conditions run after this method has returned, so the one that needs this helper
        // captures it by copy.
        const auto presetFile = [] (const char* name) { return tessel::getPresetsFolder().getChildFile (name); };
        return {
            { "Delete preset", "Delete",
              [this]
              {
                  // The preset is saved through the processor, so the window's menu and name are
                  // refreshed before its delete button is used.
                  processor->saveUserPreset ("Night Bus", "User");
                  editor->rebuildPresetMenu();
                  editor->updatePresetName();
                  clickWhenReady ("deletePreset");
              },
              [presetFile] { return presetFile ("Night Bus.json").existsAsFile(); } },
            { "Replace preset", "Replace",
              [this]
              {
                  processor->saveUserPreset ("Keeper", "User");
                  // Changing a parameter after saving makes the preset dirty. Only a confirmed
                  // replacement should clear that, which is how a refusal is recognised.
                  processor->setParameterById ("mix", 0.7f);
                  clickWhenReady ("savePreset");
                  // Leaves early instead of using a null dialog; the caller's assertion then
                  // reports the failure.
                  if (editor->dialog == nullptr)
                      return;
                  editor->dialog->getTextEditor ("name")->setText ("Keeper");
                  if (auto* save = findDialogButton (*editor->dialog, "Save"))
                      save->triggerClick();
                  // The click is delivered asynchronously, and the name dialog is then replaced by
                  // the question. Returning sooner would hand the caller the wrong dialog.
                  waitFor ([this] { return editor->dialog != nullptr && editor->dialog->getName() == "Replace preset"; });
              },
              [this] { return processor->presetDirty.load(); } },
            { "Discard Evidence", "Discard",
              [this]
              {
                  fillSourceSlot (2, 4410);
                  editor->refreshSlotList();
                  pickMenuItem (editor->buildSlotMenu (2), "Discard All Sources");
              },
              [this] { return processor->sourceSlots[2].status == SlotStatus::loadedSource; } },
        };
    }
};

TEST_F (ConfirmationDialog, EveryQuestionLooksTheSameAndEscapeTurnsItDown)
{
    for (auto& question : questions())
    {
        SCOPED_TRACE (question.title);
        question.open();
        ASSERT_NE (editor->dialog, nullptr);
        auto& dialog = *editor->dialog;
        EXPECT_EQ (dialog.getName(), question.title);

        // Inside the window, centred on it, never a desktop window of its own.
        EXPECT_FALSE (dialog.isOnDesktop());
        EXPECT_EQ (dialog.getParentComponent(), editor.get());
        EXPECT_TRUE (dialog.isVisible());
        // One pixel of slack covers rounding when the window and dialog sizes differ by an odd
        // number.
        EXPECT_LE (dialog.getBounds().getCentre().getDistanceFrom (editor->getLocalBounds().getCentre()), 1);

        // The confirming button first, then "Cancel"; no other.
        juce::StringArray buttons;
        for (auto* child : dialog.getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child))
                buttons.add (button->getButtonText());
        EXPECT_EQ (buttons, juce::StringArray (question.confirmText, "Cancel"));

        // Pictures are written only when this variable names a folder. "Delete preset" becomes
        // question-Delete-preset.png.
        const auto folder = juce::SystemStats::getEnvironmentVariable ("TESSEL_SCREENSHOT_DIR", {});
        if (folder.isNotEmpty())
        {
            juce::FileOutputStream out (juce::File (folder).getChildFile ("question-" + juce::String (question.title).replaceCharacter (' ', '-') + ".png"));
            // A FileOutputStream appends to an existing file, so an older picture has to be cut
            // away first.
            out.setPosition (0);
            out.truncate();
            juce::PNGImageFormat().writeImageToStream (editor->createComponentSnapshot (editor->getLocalBounds()), out);
        }

        // Turns null when the dialog is deleted. The plain reference above must not be used after
        // that point.
        juce::Component::SafePointer<juce::Component> shown (&dialog);
        EXPECT_TRUE (pressKey (dialog, juce::KeyPress::escapeKey));
        ASSERT_TRUE (waitFor ([&] { return shown == nullptr; })) << "Escape did not close the question";
        EXPECT_EQ (editor->dialog, nullptr);
        // A change made by a pending job would show only once it has finished, so the queue is
        // emptied before the condition is read.
        EXPECT_TRUE (waitFor ([this] { return processor->getPendingWindowJobs() == 0; }));
        EXPECT_TRUE (question.unchanged());
    }
}

// Every question is drawn whole: its icon inside the window, and its text in
// the lines it is written in (a title, then each line of the question; no name
// split and no word left alone on a line of its own).
TEST_F (ConfirmationDialog, EveryQuestionIsDrawnWhole)
{
    for (auto& question : questions())
    {
        SCOPED_TRACE (question.title);
        question.open();
        ASSERT_NE (editor->dialog, nullptr);
        auto& dialog = *editor->dialog;
        // At scale 1 a pixel in the image matches a position in the dialog, so the button's
        // coordinate can bound the text search below.
        const auto image = dialog.createComponentSnapshot (dialog.getLocalBounds(), true, 1.0f);
        const auto background = dialog.findColour (juce::AlertWindow::backgroundColourId);
        const auto textColour = dialog.findColour (juce::AlertWindow::textColourId);

        // The icon: accent ink in the left column, none on the window's edges.
        const auto isIconInk = [] (juce::Colour c) { return c.getBlue() > c.getRed() + 40 && c.getGreen() > c.getRed() + 30; };
        // Ink is counted in the leftmost 80 columns, and the first 4 rows and columns count as the
        // edge. A pixel with red 40, green 90 and blue 120 is ink: 120 exceeds 80 and 90 exceeds
        // 70.
        int iconInk = 0, iconInkOnEdge = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < 80; ++x)
                if (isIconInk (image.getPixelAt (x, y)))
                {
                    ++iconInk;
                    iconInkOnEdge += (x < 4 || y < 4) ? 1 : 0;
                }
        EXPECT_GT (iconInk, 300);
        EXPECT_EQ (iconInkOnEdge, 0) << "the icon runs off the window";

        // Bands of text rows right of the icon, above the buttons.
        const auto buttonsTop = findDialogButton (dialog, "Cancel")->getY();
        const auto isText = [&] (juce::Colour c)
        {
            // Text is anything more than halfway in brightness from the background to the text
            // colour, which skips faint smoothed edges. With a background of 0.1 and text of 0.9,
            // a pixel must be brighter than 0.5.
            return std::abs (c.getBrightness() - background.getBrightness()) > 0.5f * std::abs (textColour.getBrightness() - background.getBrightness());
        };
        int bands = 0;
        bool inBand = false;
        for (int y = 4; y < buttonsTop - 4; ++y)
        {
            bool rowHasText = false;
            for (int x = 80; x < image.getWidth() - 4 && ! rowHasText; ++x)
                rowHasText = isText (image.getPixelAt (x, y));
            // Counts only the step from an empty row to one with text: the rows empty, text, text,
            // empty, text give two bands.
            bands += (rowHasText && ! inBand) ? 1 : 0;
            inBand = rowHasText;
        }
        // One title and two lines make three bands. A line that wraps adds a fourth and fails
        // here.
        EXPECT_EQ (bands, 1 + 2) << "each question here is written in two lines";

        juce::Component::SafePointer<juce::Component> shown (&dialog);
        pressKey (dialog, juce::KeyPress::escapeKey);
        ASSERT_TRUE (waitFor ([&] { return shown == nullptr; }));
        EXPECT_TRUE (waitFor ([this] { return processor->getPendingWindowJobs() == 0; }));
    }
}

TEST_F (ConfirmationDialog, ReturnConfirms)
{
    for (auto& question : questions())
    {
        SCOPED_TRACE (question.title);
        question.open();
        ASSERT_NE (editor->dialog, nullptr);
        // Taken before the key press, because the answer destroys the dialog.
        juce::Component::SafePointer<juce::Component> shown (editor->dialog.get());
        EXPECT_TRUE (pressKey (*editor->dialog, juce::KeyPress::returnKey));
        ASSERT_TRUE (waitFor ([&] { return shown == nullptr; }));
        ASSERT_TRUE (waitFor ([this] { return processor->getPendingWindowJobs() == 0; }));
        // Messages posted while the job finished get their turn before the outcome is checked.
        editortest::pumpMessages();
        EXPECT_FALSE (question.unchanged());
    }
}

//==============================================================================
// The two dialogs that ask for a name work alike: the suggested name is
// selected, so typing replaces it; the field takes the keys at once; Return
// confirms and Escape turns the dialog down.
TEST_F (ConfirmationDialog, NameDialogsTakeTheKeyboardAndAnswerReturnAndEscape)
{
    // Keyboard focus needs a window on the screen.
    editor->addToDesktop (0);
    editor->setVisible (true);
    // Gives the rename case a filled slot, and lets the setup's jobs finish before any dialog
    // opens.
    fillSourceSlot (0, 4410);
    editor->refreshSlotList();
    ASSERT_TRUE (waitFor ([this] { return processor->getPendingWindowJobs() == 0; }));
    editortest::pumpMessages();

    struct NameDialog
    {
        const char* title;
        const char* button;
        int page;
        const char* suggested;
        std::function<bool()> named; // the name typed in was taken
    };
    const NameDialog dialogs[] {
        { "Save preset", "savePreset", 0, "My Preset",
          [] { return tessel::getPresetsFolder().getChildFile ("Typed Name.json").existsAsFile(); } },
        { "Rename slot", "rename", 1, "Test", [this] { return processor->getSourceSlotName (0) == "Typed Name"; } },
    };

    for (const auto& d : dialogs)
    {
        SCOPED_TRACE (d.title);
        editor->showPage (d.page);
        // Escape goes first: once Return has stored the typed name, the condition would stay true
        // and a refusal could not be told apart.
        for (const int key : { juce::KeyPress::escapeKey, juce::KeyPress::returnKey })
        {
            ASSERT_TRUE (clickWhenReady (d.button));
            ASSERT_NE (editor->dialog, nullptr);
            EXPECT_EQ (editor->dialog->getName(), d.title);
            auto* field = editor->dialog->getTextEditor ("name");
            ASSERT_NE (field, nullptr);
            EXPECT_EQ (field->getText(), d.suggested);
            EXPECT_EQ (field->getHighlightedRegion(), juce::Range<int> (0, field->getText().length()));
            // Focus may arrive after the dialog is shown, so it is polled for with a limit of
            // 2000.
            EXPECT_TRUE (waitFor ([field] { return field->hasKeyboardFocus (false); }, 2000)) << "no keyboard focus";

            field->insertTextAtCaret ("Typed Name"); // replaces the selected suggestion
            juce::Component::SafePointer<juce::Component> shown (editor->dialog.get());
            // The key goes to the text field, not the dialog, so the field has to pass Return and
            // Escape on.
            field->keyPressed (juce::KeyPress (key));
            ASSERT_TRUE (waitFor ([&] { return shown == nullptr; }));
            ASSERT_TRUE (waitFor ([this] { return processor->getPendingWindowJobs() == 0; }));
            editortest::pumpMessages();
            // One check covers both keys: the name must be taken after Return and not after
            // Escape.
            EXPECT_EQ (d.named(), key == juce::KeyPress::returnKey);
        }
    }
    // Undoes the addToDesktop above before the fixture is torn down.
    editor->removeFromDesktop();
}
