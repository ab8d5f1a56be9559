#pragma once

#include "engines/AllpassElement.h"
#include "engines/DelayFrame.h"
#include "engines/SineLfoBank.h"

// Early rack digital delay: a chorus-modulated read per channel diffused by two
// allpasses, a feedback path through a gentle mu-law crusher and a band limit,
// and a bright output tilt.
class ColdRack final : public DelayFrame<ColdRack>
{
public:
    ColdRack();

    void processSample (float inL, float inR, float* outL, float* outR) override;

private:
    friend class DelayFrame<ColdRack>;

    // 3 s lines, Time from 2 samples; ducks by 2.6 x envelope, decay 0.99965; width x 2 into tanh.
    static constexpr DelayFrameShape frameShape { DelayType::coldRack, 3.0, 8, 2.0f, 6, 7, 0.99965f, 2.6f, 2.0f, true };

    static constexpr float allpassCoefficient = 0.62f;

    struct Channel
    {
        AllpassElement firstAllpass { allpassCoefficient };
        AllpassElement secondAllpass { allpassCoefficient };
        float loopLow = 0.0f, loopHigh = 0.0f, outLow = 0.0f;
    };

    // Sized with the rate: each channel's allpasses.
    void prepareEngine();
    Channel left, right;

    // Set with the knobs (the chorus rate among them).
    void deriveEngineCoefficients();
    float diffusion = 0.0f;
    float loopLowCoeff = 0.0f, loopHighCoeff = 0.0f, outLowCoeff = 0.0f;
    float lfoRate = 0.2f, modDepth = 0.0f, rightPhaseOffset = 0.0f;
    float stereoOffset = 0.0f, crossFeed = 0.0f;
    dsp::MuLawCrusher crusher;
    SineLfoBank<1> lfo;

    // Clears the channels and the chorus phase.
    void clearEngine();

    float diffuse (Channel& channel, float x);
    float feedbackPath (Channel& channel, float x);
};
