#pragma once

#include "engines/DelayFrame.h"
#include "engines/SineLfoBank.h"

// Worn tape: a driven, band-limited input stage into a single modulated read,
// with random flutter bursts that bend the pitch and dip the level.
class TapeWitness final : public DelayFrame<TapeWitness>
{
public:
    TapeWitness();

    void processSample (float inL, float inR, float* outL, float* outR) override;

private:
    friend class DelayFrame<TapeWitness>;

    // 3 s lines, Time from 2 samples; ducks by 3 x envelope, decay 0.9995; width x 1.6 into tanh.
    static constexpr DelayFrameShape frameShape { DelayType::tapeWitness, 3.0, 8, 2.0f, 6, 7, 0.9995f, 3.0f, 1.6f, true };

    // Sets the LFOs' rates.
    void prepareEngine();
    SineLfoBank<2> lfos; // wow, flutter

    // Set with the knobs.
    void deriveEngineCoefficients();
    float inputGain = 1.0f, inputDrive = 0.3f, loopDrive = 0.3f, hissLevel = 0.0f;
    dsp::SoftSaturator inputSaturator, loopSaturator;
    float inputLowCoeff = 0.0f, loopLowCoeff = 0.0f, loopHighCoeff = 0.0f, outLowCoeff = 0.0f;
    float wowDepth = 0.0f, flutterDepth = 0.0f, burstDepth = 0.0f;
    float crossFeed = 0.0f, stereoOffset = 0.0f;
    float burstGlideCoeff = 1.0f;

    // Running state, cleared with the LFO phases.
    void clearEngine();
    float inputLowL = 0.0f, inputLowR = 0.0f;
    float loopLowL = 0.0f, loopLowR = 0.0f;
    float loopHighL = 0.0f, loopHighR = 0.0f;
    float outLowL = 0.0f, outLowR = 0.0f;
    dsp::NoiseGenerator noise;
    float burstLevel = 0.0f;
    float burstGlide = 0.0f; // the level the head and the gain follow
    int burstCountdown = 2000;

    float inputStage (float in, float& inputLow);
    float feedbackPath (float read, float& loopLow, float& loopHigh);
};
