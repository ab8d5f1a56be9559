#include "TesselEditor.h"

#include "EditorKit.h"
#include "processor/TesselProcessor.h"
#include "ui/VelmarKit.h"

void TesselEditor::setUpPresetControls()
{
    editorkit::addControl (*this, presetBox, "presetBox");
    editorkit::addControl (*this, previousPresetButton, "previousPreset");
    editorkit::addControl (*this, nextPresetButton, "nextPreset");
    editorkit::addControl (*this, savePresetButton, "savePreset");
    editorkit::addControl (*this, deletePresetButton, "deletePreset");
    editorkit::addControl (*this, resetPresetButton, "resetPreset");
    editorkit::styleText (presetNameLine, Velmar::Palette::white.withAlpha (0.7f), 12.0f,
                          juce::Justification::centredRight);
    editorkit::addControl (*this, presetNameLine, "presetName");
}

void TesselEditor::rebuildPresetMenu() {}
void TesselEditor::syncControlsFromProcessor() {}
void TesselEditor::updatePresetName() {}
void TesselEditor::onSavePresetResult (int) {}
