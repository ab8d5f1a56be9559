#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The button of one vault slot: a text button that takes dropped audio files,
// offers its slot's audio as a file to drag into the host, and passes a right
// click to the slot menu. Text, colours and click handling come from the editor.
class SlotButton : public juce::TextButton,
                   public juce::FileDragAndDropTarget
{
public:
    SlotButton();

    std::function<juce::File()> getDragFile;
    std::function<void (const juce::StringArray& paths)> onFilesDropped;
    std::function<void (const juce::MouseEvent&)> onSlotMenu;
    bool dragOutRunning = false;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    // How far the pointer must move, in whole pixels, before a file drag starts.
    static constexpr int dragOutThreshold = 7;

protected:
    // The platform's drag and drop; replaceable so the gesture can be observed.
    virtual bool performExternalDrag (const juce::String& path, std::function<void()> onFinished);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SlotButton)
};
