#pragma once

#include "engines/DelayLine.h"
#include "engines/DelayMachine.h"
#include "engines/DspBlocks.h"

#include <cmath>

// What sets one delay engine's frame apart from another's.
struct DelayFrameShape
{
    int type;                   // the DelayType whose knobs the engine takes
    double bufferSeconds;       // each delay line holds this long ...
    int bufferPadding;          // ... plus this many samples
    float shortestDelaySamples; // the floor of the Time knob
    int duckKnob;               // where Duck and Mix sit in the knob list
    int mixKnob;
    float duckDecay;            // the duck follower's decay per sample
    float duckDepth;            // wet gain taken off per unit of envelope x Duck
    float widthScale;           // side gain per unit of Width
    bool saturateWet;           // tanh on the wet pair after the width
};

// The frame of a delay engine (CRTP): the rate, the two delay lines, the
// eight knobs every delay takes (Time, Feedback, Tone, Character, Movement -
// "Mod" on one -, Width, Duck, Mix) unpacked and clamped, the duck follower
// and the width-and-mix stage at the output. How the lines are read, fed back
// and coloured is all the engine's own.
//
// The Engine (final, a friend of its frame) supplies:
//   static constexpr DelayFrameShape frameShape;
//   void prepareEngine();             sizes its own buffers at sampleRate, after
//                                     the frame has sized the lines; the frame
//                                     then derives the coefficients and resets
//   void clearEngine();               clears its running state
//   void deriveEngineCoefficients();  its coefficients, after the frame has
//                                     clamped the knobs
//   void processSample (...) override;
template <typename Engine>
class DelayFrame : public DelayMachine
{
public:
    void prepare (double newSampleRate) final
    {
        constexpr const DelayFrameShape& shape = Engine::frameShape;
        sampleRate = dsp::sanitiseSampleRate (newSampleRate);
        bufferLength = shape.bufferPadding + static_cast<int> (std::floor (shape.bufferSeconds * sampleRate));
        lineL.resize (bufferLength);
        lineR.resize (bufferLength);
        engine().prepareEngine();
        deriveCoefficients(); // keeps the delay inside the new buffer
        reset();
    }

    void reset() final
    {
        lineL.clear();
        lineR.clear();
        ducker.reset();
        engine().clearEngine();
    }

    void setParameters (const DelayParameters& newKnobs) final
    {
        knobs = sanitiseDelayParameters (Engine::frameShape.type, newKnobs);
        deriveCoefficients();
    }

protected:
    DelayFrame() = default;

    // Prepares at the default rate with the type's default knobs: the
    // engine's constructor calls it, so an engine is never unprepared.
    void prepareAtDefaults()
    {
        knobs = makeDefaultDelayParameters (Engine::frameShape.type);
        prepare (kDefaultEngineSampleRate);
    }

    // The wet gain the Duck knob leaves for this input frame.
    float duckGain (float inL, float inR)
    {
        constexpr const DelayFrameShape& shape = Engine::frameShape;
        return ducker.process (inL, inR, shape.duckDecay, duck, shape.duckDepth);
    }

    // The wet pair widened and mixed against the dry input.
    void widthAndMix (float yL, float yR, float inL, float inR, float wetGain, float* outL, float* outR) const
    {
        constexpr const DelayFrameShape& shape = Engine::frameShape;
        dsp::delayWidthAndMix (yL, yR, inL, inR, width, shape.widthScale, mix, wetGain, shape.saturateWet, *outL, *outR);
    }

    double sampleRate = kDefaultEngineSampleRate;
    int bufferLength = 0; // of each line
    DelayLine lineL, lineR;

    // The knobs, clamped: Time in samples, the rest in their own ranges.
    float delay = 2.0f;
    float feedback = 0.0f, tone = 0.0f, character = 0.0f, movement = 0.0f;
    float width = 0.0f, duck = 0.0f, mix = 0.0f;

private:
    Engine& engine() { return static_cast<Engine&> (*this); }

    void deriveCoefficients()
    {
        constexpr const DelayFrameShape& shape = Engine::frameShape;
        delay = dsp::delayTimeToSamples (knobs[0], sampleRate, shape.shortestDelaySamples, bufferLength);
        feedback = dsp::clampFinite (knobs[1], 0.0f, 0.95f);
        tone = dsp::clamp01 (knobs[2]);
        character = dsp::clamp01 (knobs[3]);
        movement = dsp::clamp01 (knobs[4]);
        width = dsp::clamp01 (knobs[5]);
        duck = dsp::clamp01 (knobs[shape.duckKnob]);
        mix = dsp::clamp01 (knobs[shape.mixKnob]);
        engine().deriveEngineCoefficients();
    }

    DelayParameters knobs; // as set, before clamping
    dsp::DuckFollower ducker;
};
