#pragma once

#include "engines/AllpassElement.h"
#include "engines/DelayLine.h"
#include "engines/DspBlocks.h"
#include "engines/ReverbFrame.h"
#include "engines/SineLfoBank.h"

#include <array>

// The dispersion of both springs: two chains of up to 120 identical
// first-order allpasses (a + z^-1) / (1 + a z^-1), run side by side. Each
// stage keeps its own previous input and output.
//
// A straight stage-by-stage loop is one long serial dependency (every stage
// waits for the one before it, 240 per sample). Per sample the chain is the
// recurrence out_k = a out_{k-1} + c_k with c_k = prevIn_k - a prevOut_k known
// up front, so it is evaluated four stages at a time: out_k = a^4 out_{k-4}
// + (c_k + a c_{k-1} + a^2 c_{k-2} + a^3 c_{k-3}). Same result up to rounding,
// a quarter of the serial steps, and the rest vectorises.
class SpringDispersion
{
public:
    static constexpr int maxStages = 120;

    SpringDispersion() = default;

    void clear();

    // Stages beyond the count keep their state untouched until used again.
    void setStageCount (int numStages);
    int getStageCount() const { return stages; }

    // Runs both chains; input0/input1 become the chains' outputs.
    void process (float coefficient, float& input0, float& input1);

private:
    static constexpr int lead = 4;                           // zeros before index 0
    static constexpr int span = (maxStages + 1 + 3) / 4 * 4; // chain input + stages, whole blocks
    static constexpr int width = lead + span;

    struct Chain
    {
        // Last sample's values, indexed from `lead`: [0] the chain input, [k + 1]
        // stage k's output; so stage k's previous input is [k], its output [k + 1].
        alignas (16) std::array<float, width> history {};
        alignas (16) std::array<float, width> terms {};
        alignas (16) std::array<float, width> pairs {};
        // Per-stage state, kept while the stage count changes.
        std::array<float, maxStages> parkedInput {};
        std::array<float, maxStages> parkedOutput {};
    };

    // Four-term look-back sums of the stage terms, from the per-stage state
    // (after a stage-count change) or, in steady running, from the history.
    void prepareTerms (Chain& chain, int blockedCount, float a, float input) const;
    void prepareSteadyTerms (Chain& chain, int blockedCount, float a, float input) const;
    // The steady-running case in one pass: each block's sums are taken from
    // the history just before the block behind it is overwritten.
    void processSteady (int blockedCount, float a, float a4, float& input0, float& input1);

    std::array<Chain, 2> chains;
    int stages = 60;
    bool reloadParked = false;
};

// Two-spring tank: each spring a modulated feedback delay into its dispersion
// chain, band limiting and a soft saturation; input transients kick both
// springs; two short allpasses per channel diffuse and a mid band adds twang.
class SpringVerb final : public ReverbFrame<SpringVerb>
{
public:
    SpringVerb();

    int getDispersionStageCount() const { return dispersionStages; }

private:
    friend class ReverbFrame<SpringVerb>;

    // Input 160 Hz..12 kHz; output low-cut 210 Hz, high-cut 4 kHz + 8 kHz x Tone; width x 1.6; ducks.
    static constexpr ReverbFrameShape frameShape { ReverbType::springVerb, 160.0, 12000.0, 210.0, 4000.0, 8000.0, 1.6f, 0.99965f };

    void prepareEngine();
    void clearEngine();
    void setEngineKnobs (const ReverbParameters& knobs);
    // The input side hands the loop the pre-delayed input, the transient kick
    // and the two line modulations (the wobbles depend on nothing but time);
    // the loop returns the two springs and the output side diffuses them.
    TESSEL_FORCE_INLINE void runAfterPreDelay (float preDelayed, SideFrame& toLoop);
    TESSEL_FORCE_INLINE void runLoop (const SideFrame& fromInput, float& loopL, float& loopR);
    TESSEL_FORCE_INLINE void shapeOutputTaps (float& left, float& right);

    struct Spring
    {
        DelayLine line;
        float delaySamples = 1.0f;
        float lowPassState = 0.0f;
        float highPassState = 0.0f;
        float lastOutput = 0.0f;
    };

    struct Channel
    {
        AllpassElement first { 0.6f };
        AllpassElement second { 0.6f };
        float twangUpperState = 0.0f;
        float twangLowerState = 0.0f;
    };

    float finishSpring (Spring& spring, float dispersed) const;
    // The LFO steps follow the Mod knob and the rate.
    void updateLfoRates();

    alignas (kSideAlignment) int dispersionStages = 60;
    float springFeedback = 0.0f;
    float modulationDepth = 0.0f;
    float modulationRateFactor = 0.4f;
    float diffusionBlend = 0.0f;
    float transientAmount = 0.6f;

    float springLowPassCoefficient = 0.0f;
    float springHighPassCoefficient = 0.0f;
    float twangUpperCoefficient = 0.0f;
    float twangLowerCoefficient = 0.0f;

    // Input side: the spring wobbles and the transient followers.
    alignas (kSideAlignment) SineLfoBank<2> lfos;
    float fastFollower = 0.0f;
    float slowFollower = 0.0f;

    // Loop: the spring lines, their dispersion and band limiting.
    alignas (kSideAlignment) std::array<Spring, 2> springs;
    SpringDispersion dispersion;

    // Output side: per-channel diffusion and twang before the frame's output stage.
    alignas (kSideAlignment) std::array<Channel, 2> channels;
};

extern template class ReverbFrame<SpringVerb>;
