#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// A small real-time scope of the plug-in's output: on every paint it pulls the
// latest peaks through `getSnapshot` and draws them as a mirrored envelope.
// Display only; the editor sets the callback and repaints it.
class LiveScope : public juce::Component
{
public:
    LiveScope();

    // Writes `pointCount` peaks (0..1, oldest first) into the destination.
    std::function<void (float* destination)> getSnapshot;
    int pointCount = 512;
    // The last snapshot; the only buffer that lives on between paints.
    std::vector<float> points;

    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LiveScope)
};
