#include "ui/DragOutZone.h"

bool startExternalFileDrag (juce::Component& widget,
                            const std::function<juce::File()>& getDragFile,
                            bool& dragOutRunning,
                            const std::function<bool (const juce::String&, std::function<void()>)>& performDrag)
{
    if (dragOutRunning || ! getDragFile)
        return false;

    const auto file = getDragFile();
    const auto path = file.getFullPathName();

    // One attribute query: a folder and a missing path are both refused.
    if (path.isEmpty() || ! file.existsAsFile())
        return false;

    dragOutRunning = true;

    juce::Component::SafePointer<juce::Component> safeWidget (&widget);
    auto* const runningFlag = &dragOutRunning;
    auto onFinished = [safeWidget, runningFlag]
    {
        // The flag lives in the widget, so it is only touched while the widget does.
        if (safeWidget != nullptr)
            *runningFlag = false;
    };

    // A drag the platform refuses to start would otherwise block every later one.
    if (! performDrag (path, std::move (onFinished)))
    {
        dragOutRunning = false;
        return false;
    }
    return true;
}

void DragOutZone::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    constexpr float cornerRadius = 5.0f;

    g.setColour (juce::Colour (0xff14171a));
    g.fillRoundedRectangle (bounds, cornerRadius);

    g.setColour (juce::Colour (0x55ffffff));
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (bounds.getWidth() - 1.0f, 0.0f),
                            juce::jmax (bounds.getHeight() - 1.0f, 0.0f), cornerRadius, 1.0f);

    g.setColour (juce::Colour (0xcc7ad1ff));
    g.setFont (juce::Font (12.0f, juce::Font::bold));
    g.drawText ("Drag to DAW", getLocalBounds(), juce::Justification::centred, true);
}

void DragOutZone::mouseDrag (const juce::MouseEvent&)
{
    // No distance threshold: the strip exists only to be dragged from.
    startExternalFileDrag (*this, getDragFile, dragOutRunning,
                           [this] (const juce::String& path, std::function<void()> onFinished)
                           { return performExternalDrag (path, std::move (onFinished)); });
}

bool DragOutZone::performExternalDrag (const juce::String& path, std::function<void()> onFinished)
{
    return juce::DragAndDropContainer::performExternalDragDropOfFiles ({ path }, false, nullptr, std::move (onFinished));
}
