#pragma once

#include "engines/AllpassElement.h"
#include "engines/DelayLine.h"
#include "engines/DelayLineBank.h"
#include "engines/DspBlocks.h"
#include "engines/ReverbSpace.h"
#include "engines/SineLfoBank.h"

#include <array>

// Smooth hall: band-limited mono input, pre-delay with four early reflections,
// six diffusing allpasses into an eight-line feedback network mixed by a
// normalised Hadamard matrix, with modulated reads and per-line damping.
class VelvetHall final : public ReverbSpace
{
public:
    VelvetHall();

    void prepare (double sampleRate) override;
    void reset() override;
    void setParameters (const ReverbParameters& knobs) override;
    void processSample (float inL, float inR, float* outL, float* outR) override;

    bool splitsIntoSides() const override { return true; }
    // The input side hands the loop the diffused input and the early sum.
    void processInputSide (float inL, float inR, SideFrame& toLoop) override;
    void processLoop (const SideFrame& fromInput, float& loopL, float& loopR) override;
    void processOutputSide (float loopL, float loopR, float inL, float inR, float* outL, float* outR) override;

    static constexpr int numLines = 8;
    static constexpr int numAllpasses = 6;

private:
    // The sides' work, inlined alike into processSample and the side calls.
    TESSEL_FORCE_INLINE void runInputSide (float inL, float inR, SideFrame& toLoop);
    TESSEL_FORCE_INLINE void runLoop (const SideFrame& fromInput, float& loopL, float& loopR);
    TESSEL_FORCE_INLINE void runOutputSide (float loopL, float loopR, float inL, float inR, float* outL, float* outR);

    void updateLfoRates();

    // Knobs and coefficients: written only by prepare and setParameters,
    // read by every side.
    double sampleRate = kDefaultEngineSampleRate;
    float maxPreDelaySamples = 0.0f; // the knob's reach; the buffer also holds the early taps

    float preDelaySamples = 0.0f;
    float feedbackGain = 0.0f;
    float mod = 0.0f, width = 0.0f, mix = 0.0f, duck = 0.0f;
    float outputGain = 1.0f;
    float modulationDepth = 0.0f;
    float modulationRateFactor = 0.6f;
    float sizeFactor = 1.15f;
    float injectionGain = 0.18f;
    std::array<float, 4> earlyTapSamples {};

    float dampingCoefficient = 0.0f;
    float inputLowCutCoefficient = 0.0f;
    float inputHighCutCoefficient = 1.0f;
    float outputLowCutCoefficient = 0.0f;
    float outputHighCutCoefficient = 1.0f;

    // Input side: band limiting, pre-delay, early taps and diffusion.
    alignas (kSideAlignment) float inputLowCutState = 0.0f;
    float inputHighCutState = 0.0f;
    DelayLine preDelay;
    std::array<AllpassElement, numAllpasses> allpasses;

    // Loop: the feedback lines, their modulation and damping.
    alignas (kSideAlignment) DelayLineBank<numLines> lines;
    std::array<float, numLines> lineDelaySamples {}; // set with the knobs
    std::array<float, numLines> lineDampingStates {};
    SineLfoBank<numLines> lineLfos; // one per line

    // Output side.
    alignas (kSideAlignment) dsp::ReverbOutputStage outputStage;
    dsp::DuckFollower duckFollower;
};
