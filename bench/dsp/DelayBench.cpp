/*
 * Runs six delay engines through two benchmarks apiece, one at default knobs and one at maximum
 * knobs, on the same looped stereo noise. Each benchmark goes through benchEngine, which keeps one
 * prepared engine per engine class and hands it to render with a fresh knob set. Both benchmarks
 * of a class share that instance, so they depend on render resetting it before the knobs go in.
 */
#include "BenchKit.h"

#include "engines/ColdRack.h"
#include "engines/MagneticDrum.h"
#include "engines/PedalDigital.h"
#include "engines/TapeEcho.h"
#include "engines/TapeWitness.h"
#include "engines/VaultDelay.h"

#include <cstdint>
#include <memory>
#include <vector>

// Every delay engine at 48 kHz stereo over 60 s of noise, at its default knobs
// and at the knobs that cost most (every knob at its maximum: full character
// switches on the asymmetric saturators, crushers and hold, full movement the
// modulation and the drift walk).
namespace
{
constexpr double benchRate = 48000.0;
constexpr double benchSeconds = 60.0;
// Has to stay a power of two, because render wraps its index with noiseLength - 1 as a bit mask.
constexpr int noiseLength = 1 << 16;

struct NoisePair
{
    std::vector<float> left, right;

    NoisePair() : left (noiseLength), right (noiseLength)
    {
        // One generator feeds both channels in turn, so left and right differ, and the fixed start
        // value gives the same noise in every run. The recurrence relies on unsigned overflow
        // wrapping modulo 2^32.
        std::uint32_t state = 0x2468ACE1u;
        for (int i = 0; i < noiseLength; ++i)
        {
            state = state * 1664525u + 1013904223u;
            // The factor is 2^-31, which maps the signed reading to -1 to 1: a state of 0x40000000
            // gives 0.5 and 0x80000000 gives -1.
            left[static_cast<size_t> (i)] = static_cast<float> (static_cast<std::int32_t> (state)) * 4.656612873077393e-10f;
            state = state * 1664525u + 1013904223u;
            right[static_cast<size_t> (i)] = static_cast<float> (static_cast<std::int32_t> (state)) * 4.656612873077393e-10f;
        }
    }
};

const NoisePair& noise()
{
    static const NoisePair pair;
    return pair;
}

DelayParameters costliestKnobs (int type)
{
    auto knobs = makeDefaultDelayParameters (type);
    const auto knobList = getDelayParameterSpecs (type);
    // Takes a spec's position in the list as the knob's index, so the two orders must agree.
    for (size_t i = 0; i < knobList.size(); ++i)
        knobs[static_cast<int> (i)] = knobList[i].maxValue;
    return knobs;
}

void render (DelayMachine& engine, const DelayParameters& knobs)
{
    const auto& input = noise();
    engine.reset();
    engine.setParameters (knobs);
    const auto total = static_cast<std::int64_t> (benchSeconds * benchRate);
    float sum = 0.0f;
    for (std::int64_t i = 0; i < total; ++i)
    {
        // The 2,880,000 samples of a run loop over the table about 44 times: i = 65535 reads the
        // last entry and i = 65536 reads entry 0 again.
        const auto k = static_cast<size_t> (i & (noiseLength - 1));
        float outL = 0.0f, outR = 0.0f;
        engine.processSample (input.left[k], input.right[k], &outL, &outR);
        sum += outL + outR;
    }
    benchkit::keep (sum);
}

template <typename Engine>
void benchEngine (int type, bool costliest)
{
    // One instance per Engine type, not per call: the first benchmark of a class builds and
    // prepares it, and later calls reuse it.
    static std::unique_ptr<Engine> engine;
    if (engine == nullptr)
    {
        engine = std::make_unique<Engine>();
        engine->prepare (benchRate);
    }
    render (*engine, costliest ? costliestKnobs (type) : makeDefaultDelayParameters (type));
}
} // namespace

TESSEL_BENCH ("delay TapeEcho default", benchSeconds) { benchEngine<TapeEcho> (DelayType::tapeEcho, false); }
TESSEL_BENCH ("delay TapeEcho costliest", benchSeconds) { benchEngine<TapeEcho> (DelayType::tapeEcho, true); }
TESSEL_BENCH ("delay PedalDigital default", benchSeconds) { benchEngine<PedalDigital> (DelayType::pedalDigital, false); }
TESSEL_BENCH ("delay PedalDigital costliest", benchSeconds) { benchEngine<PedalDigital> (DelayType::pedalDigital, true); }
TESSEL_BENCH ("delay MagneticDrum default", benchSeconds) { benchEngine<MagneticDrum> (DelayType::magneticDrum, false); }
TESSEL_BENCH ("delay MagneticDrum costliest", benchSeconds) { benchEngine<MagneticDrum> (DelayType::magneticDrum, true); }
TESSEL_BENCH ("delay TapeWitness default", benchSeconds) { benchEngine<TapeWitness> (DelayType::tapeWitness, false); }
TESSEL_BENCH ("delay TapeWitness costliest", benchSeconds) { benchEngine<TapeWitness> (DelayType::tapeWitness, true); }
TESSEL_BENCH ("delay ColdRack default", benchSeconds) { benchEngine<ColdRack> (DelayType::coldRack, false); }
TESSEL_BENCH ("delay ColdRack costliest", benchSeconds) { benchEngine<ColdRack> (DelayType::coldRack, true); }
TESSEL_BENCH ("delay VaultDelay default", benchSeconds) { benchEngine<VaultDelay> (DelayType::vaultDelay, false); }
TESSEL_BENCH ("delay VaultDelay costliest", benchSeconds) { benchEngine<VaultDelay> (DelayType::vaultDelay, true); }
