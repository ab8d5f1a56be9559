/*
 * Surrounds an engine's feedback loop with what comes before and after it: input filters and
 * pre-delay on one side; width, output filters, gain, ducking and the dry/wet mix on the other. A
 * sample goes through runInputSide, the engine's runLoop and runOutputSide, whether processSample
 * chains them or a caller drives the three sides itself. setParameters derives the coefficients
 * those steps read, while reset clears just the running state and leaves the coefficients alone.
 */
#pragma once

// The members of ReverbFrame. Included only by each reverb's own .cpp, which
// instantiates its frame after defining its parts.
#include "engines/ReverbFrame.h"

// The order matters: setParameters works from sampleRate and maxPreDelaySamples, and both get
// their values during prepare.
template <typename Engine>
void ReverbFrame<Engine>::prepareAtDefaults()
{
    prepare (kDefaultEngineSampleRate);
    setParameters (makeDefaultReverbParameters (Engine::frameShape.type));
}

template <typename Engine>
void ReverbFrame<Engine>::sizePreDelay (int bufferLength, float longestPreDelaySamples)
{
    preDelay.resize (bufferLength);
    maxPreDelaySamples = longestPreDelaySamples;
}

// The rate is stored first because prepareEngine sizes its buffers from it. The frame's filter
// coefficients are not recomputed here, so setParameters has to follow a rate change or the
// filters keep the old rate's corners.
template <typename Engine>
void ReverbFrame<Engine>::prepare (double newSampleRate)
{
    sampleRate = dsp::sanitiseSampleRate (newSampleRate);
    engine().prepareEngine();
    reset();
}

template <typename Engine>
void ReverbFrame<Engine>::reset()
{
    preDelay.clear();
    inputLowCutState = 0.0f;
    inputHighCutState = 0.0f;
    outputStage.reset();
    duckFollower.reset();
    engine().clearEngine();
}

template <typename Engine>
void ReverbFrame<Engine>::setParameters (const ReverbParameters& rawKnobs)
{
    constexpr const ReverbFrameShape& shape = Engine::frameShape;
    const auto v = sanitiseReverbParameters (shape.type, rawKnobs);
    const double sr = sampleRate;

    // Below one sample there is no pre-delay at all.
    preDelaySamples = dsp::preDelayToSamples (v[2], sr, maxPreDelaySamples);
    if (preDelaySamples < 1.0f)
        preDelaySamples = 0.0f;

    // These come before setEngineKnobs because engines read mod there. ShimmerVerb also takes v[8]
    // as its shimmer amount; its duckDecay of 0 keeps the duck value from the same knob out of its
    // sound.
    mod = dsp::clamp01 (v[5]);
    width = dsp::clamp01 (v[6]);
    mix = dsp::clamp01 (v[7]);
    duck = dsp::clamp01 (v[8]);
    outputGain = dsp::reverbOutputGain (v[9]);

    const float tone = dsp::clamp01 (v[3]);
    inputLowCutCoefficient = dsp::onePoleCoefficient (shape.inputLowCutHz, sr);
    inputHighCutCoefficient = dsp::onePoleCoefficient (shape.inputHighCutHz, sr);
    outputLowCutCoefficient = dsp::onePoleCoefficient (shape.outputLowCutHz, sr);
    outputHighCutCoefficient = dsp::onePoleCoefficient (shape.outputHighCutHz + shape.outputHighCutPerTone * tone, sr);

    engine().setEngineKnobs (v);
}

template <typename Engine>
void ReverbFrame<Engine>::processSample (float inL, float inR, float* outL, float* outR)
{
    SideFrame frame;
    runInputSide (inL, inR, frame);
    float loopL = 0.0f, loopR = 0.0f;
    engine().runLoop (frame, loopL, loopR);
    runOutputSide (loopL, loopR, inL, inR, outL, outR);
}

template <typename Engine>
void ReverbFrame<Engine>::processInputSide (float inL, float inR, SideFrame& toLoop)
{
    runInputSide (inL, inR, toLoop);
}

template <typename Engine>
void ReverbFrame<Engine>::processLoop (const SideFrame& fromInput, float& loopL, float& loopR)
{
    engine().runLoop (fromInput, loopL, loopR);
}

template <typename Engine>
void ReverbFrame<Engine>::processOutputSide (float loopL, float loopR, float inL, float inR, float* outL, float* outR)
{
    runOutputSide (loopL, loopR, inL, inR, outL, outR);
}

template <typename Engine>
void ReverbFrame<Engine>::runInputSide (float inL, float inR, SideFrame& toLoop)
{
    const float m = (inL + inR) * 0.5f;
    // This state follows the lows, so m minus it is the high-passed signal, which the next line
    // smooths into the band-limited result. It must be updated first, since the next line
    // subtracts its new value.
    inputLowCutState += (m - inputLowCutState) * inputLowCutCoefficient;
    inputHighCutState += (m - inputLowCutState - inputHighCutState) * inputHighCutCoefficient;
    const float x = inputHighCutState;

    const float preDelayed = preDelay.readPreDelay (preDelaySamples, x);
    preDelay.write (x);
    engine().runAfterPreDelay (preDelayed, toLoop);
}

template <typename Engine>
void ReverbFrame<Engine>::runOutputSide (float loopL, float loopR, float inL, float inR, float* outL, float* outR)
{
    constexpr const ReverbFrameShape& shape = Engine::frameShape;
    engine().shapeOutputTaps (loopL, loopR);

    float wetL = 0.0f, wetR = 0.0f;
    outputStage.process (loopL, loopR, width, shape.widthScale, outputLowCutCoefficient, outputHighCutCoefficient,
                         outputGain, wetL, wetR);
    float duckGain = 1.0f;
    // A duckDecay of 0 removes the follower at compile time and leaves the gain at 1.
    if constexpr (shape.duckDecay > 0.0f)
    {
        constexpr float duckDepth = 2.6f;
        duckGain = duckFollower.process (inL, inR, shape.duckDecay, duck, duckDepth);
    }
    dsp::mixReverbOutput (wetL, wetR, inL, inR, mix, duckGain, *outL, *outR);
}
