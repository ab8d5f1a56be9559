#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// The print lane: the rendered swell inside a zoomable view with a bar/beat
// ruler, trims, fades, the landing marker and the playhead. The editor writes
// the public fields and calls the refreshers; gestures leave only through the
// callbacks, and the swell leaves the window only as an external file drag.
class SwellCanvas : public juce::Component
{
public:
    std::function<void (int start, int end)> onTrimChanged;
    std::function<void (int fadeIn, int fadeOut)> onFadesChanged;
    std::function<juce::File()> getDragFile;
    std::function<void (int which)> onFadeMenu; // 0 fade-in, 1 fade-out

    // Not owned: whoever sets it keeps the audio unchanged while it is shown.
    const juce::AudioBuffer<float>* printBuffer = nullptr;
    int printLength = 0;
    // The waveform is drawn this much louder than printBuffer holds (the level
    // the swell is heard and written at); peaks still stop at full scale.
    float displayGain = 1.0f;
    std::vector<float> peaks;
    int trimStart = 0;
    int trimEnd = 0;
    int fadeInSamples = 0;
    int fadeOutSamples = 0;
    int fadeInCurve = 0;
    int fadeOutCurve = 0;
    int viewStart = 0;
    int viewEnd = 0;
    double swellBars = 2.0;
    int beatsPerBar = 4;
    int snapMode = 0; // 0 off, 1 bar, 2 two beats, 3 beat, 4 half beat, 5 quarter beat
    int dragTarget = 0; // 0 none, 1 trim start, 2 trim end, 3 fade-in, 4 fade-out
    int playheadSample = -1;
    int landingSample = -1;
    bool dragOutArmed = false;
    bool dragOutRunning = false;
    juce::String placeholder { "Drag a source into the lane above,\nthen press Create Swell." };

    SwellCanvas() = default;
    ~SwellCanvas() override = default;

    void rebuildPeaks();
    void clearPrint();
    void setPlayheadSample (int sample);
    void zoomBy (double factor);

    void paint (juce::Graphics& g) override;
    void resized() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

protected:
    // Hands one file to the system's drag and drop; false when no drag started.
    // Virtual so the gesture can be exercised without a window system.
    virtual bool beginExternalFileDrag (const juce::File& file, std::function<void()> onFinished);

private:
    double viewLength() const;
    double sampleToX (double sample) const;
    double samplesPerBeat() const;
    void dragHandleTo (int x);
    void startDragOut();
    void drawFadeHandle (juce::Graphics& g, float x, float y);
    void drawMarkerFlag (juce::Graphics& g, float x, float y, juce::Colour colour, const juce::String& letter);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SwellCanvas)
};
