#pragma once

#include "engines/DspBlocks.h"
#include "engines/ReverbFrame.h"
#include "engines/SineLfoBank.h"

#include <array>
#include <vector>

// Figure-of-eight plate: four input diffusers into two cross-fed tank halves,
// each a modulated allpass, a delay, damping, a plain allpass and a second
// delay. Lengths are given at a 29761 Hz reference rate and scaled to the rate.
class PlateVerb final : public ReverbFrame<PlateVerb>
{
public:
    PlateVerb();

    static constexpr double referenceRate = 29761.0;

private:
    friend class ReverbFrame<PlateVerb>;

    // Input 120 Hz..15 kHz; output low-cut 200 Hz, high-cut 5.5 kHz + 8.5 kHz x Tone; width x 2; ducks.
    static constexpr ReverbFrameShape frameShape { ReverbType::plateVerb, 120.0, 15000.0, 200.0, 5500.0, 8500.0, 2.0f, 0.99965f };

    void prepareEngine();
    void clearEngine();
    void setEngineKnobs (const ReverbParameters& knobs);
    // Hands the loop the diffused input.
    TESSEL_FORCE_INLINE void runAfterPreDelay (float preDelayed, SideFrame& toLoop);
    TESSEL_FORCE_INLINE void runLoop (const SideFrame& fromInput, float& loopL, float& loopR);

    // An allpass or plain delay read at a fractional distance.
    struct Element
    {
        std::vector<float> buffer;
        int position = 0;
        int length = 1;
        float coefficient = 0.5f;
        float delay = 1.0f;

        void resize (int newLength);
        void clear();

        // The steps run a dozen times a sample: inline, one read each.
        TESSEL_FORCE_INLINE float allpass (float input, float modulation)
        {
            float* const samples = buffer.data();
            const float z = dsp::readFractional (samples, length, static_cast<float> (position) - (modulation + delay));
            const float out = z - coefficient * input;
            samples[position] = coefficient * out + input;
            if (++position >= length)
                position = 0;
            return out;
        }

        TESSEL_FORCE_INLINE float delayStep (float input)
        {
            float* const samples = buffer.data();
            const float out = dsp::readFractional (samples, length, static_cast<float> (position) - delay);
            samples[position] = input;
            if (++position >= length)
                position = 0;
            return out;
        }

        // The sample written `back` samples before the one just written.
        float tap (int back) const
        {
            // position and back both lie in [0, length): one wrap is enough.
            int index = position - 1 - back;
            if (index < 0)
                index += length;
            if (static_cast<unsigned> (index) >= static_cast<unsigned> (length))
            {
                index = (position - 1 - back) % length;
                if (index < 0)
                    index += length;
            }
            return buffer[static_cast<size_t> (index)];
        }
    };

    // The tank LFO's step follows the Mod knob and the rate.
    void updateLfoRate();

    alignas (kSideAlignment) float decayGain = 0.0f;
    float modulationDepth = 0.0f;
    float modulationRateFactor = 0.3f;
    float dampingCoefficient = 0.0f;

    // Input side: the diffusers.
    alignas (kSideAlignment) std::array<Element, 4> diffusers;

    // Loop: the two tank halves and the LFO modulating them.
    alignas (kSideAlignment) SineLfoBank<1> lfo;
    Element leftModulatedAllpass, leftAllpass, rightModulatedAllpass, rightAllpass;
    Element leftDelay1, leftDelay2, rightDelay1, rightDelay2;
    float leftDampingState = 0.0f;
    float rightDampingState = 0.0f;
    float crossFeed = 0.0f;
    // Output tap distances, fixed fractions of the tank delay buffers (set in prepare).
    int tapRight1Far = 0, tapLeft2Near = 0, tapLeft1Far = 0, tapRight2Near = 0;
};

extern template class ReverbFrame<PlateVerb>;
