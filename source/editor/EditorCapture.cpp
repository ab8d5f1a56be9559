#include "TesselEditor.h"

#include "EditorKit.h"
#include "processor/TesselProcessor.h"
#include "ui/VelmarKit.h"

void TesselEditor::setUpCaptureControls()
{
    const auto white = Velmar::Palette::white;

    editorkit::styleText (advancedCaptureCaption, white.withAlpha (0.35f), 10.0f);
    editorkit::addControl (*this, advancedCaptureCaption, "advancedCaptureCaption");

    for (int i = 0; i < CaptureModeNames.size(); ++i)
    {
        auto* button = captureModeButtons.add (new juce::TextButton (CaptureModeNames[i]));
        button->setClickingTogglesState (true);
        button->setRadioGroupId (100);
        int edges = 0;
        if (i < CaptureModeNames.size() - 1)
            edges |= juce::Button::ConnectedOnRight;
        if (i > 0)
            edges |= juce::Button::ConnectedOnLeft;
        button->setConnectedEdges (edges);
        editorkit::addControl (*this, *button, "captureMode" + juce::String (i));
    }

    for (int i = 0; i < FallbackBarCounts.size(); ++i)
    {
        auto* button = fallbackBarButtons.add (new juce::TextButton (juce::String (FallbackBarCounts[i])));
        button->setClickingTogglesState (true);
        button->setRadioGroupId (101);
        editorkit::addControl (*this, *button, "fallbackBar" + juce::String (i), false);
    }

    editorkit::styleText (transportLine, white.withAlpha ((juce::uint8) 0xd9), 13.0f, juce::Justification::centredLeft);
    editorkit::addControl (*this, transportLine, "transportLine");
    editorkit::styleText (locatorLine, white.withAlpha ((juce::uint8) 0xd9), 13.0f, juce::Justification::centredRight);
    editorkit::addControl (*this, locatorLine, "locatorLine");
    editorkit::addControl (*this, fallbackCaption, "fallbackCaption", false);

    editorkit::addControl (*this, captureButton, "capture");
    locatorLockToggle.setColour (juce::ToggleButton::textColourId, white.withAlpha (0.8f));
    locatorLockToggle.setToggleState (tesselProcessor.getLocatorLock(), juce::dontSendNotification);
    editorkit::addControl (*this, locatorLockToggle, "locatorLock");
}
