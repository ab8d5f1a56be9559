#include "TesselEditor.h"

#include "EditorKit.h"
#include "processor/TesselProcessor.h"
#include "ui/VelmarKit.h"

#include <cmath>

namespace
{
// How long a preset notice replaces the preset name.
constexpr juce::uint32 presetNoticeMs = 5000;

// The Swell Length item (id 1..7) nearest to a length in bars.
int swellLengthItemFor (float bars, int numerator)
{
    const float n = (float) juce::jmax (numerator, 1);
    const float itemBars[] { 0.5f / n, 1.0f / n, 2.0f / n, 1.0f, 2.0f, 4.0f, 8.0f };
    int choice = 5;
    float best = 1.0e9f;
    const float first = std::abs (itemBars[0] - bars);
    if (first < 1.0e9f) // false for a length that is not a number
    {
        choice = 1;
        best = first;
    }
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
        const int index = presetBox.getSelectedId() - 1;
        if (index < 0)
            return;
        presetNotice.clear();
        tesselProcessor.loadPreset (index);
        syncControlsFromProcessor();
        updatePresetName();
    };
    editorkit::addControl (*this, presetBox, "presetBox");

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

    // Remember which knob a drag holds, so the refresh leaves it to the user.
    for (auto* slider : hostParameterSliders())
    {
        slider->onDragStart = [this, slider] { draggedSlider = slider; };
        slider->onDragEnd = [this] { draggedSlider = nullptr; };
    }
}

std::vector<juce::Slider*> TesselEditor::hostParameterSliders()
{
    std::vector<juce::Slider*> sliders { &mixKnob, &liveWetKnob, &pitchBlendKnob, &liveTimeKnob, &liveShapeKnob,
                                         &pitchKnob, &globalHpfKnob, &globalLpfKnob, &delayBlendKnob,
                                         &delaySwellKnob, &delayDecayKnob, &reverbBlendSlider };
    for (auto* knob : tailKnobs)
        sliders.push_back (knob);
    return sliders;
}

// A control the user is working right now: dragged, pressed, its value box
// open for typing, or its menu open.
bool TesselEditor::isHeldByUser (juce::Component& control) const
{
    if (&control == draggedSlider || control.isMouseButtonDown (true))
        return true;
    for (auto* child : control.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->isBeingEdited())
            return true;
    if (auto* box = dynamic_cast<juce::ComboBox*> (&control))
        return box->isPopupActive();
    return false;
}

//==============================================================================
void TesselEditor::stepPreset (int direction)
{
    auto& p = tesselProcessor;
    const int n = p.getNumPresets();
    if (n > 0)
    {
        const int current = p.currentPreset.load();
        const int index = direction < 0 ? (current + n - 1) % n : (current + 1) % n;
        if (juce::isPositiveAndBelow (index, n))
            p.loadPreset (index);
    }
    presetNotice.clear();
    presetBox.setSelectedId (p.currentPreset.load() + 1, juce::dontSendNotification);
    syncControlsFromProcessor();
    updatePresetName();
}

void TesselEditor::resetToDefaultSound()
{
    presetNotice.clear();
    tesselProcessor.applyDefaultState();
    presetBox.setSelectedId (0, juce::dontSendNotification);
    syncControlsFromProcessor();
    refreshSlotList();
    updatePresetName();
}

void TesselEditor::deleteCurrentPreset()
{
    auto& p = tesselProcessor;
    const int current = p.currentPreset.load();
    if (! juce::isPositiveAndBelow (current, p.getNumPresets()))
    {
        showPresetNotice ("No preset is selected to delete");
        return;
    }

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

    juce::String question = "Delete the user preset \"" + entry.name + "\"?";
    if (p.presetDirty.load())
        question << " Its unsaved changes are lost as well.";
    question << " This cannot be undone.";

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

        if (index < 0 || ! owner.deleteUserPreset (index))
        {
            // The list, the selection and the sound stay exactly as they were.
            showPresetNotice ("Could not delete \"" + name + "\": the file is read-only, in use or gone");
            return;
        }

        rebuildPresetMenu();
        owner.loadPreset (juce::jmax (owner.currentPreset.load(), 0));
        presetBox.setSelectedId (owner.currentPreset.load() + 1, juce::dontSendNotification);
        syncControlsFromProcessor();
        showPresetNotice ("Deleted preset \"" + name + "\"");
    });
}

void TesselEditor::showSavePresetDialog()
{
    dialog = std::make_unique<juce::AlertWindow> ("Save preset", "Name your preset:", juce::MessageBoxIconType::NoIcon,
                                                  this);
    dialog->addTextEditor ("name", "My Preset");
    dialog->addButton ("Save", 1);
    dialog->addButton ("Cancel", 0);
    editorkit::placeDialogInWindow (*this, *dialog);

    juce::Component::SafePointer<TesselEditor> safeEditor (this);
    dialog->enterModalState (true, juce::ModalCallbackFunction::create ([safeEditor] (int result)
    {
        if (auto* editor = safeEditor.getComponent())
            editor->onSavePresetResult (result);
    }),
                             false);
}

void TesselEditor::onSavePresetResult (int result)
{
    if (dialog == nullptr)
        return;

    const auto name = dialog->getTextEditorContents ("name").trim();
    dialog.reset();
    if (result != 1 || name.isEmpty())
        return;

    if (tesselProcessor.getUserPresetFile (name).existsAsFile())
    {
        askToConfirm ("Replace preset",
                      "A user preset named \"" + name + "\" already exists. Replace it with the current settings?",
                      "Replace", [this, name] { savePresetNamed (name); });
        return;
    }
    savePresetNamed (name);
}

void TesselEditor::savePresetNamed (const juce::String& name)
{
    auto& p = tesselProcessor;
    const auto file = p.saveUserPreset (name, "User");
    rebuildPresetMenu();
    if (file == juce::File())
        showPresetNotice ("Could not save \"" + name + "\": the Presets folder cannot be written");
    else
        showPresetNotice ("Saved preset \"" + name + "\"");
}

void TesselEditor::askToConfirm (const juce::String& title, const juce::String& question,
                                 const juce::String& confirmText, std::function<void()> onConfirm)
{
    dialog = std::make_unique<juce::AlertWindow> (title, question, juce::MessageBoxIconType::QuestionIcon, this);
    dialog->addButton (confirmText, 1, juce::KeyPress (juce::KeyPress::returnKey));
    dialog->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    editorkit::placeDialogInWindow (*this, *dialog);

    juce::Component::SafePointer<TesselEditor> safeEditor (this);
    auto* shown = dialog.get();
    dialog->enterModalState (true, juce::ModalCallbackFunction::create (
                                       [safeEditor, shown, onConfirm = std::move (onConfirm)] (int result)
                                       {
                                           auto* editor = safeEditor.getComponent();
                                           if (editor == nullptr)
                                               return;
                                           // The answer may open the next dialog: only this one goes.
                                           std::unique_ptr<juce::AlertWindow> answered;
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
    presetNoticeUntil = juce::Time::getMillisecondCounter() + presetNoticeMs;
    statusLine.setText (text, juce::dontSendNotification);
    updatePresetName();
}

//==============================================================================
void TesselEditor::updatePresetName()
{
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
    deletePresetButton.setEnabled (juce::isPositiveAndBelow (current, n) && ! p.presetList[(size_t) current].isFactory);
}

void TesselEditor::rebuildPresetMenu()
{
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
        if (entry.name.isNotEmpty())
            presetBox.addItem (entry.name, i + 1);
    }
    presetBox.setSelectedId (p.currentPreset.load() + 1, juce::dontSendNotification);
}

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
    showAllWetCaption (p.outFilterWet.load());

    // Delay machine.
    delayFlavourBox.setSelectedId (p.delayFlavor.load() + 1, none);
    delaySyncToggle.setToggleState (p.delaySync.load(), none);
    delayDivisionBox.setSelectedId (p.delayDivision.load() + 1, none);
    delayStereoBox.setSelectedId (p.delayStereo.load() + 1, none);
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
    updateTailTypeText();
    pitchKnob.setValue (p.pitchSemis.load(), none);
    landAtSourceToggle.setToggleState (p.landAtSource.load(), none);

    swellLengthBox.setSelectedId (swellLengthItemFor (p.swellLengthBars.load(),
                                                      p.captureTransport.timeSigNumerator.load()),
                                  none);
    keepPitchToggle.setToggleState (p.keepPitch.load(), none);

    updateFilterControls();
    refreshFadeControls();
    syncTailKnobs();
}

void TesselEditor::refreshHostParameterControls()
{
    auto& p = tesselProcessor;
    const auto isHeld = [this] (juce::Component& control) { return isHeldByUser (control); };
    const auto showValue = [&isHeld] (juce::Slider& slider, double value)
    {
        if (! isHeld (slider) && std::abs (slider.getValue() - value) > 1.0e-6)
            slider.setValue (value, juce::dontSendNotification);
    };
    const auto showChoice = [&isHeld] (juce::ComboBox& box, int index)
    {
        if (! isHeld (box) && box.getSelectedId() != index + 1)
            box.setSelectedId (index + 1, juce::dontSendNotification);
    };
    const auto showToggle = [&isHeld] (juce::Button& button, bool on)
    {
        if (! isHeld (button) && button.getToggleState() != on)
            button.setToggleState (on, juce::dontSendNotification);
    };

    // The live preverb switch carries the live view with it, as on the timer's own check.
    if (! isHeld (livePreverbToggle) && livePreverbToggle.getToggleState() != p.liveMode.load())
    {
        livePreverbToggle.setToggleState (p.liveMode.load(), juce::dontSendNotification);
        liveViewEnabled = p.liveMode.load();
    }

    showValue (mixKnob, p.mix.load());
    showValue (liveWetKnob, p.liveWet.load());
    showValue (pitchBlendKnob, p.livePitchBlend.load());
    showValue (liveTimeKnob, p.liveTime.load());
    showChoice (liveFeelBox, p.liveFeel.load());
    showValue (liveShapeKnob, p.liveShape.load());
    showValue (pitchKnob, p.pitchSemis.load());
    showValue (globalHpfKnob, p.outHpf.load());
    showValue (globalLpfKnob, p.outLpf.load());

    if (! isHeld (tailTypeBox) && tailTypeBox.getSelectedId() != p.tailType.load() + 1)
        tailTypeBox.setSelectedId (p.tailType.load() + 1, juce::dontSendNotification);

    // A flavour changed from outside relabels its knobs and shows the stored engine values.
    const int delayType = p.delayFlavor.load();
    if (! isHeld (delayFlavourBox) && delayFlavourBox.getSelectedId() != delayType + 1)
    {
        delayFlavourBox.setSelectedId (delayType + 1, juce::dontSendNotification);
        configureDelayKnobs (delayType, false);
        for (int i = 0; i < delayKnobs.size() && i < (int) p.delayValues.size(); ++i)
            delayKnobs[i]->setValue (p.delayValues[(size_t) i].load(), juce::dontSendNotification);
    }
    const int reverbType = p.reverbFlavor.load();
    if (! isHeld (reverbFlavourBox) && reverbFlavourBox.getSelectedId() != reverbType + 1)
    {
        reverbFlavourBox.setSelectedId (reverbType + 1, juce::dontSendNotification);
        configureReverbKnobs (reverbType, false);
        for (int i = 0; i < reverbKnobs.size() && i < (int) p.reverbValues.size(); ++i)
            reverbKnobs[i]->setValue (p.reverbValues[(size_t) i].load(), juce::dontSendNotification);
    }
    // The flow line follows the tail type and which engines are on.
    updateTailTypeText();

    showToggle (delaySyncToggle, p.delaySync.load());
    showChoice (delayDivisionBox, p.delayDivision.load());
    showChoice (delayStereoBox, p.delayStereo.load());
    showValue (delayBlendKnob, p.delayBlend.load());
    showValue (delaySwellKnob, p.delaySwellPos.load());
    showValue (delayDecayKnob, p.delayDecay.load());
    showValue (reverbBlendSlider, p.reverbBlend.load());

    const float tailValues[] { p.pull.load(), p.tail.load(), p.ghost.load(), p.damage.load(),
                               p.reveal.load(), p.width.load(), p.swellLevel.load(), p.ringout.load() };
    for (int i = 0; i < tailKnobs.size() && i < 8; ++i)
        showValue (*tailKnobs[i], tailValues[i]);
}
