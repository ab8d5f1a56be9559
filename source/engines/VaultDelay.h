#pragma once

#include "engines/DelayLine.h"
#include "engines/DelayMachine.h"
#include "engines/DriftLine.h"
#include "engines/DspBlocks.h"
#include "engines/SampleHold.h"

// Broken, degraded digital unit: the feedback runs through a drifting
// micro-delay, a band limit, signal-dependent noise, a sample-and-hold and a
// mu-law crusher before it is written back, and the main read wanders.
class VaultDelay final : public DelayMachine
{
public:
    VaultDelay();

    void prepare (double sampleRate) override;
    void reset() override;
    void setParameters (const DelayParameters& knobs) override;
    void processSample (float inL, float inR, float* outL, float* outR) override;

private:
    struct Channel
    {
        DelayLine line;
        SampleHold hold;
        float loopLow = 0.0f, loopHigh = 0.0f, outLow = 0.0f;
    };

    void deriveCoefficients();
    float feedbackPath (int channelIndex, Channel& channel, float x);
    void writeLoop (Channel& channel, float ownPath, float otherPath, float in);
    float outputStage (Channel& channel, float read);

    double sampleRate = kDefaultEngineSampleRate;
    int bufferLength = 0;
    DelayParameters knobs;

    float delay = 2.0f;
    float feedback = 0.0f, tone = 0.0f, character = 0.0f, movement = 0.0f;
    float width = 0.0f, duck = 0.0f, mix = 0.0f;

    float outputDrive = 0.0f, noiseAmount = 0.0f;
    float loopLowCoeff = 0.0f, loopHighCoeff = 0.0f, outLowCoeff = 0.0f;
    float stereoOffset = 0.0f, crossFeed = 0.0f, wanderDepth = 0.0f;
    dsp::MuLawCrusher crusher;

    float wanderValue = 0.0f, wanderTarget = 0.0f;
    int wanderCountdown = 1000;
    dsp::DuckFollower ducker;
    dsp::NoiseGenerator noise;

    Channel left, right;
    DriftLine drift;
};
