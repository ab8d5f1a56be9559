#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// Envelope of a stretch of audio for the three-lane view: 900 buckets, each the
// largest absolute sample over all channels, clamped to 0..1. A region of fewer
// than 2 samples (or a negative length) leaves `out` as it was.
void computeEnvelope (const juce::AudioBuffer<float>& buffer, int start, int length, std::vector<float>& out);

// One lane of the three-lane view, built afresh by each paint.
struct EvidenceLane
{
    const std::vector<float>* envelope = nullptr;
    double seconds = 0.0;
    juce::Colour colour;
    juce::String caption;
};

// The front panel's three-layer view. In clip mode it lays the input, the
// preverb lead and the return tail side by side, each as wide as its duration;
// in live mode it shows the real-time output envelope. Display only: the editor
// writes the fields below and repaints it.
class EvidenceScope : public juce::Component
{
public:
    EvidenceScope();

    // As in LiveScope: writes `pointCount` peaks (0..1, oldest first).
    std::function<void (float* destination)> getSnapshot;
    int pointCount = 512;

    std::vector<float> inputEnvelope;
    std::vector<float> leadEnvelope;
    std::vector<float> tailEnvelope;
    std::vector<float> liveEnvelope;

    double inputSeconds = 0.0;
    double leadSeconds = 0.0;
    double tailSeconds = 0.0;

    bool liveMode = false;

    // The editor's record of what `inputEnvelope` was built from; never read here.
    const juce::AudioBuffer<float>* envelopeSource = nullptr;
    int envelopeStart = 0;
    int envelopeLength = 0;
    double envelopeRate = 0.0;

    // Below 1 s the rounded milliseconds ("250 ms"), else seconds with two
    // decimals ("1.50 s").
    static juce::String formatDuration (double seconds);

    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EvidenceScope)
};
