#pragma once

#include "engines/AllpassElement.h"
#include "engines/DelayFrame.h"
#include "engines/SineLfoBank.h"

// Rotating magnetic-drum echo: three playback heads at fixed fractions of the
// delay, a smeared feedback path (drive, two allpasses, band limit), slow wow,
// mains hum and a slow left-right level swing.
class MagneticDrum final : public DelayFrame<MagneticDrum>
{
public:
    MagneticDrum();

    void processSample (float inL, float inR, float* outL, float* outR) override;

private:
    friend class DelayFrame<MagneticDrum>;

    // 3 s lines, Time from 2 samples; ducks by 2.6 x envelope, decay 0.99975; width x 2 into tanh.
    static constexpr DelayFrameShape frameShape { DelayType::magneticDrum, 3.0, 8, 2.0f, 6, 7, 0.99975f, 2.6f, 2.0f, true };

    struct Channel
    {
        AllpassElement firstAllpass { 0.5f };
        AllpassElement secondAllpass { 0.5f };
        float loopLow = 0.0f, loopHigh = 0.0f, outLow = 0.0f;
        float lastMainRead = 0.0f;
    };

    // Sized with the rate: each channel's allpasses, the LFOs' rates.
    void prepareEngine();
    Channel left, right;
    SineLfoBank<4> lfos; // wow A, wow B, swing, hum

    // Set with the knobs (the allpasses' coefficient among them).
    void deriveEngineCoefficients();
    float inputDrive = 0.1f, loopDrive = 0.2f, humLevel = 0.0f, allpassBlend = 0.2f;
    dsp::SoftSaturator inputSaturator;
    float loopLowCoeff = 0.0f, loopHighCoeff = 0.0f, outLowCoeff = 0.0f;
    float wowDepth = 0.0f, stereoOffset = 0.0f, swingDepth = 0.0f, crossFeed = 0.0f;

    // Clears the channels and the LFO phases.
    void clearEngine();

    float headRead (Channel& channel, const DelayLine& line, float modulation, float offset);
    float feedbackPath (Channel& channel, float x);
};
