#pragma once

#include "engines/FeedbackNetwork.h"
#include "engines/ReverbFrame.h"

#include <array>

// Clear modern room: twelve early reflections tapped from the pre-delay into
// two differently weighted sums, six diffusing allpasses into a four-line
// feedback network with a 4 x 4 Hadamard mix, modulated reads and damping.
class ModernSpace final : public ReverbFrame<ModernSpace>
{
public:
    ModernSpace();

    static constexpr int numLines = 4;
    static constexpr int numEarlyTaps = 12;

private:
    friend class ReverbFrame<ModernSpace>;

    // Input 110 Hz..16 kHz; output low-cut 160 Hz, high-cut 6 kHz + 8 kHz x Tone; width x 2; ducks.
    static constexpr ReverbFrameShape frameShape { ReverbType::modernSpace, 110.0, 16000.0, 160.0, 6000.0, 8000.0, 2.0f, 0.9997f };

    void prepareEngine();
    void clearEngine() { network.clear(); }
    void setEngineKnobs (const ReverbParameters& knobs);

    // Input side: twelve early taps of the pre-delay, summed with even and
    // odd taps weighed apart, and the diffused input's injection, handed to
    // the loop.
    TESSEL_FORCE_INLINE void runAfterPreDelay (float preDelayed, SideFrame& toLoop);
    std::array<float, numEarlyTaps> earlyTapSamples {}; // behind the pre-delay's next write, set with the knobs

    // Loop: the four lines through the Hadamard mix; each output tap takes
    // the other side's early sum.
    TESSEL_FORCE_INLINE void runLoop (const SideFrame& fromInput, float& loopL, float& loopR);
    FeedbackNetwork<numLines> network;
};

extern template class ReverbFrame<ModernSpace>;
