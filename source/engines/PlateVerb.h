#pragma once

#include "engines/DelayLine.h"
#include "engines/DspBlocks.h"
#include "engines/ReverbSpace.h"
#include "engines/SineLfoBank.h"

#include <array>
#include <vector>

// Figure-of-eight plate: four input diffusers into two cross-fed tank halves,
// each a modulated allpass, a delay, damping, a plain allpass and a second
// delay. Lengths are given at a 29761 Hz reference rate and scaled to the rate.
class PlateVerb final : public ReverbSpace
{
public:
    PlateVerb();

    void prepare (double sampleRate) override;
    void reset() override;
    void setParameters (const ReverbParameters& knobs) override;
    void processSample (float inL, float inR, float* outL, float* outR) override;

    bool splitsIntoSides() const override { return true; }
    // The input side hands the loop the diffused input.
    void processInputSide (float inL, float inR, SideFrame& toLoop) override;
    void processLoop (const SideFrame& fromInput, float& loopL, float& loopR) override;
    void processOutputSide (float loopL, float loopR, float inL, float inR, float* outL, float* outR) override;

    static constexpr double referenceRate = 29761.0;

private:
    // The sides' work, inlined alike into processSample and the side calls.
    TESSEL_FORCE_INLINE void runInputSide (float inL, float inR, SideFrame& toLoop);
    TESSEL_FORCE_INLINE void runLoop (const SideFrame& fromInput, float& loopL, float& loopR);
    TESSEL_FORCE_INLINE void runOutputSide (float loopL, float loopR, float inL, float inR, float* outL, float* outR);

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

    // Knobs and coefficients: written only by prepare and setParameters,
    // read by every side.
    double sampleRate = kDefaultEngineSampleRate;
    float preDelaySamples = 0.0f;

    float decayGain = 0.0f;
    float mod = 0.0f, width = 0.0f, mix = 0.0f, duck = 0.0f;
    float outputGain = 1.0f;
    float modulationDepth = 0.0f;
    float modulationRateFactor = 0.3f;

    float dampingCoefficient = 0.0f;
    float inputLowCutCoefficient = 0.0f;
    float inputHighCutCoefficient = 1.0f;
    float outputLowCutCoefficient = 0.0f;
    float outputHighCutCoefficient = 1.0f;

    // Input side: band limiting, pre-delay and the diffusers.
    alignas (kSideAlignment) float inputLowCutState = 0.0f;
    float inputHighCutState = 0.0f;
    DelayLine preDelay;
    std::array<Element, 4> diffusers;

    // Loop: the two tank halves and the LFO modulating them.
    alignas (kSideAlignment) SineLfoBank<1> lfo;
    Element leftModulatedAllpass, leftAllpass, rightModulatedAllpass, rightAllpass;
    Element leftDelay1, leftDelay2, rightDelay1, rightDelay2;
    float leftDampingState = 0.0f;
    float rightDampingState = 0.0f;
    float crossFeed = 0.0f;
    // Output tap distances, fixed fractions of the tank delay buffers (set in prepare).
    int tapRight1Far = 0, tapLeft2Near = 0, tapLeft1Far = 0, tapRight2Near = 0;

    // Output side.
    alignas (kSideAlignment) dsp::ReverbOutputStage outputStage;
    dsp::DuckFollower duckFollower;
};
