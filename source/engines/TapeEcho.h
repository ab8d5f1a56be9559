#pragma once

#include "engines/DelayLine.h"
#include "engines/DelayMachine.h"
#include "engines/DspBlocks.h"
#include "engines/SineLfoBank.h"

// Reel echo: a clean-ish tape delay with wow, flutter and drift, a second tap
// at half the delay, hiss and random dropouts. The dropout level is the one
// piece of state that outlives reset, so a dropout can fade out across passes.
class TapeEcho final : public DelayMachine
{
public:
    TapeEcho();

    void prepare (double sampleRate) override;
    void reset() override;
    void setParameters (const DelayParameters& knobs) override;
    void processSample (float inL, float inR, float* outL, float* outR) override;

private:
    void deriveCoefficients();
    float feedbackPath (float mainRead, float& loopLow, float& loopHigh);

    double sampleRate = kDefaultEngineSampleRate;
    int bufferLength = 0;
    DelayParameters knobs;

    float delay = 2.0f;
    float feedback = 0.0f, tone = 0.0f, character = 0.0f, movement = 0.0f;
    float width = 0.0f, duck = 0.0f, mix = 0.0f;

    float inputDrive = 0.15f, loopDrive = 0.25f;
    dsp::SoftSaturator inputSaturator, loopSaturator;
    float hissLevel = 0.0f, dropoutChance = 0.0f;
    float loopLowCoeff = 0.0f, loopHighCoeff = 0.0f, outLowCoeff = 0.0f;
    float wowDepth = 0.0f, flutterDepth = 0.0f, driftDepth = 0.0f;
    float stereoOffset = 0.0f, crossFeed = 0.0f;

    DelayLine lineL, lineR;

    float loopLowL = 0.0f, loopLowR = 0.0f;
    float loopHighL = 0.0f, loopHighR = 0.0f;
    float outLowL = 0.0f, outLowR = 0.0f;
    SineLfoBank<4> lfos; // wow A, wow B, flutter, drift
    dsp::DuckFollower ducker;
    dsp::NoiseGenerator noise;

    float smoothedGain = 1.0f;
    float dropoutLevel = 1.0f; // deliberately kept by reset
};
