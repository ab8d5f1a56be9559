#pragma once

#include "engines/DelayLine.h"
#include "engines/DspBlocks.h"

// A few milliseconds of drifting micro-delay for both channels: a fixed tap
// blended with a tap that random-walks around it. The walk's noise is seeded
// only in prepare, so successive passes continue the same walk.
class DriftLine
{
public:
    void prepare (double sampleRate);
    void reset();

    // walkDepth and walkPeriod in samples; targetMix is the share of the
    // wandering tap the blend glides to.
    void setWalk (bool randomWalk, float walkDepth, int walkPeriod, float targetMix);

    // channel 0 is left, 1 right; call left first in each frame.
    float process (int channel, float x);

private:
    struct Channel
    {
        DelayLine line;
        float offset = 0.0f, target = 0.0f, slope = 0.0f;
        int countdown = 1;
        dsp::NoiseGenerator noise;
    };

    double sampleRate = 44100.0;
    float baseDistance = 1.0f;
    float maxDistance = 1.0f;
    int bufferLength = 4;

    bool randomWalk = false;
    float walkDepth = 0.0f;
    int walkPeriod = 8;
    float smoothedMix = 0.0f;
    float targetMix = 0.0f;

    Channel channels[2];
};
