#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

// Painting, pixel and mouse helpers shared by the widget tests. Everything runs
// headless: components paint straight into images and gestures are delivered
// by calling the mouse handlers with hand-built events.
namespace UiTestKit
{
// Paints the component, children included, into a cleared image of its size.
inline juce::Image paintToImage (juce::Component& component)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (component.getWidth(), 1), juce::jmax (component.getHeight(), 1), true);
    juce::Graphics g (image);
    component.paintEntireComponent (g, false);
    return image;
}

// Lays the component out at w x h first.
inline juce::Image paintToImage (juce::Component& component, int w, int h)
{
    component.setBounds (0, 0, w, h);
    return paintToImage (component);
}

// Compares red, green and blue within the tolerance; alpha is ignored.
inline bool sameColour (juce::Colour actual, juce::Colour expected, int tolerance = 3)
{
    return std::abs (actual.getRed() - expected.getRed()) <= tolerance
        && std::abs (actual.getGreen() - expected.getGreen()) <= tolerance
        && std::abs (actual.getBlue() - expected.getBlue()) <= tolerance;
}

inline ::testing::AssertionResult pixelIs (const juce::Image& image, int x, int y, juce::Colour expected,
                                           int tolerance = 3)
{
    const auto actual = image.getPixelAt (x, y);
    if (sameColour (actual, expected, tolerance))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << actual.toDisplayString (true)
                                         << ", expected " << expected.toDisplayString (true);
}

// The columns [first, last + 1) of an area that hold a pixel matching isInk;
// empty when none does.
template <typename IsInk>
juce::Range<int> inkColumns (const juce::Image& image, juce::Rectangle<int> area, IsInk isInk)
{
    int first = -1, last = -1;
    for (int x = area.getX(); x < area.getRight(); ++x)
        for (int y = area.getY(); y < area.getBottom(); ++y)
            if (isInk (image.getPixelAt (x, y)))
            {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
    return first < 0 ? juce::Range<int>() : juce::Range<int> (first, last + 1);
}

// How wide a text's ink is in a font, drawn on its own.
inline int textInkWidth (const juce::Font& font, const juce::String& text)
{
    juce::Image image (juce::Image::ARGB, 400, 40, true);
    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.setFont (font);
        g.drawText (text, 10, 0, 380, 40, juce::Justification::centredLeft, false);
    }
    return inkColumns (image, image.getBounds(), [] (juce::Colour c) { return c.getAlpha() > 100; }).getLength();
}

// A mouse event on the component at position, for a press made at pressedAt.
inline juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position, juce::Point<float> pressedAt,
                                 juce::ModifierKeys mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier))
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                             &component, &component, now, pressedAt, now, 1, position != pressedAt);
}

// Records what a component asks to repaint, without a window. Install it with
// installRepaintRecorder; the component owns it from then on.
struct RepaintRecorder : juce::CachedComponentImage
{
    std::vector<juce::Rectangle<int>> areas;
    bool everything = false;

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        everything = true;
        return true;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        areas.push_back (area);
        return true;
    }
    void releaseResources() override {}
};

// Starts recording with nothing noted yet.
inline RepaintRecorder& installRepaintRecorder (juce::Component& component)
{
    auto owner = std::make_unique<RepaintRecorder>();
    auto& recorder = *owner;
    component.setCachedComponentImage (owner.release());
    recorder.areas.clear();
    recorder.everything = false;
    return recorder;
}
} // namespace UiTestKit
