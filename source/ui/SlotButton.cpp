#include "ui/SlotButton.h"

#include "ui/AudioFileTypes.h"
#include "ui/DragOutZone.h"

SlotButton::SlotButton() : juce::TextButton (juce::String()) {}

void SlotButton::mouseDown (const juce::MouseEvent& event)
{
    // A right click only opens the menu: it never selects or presses the slot.
    if (event.mods.isRightButtonDown())
    {
        if (onSlotMenu)
            onSlotMenu (event);
        return;
    }

    juce::TextButton::mouseDown (event);
}

void SlotButton::mouseDrag (const juce::MouseEvent& event)
{
    if (! dragOutRunning && getDragFile)
    {
        // With a file provider a drag means export, never the button's own drag handling.
        if (event.getDistanceFromDragStart() > dragOutThreshold)
            startExternalFileDrag (*this, getDragFile, dragOutRunning,
                                   [this] (const juce::String& path, std::function<void()> onFinished)
                                   { return performExternalDrag (path, std::move (onFinished)); });
        return;
    }

    juce::TextButton::mouseDrag (event);
}

bool SlotButton::isInterestedInFileDrag (const juce::StringArray& files)
{
    for (const auto& path : files)
        if (isSupportedAudioFile (path))
            return true;

    return false;
}

void SlotButton::fileDragEnter (const juce::StringArray&, int, int)
{
    setState (juce::Button::buttonOver);
}

void SlotButton::fileDragExit (const juce::StringArray&)
{
    setState (juce::Button::buttonNormal);
}

void SlotButton::filesDropped (const juce::StringArray& files, int, int)
{
    setState (juce::Button::buttonNormal);

    // The whole list goes on: the editor decides what to do with each path.
    if (onFilesDropped)
        onFilesDropped (files);
}

bool SlotButton::performExternalDrag (const juce::String& path, std::function<void()> onFinished)
{
    return juce::DragAndDropContainer::performExternalDragDropOfFiles ({ path }, false, nullptr, std::move (onFinished));
}
