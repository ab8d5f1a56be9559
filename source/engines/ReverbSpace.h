#pragma once

#include "engines/EngineTypes.h"

#include <cstddef>

// A reverb engine: colours a tail one stereo sample at a time, output already
// mixed wet against dry by the engine's own "Mix" knob.
//
// Convention for every engine: the constructor calls prepare (kDefaultEngineSampleRate),
// so an engine is never unprepared; prepare is the only place buffers are sized.
// setParameters first passes the record through sanitiseReverbParameters (non-finite
// knobs take their defaults), then clamps each knob into its range.
// Delay lines read through DelayLine / dsp::readBehind (distance held to
// [1, size - 1]); a pre-delay uses DelayLine::readPreDelay, where below one
// sample means none.
class ReverbSpace
{
public:
    virtual ~ReverbSpace() = default;

    // Stores the rate, sizes every buffer for it (zeroed), then calls reset.
    virtual void prepare (double sampleRate) = 0;

    // Clears buffers and running state; knob values and coefficients stay.
    virtual void reset() = 0;

    // Clamps the knobs and derives every coefficient from them and the rate.
    virtual void setParameters (const ReverbParameters& knobs) = 0;

    // Must not allocate, lock or throw.
    virtual void processSample (float inL, float inR, float* outL, float* outR) = 0;

    //==========================================================================
    // The same frame in three sides, so a render can spread one reverb over
    // two threads: the input side depends only on the input and the output
    // side only on the input and the loop's two outputs, so they can run ahead
    // of and behind the loop. An engine that splits gives exactly
    // processSample's samples when, for every frame in order, its input side,
    // loop and output side run (each side in frame order, a side's frame never
    // before the side before it has run that frame), and each side touches
    // only its own state, so the three may run on different threads.
    struct SideFrame
    {
        float values[4] {};
    };

    // Each side's state starts a cache line of its own, so two threads never
    // write to one line (that would cost more than the split saves).
    static constexpr std::size_t kSideAlignment = 64;

    virtual bool splitsIntoSides() const { return false; }
    virtual void processInputSide (float /*inL*/, float /*inR*/, SideFrame& /*toLoop*/) {}
    virtual void processLoop (const SideFrame& /*fromInput*/, float& loopL, float& loopR) { loopL = loopR = 0.0f; }
    virtual void processOutputSide (float /*loopL*/, float /*loopR*/, float inL, float inR, float* outL, float* outR)
    {
        *outL = inL;
        *outR = inR;
    }
};
