#pragma once

#include "engines/AllpassElement.h"
#include "engines/LinearSmoothedValue.h"
#include "processor/FilterStage.h"

// The swell's stereo width: mid/side with a decorrelated, high-passed copy of
// the mid added to the side above the neutral setting. Width 0 is mono, 0.5
// leaves the signal untouched, 1 doubles the side. Prepared at 44100 Hz on
// construction, so it is safe to run before the owner prepares it.
class WidthStage
{
public:
    WidthStage();

    // Allocates the allpass lines: call from prepare-to-play only.
    void prepare (double sampleRate);

    // Fresh state before a pass: lines and filter cleared, width set with no glide.
    void reset (float width);

    // Glides to a new width over 20 ms; held to [0, 1], non-finite ignored.
    void setWidth (float width);

    void process (float* left, float* right, int numSamples);

    double getSampleRate() const { return sampleRate; }
    float getWidth() const { return amount.getTargetValue(); }

private:
    double sampleRate = 44100.0;
    AllpassElement allpasses[3] { AllpassElement (0.5f), AllpassElement (0.5f), AllpassElement (0.5f) };
    SvfState highPassState;
    float highPassG = 0.0f;
    LinearSmoothedValue amount { 0.5f };
};
