// Engine output hash: renders every delay and reverb engine over one fixed
// input at a few rates and knob settings and prints a 64-bit hash of the
// output bits per engine. Run it before and after a change that must leave the
// sound alone (a refactor, a compiler flag): every line has to match.
// Not a test: it asserts nothing, and the hashes change whenever a sound does.
//
// One engine object is prepared in turn at 44.1, 48 and 96 kHz, and at each
// rate renders these settings one after another (its state carried across,
// never reset unless said):
//   defaults                      the type's default knobs
//   every knob at its minimum     then at its maximum
//   a sweep                       knobs moving every 64 samples, mid-render
//   out-of-range and non-finite   knobs beyond their ranges, NaN and infinity
//   after reset                   the defaults again, from a cleared state
// Reverbs that split into sides are rendered a second time through their
// three sides, which must give the same samples (reported as a separate hash).
//
// Usage: TesselEngineHash [substring]   hashes only engines whose name contains it.
#include "SampleHash.h"
#include "engines/EngineFactory.h"

#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

namespace
{
constexpr int blockLength = 6000;

struct Input
{
    std::vector<float> left, right;
};

// Noise bursts, a click train and a low sine, with stretches of silence so
// tails and ducks show; fixed by an LCG, not by the library.
const Input& fixedInput()
{
    static const Input input = []
    {
        Input in;
        in.left.resize (blockLength);
        in.right.resize (blockLength);
        std::uint32_t state = 0x13579BDFu;
        auto noise = [&state]
        {
            state = state * 1664525u + 1013904223u;
            return static_cast<float> (static_cast<std::int32_t> (state)) * 4.656612873077393e-10f;
        };
        for (int i = 0; i < blockLength; ++i)
        {
            const auto n = static_cast<size_t> (i);
            const bool burst = (i / 500) % 3 == 0;
            const float click = (i % 700 == 0) ? 0.9f : 0.0f;
            const float sine = 0.3f * static_cast<float> (std::sin (2.0 * 3.14159265358979 * 110.0 * i / 48000.0));
            in.left[n] = (burst ? 0.5f * noise() : 0.0f) + click + (i > 3000 ? sine : 0.0f);
            in.right[n] = (burst ? 0.5f * noise() : 0.0f) - 0.5f * click;
        }
        return in;
    }();
    return input;
}

using Hash = SampleHash;

template <typename Knobs>
struct Setting
{
    Knobs knobs;
    bool sweep = false;
    bool resetFirst = false;
};

template <typename Knobs, typename Specs>
std::vector<Setting<Knobs>> settingsFor (const Knobs& defaults, const Specs& specs)
{
    std::vector<Setting<Knobs>> settings;
    const int count = static_cast<int> (specs.size());
    settings.push_back ({ defaults });

    Setting<Knobs> lowest { defaults }, highest { defaults };
    for (int k = 0; k < count; ++k)
    {
        lowest.knobs[k] = specs[static_cast<size_t> (k)].minValue;
        highest.knobs[k] = specs[static_cast<size_t> (k)].maxValue;
    }
    settings.push_back (lowest);
    settings.push_back (highest);
    settings.push_back ({ defaults, true });

    Setting<Knobs> wild { defaults };
    for (int k = 0; k < count; ++k)
    {
        const auto& range = specs[static_cast<size_t> (k)];
        switch (k % 4)
        {
            case 0: wild.knobs[k] = range.maxValue * 3.0f + 1.0f; break;
            case 1: wild.knobs[k] = range.minValue - 5.0f; break;
            case 2: wild.knobs[k] = std::numeric_limits<float>::quiet_NaN(); break;
            default: wild.knobs[k] = std::numeric_limits<float>::infinity(); break;
        }
    }
    settings.push_back (wild);
    settings.push_back ({ defaults, false, true });
    return settings;
}

// Moves knob k between its minimum and maximum, each at its own pace.
template <typename Knobs, typename Specs>
Knobs sweptKnobs (const Knobs& base, const Specs& specs, int sample)
{
    Knobs knobs = base;
    for (size_t k = 0; k < specs.size(); ++k)
    {
        const float phase = static_cast<float> ((sample / 64) * static_cast<int> (k + 3) % 97) / 96.0f;
        knobs[static_cast<int> (k)] = specs[k].minValue + (specs[k].maxValue - specs[k].minValue) * phase;
    }
    return knobs;
}

enum class Path
{
    whole,
    sides
};

template <typename Engine>
void renderSample (Engine& engine, Path path, float inL, float inR, float& outL, float& outR)
{
    if constexpr (std::is_same_v<Engine, ReverbSpace>)
    {
        if (path == Path::sides)
        {
            ReverbSpace::SideFrame frame;
            engine.processInputSide (inL, inR, frame);
            float loopL = 0.0f, loopR = 0.0f;
            engine.processLoop (frame, loopL, loopR);
            engine.processOutputSide (loopL, loopR, inL, inR, &outL, &outR);
            return;
        }
    }
    engine.processSample (inL, inR, &outL, &outR);
}

template <typename Engine, typename Knobs, typename Specs>
std::uint64_t hashEngine (Engine& engine, const Knobs& defaults, const Specs& specs, Path path)
{
    const auto& input = fixedInput();
    const auto settings = settingsFor (defaults, specs);
    Hash hash;
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        engine.prepare (rate);
        for (const auto& setting : settings)
        {
            if (setting.resetFirst)
                engine.reset();
            engine.setParameters (setting.knobs);
            for (int i = 0; i < blockLength; ++i)
            {
                if (setting.sweep && i % 64 == 0)
                    engine.setParameters (sweptKnobs (setting.knobs, specs, i));
                float outL = 0.0f, outR = 0.0f;
                renderSample (engine, path, input.left[static_cast<size_t> (i)], input.right[static_cast<size_t> (i)],
                              outL, outR);
                hash.add (outL);
                hash.add (outR);
            }
        }
    }
    return hash.value;
}

bool wanted (const std::string& name, const char* filter)
{
    return filter == nullptr || name.find (filter) != std::string::npos;
}
} // namespace

int main (int argc, char** argv)
{
    const char* filter = argc > 1 ? argv[1] : nullptr;

    for (int type = 1; type <= DelayType::count; ++type)
    {
        const auto name = getDelayTypeId (type);
        if (! wanted (name, filter))
            continue;
        auto engine = makeDelayEngine (type);
        const auto hash = hashEngine (*engine, makeDefaultDelayParameters (type), getDelayParameterSpecs (type), Path::whole);
        std::printf ("delay   %-20s %016" PRIx64 "\n", name.c_str(), hash);
    }

    for (int type = 1; type <= ReverbType::count; ++type)
    {
        const auto name = getReverbTypeId (type);
        if (! wanted (name, filter))
            continue;
        auto engine = makeReverbEngine (type);
        const auto defaults = makeDefaultReverbParameters (type);
        const auto specs = getReverbParameterSpecs (type);
        const auto hash = hashEngine (*engine, defaults, specs, Path::whole);
        std::printf ("reverb  %-20s %016" PRIx64 "\n", name.c_str(), hash);
        if (engine->splitsIntoSides())
        {
            auto sided = makeReverbEngine (type);
            const auto sidesHash = hashEngine (*sided, defaults, specs, Path::sides);
            std::printf ("reverb  %-20s %016" PRIx64 "  (through its sides%s)\n", (name + "/sides").c_str(), sidesHash,
                         sidesHash == hash ? ", same" : ", DIFFERS");
        }
    }
    return 0;
}
