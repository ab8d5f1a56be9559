/*
 * Connects the preset controls to the processor and keeps the editor's controls in step with its
 * values. Loading, stepping, resetting, saving and deleting each change the processor first, then
 * refresh the menu, controls or name line from it. The name and confirmation dialogs are
 * asynchronous and share one dialog member, so their callbacks check that the editor still exists.
 * Results appear as a timed notice in place of the preset name. For changes that start elsewhere,
 * setUpFollowedControls registers a getter for each followed control and followProcessorValues
 * polls them.
 */
#include "TesselEditor.h"

#include "EditorKit.h"
#include "processor/TesselProcessor.h"
#include "ui/VelmarKit.h"

#include <cmath>

namespace
{
juce::String quotedName (const juce::String& name) { return "\"" + name + "\""; }

// A question's lines as written: the dialog balances its line lengths by
// breaking at spaces (splitting a name, orphaning a last word), so only the
// question's own line breaks are left to break at.
juce::String keepLinesWhole (const juce::String& question)
{
    // Spaces become no-break spaces, which look the same but offer no place to wrap; the line
    // breaks in the question stay as they are.
    return question.replace (" ", juce::String::charToString ((juce::juce_wchar) 0x00a0));
}

// How long a preset notice replaces the preset name.
constexpr juce::uint32 presetNoticeMs = 5000;

// The Swell Length item (id 1..7) nearest to a length in bars.
int swellLengthItemFor (float bars, int numerator)
{
    // A numerator of 0 or less counts as 1, which keeps the divisions below valid.
    const float n = (float) juce::jmax (numerator, 1);
    // The first three items are half a beat, one beat and two beats as fractions of a bar; the
    // rest are whole bars. With a numerator of 4 they are 0.125, 0.25, 0.5, 1, 2, 4 and 8.
    const float itemBars[] { 0.5f / n, 1.0f / n, 2.0f / n, 1.0f, 2.0f, 4.0f, 8.0f };
    // Item 5, two bars, is the answer when no distance can be compared, as with a length that is
    // not a number.
    int choice = 5;
    float best = 1.0e9f;
    const float first = std::abs (itemBars[0] - bars);
    if (first < 1.0e9f) // false for a length that is not a number
    {
        choice = 1;
        best = first;
    }
    // A tie keeps the lower id: 3 bars is equally far from 2 and 4 and picks item 5. The same rule
    // settles duplicates, such as a numerator of 2, where items 3 and 4 are both one bar.
    for (int id = 2; id <= 7; ++id)
    {
        const float distance = std::abs (itemBars[id - 1] - bars);
        if (distance < best)
        {
            choice = id;
            best = distance;
        }
    }
    return choice;
}
} // namespace

void TesselEditor::setUpPresetControls()
{
    presetBox.onChange = [this]
    {
        // Menu ids are the preset index plus 1, because a combo box uses 0 for no selection; that
        // case becomes -1 here and is ignored.
        const int index = presetBox.getSelectedId() - 1;
        if (index < 0)
            return;
        // A notice still running would hide the new name, so it is dropped before updatePresetName
        // runs.
        presetNotice.clear();
        tesselProcessor.loadPreset (index);
        syncControlsFromProcessor();
        updatePresetName();
    };
    editorkit::addControl (*this, presetBox, "presetBox");

    // The arrows, like the menu, end in loadPreset, but stepPreset must also move the menu's
    // selection itself.
    previousPresetButton.onClick = [this] { stepPreset (-1); };
    editorkit::addControl (*this, previousPresetButton, "previousPreset");
    nextPresetButton.onClick = [this] { stepPreset (1); };
    editorkit::addControl (*this, nextPresetButton, "nextPreset");
    savePresetButton.onClick = [this] { showSavePresetDialog(); };
    editorkit::addControl (*this, savePresetButton, "savePreset");
    deletePresetButton.onClick = [this] { deleteCurrentPreset(); };
    editorkit::addControl (*this, deletePresetButton, "deletePreset");
    resetPresetButton.onClick = [this] { resetToDefaultSound(); };
    editorkit::addControl (*this, resetPresetButton, "resetPreset");

    editorkit::styleText (presetNameLine, Velmar::Palette::white.withAlpha (0.7f), 12.0f,
                          juce::Justification::centredRight);
    editorkit::addControl (*this, presetNameLine, "presetName");
}

//==============================================================================
void TesselEditor::stepPreset (int direction)
{
    auto& p = tesselProcessor;
    const int n = p.getNumPresets();
    if (n > 0)
    {
        const int current = p.currentPreset.load();
        // Steps wrap at both ends. With 10 presets, back from 0 gives (0 + 9) % 10 = 9, and
        // forward from 9 gives 0. Adding n before subtracting keeps the dividend from going
        // negative at index 0.
        const int index = direction < 0 ? (current + n - 1) % n : (current + 1) % n;
        if (juce::isPositiveAndBelow (index, n))
            p.loadPreset (index);
    }
    presetNotice.clear();
    // The selection is read back from the processor, so the menu shows what is current there even
    // if no preset was loaded. No notification is sent, as that would run onChange and load the
    // preset again.
    presetBox.setSelectedId (p.currentPreset.load() + 1, juce::dontSendNotification);
    syncControlsFromProcessor();
    updatePresetName();
}

void TesselEditor::resetToDefaultSound()
{
    presetNotice.clear();
    tesselProcessor.applyDefaultState();
    // Id 0 clears the menu's selection, since the default sound is not one of its entries.
    presetBox.setSelectedId (0, juce::dontSendNotification);
    syncControlsFromProcessor();
    refreshSlotList();
    updatePresetName();
}

void TesselEditor::deleteCurrentPreset()
{
    auto& p = tesselProcessor;
    // The checks run from cheap to costly and each ends with its own notice: no selection, a
    // factory preset, then a missing file. The question is asked after all three pass.
    const int current = p.currentPreset.load();
    if (! juce::isPositiveAndBelow (current, p.getNumPresets()))
    {
        showPresetNotice ("No preset is selected to delete");
        return;
    }

    // A copy, so the name and path used below do not depend on the list staying unchanged.
    const auto entry = p.presetList[(size_t) current];
    if (entry.isFactory)
    {
        showPresetNotice ("Factory presets are read-only and cannot be deleted");
        return;
    }
    if (entry.file.isEmpty() || ! juce::File (entry.file).existsAsFile())
    {
        showPresetNotice ("\"" + entry.name + "\" was not deleted: its file is missing");
        return;
    }

    // The break after the question mark is one the dialog keeps; askToConfirm stops it from
    // breaking at spaces.
    juce::String question = "Delete the user preset " + quotedName (entry.name) + "?\n";
    if (p.presetDirty.load())
        question << "Its unsaved changes are lost as well. ";
    question << "This cannot be undone.";

    // The callback runs after this method has returned, so it holds its own copies. The path
    // identifies the preset, since an index could point to another entry by then.
    const juce::String file = entry.file;
    const juce::String name = entry.name;
    askToConfirm ("Delete preset", question, "Delete", [this, file, name]
    {
        auto& owner = tesselProcessor;
        // The list may have been rescanned while the question was open: find the file again.
        int index = -1;
        for (int i = 0; i < owner.getNumPresets(); ++i)
            if (! owner.presetList[(size_t) i].isFactory && owner.presetList[(size_t) i].file == file)
                index = i;

        // With no match the deletion is not attempted; both failures share one message.
        if (index < 0 || ! owner.deleteUserPreset (index))
        {
            // The list, the selection and the sound stay exactly as they were.
            showPresetNotice ("Could not delete \"" + name + "\": the file is read-only, in use or gone");
            return;
        }

        // The menu is rebuilt before the selection is set, because its ids follow list positions
        // and those after the deleted entry have moved.
        rebuildPresetMenu();
        // Deleting a file does not change the controls, so a preset is loaded in its place: the
        // current index, or 0 if that is negative.
        owner.loadPreset (juce::jmax (owner.currentPreset.load(), 0));
        presetBox.setSelectedId (owner.currentPreset.load() + 1, juce::dontSendNotification);
        syncControlsFromProcessor();
        showPresetNotice ("Deleted preset \"" + name + "\"");
    });
}

void TesselEditor::showSavePresetDialog()
{
    showNameDialog ("Save preset", "Name your preset:", "My Preset", "Save",
                    [] (TesselEditor& editor, int result) { editor.onSavePresetResult (result); });
}

// Shows a dialog with one text field and returns at once. onResult gets 1 for the confirm button
// or Return, and 0 for Cancel or Escape. It is called while the dialog member still holds the
// window, so it must read the text first and then release it.
void TesselEditor::showNameDialog (const juce::String& title, const juce::String& message,
                                   const juce::String& initialName, const juce::String& confirmText,
                                   std::function<void (TesselEditor&, int)> onResult)
{
    // Assigning here destroys any dialog the editor still holds, so there is one at a time.
    dialog = std::make_unique<juce::AlertWindow> (title, message, juce::MessageBoxIconType::NoIcon, this);
    dialog->addTextEditor ("name", initialName, {}, false);
    dialog->addButton (confirmText, 1);
    dialog->addButton ("Cancel", 0);
    editorkit::placeDialogInWindow (*this, *dialog);

    auto* shown = dialog.get();
    auto* field = dialog->getTextEditor ("name");
    if (field != nullptr)
    {
        // The buttons have no shortcut keys in this dialog, so the field ends the modal state
        // itself with the same results as the buttons. The raw pointer is valid there because the
        // field belongs to the window.
        field->onReturnKey = [shown] { shown->exitModalState (1); };
        field->onEscapeKey = [shown] { shown->exitModalState (0); };
    }

    // The editor can be closed while the dialog is open. This pointer then becomes null and the
    // result is dropped.
    juce::Component::SafePointer<TesselEditor> safeEditor (this);
    dialog->enterModalState (true, juce::ModalCallbackFunction::create ([safeEditor, onResult = std::move (onResult)] (int result)
    {
        if (auto* editor = safeEditor.getComponent())
            onResult (*editor, result);
    }), false);

    // Typing replaces the suggested name at once.
    if (field != nullptr)
    {
        // This comes after the modal state is entered, when the window is on screen and its field
        // can take the focus.
        field->grabKeyboardFocus();
        field->selectAll();
    }
}

void TesselEditor::onSavePresetResult (int result)
{
    if (dialog == nullptr)
        return;

    // The text lives in the dialog, so it must be read before the reset. The dialog is released on
    // every outcome, which leaves the member free for the question below.
    const auto name = dialog->getTextEditorContents ("name").trim();
    dialog.reset();
    // A name that is blank after trimming is treated like Cancel, without a message.
    if (result != 1 || name.isEmpty())
        return;

    // An existing file of this name is not overwritten without a second answer. The name is
    // captured by value because that answer comes after this method ends.
    if (tesselProcessor.getUserPresetFile (name).existsAsFile())
    {
        askToConfirm ("Replace preset",
                      "A user preset named " + quotedName (name) + " already exists.\nReplace it with the current settings?",
                      "Replace", [this, name] { savePresetNamed (name); });
        return;
    }
    savePresetNamed (name);
}

void TesselEditor::savePresetNamed (const juce::String& name)
{
    auto& p = tesselProcessor;
    // A default File is the sign that saving failed; it is tested after the menu has been rebuilt,
    // which happens on both outcomes.
    const auto file = p.saveUserPreset (name, "User");
    rebuildPresetMenu();
    if (file == juce::File())
        showPresetNotice ("Could not save \"" + name + "\": the Presets folder cannot be written");
    else
        showPresetNotice ("Saved preset \"" + name + "\"");
}

// Asks a yes or no question without blocking. onConfirm runs for the confirm button or Return;
// Cancel and Escape close the window and do nothing more. onConfirm may capture the editor
// directly, since it is not called once the editor is gone.
void TesselEditor::askToConfirm (const juce::String& title, const juce::String& question,
                                 const juce::String& confirmText, std::function<void()> onConfirm)
{
    dialog = std::make_unique<juce::AlertWindow> (title, keepLinesWhole (question), juce::MessageBoxIconType::QuestionIcon,
                                                  this);
    dialog->addButton (confirmText, 1, juce::KeyPress (juce::KeyPress::returnKey));
    dialog->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    editorkit::placeDialogInWindow (*this, *dialog);

    juce::Component::SafePointer<TesselEditor> safeEditor (this);
    // The callback compares this pointer with the current dialog and never dereferences it, so it
    // may outlive its window.
    auto* shown = dialog.get();
    dialog->enterModalState (true, juce::ModalCallbackFunction::create (
                                       [safeEditor, shown, onConfirm = std::move (onConfirm)] (int result)
                                       {
                                           auto* editor = safeEditor.getComponent();
                                           if (editor == nullptr)
                                               return;
                                           // The answer may open the next dialog: only this one goes.
                                           std::unique_ptr<juce::AlertWindow> answered;
                                           // Taking the window out of the member first lets
                                           // onConfirm open another dialog without destroying this
                                           // one in the middle of its callback. The answered
                                           // window dies when the callback ends. If another dialog
                                           // has already taken its place, that one is left alone.
                                           if (editor->dialog.get() == shown)
                                               answered = std::move (editor->dialog);
                                           if (result == 1 && onConfirm)
                                               onConfirm();
                                       }),
                             false);
}

void TesselEditor::showPresetNotice (const juce::String& text)
{
    presetNotice = text;
    // The deadline is read by updatePresetName, which drops the notice at its first call after
    // that time. The status line's copy of the text has no such limit.
    presetNoticeUntil = juce::Time::getMillisecondCounter() + presetNoticeMs;
    statusLine.setText (text, juce::dontSendNotification);
    updatePresetName();
}

//==============================================================================
void TesselEditor::updatePresetName()
{
    // Builds the name line from the processor's state, for example "User / My Preset *" for a user
    // preset with unsaved changes. A negative index reads as "Default", and an index past the end
    // of the list leaves the name part empty. The notice is laid over this result, so the name
    // returns by itself once the time has passed.
    auto& p = tesselProcessor;
    const int current = p.currentPreset.load();
    const int n = p.getNumPresets();

    juce::String text;
    if (current < 0)
        text = "Default";
    else
        text = p.getPresetCategory (current) + " / " + (juce::isPositiveAndBelow (current, n) ? p.presetList[(size_t) current].name
                                                                                              : juce::String());
    if (p.presetDirty.load())
        text << " *";

    // A notice of the last preset action shows for a few seconds instead.
    if (presetNotice.isNotEmpty())
    {
        if (juce::Time::getMillisecondCounter() < presetNoticeUntil)
            text = presetNotice;
        else
            presetNotice.clear();
    }

    if (presetNameLine.getText() != text)
        presetNameLine.setText (text, juce::dontSendNotification);
    presetNameLine.setTooltip (text);
    // The range test comes first and protects the list access. The button is then on for user
    // presets, the ones deleteCurrentPreset accepts.
    deletePresetButton.setEnabled (juce::isPositiveAndBelow (current, n) && ! p.presetList[(size_t) current].isFactory);
}

void TesselEditor::rebuildPresetMenu()
{
    // A heading is added when the category differs from the previous entry's, so the list must
    // keep a category's presets together, or its heading would appear twice.
    auto& p = tesselProcessor;
    presetBox.clear (juce::dontSendNotification);
    juce::String lastCategory;
    for (int i = 0; i < p.getNumPresets(); ++i)
    {
        const auto& entry = p.presetList[(size_t) i];
        if (entry.category != lastCategory)
        {
            if (entry.category.isNotEmpty())
                presetBox.addSectionHeading (entry.category);
            lastCategory = entry.category;
        }
        // An unnamed entry is left out but keeps its number, so every id still equals the list
        // index plus 1.
        if (entry.name.isNotEmpty())
            presetBox.addItem (entry.name, i + 1);
    }
    // An index of -1 gives id 0, which shows no selection.
    presetBox.setSelectedId (p.currentPreset.load() + 1, juce::dontSendNotification);
}

// Copies the processor's state into the controls after a preset or the default sound is applied.
// Every write here is silent: with notifications, the handlers would send the values back, rounded
// to the knobs' steps.
void TesselEditor::syncControlsFromProcessor()
{
    auto& p = tesselProcessor;
    const auto none = juce::dontSendNotification;

    // Live section.
    livePreverbToggle.setToggleState (p.liveMode.load(), none);
    liveWetKnob.setValue (p.liveWet.load(), none);
    liveTimeKnob.setValue (p.liveTime.load(), none);
    liveShapeKnob.setValue (p.liveShape.load(), none);
    mixKnob.setValue (p.mix.load(), none);
    liveFeelBox.setSelectedId (p.liveFeel.load() + 1, none);

    // Blends, output filters and their target.
    delayBlendKnob.setValue (p.delayBlend.load(), none);
    delaySwellKnob.setValue (p.delaySwellPos.load(), none);
    reverbBlendSlider.setValue (p.reverbBlend.load(), none);
    pitchBlendKnob.setValue (p.livePitchBlend.load(), none);
    delayDecayKnob.setValue (p.delayDecay.load(), none);
    globalHpfKnob.setValue (p.outHpf.load(), none);
    globalLpfKnob.setValue (p.outLpf.load(), none);
    allWetButton.setToggleState (p.outFilterWet.load(), none);
    // The silent toggle above does not run the button's handler, so the caption is updated by
    // hand.
    showAllWetCaption (p.outFilterWet.load());

    // Delay machine.
    delayFlavourBox.setSelectedId (p.delayFlavor.load() + 1, none);
    delaySyncToggle.setToggleState (p.delaySync.load(), none);
    delayDivisionBox.setSelectedId (p.delayDivision.load() + 1, none);
    delayStereoBox.setSelectedId (p.delayStereo.load() + 1, none);
    // The knobs are configured for the flavour before the values go in, because the loop below
    // uses their visibility to choose which to set. A visible knob with no stored value gets 0.
    configureDelayKnobs (p.delayFlavor.load(), false);
    for (int i = 0; i < delayKnobs.size(); ++i)
        if (delayKnobs[i]->isVisible())
            delayKnobs[i]->setValue (i < (int) p.delayValues.size() ? p.delayValues[(size_t) i].load() : 0.0f, none);

    // Reverb space.
    reverbFlavourBox.setSelectedId (p.reverbFlavor.load() + 1, none);
    configureReverbKnobs (p.reverbFlavor.load(), false);
    for (int i = 0; i < reverbKnobs.size(); ++i)
        if (reverbKnobs[i]->isVisible())
            reverbKnobs[i]->setValue (i < (int) p.reverbValues.size() ? p.reverbValues[(size_t) i].load() : 0.0f,
                                      none);

    // Tail type, pitch, landing.
    tailTypeBox.setSelectedId (p.tailType.load() + 1, none);
    // The silent selection skips tailTypeBox.onChange, which would otherwise have refreshed this
    // text.
    updateTailTypeText();
    pitchKnob.setValue (p.pitchSemis.load(), none);
    landAtSourceToggle.setToggleState (p.landAtSource.load(), none);

    // The stored length is in bars while the first three items depend on the meter, so the time
    // signature is needed to find the nearest one.
    swellLengthBox.setSelectedId (swellLengthItemFor (p.swellLengthBars.load(),
                                                      p.captureTransport.timeSigNumerator.load()),
                                  none);
    keepPitchToggle.setToggleState (p.keepPitch.load(), none);

    updateFilterControls();
    refreshFadeControls();
    syncTailKnobs();
}

// Registers each followed control with a getter that returns the processor's value in the
// control's own terms: a double for sliders, index plus 1 for combo boxes and a bool for toggles.
// Where a change affects more than the control, a third argument does the rest.
void TesselEditor::setUpFollowedControls()
{
    auto& p = tesselProcessor;
    auto& follower = controlFollower;

    follower.follow (mixKnob, [&p] { return (double) p.mix.load(); });
    follower.follow (liveWetKnob, [&p] { return (double) p.liveWet.load(); });
    follower.follow (pitchBlendKnob, [&p] { return (double) p.livePitchBlend.load(); });
    follower.follow (liveTimeKnob, [&p] { return (double) p.liveTime.load(); });
    follower.follow (liveFeelBox, [&p] { return p.liveFeel.load() + 1; });
    follower.follow (liveShapeKnob, [&p] { return (double) p.liveShape.load(); });
    follower.follow (pitchKnob, [&p] { return (double) p.pitchSemis.load(); });
    follower.follow (globalHpfKnob, [&p] { return (double) p.outHpf.load(); });
    follower.follow (globalLpfKnob, [&p] { return (double) p.outLpf.load(); });
    follower.follow (tailTypeBox, [&p] { return p.tailType.load() + 1; }, [this] { updateTailTypeText(); });

    // A flavour changed from outside relabels its knobs and shows the stored engine values.
    follower.follow (delayFlavourBox, [&p] { return p.delayFlavor.load() + 1; }, [this, &p]
    {
        // Configuring comes first, as the values belong to the new flavour's knobs. The loop stops
        // at the shorter of the two lists.
        configureDelayKnobs (p.delayFlavor.load(), false);
        for (int i = 0; i < delayKnobs.size() && i < (int) p.delayValues.size(); ++i)
            delayKnobs[i]->setValue (p.delayValues[(size_t) i].load(), juce::dontSendNotification);
    });
    follower.follow (reverbFlavourBox, [&p] { return p.reverbFlavor.load() + 1; }, [this, &p]
    {
        configureReverbKnobs (p.reverbFlavor.load(), false);
        for (int i = 0; i < reverbKnobs.size() && i < (int) p.reverbValues.size(); ++i)
            reverbKnobs[i]->setValue (p.reverbValues[(size_t) i].load(), juce::dontSendNotification);
    });

    follower.follow (delaySyncToggle, [&p] { return p.delaySync.load(); });
    follower.follow (delayDivisionBox, [&p] { return p.delayDivision.load() + 1; });
    follower.follow (delayStereoBox, [&p] { return p.delayStereo.load() + 1; });
    follower.follow (delayBlendKnob, [&p] { return (double) p.delayBlend.load(); });
    follower.follow (delaySwellKnob, [&p] { return (double) p.delaySwellPos.load(); });
    follower.follow (delayDecayKnob, [&p] { return (double) p.delayDecay.load(); });
    follower.follow (reverbBlendSlider, [&p] { return (double) p.reverbBlend.load(); });

    // The order must match tailKnobRows, as knob i is tied to value i by position alone.
    const std::atomic<float>* tailValues[] { &p.pull, &p.tail, &p.ghost, &p.damage,
                                             &p.reveal, &p.width, &p.swellLevel, &p.ringout };
    // The lambda copies the pointer, since the array is local to this method; the atomics it
    // points to belong to the processor.
    for (int i = 0; i < tailKnobs.size() && i < 8; ++i)
        follower.follow (*tailKnobs[i], [value = tailValues[i]] { return (double) value->load(); });

    // The capture settings change with a restored vault or state.
    juce::Array<juce::Button*> modeButtons, barButtons;
    for (auto* button : captureModeButtons)
        modeButtons.add (button);
    for (auto* button : fallbackBarButtons)
        barButtons.add (button);
    // A group of buttons is followed as one control, with a getter that turns the setting into the
    // matching button.
    follower.follow (modeButtons, [&p] { return captureModeButtonFor (p.getCaptureMode()); });
    follower.follow (barButtons, [&p] { return fallbackBarButtonFor (p.getCaptureBars()); });
    follower.follow (locatorLockToggle, [&p] { return p.getLocatorLock(); });
}

void TesselEditor::followProcessorValues()
{
    // The flow line also depends on the two flavours, which can change while the tail type stays
    // the same, so it is refreshed on each call after the controls.
    controlFollower.refresh();
    // The flow line follows the tail type and which engines are on.
    updateTailTypeText();
}
