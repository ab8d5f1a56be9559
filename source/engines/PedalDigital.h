#pragma once

#include "engines/DelayFrame.h"
#include "engines/SineLfoBank.h"

// Digital delay pedal: a clean fractional delay per channel with a dark
// damping pole, a tone tilt, a mu-law crusher in the loop and a slow chorus.
// The wet sum is not saturated on the way out.
class PedalDigital final : public DelayFrame<PedalDigital>
{
public:
    PedalDigital();

    void processSample (float inL, float inR, float* outL, float* outR) override;

private:
    friend class DelayFrame<PedalDigital>;

    // 2.5 s lines, Time from 1 sample; Mix before Duck, which takes 4 x
    // envelope off, decay 0.9995; width x 2, no tanh on the wet pair.
    static constexpr DelayFrameShape frameShape { DelayType::pedalDigital, 2.5, 4, 1.0f, 7, 6, 0.9995f, 4.0f, 2.0f, false };

    // Set with the rate: the damping pole and the chorus rate.
    void prepareEngine();
    float dampingCoeff = 0.0f; // the pole of the damping low-pass
    SineLfoBank<1> lfo;

    // Set with the knobs: Character sets the crusher's bits.
    void deriveEngineCoefficients();
    dsp::MuLawCrusher crusher;

    // Running state, cleared with the chorus phase.
    void clearEngine();
    float dampL = 0.0f, dampR = 0.0f;

    float channelStep (DelayLine& line, float& dampState, float input, float modulation);
};
