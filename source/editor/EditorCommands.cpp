#include "TesselEditor.h"

#include "EditorKit.h"
#include "processor/TesselProcessor.h"
#include "ui/VelmarKit.h"

void TesselEditor::setUpCommandControls()
{
    const auto white = Velmar::Palette::white;

    createSwellButton.setTooltip ("Render the reverse swell from the current source + settings and play it. Do this "
                                  "after changing any tail setting (delay, reverb, tail type, length, pitch).");
    editorkit::addControl (*this, createSwellButton, "createSwell");
    playSwellButton.setTooltip ("Play the swell with the CURRENT settings - rebuilds automatically if a setting "
                                "changed since the last render. Hear = print, always.");
    editorkit::addControl (*this, playSwellButton, "playSwell");
    editorkit::addControl (*this, playSourceButton, "playSource");
    auditionTailButton.setTooltip ("Hear the forward wet reverb/delay tail before it is reversed. If the tail is weak, "
                                   "the reverse swell will be weak.");
    editorkit::addControl (*this, auditionTailButton, "auditionTail");

    swellLengthCaption.setText ("Swell Length", juce::dontSendNotification);
    editorkit::styleText (swellLengthCaption, white.withAlpha (0.7f), 12.0f);
    editorkit::addControl (*this, swellLengthCaption, "swellLengthCaption");
    swellLengthBox.addItemList ({ "1/8 note", "1/4 note", "1/2 note", "1 Bar", "2 Bars", "4 Bars", "8 Bars" }, 1);
    swellLengthBox.setSelectedId (5, juce::dontSendNotification);
    editorkit::addControl (*this, swellLengthBox, "swellLength");

    keepPitchToggle.setColour (juce::ToggleButton::textColourId, white.withAlpha (0.8f));
    keepPitchToggle.setToggleState (tesselProcessor.getKeepPitch(), juce::dontSendNotification);
    keepPitchToggle.setTooltip ("Stretch the swell to the chosen length while keeping the source pitch. Off = creative "
                                "pitch drop.");
    editorkit::addControl (*this, keepPitchToggle, "keepPitch");
    landAtSourceToggle.setColour (juce::ToggleButton::textColourId, white.withAlpha (0.8f));
    editorkit::addControl (*this, landAtSourceToggle, "landAtSource");

    editorkit::addControl (*this, printButton, "print");
    editorkit::addControl (*this, exportWavButton, "exportWav");
    editorkit::addControl (*this, revealButton, "reveal");
    editorkit::addControl (*this, dragOutZone, "dragOut");
}
