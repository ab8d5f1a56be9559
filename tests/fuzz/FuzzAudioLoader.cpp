// The audio loader on untrusted files. The first byte picks the file's
// extension (the readers are chosen by it), the second the target rate and
// the region; the rest is the file. A load that succeeds must give two
// channels of finite audio no longer than the loader's limit. Half of the
// mutations know the containers' structure (ContainerMutator).
#include "ContainerMutator.h"
#include "FuzzSupport.h"
#include "readers/AudioFileLoader.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" size_t LLVMFuzzerMutate (uint8_t* data, size_t size, size_t maxSize);
extern "C" size_t LLVMFuzzerCustomMutator (uint8_t* data, size_t size, size_t maxSize, unsigned int seed);

namespace
{
constexpr std::array<const char*, 7> extensions { ".wav", ".aiff", ".flac", ".ogg", ".mp3", ".m4a", ".caf" };
constexpr std::array<double, 4> targetRates { 44100.0, 48000.0, 96000.0, 22050.0 };

struct Region
{
    juce::int64 start, len;
};
// The whole file, a later start, a short region, and one past any real end.
constexpr std::array<Region, 4> regions { Region { -1, 0 }, Region { 100, 0 }, Region { 0, 1000 },
                                          Region { (juce::int64) 1 << 40, (juce::int64) 1 << 40 } };
} // namespace

extern "C" size_t LLVMFuzzerCustomMutator (uint8_t* data, size_t size, size_t maxSize, unsigned int seed)
{
    std::minstd_rand random (seed);
    if (size > 2 && maxSize > 2 && random() % 2 == 0)
    {
        std::vector<uint8_t> file (data + 2, data + size);
        if (ContainerMutator::mutate (file, maxSize - 2, random) && ! file.empty() && file.size() <= maxSize - 2)
        {
            std::memcpy (data + 2, file.data(), file.size());
            return 2 + file.size();
        }
    }
    return LLVMFuzzerMutate (data, size, maxSize);
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    tessel::fuzz::session();

    const auto file = tessel::fuzz::session().scratch().getChildFile (
        juce::String ("input") + extensions[data[0] % extensions.size()]);
    const double targetRate = targetRates[data[1] % targetRates.size()];
    const auto region = regions[(data[1] / targetRates.size()) % regions.size()];
    if (! file.replaceWithData (data + 2, size - 2))
        return 0;

    juce::AudioBuffer<float> result;
    int numSamples = 0;
    if (! tessel::AudioFileLoader::load (file, region.start, region.len, targetRate, result, numSamples))
        return 0;

    const auto limit = (int) std::ceil (targetRate * tessel::AudioFileLoader::maxSeconds);
    if (result.getNumChannels() != 2 || numSamples < 1 || numSamples > result.getNumSamples() || numSamples > limit)
        tessel::fuzz::fail ("a load gave the wrong shape",
                            juce::String (result.getNumChannels()) + " channels, " + juce::String (numSamples)
                                + " of " + juce::String (result.getNumSamples()) + " samples");
    for (int channel = 0; channel < 2; ++channel)
    {
        const auto* samples = result.getReadPointer (channel);
        for (int i = 0; i < numSamples; ++i)
            if (! std::isfinite (samples[i]))
                tessel::fuzz::fail ("a load gave non-finite audio", "sample " + juce::String (i));
    }
    return 0;
}
