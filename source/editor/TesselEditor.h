#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class TesselProcessor;

// The plug-in window. Design size 1320 x 752, drawn at that size and scaled.
class TesselEditor : public juce::AudioProcessorEditor
{
public:
    explicit TesselEditor (TesselProcessor& owner);
    ~TesselEditor() override = default;

    void paint (juce::Graphics& g) override;

private:
    TesselProcessor& tesselProcessor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TesselEditor)
};
