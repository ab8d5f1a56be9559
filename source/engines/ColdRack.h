#pragma once

#include "engines/AllpassElement.h"
#include "engines/DelayLine.h"
#include "engines/DelayMachine.h"
#include "engines/DspBlocks.h"
#include "engines/SineLfoBank.h"

// Early rack digital delay: a chorus-modulated read per channel diffused by two
// allpasses, a feedback path through a gentle mu-law crusher and a band limit,
// and a bright output tilt.
class ColdRack final : public DelayMachine
{
public:
    ColdRack();

    void prepare (double sampleRate) override;
    void reset() override;
    void setParameters (const DelayParameters& knobs) override;
    void processSample (float inL, float inR, float* outL, float* outR) override;

private:
    static constexpr float allpassCoefficient = 0.62f;

    struct Channel
    {
        DelayLine line;
        AllpassElement firstAllpass { allpassCoefficient };
        AllpassElement secondAllpass { allpassCoefficient };
        float loopLow = 0.0f, loopHigh = 0.0f, outLow = 0.0f;
    };

    void deriveCoefficients();
    float diffuse (Channel& channel, float x);
    float feedbackPath (Channel& channel, float x);

    double sampleRate = kDefaultEngineSampleRate;
    int bufferLength = 0;
    DelayParameters knobs;

    float delay = 2.0f;
    float feedback = 0.0f, tone = 0.0f, character = 0.0f, movement = 0.0f;
    float width = 0.0f, duck = 0.0f, mix = 0.0f;

    float diffusion = 0.0f;
    float loopLowCoeff = 0.0f, loopHighCoeff = 0.0f, outLowCoeff = 0.0f;
    float lfoRate = 0.2f, modDepth = 0.0f, rightPhaseOffset = 0.0f;
    float stereoOffset = 0.0f, crossFeed = 0.0f;
    dsp::MuLawCrusher crusher;

    Channel left, right;
    SineLfoBank<1> lfo;
    dsp::DuckFollower ducker;
};
