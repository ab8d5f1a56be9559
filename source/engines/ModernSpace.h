#pragma once

#include "engines/AllpassElement.h"
#include "engines/DelayLine.h"
#include "engines/DelayLineBank.h"
#include "engines/DspBlocks.h"
#include "engines/ReverbSpace.h"
#include "engines/SineLfoBank.h"

#include <array>

// Clear modern room: twelve early reflections tapped from the pre-delay into
// two differently weighted sums, six diffusing allpasses into a four-line
// feedback network with a 4 x 4 Hadamard mix, modulated reads and damping.
class ModernSpace final : public ReverbSpace
{
public:
    ModernSpace();

    void prepare (double sampleRate) override;
    void reset() override;
    void setParameters (const ReverbParameters& knobs) override;
    void processSample (float inL, float inR, float* outL, float* outR) override;

    bool splitsIntoSides() const override { return true; }
    // The input side hands the loop the diffused input's injection and the
    // two weighted early sums.
    void processInputSide (float inL, float inR, SideFrame& toLoop) override;
    void processLoop (const SideFrame& fromInput, float& loopL, float& loopR) override;
    void processOutputSide (float loopL, float loopR, float inL, float inR, float* outL, float* outR) override;

    static constexpr int numLines = 4;
    static constexpr int numAllpasses = 6;
    static constexpr int numEarlyTaps = 12;

private:
    // The sides' work, inlined alike into processSample and the side calls.
    TESSEL_FORCE_INLINE void runInputSide (float inL, float inR, SideFrame& toLoop);
    TESSEL_FORCE_INLINE void runLoop (const SideFrame& fromInput, float& loopL, float& loopR);
    TESSEL_FORCE_INLINE void runOutputSide (float loopL, float loopR, float inL, float inR, float* outL, float* outR);

    void updateLfoRates();

    // Knobs and coefficients: written only by prepare and setParameters,
    // read by every side.
    double sampleRate = kDefaultEngineSampleRate;
    float maxPreDelaySamples = 0.0f;

    float preDelaySamples = 0.0f;
    float feedbackGain = 0.0f;
    float mod = 0.0f, width = 0.0f, mix = 0.0f, duck = 0.0f;
    float outputGain = 1.0f;
    float modulationDepth = 0.0f;
    float modulationRateFactor = 0.4f;
    float earlySizeFactor = 1.0f;
    float earlyToOutputGain = 0.35f;
    std::array<float, numEarlyTaps> earlyTapSamples {};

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
