#include "TesselEditor.h"

#include "EditorKit.h"
#include "processor/TesselProcessor.h"
#include "ui/VelmarKit.h"

void TesselEditor::setUpLaneControls()
{
    const auto white = Velmar::Palette::white;
    const juce::Colour laneCaptionColour { 0xffc8a24a };
    const juce::Colour fadeBlue { 0xff7ad1ff };

    editorkit::styleText (sourceLaneCaption, laneCaptionColour, 10.0f);
    editorkit::addControl (*this, sourceLaneCaption, "sourceLaneCaption");
    editorkit::styleText (printLaneCaption, laneCaptionColour, 10.0f);
    editorkit::addControl (*this, printLaneCaption, "printLaneCaption");

    editorkit::addControl (*this, sourceLane, "sourceLane");
    editorkit::addControl (*this, printLane, "printLane");
    liveScope.pointCount = 512;
    editorkit::addControl (*this, liveScope, "liveScope", false);
    evidenceScope.pointCount = 512;
    editorkit::addControl (*this, evidenceScope, "evidenceScope");

    editorkit::styleText (selectionLine, white.withAlpha (0.7f), 12.0f);
    editorkit::addControl (*this, selectionLine, "selectionLine");
    editorkit::styleText (printStatusLine, white.withAlpha (0.75f), 11.0f);
    editorkit::addControl (*this, printStatusLine, "printStatus");

    editorkit::styleText (snapCaption, white.withAlpha (0.6f), 11.0f);
    editorkit::addControl (*this, snapCaption, "snapCaption");
    snapBox.addItemList ({ "Off", "1 Bar", "1/2", "1/4", "1/8", "1/16" }, 1);
    snapBox.setSelectedId (1, juce::dontSendNotification);
    editorkit::addControl (*this, snapBox, "snap");
    editorkit::addControl (*this, zoomOutButton, "zoomOut");
    editorkit::addControl (*this, zoomInButton, "zoomIn");
    editorkit::addControl (*this, fitButton, "fit");

    editorkit::styleText (fadeInCaption, fadeBlue, 11.0f);
    editorkit::addControl (*this, fadeInCaption, "fadeInCaption");
    editorkit::styleText (fadeOutCaption, fadeBlue, 11.0f);
    editorkit::addControl (*this, fadeOutCaption, "fadeOutCaption");
    for (auto* field : { &fadeInField, &fadeOutField })
    {
        editorkit::styleText (*field, white.withAlpha (0.9f), 11.0f, juce::Justification::centred);
        field->setColour (juce::Label::backgroundColourId, juce::Colour (0xff14171a));
        field->setColour (juce::Label::outlineColourId, juce::Colour (0x33ffffff));
        field->setEditable (true, true, false);
        field->setTooltip ("Fade length in ms. Press Return to confirm.");
    }
    editorkit::addControl (*this, fadeInField, "fadeIn");
    editorkit::addControl (*this, fadeOutField, "fadeOut");
    for (auto* box : { &fadeInCurveBox, &fadeOutCurveBox })
    {
        box->addItemList ({ "Linear", "Exp", "Log", "S-Curve", "Equal Pwr" }, 1);
        box->setSelectedId (1, juce::dontSendNotification);
    }
    editorkit::addControl (*this, fadeInCurveBox, "fadeInCurve");
    editorkit::addControl (*this, fadeOutCurveBox, "fadeOutCurve");
    fadeResetButton.setTooltip ("Reset fades to a short safety fade.");
    editorkit::addControl (*this, fadeResetButton, "fadeReset");
}

void TesselEditor::refreshSourceView() {}
void TesselEditor::refreshWaveform() {}
void TesselEditor::setSelection (int, int) {}
void TesselEditor::updateSelectionLabel (int, int) {}
juce::String TesselEditor::formatPosition (int sample) const { return juce::String (sample) + " smp"; }
void TesselEditor::refreshSwellView() {}
void TesselEditor::refreshPrintStatus() {}
void TesselEditor::refreshFadeControls() {}
void TesselEditor::resetFades (bool, bool) {}
void TesselEditor::applyFadeTextEdits() {}
void TesselEditor::showFadeMenu (int) {}
void TesselEditor::updateHint() {}
void TesselEditor::updateEvidenceScope() {}
void TesselEditor::markSettingsChanged() {}
void TesselEditor::markSourceEdited() {}
