#pragma once

#include "engines/DspBlocks.h"

// Sample-and-hold decimator with a jittered period: passes a new input every
// `period` samples (fractional periods accumulate) and repeats it in between.
class SampleHold
{
public:
    void prepare (double sampleRate);
    void reset();

    // period in samples (below one: every call samples); jitter 0..1.
    void setPeriod (float periodSamples, float jitterDepth);

    float process (float x);

private:
    double sampleRate = 44100.0;
    float period = 1.0f;
    float counter = 0.0f;
    float heldValue = 0.0f;
    bool active = false;
    float jitter = 0.0f;
    dsp::NoiseGenerator noise;
};
