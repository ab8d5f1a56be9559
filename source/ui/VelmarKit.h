#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The plug-in's small drawing kit: one font factory, a fixed palette and the
// painting routines behind the editor's metal-panel look. Holds no state.
namespace Velmar
{
namespace Palette
{
    const juce::Colour panel { 0xff131820 };
    const juce::Colour knob { 0xff5fd3ea };
    const juce::Colour dimText { 0x8cb9c4d2 };
    const juce::Colour amber { 0xffd9a441 };
    const juce::Colour accent { 0xff45cfe6 };
    const juce::Colour white { 0xffffffff };
    const juce::Colour edge { 0xff2a3340 };
} // namespace Palette

// Default sans-serif typeface at the given height and style flags, with a
// tenth of the height added between characters.
juce::Font makeFont (float height, int styleFlags);

void drawScrew (juce::Graphics& g, float centreX, float centreY, float radius);
void drawPanel (juce::Graphics& g, juce::Rectangle<int> area, float cornerRadius);
void drawCaption (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& text, juce::Colour colour);
void drawBoxSketch (juce::Graphics& g, juce::Rectangle<int> area);
void drawRippleSketch (juce::Graphics& g, juce::Rectangle<int> area);

// Turns a label into a centred, bold caption that never takes clicks.
void styleLabel (juce::Label& label, juce::Colour colour, float height);
} // namespace Velmar
