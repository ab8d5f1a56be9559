#pragma once

#include "engines/EngineTypes.h"

// A delay engine: colours a tail one stereo sample at a time, output already
// mixed wet against dry by the engine's own "Mix" knob.
//
// Convention for every engine: the constructor calls prepare (kDefaultEngineSampleRate),
// so an engine is never unprepared; prepare is the only place buffers are sized.
// setParameters first passes the record through sanitiseDelayParameters (non-finite
// knobs take their defaults), then clamps each knob into its range.
// Delay lines read through DelayLine / dsp::readBehind (distance held to
// [1, size - 1]); a pre-delay uses DelayLine::readPreDelay, where below one
// sample means none.
class DelayMachine
{
public:
    virtual ~DelayMachine() = default;

    // Stores the rate, sizes every buffer for it (zeroed), then calls reset.
    virtual void prepare (double sampleRate) = 0;

    // Clears buffers and running state; knob values and coefficients stay.
    virtual void reset() = 0;

    // Clamps the knobs and derives every coefficient from them and the rate.
    virtual void setParameters (const DelayParameters& knobs) = 0;

    // Must not allocate, lock or throw.
    virtual void processSample (float inL, float inR, float* outL, float* outR) = 0;
};
