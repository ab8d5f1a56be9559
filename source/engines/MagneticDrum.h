#pragma once

#include "engines/AllpassElement.h"
#include "engines/DelayLine.h"
#include "engines/DelayMachine.h"
#include "engines/DspBlocks.h"
#include "engines/SineLfoBank.h"

// Rotating magnetic-drum echo: three playback heads at fixed fractions of the
// delay, a smeared feedback path (drive, two allpasses, band limit), slow wow,
// mains hum and a slow left-right level swing.
class MagneticDrum final : public DelayMachine
{
public:
    MagneticDrum();

    void prepare (double sampleRate) override;
    void reset() override;
    void setParameters (const DelayParameters& knobs) override;
    void processSample (float inL, float inR, float* outL, float* outR) override;

private:
    struct Channel
    {
        DelayLine line;
        AllpassElement firstAllpass { 0.5f };
        AllpassElement secondAllpass { 0.5f };
        float loopLow = 0.0f, loopHigh = 0.0f, outLow = 0.0f;
        float lastMainRead = 0.0f;
    };

    void deriveCoefficients();
    float headRead (Channel& channel, float modulation, float offset);
    float feedbackPath (Channel& channel, float x);

    double sampleRate = kDefaultEngineSampleRate;
    int bufferLength = 0;
    DelayParameters knobs;

    float delay = 2.0f;
    float feedback = 0.0f, tone = 0.0f, character = 0.0f, movement = 0.0f;
    float width = 0.0f, duck = 0.0f, mix = 0.0f;

    float inputDrive = 0.1f, loopDrive = 0.2f, humLevel = 0.0f, allpassBlend = 0.2f;
    dsp::SoftSaturator inputSaturator;
    float loopLowCoeff = 0.0f, loopHighCoeff = 0.0f, outLowCoeff = 0.0f;
    float wowDepth = 0.0f, stereoOffset = 0.0f, swingDepth = 0.0f, crossFeed = 0.0f;

    Channel left, right;
    SineLfoBank<4> lfos; // wow A, wow B, swing, hum
    dsp::DuckFollower ducker;
};
