#pragma once

#include "engines/DelayLine.h"
#include "engines/DelayMachine.h"
#include "engines/DspBlocks.h"
#include "engines/SineLfoBank.h"

// Worn tape: a driven, band-limited input stage into a single modulated read,
// with random flutter bursts that bend the pitch and dip the level.
class TapeWitness final : public DelayMachine
{
public:
    TapeWitness();

    void prepare (double sampleRate) override;
    void reset() override;
    void setParameters (const DelayParameters& knobs) override;
    void processSample (float inL, float inR, float* outL, float* outR) override;

private:
    void deriveCoefficients();
    float inputStage (float in, float& inputLow);
    float feedbackPath (float read, float& loopLow, float& loopHigh);

    double sampleRate = kDefaultEngineSampleRate;
    int bufferLength = 0;
    DelayParameters knobs;

    float delay = 2.0f;
    float feedback = 0.0f, tone = 0.0f, character = 0.0f, movement = 0.0f;
    float width = 0.0f, duck = 0.0f, mix = 0.0f;

    float inputGain = 1.0f, inputDrive = 0.3f, loopDrive = 0.3f, hissLevel = 0.0f;
    dsp::SoftSaturator inputSaturator, loopSaturator;
    float inputLowCoeff = 0.0f, loopLowCoeff = 0.0f, loopHighCoeff = 0.0f, outLowCoeff = 0.0f;
    float wowDepth = 0.0f, flutterDepth = 0.0f, burstDepth = 0.0f;
    float crossFeed = 0.0f, stereoOffset = 0.0f;

    DelayLine lineL, lineR;

    float inputLowL = 0.0f, inputLowR = 0.0f;
    float loopLowL = 0.0f, loopLowR = 0.0f;
    float loopHighL = 0.0f, loopHighR = 0.0f;
    float outLowL = 0.0f, outLowR = 0.0f;
    SineLfoBank<2> lfos; // wow, flutter
    dsp::DuckFollower ducker;
    dsp::NoiseGenerator noise;

    float burstLevel = 0.0f;
    float burstGlide = 0.0f; // the level the head and the gain follow
    float burstGlideCoeff = 1.0f;
    int burstCountdown = 2000;
};
