#pragma once

#include <algorithm>
#include <vector>

// Schroeder allpass with a whole-sample delay equal to its length. Built with
// an empty buffer (it then passes its input through) and sized in prepare.
struct AllpassElement
{
    std::vector<float> buffer;
    int position = 0;
    int length = 1;
    float coefficient = 0.5f;

    AllpassElement() = default;
    explicit AllpassElement (float initialCoefficient) : coefficient (initialCoefficient) {}

    // Allocates: call only from prepare. Lengths below 1 become 1.
    void resize (int newLength)
    {
        length = std::max (1, newLength);
        buffer.assign (static_cast<size_t> (length), 0.0f);
        position = 0;
    }

    void clear()
    {
        std::fill (buffer.begin(), buffer.end(), 0.0f);
        position = 0;
    }

    float process (float input)
    {
        if (buffer.empty())
            return input;
        if (position >= static_cast<int> (buffer.size()) || position < 0)
            position = 0;
        const float delayed = buffer[static_cast<size_t> (position)];
        const float out = delayed - coefficient * input;
        buffer[static_cast<size_t> (position)] = coefficient * out + input;
        if (++position >= std::min (length, static_cast<int> (buffer.size())))
            position = 0;
        return out;
    }
};
