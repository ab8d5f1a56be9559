/*
 * Drives the editor's preset bar by clicks and typed names, then checks that the processor, the
 * panel and the preset files on disk agree. Presets are numbered from 0 in the processor and from
 * 1 in the box, with -1 for no selection. Saving runs through helpers that build on each other:
 * click, fill in the name, press a dialog button, and wait until that dialog is gone. Where a test
 * changes the processor directly, it often calls the editor's own refresh or timer method before
 * reading the panel.
 */
#include "EditorTestKit.h"
#include "HeadlessDialogs.h"

#include "vault/UserFolders.h"

using editortest::EditorFixture;
using editortest::waitFor;

// Helpers with ASSERT checks return void because gtest requires it. A failed ASSERT ends only the
// helper, and the calling test carries on from the next statement.
class PresetBar : public EditorFixture
{
protected:
    void SetUp() override
    {
        editortest::tolerateMissingWindowManager();
        EditorFixture::SetUp();
    }

    juce::File presetsFolder() const { return tessel::getPresetsFolder(); }
    int numPresets() const { return processor->getNumPresets(); }
    juce::String nameLine() { return controlAs<juce::Label> ("presetName").getText(); }

    // Presses a button of the open dialog and waits for its result to be handled.
    void pressDialogButton (const juce::String& text)
    {
        auto* shown = editor->dialog.get();
        ASSERT_NE (shown, nullptr) << "no dialog open";
        auto* button = editortest::findDialogButton (*shown, text);
        ASSERT_NE (button, nullptr) << "no button " << text;
        // Follows this one dialog rather than editor->dialog, since an answer can open the next
        // dialog at once, as saving over an existing name does.
        juce::Component::SafePointer<juce::Component> answered (shown); // cleared when the dialog is deleted
        // triggerClick only posts the click, so the answer is handled later, while waitFor runs.
        button->triggerClick();
        ASSERT_TRUE (waitFor ([&] { return answered == nullptr; })) << "the dialog did not answer";
    }

    // Returns as soon as the name dialog has closed. If the name is already taken, the replace
    // question is then open in editor->dialog and the caller has to answer it.
    void saveAs (const juce::String& typedName)
    {
        ASSERT_TRUE (clickWhenReady ("savePreset"));
        ASSERT_NE (editor->dialog, nullptr);
        EXPECT_EQ (editor->dialog->getName(), "Save preset");
        auto* field = editor->dialog->getTextEditor ("name");
        ASSERT_NE (field, nullptr);
        EXPECT_EQ (field->getText(), "My Preset");
        field->setText (typedName);
        pressDialogButton ("Save");
    }

    // Saves a user preset through the dialog, with no question asked.
    int saveNewPreset (const juce::String& name)
    {
        // This function returns a value, so it cannot use ASSERT itself. The check after this call
        // fails if a replace question is still open, which means the name must be new to the
        // folder.
        saveAs (name);
        EXPECT_EQ (editor->dialog, nullptr);
        return processor->currentPreset.load();
    }

    // Reads the value from the file and not from the processor, so it shows what was really
    // written. A missing or unreadable file gives an empty var, which converts to 0.
    float savedMix (const juce::String& fileName)
    {
        return (float) (double) juce::JSON::parse (presetsFolder().getChildFile (fileName)).getProperty ("liveMix", {});
    }
};

TEST_F (PresetBar, BrowsingWrapsAroundAndResetLeavesNoPresetSelected)
{
    const int n = numPresets();
    // Two presets are the least for which the last and the first differ, and they keep the n - 2
    // expected at the end from going negative.
    ASSERT_GE (n, 2);
    auto& box = controlAs<juce::ComboBox> ("presetBox");

    ASSERT_TRUE (editortest::choose (box, n)); // the last entry
    EXPECT_EQ (processor->currentPreset.load(), n - 1);
    ASSERT_TRUE (clickWhenReady ("nextPreset"));
    EXPECT_EQ (processor->currentPreset.load(), 0);
    EXPECT_EQ (box.getSelectedId(), 1);
    ASSERT_TRUE (clickWhenReady ("previousPreset"));
    EXPECT_EQ (processor->currentPreset.load(), n - 1);

    ASSERT_TRUE (clickWhenReady ("resetPreset"));
    EXPECT_EQ (processor->currentPreset.load(), -1);
    EXPECT_EQ (nameLine(), "Default");
    EXPECT_FALSE (control ("deletePreset").isEnabled());
    ASSERT_TRUE (clickWhenReady ("previousPreset"));
    // With nothing selected the step back starts at -1, so it lands on -1 - 1 + n = n - 2 and not
    // on the last preset. With 5 presets that is index 3.
    EXPECT_EQ (processor->currentPreset.load(), n - 2);
}

TEST_F (PresetBar, LoadingAPresetShowsItsSoundAndEditsMarkTheName)
{
    // Find a factory preset with a delay, so the panel visibly changes.
    int withDelay = -1;
    // Stops at the first match, because the loop condition fails once withDelay is set.
    for (int i = 0; i < numPresets() && withDelay < 0; ++i)
    {
        processor->loadPreset (i);
        if (processor->delayFlavor.load() != 0)
            withDelay = i;
    }
    ASSERT_GE (withDelay, 0);
    // The search moved the processor through presets behind the panel's back, so both return to
    // preset 0 before one is chosen through the box.
    processor->loadPreset (0);
    editor->syncControlsFromProcessor();

    ASSERT_TRUE (chooseWhenReady ("presetBox", withDelay + 1));
    EXPECT_EQ (processor->currentPreset.load(), withDelay);
    // Combo box ids start at 1, because JUCE uses 0 for nothing selected. Flavour 0 therefore has
    // id 1, and flavour 2 has id 3.
    EXPECT_EQ (controlAs<juce::ComboBox> ("delayFlavour").getSelectedId(), processor->delayFlavor.load() + 1);
    EXPECT_NEAR (controlAs<juce::Slider> ("delayKnob1").getValue(), processor->delayValues[1].load(), 0.006);
    const auto entry = processor->presetList[(size_t) withDelay];
    EXPECT_EQ (nameLine(), entry.category + " / " + entry.name);
    EXPECT_FALSE (control ("deletePreset").isEnabled()); // factory presets are read-only

    ASSERT_TRUE (editortest::typeValue (controlAs<juce::Slider> ("tailKnob0"), 0.93));
    editor->updatePresetName();
    EXPECT_EQ (nameLine(), entry.category + " / " + entry.name + " *");
}

TEST_F (PresetBar, CategoriesGetAHeadingEachTimeTheyChange)
{
    presetsFolder().createDirectory();
    presetsFolder().getChildFile ("a.json").replaceWithText (R"({"name": "One", "category": "Alpha"})");
    presetsFolder().getChildFile ("b.json").replaceWithText (R"({"name": "Two", "category": "Beta"})");
    // The third file repeats the first category on purpose. In file order the categories run
    // Alpha, Beta, Alpha, so a heading must follow each change. Sorting by preset name (One,
    // Three, Two) or grouping by category would leave only two headings.
    presetsFolder().getChildFile ("c.json").replaceWithText (R"({"name": "Three", "category": "Alpha"})");
    // The rescan has to come first, as the menu is rebuilt from the processor's list.
    processor->rescanUserPresets();
    editor->rebuildPresetMenu();

    juce::PopupMenu::MenuItemIterator it (*controlAs<juce::ComboBox> ("presetBox").getRootMenu());
    juce::StringArray headings;
    while (it.next())
        if (it.getItem().isSectionHeader)
            headings.add (it.getItem().text);
    // Keeps the count passed to removeRange from going negative. With 8 headings, the first 5 are
    // dropped and the last 3 are compared.
    ASSERT_GE (headings.size(), 3);
    headings.removeRange (0, headings.size() - 3); // the factory categories come first
    EXPECT_EQ (headings, juce::StringArray ({ "Alpha", "Beta", "Alpha" }));
}

//==============================================================================
TEST_F (PresetBar, SaveAsWritesATrimmedUserPresetAndSelectsIt)
{
    const int before = numPresets();
    // The outer spaces must be gone from both the file name and the preset name, while the one
    // inside stays.
    saveAs ("  Dusk Road  ");
    const auto file = presetsFolder().getChildFile ("Dusk Road.json");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (numPresets(), before + 1);
    const int current = processor->currentPreset.load();
    EXPECT_EQ (processor->getPresetName (current), "Dusk Road");
    EXPECT_EQ (processor->getPresetCategory (current), "User");
    EXPECT_EQ (controlAs<juce::ComboBox> ("presetBox").getText(), "Dusk Road");
    EXPECT_FALSE (processor->presetDirty.load());
    EXPECT_TRUE (control ("deletePreset").isEnabled());

    // Cancel, or a blank name, saves nothing.
    ASSERT_TRUE (clickWhenReady ("savePreset"));
    pressDialogButton ("Cancel");
    // A blank name still has to close the dialog, or the wait inside saveAs would fail.
    saveAs ("   ");
    EXPECT_EQ (numPresets(), before + 1);
    // Counts the files as well as the list entries, so a file written without being listed is
    // noticed too. The expected 1 relies on the folder starting without presets.
    EXPECT_EQ (presetsFolder().findChildFiles (juce::File::findFiles, false, "*.json").size(), 1);
}

TEST_F (PresetBar, SavingOverAnExistingPresetAsksFirst)
{
    // The two mix values tell the saves apart: 0.2 in the file means the first save still stands,
    // 0.7 means it was replaced.
    processor->setParameterById ("mix", 0.2f);
    saveNewPreset ("Keeper");
    ASSERT_FLOAT_EQ (savedMix ("Keeper.json"), 0.2f);
    const int count = numPresets();

    // Declined: the file and the edits stay as they were.
    processor->setParameterById ("mix", 0.7f);
    saveAs ("Keeper");
    ASSERT_NE (editor->dialog, nullptr) << "no question before replacing";
    EXPECT_EQ (editor->dialog->getName(), "Replace preset");
    pressDialogButton ("Cancel");
    EXPECT_FLOAT_EQ (savedMix ("Keeper.json"), 0.2f);
    EXPECT_TRUE (processor->presetDirty.load());
    EXPECT_FLOAT_EQ (processor->mix.load(), 0.7f);

    // Confirmed: replaced in place, still one entry.
    saveAs ("Keeper");
    pressDialogButton ("Replace");
    EXPECT_FLOAT_EQ (savedMix ("Keeper.json"), 0.7f);
    EXPECT_EQ (numPresets(), count);
    EXPECT_FALSE (processor->presetDirty.load());
}

TEST_F (PresetBar, AFailedSaveSaysSoAndKeepsTheEdits)
{
    // A folder where the file should go: the write cannot replace it.
    presetsFolder().getChildFile ("Blocked.json").getChildFile ("inside.txt").create();
    processor->setParameterById ("mix", 0.42f);
    const int before = processor->currentPreset.load();

    saveAs ("Blocked");
    EXPECT_TRUE (processor->presetDirty.load());
    EXPECT_EQ (processor->currentPreset.load(), before);
    EXPECT_TRUE (nameLine().startsWith ("Could not save")) << nameLine();
    EXPECT_TRUE (controlAs<juce::Label> ("status").getText().startsWith ("Could not save"));
    // Guards against a success message being shown along with the failure.
    EXPECT_FALSE (nameLine().contains ("Saved"));
}

//==============================================================================
TEST_F (PresetBar, DeleteAsksFirstAndOnlyThenRemovesTheFile)
{
    saveNewPreset ("First");
    const int second = saveNewPreset ("Second");
    const auto secondFile = presetsFolder().getChildFile ("Second.json");
    // Cancelling must leave this edit alone, so both its value and the dirty flag are checked
    // afterwards.
    processor->setParameterById ("mix", 0.66f); // an unsaved edit
    const int count = numPresets();

    ASSERT_TRUE (clickWhenReady ("deletePreset"));
    ASSERT_NE (editor->dialog, nullptr) << "deleted without asking";
    EXPECT_EQ (editor->dialog->getName(), "Delete preset");
    pressDialogButton ("Cancel");
    EXPECT_TRUE (secondFile.existsAsFile());
    EXPECT_EQ (numPresets(), count);
    EXPECT_EQ (processor->currentPreset.load(), second);
    EXPECT_FLOAT_EQ (processor->mix.load(), 0.66f);
    EXPECT_TRUE (processor->presetDirty.load());

    ASSERT_TRUE (clickWhenReady ("deletePreset"));
    pressDialogButton ("Delete");
    EXPECT_FALSE (secondFile.existsAsFile());
    EXPECT_TRUE (presetsFolder().getChildFile ("First.json").existsAsFile());
    EXPECT_EQ (numPresets(), count - 1);
    // The selection moves to the user preset that remains, instead of keeping an index that
    // belonged to the deleted one.
    EXPECT_EQ (processor->getPresetName (processor->currentPreset.load()), "First");
    EXPECT_EQ (controlAs<juce::ComboBox> ("presetBox").getText(), "First");
}

TEST_F (PresetBar, AFailedDeleteLeavesTheListTheSelectionAndTheEdits)
{
    saveNewPreset ("Alpha");
    // The index stays valid after the next save, because Gamma lands behind Beta in the list.
    // Having a neighbour on each side shows up a selection that slips by one.
    const int beta = saveNewPreset ("Beta");
    saveNewPreset ("Gamma");
    ASSERT_TRUE (chooseWhenReady ("presetBox", beta + 1));
    processor->setParameterById ("mix", 0.31f);
    const int count = numPresets();

    ASSERT_TRUE (clickWhenReady ("deletePreset"));
    ASSERT_NE (editor->dialog, nullptr);
    // While the question is open the file turns into a folder the delete cannot remove.
    const auto betaFile = presetsFolder().getChildFile ("Beta.json");
    // The file has to go first: create() makes Beta.json as the parent folder of held.txt, which
    // cannot happen while a file has that name.
    ASSERT_TRUE (betaFile.deleteFile());
    ASSERT_TRUE (betaFile.getChildFile ("held.txt").create());
    pressDialogButton ("Delete");

    EXPECT_EQ (numPresets(), count);
    EXPECT_EQ (processor->currentPreset.load(), beta);
    EXPECT_EQ (processor->getPresetName (beta), "Beta");
    EXPECT_EQ (controlAs<juce::ComboBox> ("presetBox").getSelectedId(), beta + 1);
    EXPECT_FLOAT_EQ (processor->mix.load(), 0.31f);
    EXPECT_TRUE (processor->presetDirty.load());
    EXPECT_TRUE (nameLine().startsWith ("Could not delete")) << nameLine();
}

TEST_F (PresetBar, DeleteOnAFactoryPresetDoesNothingAndSaysWhy)
{
    processor->loadPreset (0);
    editor->updatePresetName();
    const int count = numPresets();
    EXPECT_FALSE (control ("deletePreset").isEnabled());

    // The disabled button offers no way in, so the direct call tests the check inside the method
    // itself.
    editor->deleteCurrentPreset(); // as a stray call would
    EXPECT_EQ (editor->dialog, nullptr);
    EXPECT_EQ (numPresets(), count);
    EXPECT_EQ (processor->currentPreset.load(), 0);
    EXPECT_TRUE (nameLine().contains ("read-only")) << nameLine();
}

TEST_F (PresetBar, AReopenedOrRestoredSessionShowsItsFadesAndItsEditMark)
{
    // A 48 kHz session: fades of 17000 and 384 samples (354 and 8 ms), no
    // swell rendered, and the preset edited.
    editor.reset();
    processor->prepareToPlay (48000.0, 256);
    openEditor();
    processor->fadeInSamples = 17000;
    processor->fadeOutSamples = 384;
    ASSERT_TRUE (editortest::typeValue (controlAs<juce::Slider> ("tailKnob0"), 0.93));
    editor->updatePresetName();
    ASSERT_TRUE (nameLine().endsWith (" *"));

    const auto shows = [this] (const char* when)
    {
        SCOPED_TRACE (when);
        editor->timerCallback();
        // 17000 / 48000 s is 354.2 ms, shown as 354. Worked out at 44.1 kHz it would be about 385
        // ms, so this also catches a panel using the wrong sample rate.
        EXPECT_EQ (controlAs<juce::Label> ("fadeIn").getText(), "354");
        EXPECT_EQ (controlAs<juce::Label> ("fadeOut").getText(), "8");
        EXPECT_TRUE (nameLine().endsWith (" *")) << nameLine();
    };

    openEditor();
    shows ("window reopened");

    // The host saves the session and opens it again in a new instance.
    juce::MemoryBlock saved;
    processor->getStateInformation (saved);
    // The editor refers to its processor, so it has to be destroyed before the processor is
    // replaced.
    editor.reset();
    processor = std::make_unique<TesselProcessor>();
    processor->prepareToPlay (48000.0, 256);
    processor->setStateInformation (saved.getData(), (int) saved.getSize());
    openEditor();
    editortest::pumpMessages(); // the vault restore posted to the message thread
    shows ("session restored");

    // The same session without the edit reads as its preset.
    editor.reset();
    // Loading the current preset again discards the typed edit, so the state saved next holds the
    // preset unchanged and must come back without the mark.
    processor->loadPreset (processor->currentPreset.load());
    processor->getStateInformation (saved);
    processor = std::make_unique<TesselProcessor>();
    processor->prepareToPlay (48000.0, 256);
    processor->setStateInformation (saved.getData(), (int) saved.getSize());
    openEditor();
    editor->timerCallback();
    EXPECT_FALSE (nameLine().endsWith (" *")) << nameLine();
}
