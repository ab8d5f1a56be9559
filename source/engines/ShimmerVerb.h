#pragma once

#include "engines/FeedbackNetwork.h"
#include "engines/PitchShifter.h"
#include "engines/ReverbFrame.h"

#include <array>

// Long rising shimmer: pre-delayed, diffused input into a four-line feedback
// network; the lines' sum is high-passed, shifted up an octave, low-passed,
// saturated and fed back into every line and into the output. No duck and no
// early reflections.
class ShimmerVerb final : public ReverbFrame<ShimmerVerb>
{
public:
    ShimmerVerb();

    static constexpr int numLines = 4;

private:
    friend class ReverbFrame<ShimmerVerb>;

    // Input 120 Hz..16 kHz; output low-cut 190 Hz, high-cut 6.5 kHz + 7.5 kHz x Tone; width x 2; no duck.
    static constexpr ReverbFrameShape frameShape { ReverbType::shimmerVerb, 120.0, 16000.0, 190.0, 6500.0, 7500.0, 2.0f, 0.0f };

    void prepareEngine();
    void clearEngine();
    void setEngineKnobs (const ReverbParameters& knobs);

    // Input side: the diffused input's share of the injection, handed to the loop.
    TESSEL_FORCE_INLINE void runAfterPreDelay (float preDelayed, SideFrame& toLoop);

    // Loop: the four lines through the Hadamard mix, with the octave path
    // fed back into every line and into the output taps.
    TESSEL_FORCE_INLINE void runLoop (const SideFrame& fromInput, float& loopL, float& loopR);
    alignas (kSideAlignment) float shimmer = 0.0f; // the ninth knob
    float shimmerLowCutCoefficient = 0.0f;
    float shimmerHighCutCoefficient = 1.0f;
    FeedbackNetwork<numLines> network;
    float shimmerLowCutState = 0.0f;
    float shimmerHighCutState = 0.0f;
    PitchShifter octaveShifter;
};

extern template class ReverbFrame<ShimmerVerb>;
