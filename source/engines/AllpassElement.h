#pragma once

#include <algorithm>
#include <vector>

// Schroeder allpass with a whole-sample delay equal to its length. Built with
// an empty buffer (it then passes its input through) and sized in prepare.
struct AllpassElement
{
    int length = 1;
    float coefficient = 0.5f;

    AllpassElement() = default;
    explicit AllpassElement (float initialCoefficient) : coefficient (initialCoefficient) {}

    // Allocates: call only from prepare. Lengths below 1 become 1.
    void resize (int newLength)
    {
        length = std::max (1, newLength);
        buffer.assign (static_cast<size_t> (length), 0.0f);
        bufferSize = static_cast<int> (buffer.size());
        position = 0;
    }

    void clear()
    {
        std::fill (buffer.begin(), buffer.end(), 0.0f);
        position = 0;
    }

    // Only resize, clear and this step move the position, and each leaves it
    // inside the buffer, so the step reads and writes without a bounds repair.
    float process (float input)
    {
        const int size = bufferSize;
        if (size <= 0)
            return input;
        float* const samples = buffer.data();
        const int index = position;
        const float delayed = samples[index];
        const float out = delayed - coefficient * input;
        samples[index] = coefficient * out + input;
        const int wrapAt = length < size ? length : size;
        position = index + 1 >= wrapAt ? 0 : index + 1;
        return out;
    }

private:
    std::vector<float> buffer;
    int bufferSize = 0; // buffer.size(), set by resize
    int position = 0;   // always inside [0, bufferSize) once sized
};
