#pragma once

#include "engines/DelayLine.h"
#include "engines/DelayMachine.h"
#include "engines/DspBlocks.h"
#include "engines/SineLfoBank.h"

// Digital delay pedal: a clean fractional delay per channel with a dark
// damping pole, a tone tilt, a mu-law crusher in the loop and a slow chorus.
// The wet sum is not saturated on the way out.
class PedalDigital final : public DelayMachine
{
public:
    PedalDigital();

    void prepare (double sampleRate) override;
    void reset() override;
    void setParameters (const DelayParameters& knobs) override;
    void processSample (float inL, float inR, float* outL, float* outR) override;

private:
    void deriveCoefficients();
    float channelStep (DelayLine& line, float& dampState, float input, float modulation);

    double sampleRate = kDefaultEngineSampleRate;
    int bufferLength = 0;
    DelayParameters knobs;

    float delay = 1.0f;
    float feedback = 0.0f, tone = 0.0f, character = 0.0f, mod = 0.0f;
    float width = 0.0f, mix = 0.0f, duck = 0.0f;
    float dampingCoeff = 0.0f; // the pole of the damping low-pass
    dsp::MuLawCrusher crusher;

    DelayLine lineL, lineR;
    float dampL = 0.0f, dampR = 0.0f;
    SineLfoBank<1> lfo;
    dsp::DuckFollower ducker;
};
