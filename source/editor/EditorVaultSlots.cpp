#include "TesselEditor.h"

#include "EditorKit.h"
#include "processor/TesselProcessor.h"
#include "ui/VelmarKit.h"

void TesselEditor::setUpVaultSlotControls()
{
    for (auto* tab : { &sourceSlotsTab, &printedSwellsTab })
    {
        tab->setClickingTogglesState (true);
        tab->setRadioGroupId (410);
        tab->setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff2a5070));
    }
    sourceSlotsTab.setToggleState (true, juce::dontSendNotification);
    editorkit::addControl (*this, sourceSlotsTab, "sourceSlotsTab");
    editorkit::addControl (*this, printedSwellsTab, "printedSwellsTab");

    for (int i = 0; i < 8; ++i)
    {
        auto* button = slotButtons.add (new SlotButton());
        button->setClickingTogglesState (true);
        button->setRadioGroupId (400);
        button->setColour (juce::TextButton::buttonColourId, juce::Colour (0xff181b1f));
        button->setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff7a5e1e));
        button->setColour (juce::TextButton::textColourOnId, juce::Colour (0xfff2e6c8));
        button->setColour (juce::TextButton::textColourOffId, Velmar::Palette::white.withAlpha (0.55f));
        button->setTooltip (juce::CharPointer_UTF8 ("Click to select \xe2\x80\xa2 drag to export \xe2\x80\xa2 "
                                                    "right-click to Discard Evidence"));
        editorkit::addControl (*this, *button, "slot" + juce::String (i));
    }

    discardEvidenceButton.setTooltip ("Remove this audio from Tessel. Original files are not deleted.");
    editorkit::addControl (*this, discardEvidenceButton, "discardEvidence");
    editorkit::addControl (*this, renameButton, "rename");
}

void TesselEditor::refreshSlotList() {}
void TesselEditor::selectSlot (int) {}
void TesselEditor::clearSlot (int, bool) {}
void TesselEditor::showSlotMenu (int) {}
void TesselEditor::confirmBulk (const juce::String&, const juce::String&, std::function<void()>) {}
void TesselEditor::onRenameSlotResult (int) {}
