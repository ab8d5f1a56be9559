#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// The source lane: a mirrored peak view of the selected source with the region
// markers A and B, the tail marker and the preview playhead. The editor writes
// the public fields and calls the refreshers; gestures leave only through the
// callbacks.
class WaveformCanvas : public juce::Component,
                       public juce::FileDragAndDropTarget
{
public:
    std::function<void (int start, int end)> onRegionChanged;
    std::function<void (int samplesFromA)> onTailChanged;
    std::function<void (const juce::StringArray& paths)> onFilesDropped;

    // Not owned: the vault slot keeps this audio unchanged while it is shown.
    const juce::AudioBuffer<float>* sourceBuffer = nullptr;
    int sourceLength = 0;
    double sampleRate = 44100.0;
    std::vector<float> peaks;
    int markerA = 0;
    int markerB = 0;
    int tailMarker = 0;
    int dragTarget = 0; // 0 none, 1 A, 2 B, 3 tail
    int playheadSample = -1;
    bool peaksValid = false;
    int peaksWidth = -1;
    bool dragHover = false;
    juce::String placeholder { "Drag a word, hit, or phrase here.\nThen choose Swell Length and press Create Swell." };

    WaveformCanvas() = default;

    void rebuildPeaks();
    void clearSource();
    void setPlayheadSample (int sample);

    void paint (juce::Graphics& g) override;
    void resized() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

private:
    float sampleToX (int sample) const;
    void dragMarkerTo (int x);
    void drawMarkerFlag (juce::Graphics& g, float x, juce::Colour colour, const juce::String& letter);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformCanvas)
};
