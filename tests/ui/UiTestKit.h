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
