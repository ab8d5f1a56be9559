#pragma once

#include "engines/DelayLine.h"
#include "engines/DspBlocks.h"
#include "engines/EngineTypes.h"
#include "engines/ReverbSpace.h"

#include <array>
#include <cmath>
#include <cstddef>

// The two ends every reverb shares, set by a few constants per reverb.
struct ReverbFrameShape
{
    int type;                    // the ReverbType whose knobs the engine takes
    double inputLowCutHz;        // band limits of the mono input
    double inputHighCutHz;
    double outputLowCutHz;       // low-cut of the wet mid and side
    double outputHighCutHz;      // high-cut of the wet pair at Tone 0 ...
    double outputHighCutPerTone; // ... rising by this much to Tone 1
    float widthScale;            // side gain per unit of Width
    float duckDecay;             // the duck follower's decay per sample; 0 for no duck
};

// The frame of a reverb (CRTP): the mono input, band-limited and pre-delayed,
// runs through the engine's own part, whose two taps go through the wet
// output stage (mid/side low-cut, width, high-cut, output gain) and the duck
// into the mix. Split into sides for a second core, the input side is the
// band limit, the pre-delay and the engine's work after it, the loop is the
// engine's alone, and the output side the wet stage and the mix.
//
// The Engine (final, a friend of its frame) supplies:
//   static constexpr ReverbFrameShape frameShape;
//   void prepareEngine();   sizes its buffers (and the pre-delay, through
//                           sizePreDelay) at sampleRate; the frame then resets
//   void clearEngine();     clears its running state
//   void setEngineKnobs (const ReverbParameters& sanitisedKnobs);
//                           after the frame has set its own knobs from them
//   void runAfterPreDelay (float preDelayed, SideFrame& toLoop);
//   void runLoop (const SideFrame& fromInput, float& loopL, float& loopR);
//   void shapeOutputTaps (float& left, float& right);  (optional: the loop's
//                           pair before the output stage, on the output side)
// Whatever of its state the loop reads starts a cache line of its own
// (alignas kSideAlignment): the frame's output side, run by the other
// thread, lies just before the engine's members.
//
// The frame's members are defined in ReverbFrameImpl.h, which only an
// engine's own .cpp includes: it instantiates its frame there (and its header
// says so with an extern template), so its per-sample parts inline into it.
template <typename Engine>
class ReverbFrame : public ReverbSpace
{
public:
    void prepare (double sampleRate) final;
    void reset() final;
    void setParameters (const ReverbParameters& knobs) final;
    void processSample (float inL, float inR, float* outL, float* outR) final;

    bool splitsIntoSides() const final { return true; }
    void processInputSide (float inL, float inR, SideFrame& toLoop) final;
    void processLoop (const SideFrame& fromInput, float& loopL, float& loopR) final;
    void processOutputSide (float loopL, float loopR, float inL, float inR, float* outL, float* outR) final;

protected:
    ReverbFrame() = default;

    // Prepares at the default rate with the type's default knobs: the
    // engine's constructor calls it, so an engine is never unprepared.
    void prepareAtDefaults();

    // From prepareEngine: the pre-delay's buffer and the longest pre-delay
    // the knob reaches (the rest of the buffer may hold early taps).
    void sizePreDelay (int bufferLength, float longestPreDelaySamples);
    // The same for a buffer of bufferSeconds and 4 samples, the seconds all in reach.
    void sizePreDelay (double bufferSeconds)
    {
        const int length = 4 + static_cast<int> (std::floor (bufferSeconds * sampleRate));
        sizePreDelay (length, static_cast<float> (length - 4));
    }

    // Early reflections off the pre-delay: tap k lies sizeFactor x ms[k]
    // behind the pre-delay itself, counted back from its next write.
    template <std::size_t K>
    void placeEarlyTaps (std::array<float, K>& distances, const std::array<float, K>& ms, float sizeFactor) const
    {
        for (std::size_t k = 0; k < K; ++k)
            distances[k] = static_cast<float> (sizeFactor * ms[k] * 0.001 * sampleRate) + preDelaySamples;
    }

    // Tap k's sample times gains[k], read after this frame's pre-delay write.
    template <std::size_t K>
    void readEarlyTaps (const std::array<float, K>& distances, const std::array<float, K>& gains,
                        std::array<float, K>& weighted) const
    {
        static_assert (K % 4 == 0, "taps are read four at a time");
        for (std::size_t k = 0; k < K; k += 4)
            preDelay.readBehindFour (distances.data() + k, weighted.data() + k);
        for (std::size_t k = 0; k < K; ++k)
            weighted[k] *= gains[k];
    }

    // No shaping of the loop's pair unless the engine has its own.
    void shapeOutputTaps (float&, float&) {}

    // Knobs: written only by prepare and setParameters, read by every side.
    double sampleRate = kDefaultEngineSampleRate;
    float preDelaySamples = 0.0f;
    float mod = 0.0f, width = 0.0f, mix = 0.0f;
    float duck = 0.0f; // the ninth knob, Duck in every reverb that ducks
    float outputGain = 1.0f;

private:
    Engine& engine() { return static_cast<Engine&> (*this); }

    TESSEL_FORCE_INLINE void runInputSide (float inL, float inR, SideFrame& toLoop);
    TESSEL_FORCE_INLINE void runOutputSide (float loopL, float loopR, float inL, float inR, float* outL, float* outR);

    float maxPreDelaySamples = 0.0f;
    float inputLowCutCoefficient = 0.0f;
    float inputHighCutCoefficient = 1.0f;
    float outputLowCutCoefficient = 0.0f;
    float outputHighCutCoefficient = 1.0f;

    // Input side.
    alignas (kSideAlignment) float inputLowCutState = 0.0f;
    float inputHighCutState = 0.0f;

    DelayLine preDelay;

    // Output side.
    alignas (kSideAlignment) dsp::ReverbOutputStage outputStage;
    dsp::DuckFollower duckFollower;
};
