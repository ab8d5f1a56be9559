/*
 * Measures five reverb engines at default and at maximum knobs, with two looped noise tables as
 * the stereo input. The benchmarks call renderDefault or renderCostliest, which pair the one
 * prepared engine of that class with a knob set and pass both to render. Tables and engines are
 * built on first use and kept, so later runs get identical input, and render resets the engine
 * before setting its knobs.
 */
#include "BenchKit.h"

#include "engines/ModernSpace.h"
#include "engines/PlateVerb.h"
#include "engines/ShimmerVerb.h"
#include "engines/SpringVerb.h"
#include "engines/VelvetHall.h"

#include <cstdint>
#include <memory>
#include <string>

// Every reverb at 48 kHz stereo over 60 s of noise, at its default knobs and at
// the knobs that cost most (largest size, full modulation and diffusion).
namespace
{
constexpr double benchRate = 48000.0;
constexpr double benchSeconds = 60.0;
constexpr int noiseLength = 1 << 16;

const std::vector<float>& noiseTable (std::uint32_t seed)
{
    // Only the seed's lowest bit picks the table: 0x1234 is even and takes table 0, 0x4321 is odd
    // and takes table 1. A new seed needs a slot of its own, since one with the same low bit would
    // get the table already filled.
    static std::vector<float> tables[2];
    auto& table = tables[seed & 1u];
    // Empty means not generated yet. A filled table is never resized again, so the references
    // handed out stay valid.
    if (table.empty())
    {
        table.resize (noiseLength);
        std::uint32_t state = seed;
        for (auto& x : table)
        {
            state = state * 1664525u + 1013904223u;
            // Scales by 2^-31, so a state of 0xC0000000, read as a negative number, becomes -0.5.
            x = static_cast<float> (static_cast<std::int32_t> (state)) * 4.656612873077393e-10f;
        }
    }
    return table;
}

ReverbParameters costliestKnobs (int type)
{
    auto knobs = makeDefaultReverbParameters (type);
    const auto knobList = getReverbParameterSpecs (type);
    // Raises every knob that has a spec, using its list position as the index; the defaults set
    // above remain for anything else.
    for (size_t i = 0; i < knobList.size(); ++i)
        knobs[static_cast<int> (i)] = knobList[i].maxValue;
    return knobs;
}

void render (ReverbSpace& engine, const ReverbParameters& knobs)
{
    const auto& left = noiseTable (0x1234u);
    const auto& right = noiseTable (0x4321u);
    engine.reset();
    engine.setParameters (knobs);
    const auto total = static_cast<std::int64_t> (benchSeconds * benchRate);
    float sum = 0.0f;
    for (std::int64_t i = 0; i < total; ++i)
    {
        // The mask equals a modulo only while noiseLength is a power of two.
        const auto k = static_cast<size_t> (i & (noiseLength - 1));
        float outL = 0.0f, outR = 0.0f;
        engine.processSample (left[k], right[k], &outL, &outR);
        // Summing both channels makes the result depend on each output sample, so the loop's work
        // has a use when sum is handed over below.
        sum += outL + outR;
    }
    benchkit::keep (sum);
}

template <typename Engine>
Engine& preparedEngine()
{
    // The lambda runs once per Engine type, so prepare is done before any caller sees the engine.
    // The const covers the pointer alone, which is why a mutable reference can be returned.
    static const auto engine = [] {
        auto e = std::make_unique<Engine>();
        e->prepare (benchRate);
        return e;
    }();
    return *engine;
}

template <typename Engine>
void renderDefault (int type) { render (preparedEngine<Engine>(), makeDefaultReverbParameters (type)); }

template <typename Engine>
void renderCostliest (int type) { render (preparedEngine<Engine>(), costliestKnobs (type)); }
} // namespace

TESSEL_BENCH ("reverb VelvetHall default 48k", benchSeconds) { renderDefault<VelvetHall> (ReverbType::velvetHall); }
TESSEL_BENCH ("reverb VelvetHall costliest 48k", benchSeconds) { renderCostliest<VelvetHall> (ReverbType::velvetHall); }
TESSEL_BENCH ("reverb ModernSpace default 48k", benchSeconds) { renderDefault<ModernSpace> (ReverbType::modernSpace); }
TESSEL_BENCH ("reverb ModernSpace costliest 48k", benchSeconds) { renderCostliest<ModernSpace> (ReverbType::modernSpace); }
TESSEL_BENCH ("reverb ShimmerVerb default 48k", benchSeconds) { renderDefault<ShimmerVerb> (ReverbType::shimmerVerb); }
TESSEL_BENCH ("reverb ShimmerVerb costliest 48k", benchSeconds) { renderCostliest<ShimmerVerb> (ReverbType::shimmerVerb); }
TESSEL_BENCH ("reverb PlateVerb default 48k", benchSeconds) { renderDefault<PlateVerb> (ReverbType::plateVerb); }
TESSEL_BENCH ("reverb PlateVerb costliest 48k", benchSeconds) { renderCostliest<PlateVerb> (ReverbType::plateVerb); }
TESSEL_BENCH ("reverb SpringVerb default 48k", benchSeconds) { renderDefault<SpringVerb> (ReverbType::springVerb); }
TESSEL_BENCH ("reverb SpringVerb costliest 48k", benchSeconds) { renderCostliest<SpringVerb> (ReverbType::springVerb); }
