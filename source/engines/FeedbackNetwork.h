#pragma once

#include "engines/AllpassElement.h"
#include "engines/DelayLineBank.h"
#include "engines/DspBlocks.h"
#include "engines/EngineTypes.h"
#include "engines/ReverbSpace.h"
#include "engines/SineLfoBank.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

// What sets one reverb's feedback network apart.
template <std::size_t N>
struct FeedbackNetworkShape
{
    std::array<float, N> lineBaseMs;    // line i's delay at a size scale of 1
    std::array<float, N> lineLfoHz;     // line i's LFO rate at a rate factor of 1
    float lfoPhaseSpacing;              // LFO i starts at i x this many cycles
    double lineBufferSeconds;           // each line holds this much and 8 samples
    std::array<double, 6> diffuserMs;   // the six diffusing allpasses
    float injectionGain;                // the diffused input's share in every line
    float sizeScaleBase;                // line delays scale with base + perSize x Size
    float sizeScalePerSize;
    float diffusionBase;                // allpass coefficient: base + perDiffuse x Diffuse
    float diffusionPerDiffuse;
    dsp::Rt60Curve decay;               // Decay to RT60, and the loop gain's limit
    double dampingHz;                   // line damping corner: Hz + perTone x Tone
    double dampingPerTone;
    double modulationDepthSeconds;      // read wobble: this x Mod, in seconds
    float rateFactorBase;               // LFO rates x (base + perMod x Mod)
    float rateFactorPerMod;
};

// The body of a network reverb: six allpasses diffuse the pre-delayed input
// into a share of every line (the input side); N lines, each read at its
// delay wobbled by an LFO of its own and damped by a one-pole low-pass, make
// the loop. How the reads are mixed and written back, and what reaches the
// output, is the reverb's own.
template <std::size_t N>
class FeedbackNetwork
{
public:
    explicit FeedbackNetwork (const FeedbackNetworkShape<N>& networkShape)
        : modulationRateFactor (networkShape.rateFactorBase), shape (networkShape)
    {
    }

    // Allocates: call only from the reverb's prepare step.
    void prepare (double sampleRate)
    {
        lines.resize (8 + static_cast<int> (std::floor (shape.lineBufferSeconds * sampleRate)));
        diffusers.resize (shape.diffuserMs, sampleRate);
        setLfoRates (sampleRate);
    }

    void clear()
    {
        diffusers.clear();
        lines.clear();
        for (std::size_t i = 0; i < N; ++i)
        {
            dampingStates[i] = 0.0f;
            lfos.setPhase (i, static_cast<float> (i) * shape.lfoPhaseSpacing);
        }
    }

    // Size, Decay, Tone and Diffuse from the sanitised knobs; mod is the clamped Mod.
    void setKnobs (const ReverbParameters& v, float mod, double sampleRate)
    {
        const float scale = shape.sizeScalePerSize * dsp::clamp01 (v[0]) + shape.sizeScaleBase;
        float delaySum = 0.0f;
        for (std::size_t i = 0; i < N; ++i)
        {
            const float wanted = static_cast<float> (scale * shape.lineBaseMs[i] * 0.001 * sampleRate);
            const float longest = static_cast<float> (lines.size() - 4);
            delays[i] = dsp::clampFinite (wanted, 4.0f, std::max (4.0f, longest));
            delaySum += delays[i];
        }
        const float meanLineSeconds = static_cast<float> (delaySum / static_cast<float> (N) / sampleRate);
        const float rt60 = dsp::rt60Seconds (shape.decay, v[1]);
        loopGain = dsp::loopGainForRt60 (shape.decay, meanLineSeconds, rt60);

        diffusers.setCoefficient (shape.diffusionBase + shape.diffusionPerDiffuse * dsp::clamp01 (v[4]));
        dampingCoefficient = dsp::onePoleCoefficient (shape.dampingHz + shape.dampingPerTone * dsp::clamp01 (v[3]), sampleRate);

        modulationDepth = static_cast<float> (shape.modulationDepthSeconds * sampleRate) * mod;
        modulationRateFactor = shape.rateFactorPerMod * mod + shape.rateFactorBase;
        setLfoRates (sampleRate);
    }

    // The gain from a line's read back into the lines that gives the RT60.
    float getLoopGain() const { return loopGain; }

    // Input side: what the pre-delayed input adds to every line.
    float inject (float preDelayed) { return shape.injectionGain * diffusers.process (preDelayed); }

    // Loop: steps the LFOs and gives each line's damped read.
    TESSEL_FORCE_INLINE void read (std::array<float, N>& damped)
    {
        std::array<float, N> wobbles {};
        lfos.step (wobbles);
        std::array<float, N> distances {};
        for (std::size_t i = 0; i < N; ++i)
            distances[i] = wobbles[i] * modulationDepth + delays[i];
        std::array<float, N> reads {};
        lines.readBehind (distances, reads);
        for (std::size_t i = 0; i < N; ++i)
        {
            dampingStates[i] += (reads[i] - dampingStates[i]) * dampingCoefficient;
            damped[i] = dampingStates[i];
        }
    }

    void write (const std::array<float, N>& values) { lines.write (values); }

private:
    void setLfoRates (double sampleRate)
    {
        std::array<float, N> rates {};
        for (std::size_t i = 0; i < N; ++i)
            rates[i] = shape.lineLfoHz[i] * modulationRateFactor;
        lfos.setRates (rates, static_cast<float> (sampleRate));
    }

    // Knobs: written only by prepare and setKnobs, read by both sides; on a
    // cache line of their own, away from whatever side state lies before.
    alignas (ReverbSpace::kSideAlignment) float loopGain = 0.0f;
    float modulationDepth = 0.0f;
    float modulationRateFactor;
    float dampingCoefficient = 0.0f;
    const FeedbackNetworkShape<N>& shape;

    // Input side.
    alignas (ReverbSpace::kSideAlignment) AllpassChain<6> diffusers;

    // Loop.
    alignas (ReverbSpace::kSideAlignment) DelayLineBank<N> lines;
    std::array<float, N> delays {}; // set with the knobs
    std::array<float, N> dampingStates {};
    SineLfoBank<N> lfos;
};

// The 4 x 4 Hadamard mix of four line reads, each row times gain (0.5 x the
// loop gain normalises it), plus the same injection into every line.
inline std::array<float, 4> hadamardFeedback (const std::array<float, 4>& y, float gain, float injection)
{
    return { (y[0] + y[1] + y[2] + y[3]) * gain + injection,
             (y[0] - y[1] + y[2] - y[3]) * gain + injection,
             (y[0] + y[1] - y[2] - y[3]) * gain + injection,
             (y[0] - y[1] - y[2] + y[3]) * gain + injection };
}
