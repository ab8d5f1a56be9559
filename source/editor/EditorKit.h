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

// The editor's dialogs sit inside the plug-in window, centred on it, rather
// than as windows of their own (hosts handle those unevenly).
inline void placeDialogInWindow (juce::Component& editor, juce::AlertWindow& dialog)
{
    if (dialog.isOnDesktop())
        dialog.removeFromDesktop();
    editor.addChildComponent (dialog);
    dialog.setCentrePosition (editor.getLocalBounds().getCentre());
}

// A plain-font label in one colour.
inline void styleText (juce::Label& label, juce::Colour colour, float height,
                       juce::Justification justification = juce::Justification::centredLeft)
{
    label.setFont (juce::Font (height));
    label.setColour (juce::Label::textColourId, colour);
    label.setJustificationType (justification);
}

// Keeps a one-line label's text readable in a width set by the layout: a
// longer text gets a smaller font (down to minimumHeight) and is squeezed
// (down to minimumScale), and the whole text is always the label's tooltip.
// Follows every change of the text, however it was set.
class FitTextToLine : private juce::Value::Listener
{
public:
    FitTextToLine (juce::Label& lineToFit, float minimumHeight, float minimumScale)
        : label (lineToFit), fullHeight (lineToFit.getFont().getHeight()), smallestHeight (minimumHeight),
          smallestScale (minimumScale)
    {
        label.setMinimumHorizontalScale (smallestScale);
        text.referTo (label.getTextValue());
        text.addListener (this);
        refit();
    }

    ~FitTextToLine() override { text.removeListener (this); }

    void refit()
    {
        const auto content = label.getText();
        label.setTooltip (content);
        const auto width = (float) label.getBorderSize().subtractedFrom (label.getLocalBounds()).getWidth();
        auto height = fullHeight;
        if (width > 0.0f)
            while (height > smallestHeight
                   && label.getFont().withHeight (height).getStringWidthFloat (content) * smallestScale > width)
                height -= 0.5f;
        if (label.getFont().getHeight() != height)
            label.setFont (label.getFont().withHeight (height));
    }

private:
    void valueChanged (juce::Value&) override { refit(); }

    juce::Label& label;
    juce::Value text;
    const float fullHeight, smallestHeight, smallestScale;

    JUCE_DECLARE_NON_COPYABLE (FitTextToLine)
};
} // namespace editorkit
