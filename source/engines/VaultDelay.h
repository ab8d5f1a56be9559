#pragma once

#include "engines/DelayFrame.h"
#include "engines/DriftLine.h"
#include "engines/SampleHold.h"

// Broken, degraded digital unit: the feedback runs through a drifting
// micro-delay, a band limit, signal-dependent noise, a sample-and-hold and a
// mu-law crusher before it is written back, and the main read wanders.
class VaultDelay final : public DelayFrame<VaultDelay>
{
public:
    VaultDelay();

    void processSample (float inL, float inR, float* outL, float* outR) override;

private:
    friend class DelayFrame<VaultDelay>;

    // 3 s lines, Time from 2 samples; ducks by 2.6 x envelope, decay 0.99965; width x 2 into tanh.
    static constexpr DelayFrameShape frameShape { DelayType::vaultDelay, 3.0, 8, 2.0f, 6, 7, 0.99965f, 2.6f, 2.0f, true };

    struct Channel
    {
        SampleHold hold;
        float loopLow = 0.0f, loopHigh = 0.0f, outLow = 0.0f;
    };

    // Sized with the rate: each channel's hold, and the drift.
    void prepareEngine();
    Channel left, right;
    DriftLine drift;

    // Set with the knobs (the holds' period and the drift's walk among them).
    void deriveEngineCoefficients();
    float outputDrive = 0.0f, noiseAmount = 0.0f;
    float loopLowCoeff = 0.0f, loopHighCoeff = 0.0f, outLowCoeff = 0.0f;
    float stereoOffset = 0.0f, crossFeed = 0.0f, wanderDepth = 0.0f;
    dsp::MuLawCrusher crusher;

    // Running state, cleared with the channels and the drift.
    void clearEngine();
    float wanderValue = 0.0f, wanderTarget = 0.0f;
    int wanderCountdown = 1000;
    dsp::NoiseGenerator noise;

    float feedbackPath (int channelIndex, Channel& channel, float x);
    void writeLoop (Channel& channel, DelayLine& line, float ownPath, float otherPath, float in);
    float outputStage (Channel& channel, float read);
};
