#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Starts an external drag of the one file that getDragFile names, when it is an
// existing file and no drag from this widget is running. dragOutRunning is set
// while the drag lasts and cleared on completion, unless the widget is gone by
// then. performDrag hands the path and the completion to the platform and
// returns whether a drag really started.
bool startExternalFileDrag (juce::Component& widget,
                            const std::function<juce::File()>& getDragFile,
                            bool& dragOutRunning,
                            const std::function<bool (const juce::String&, std::function<void()>)>& performDrag);

// The "Drag to DAW" strip: any drag that starts on it drags the provider's file
// into the host.
class DragOutZone : public juce::Component
{
public:
    DragOutZone() = default;

    std::function<juce::File()> getDragFile;
    bool dragOutRunning = false;

    void paint (juce::Graphics&) override;
    void mouseDrag (const juce::MouseEvent&) override;

protected:
    // The platform's drag and drop; replaceable so the gesture can be observed.
    virtual bool performExternalDrag (const juce::String& path, std::function<void()> onFinished);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DragOutZone)
};
