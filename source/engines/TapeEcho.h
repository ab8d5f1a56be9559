#pragma once

#include "engines/DelayFrame.h"
#include "engines/SineLfoBank.h"

// Reel echo: a clean-ish tape delay with wow, flutter and drift, a second tap
// at half the delay, hiss and random dropouts. The dropout level is the one
// piece of state that outlives reset, so a dropout can fade out across passes.
class TapeEcho final : public DelayFrame<TapeEcho>
{
public:
    TapeEcho();

    void processSample (float inL, float inR, float* outL, float* outR) override;

private:
    friend class DelayFrame<TapeEcho>;

    // 3 s lines, Time from 2 samples; ducks by 3 x envelope, decay 0.9995; width x 2 into tanh.
    static constexpr DelayFrameShape frameShape { DelayType::tapeEcho, 3.0, 8, 2.0f, 6, 7, 0.9995f, 3.0f, 2.0f, true };

    // Sets the LFOs' rates.
    void prepareEngine();
    SineLfoBank<4> lfos; // wow A, wow B, flutter, drift

    // Set with the knobs.
    void deriveEngineCoefficients();
    float inputDrive = 0.15f, loopDrive = 0.25f;
    dsp::SoftSaturator inputSaturator, loopSaturator;
    float hissLevel = 0.0f, dropoutChance = 0.0f;
    float loopLowCoeff = 0.0f, loopHighCoeff = 0.0f, outLowCoeff = 0.0f;
    float wowDepth = 0.0f, flutterDepth = 0.0f, driftDepth = 0.0f;
    float stereoOffset = 0.0f, crossFeed = 0.0f;

    // Running state, cleared with the LFO phases.
    void clearEngine();
    float loopLowL = 0.0f, loopLowR = 0.0f;
    float loopHighL = 0.0f, loopHighR = 0.0f;
    float outLowL = 0.0f, outLowR = 0.0f;
    dsp::NoiseGenerator noise;
    float smoothedGain = 1.0f;
    float dropoutLevel = 1.0f; // deliberately kept by reset

    float feedbackPath (float mainRead, float& loopLow, float& loopHigh);
};
