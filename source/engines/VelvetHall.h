#pragma once

#include "engines/FeedbackNetwork.h"
#include "engines/ReverbFrame.h"

#include <array>

// Smooth hall: band-limited mono input, pre-delay with four early reflections,
// six diffusing allpasses into an eight-line feedback network mixed by a
// normalised Hadamard matrix, with modulated reads and per-line damping.
class VelvetHall final : public ReverbFrame<VelvetHall>
{
public:
    VelvetHall();

    static constexpr int numLines = 8;

private:
    friend class ReverbFrame<VelvetHall>;

    // Input 120 Hz..15 kHz; output low-cut 150 Hz, high-cut 8 kHz + 7 kHz x Tone; width x 2; ducks.
    static constexpr ReverbFrameShape frameShape { ReverbType::velvetHall, 120.0, 15000.0, 150.0, 8000.0, 7000.0, 2.0f, 0.99965f };

    void prepareEngine();
    void clearEngine() { network.clear(); }
    void setEngineKnobs (const ReverbParameters& knobs);

    // Input side: the sum of four early taps of the pre-delay and the
    // diffused input, handed to the loop.
    TESSEL_FORCE_INLINE void runAfterPreDelay (float preDelayed, SideFrame& toLoop);
    std::array<float, 4> earlyTapSamples {}; // behind the pre-delay's next write, set with the knobs

    // Loop: the eight lines through the Hadamard mix, and the two output taps.
    TESSEL_FORCE_INLINE void runLoop (const SideFrame& fromInput, float& loopL, float& loopR);
    FeedbackNetwork<numLines> network;
};

extern template class ReverbFrame<VelvetHall>;
