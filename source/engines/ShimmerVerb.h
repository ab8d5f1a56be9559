#pragma once

#include "engines/AllpassElement.h"
#include "engines/DelayLine.h"
#include "engines/DelayLineBank.h"
#include "engines/DspBlocks.h"
#include "engines/ReverbSpace.h"
#include "engines/SineLfoBank.h"
#include "engines/PitchShifter.h"

#include <array>

// Long rising shimmer: pre-delayed, diffused input into a four-line feedback
// network; the lines' sum is high-passed, shifted up an octave, low-passed,
// saturated and fed back into every line and into the output. No duck and no
// early reflections.
class ShimmerVerb final : public ReverbSpace
{
public:
    ShimmerVerb();

    void prepare (double sampleRate) override;
    void reset() override;
    void setParameters (const ReverbParameters& knobs) override;
    void processSample (float inL, float inR, float* outL, float* outR) override;

    bool splitsIntoSides() const override { return true; }
    // The input side hands the loop the diffused input's share of the injection.
    void processInputSide (float inL, float inR, SideFrame& toLoop) override;
    void processLoop (const SideFrame& fromInput, float& loopL, float& loopR) override;
    void processOutputSide (float loopL, float loopR, float inL, float inR, float* outL, float* outR) override;

    static constexpr int numLines = 4;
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

    float preDelaySamples = 0.0f;
    float feedbackGain = 0.0f;
    float mod = 0.0f, width = 0.0f, mix = 0.0f, shimmer = 0.0f;
    float outputGain = 1.0f;
    float modulationDepth = 0.0f;
    float modulationRateFactor = 0.3f;

    float dampingCoefficient = 0.0f;
    float inputLowCutCoefficient = 0.0f;
    float inputHighCutCoefficient = 1.0f;
    float shimmerLowCutCoefficient = 0.0f;
    float shimmerHighCutCoefficient = 1.0f;
    float outputLowCutCoefficient = 0.0f;
    float outputHighCutCoefficient = 1.0f;

    // Input side: band limiting, pre-delay and diffusion.
    alignas (kSideAlignment) float inputLowCutState = 0.0f;
    float inputHighCutState = 0.0f;
    DelayLine preDelay;
    std::array<AllpassElement, numAllpasses> allpasses;

    // Loop: the feedback lines, their modulation and damping, and the octave path.
    alignas (kSideAlignment) DelayLineBank<numLines> lines;
    std::array<float, numLines> lineDelaySamples {}; // set with the knobs
    std::array<float, numLines> lineDampingStates {};
    SineLfoBank<numLines> lineLfos; // one per line
    float shimmerLowCutState = 0.0f;
    float shimmerHighCutState = 0.0f;
    PitchShifter octaveShifter;

    // Output side.
    alignas (kSideAlignment) dsp::ReverbOutputStage outputStage;
};
