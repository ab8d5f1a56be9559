#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Small construction steps the editor's set-up routines share.
namespace editorkit
{
// Names the control (tests and tools find it by this ID) and adds it to the
// parent, shown or hidden.
inline void addControl (juce::Component& parent, juce::Component& control, const juce::String& id, bool visible = true)
{
    control.setComponentID (id);
    parent.addChildComponent (control);
    control.setVisible (visible);
}

// A knob that drags both ways, with an editable value box below it.
inline void styleRotary (juce::Slider& slider, juce::LookAndFeel& lookAndFeel, juce::Colour thumb,
                         int boxWidth, int boxHeight)
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, boxWidth, boxHeight);
    slider.setLookAndFeel (&lookAndFeel);
    slider.setColour (juce::Slider::thumbColourId, thumb);
}

// A plain-font label in one colour.
inline void styleText (juce::Label& label, juce::Colour colour, float height,
                       juce::Justification justification = juce::Justification::centredLeft)
{
    label.setFont (juce::Font (height));
    label.setColour (juce::Label::textColourId, colour);
    label.setJustificationType (justification);
}
} // namespace editorkit
