#include "TesselEditor.h"

#include "processor/TesselProcessor.h"

TesselEditor::TesselEditor (TesselProcessor& owner)
    : juce::AudioProcessorEditor (owner), tesselProcessor (owner)
{
    setResizable (true, true);
    setResizeLimits (660, 376, 2640, 1504);
    if (auto* sizeConstrainer = getConstrainer())
        sizeConstrainer->setFixedAspectRatio (1320.0 / 752.0);
    setSize (1320, 752);
}

void TesselEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff131820));
    g.setColour (juce::Colours::white);
    g.setFont (28.0f);
    g.drawText ("Ostrels Tessel", getLocalBounds().removeFromTop (80), juce::Justification::centred);
}
