#pragma once

#include <cstdint>
#include <cstring>

// The hash the hash tools print: FNV-1a (64 bits) over the bits of each
// sample, so two outputs hash alike only when they are the same to the bit.
struct SampleHash
{
    std::uint64_t value = 1469598103934665603ull;

    void add (float sample)
    {
        std::uint32_t bits = 0;
        std::memcpy (&bits, &sample, sizeof bits);
        for (int byte = 0; byte < 4; ++byte)
        {
            value ^= (bits >> (8 * byte)) & 0xFFu;
            value *= 1099511628211ull;
        }
    }
};
