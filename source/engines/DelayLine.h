#pragma once

#include "engines/DspBlocks.h"

#include <vector>

// One channel of circular delay, sized in prepare. Reads are taken behind the
// next write position before the current sample is written, so a distance of
// d returns the input of d samples ago. An unsized line reads silence and
// ignores writes, so an engine is safe even before its buffers exist.
class DelayLine
{
public:
    // Allocates: call only from prepare.
    void resize (int length)
    {
        buffer.assign (static_cast<size_t> (std::max (0, length)), 0.0f);
        writeIndex = 0;
    }

    void clear()
    {
        std::fill (buffer.begin(), buffer.end(), 0.0f);
        writeIndex = 0;
    }

    int size() const { return static_cast<int> (buffer.size()); }
    bool empty() const { return buffer.empty(); }
    int getWriteIndex() const { return writeIndex; }
    const float* data() const { return buffer.data(); }

    // The input of `distance` samples ago, the distance held to [1, size - 1].
    // The same value as dsp::readBehind: with the write index inside the
    // buffer and the distance held, the position is never below -size, so
    // one wrap replaces its general repairs (this read runs for every line
    // of every engine on every sample).
    float readBehind (float distance) const
    {
        const int length = size();
        if (length <= 0)
            return 0.0f;
        float position = static_cast<float> (writeIndex) - dsp::clampReadDistance (distance, length);
        if (position < 0.0f)
            position += static_cast<float> (length);
        int index = static_cast<int> (position);
        float fraction = position - static_cast<float> (index);
        if (index >= length) // rounding put us on the length itself: that is index 0
        {
            index = 0;
            fraction = 0.0f;
        }
        const int next = index + 1 < length ? index + 1 : 0;
        const float* samples = buffer.data();
        return fraction * samples[next] + (1.0f - fraction) * samples[index];
    }

    // Pre-delay read: a distance below one sample blends toward the current
    // input, so 0 means no pre-delay (never "the whole buffer ago").
    float readPreDelay (float distance, float currentInput) const
    {
        if (distance >= 1.0f)
            return readBehind (distance);
        if (! (distance > 0.0f)) // zero, negative or NaN
            return currentInput;
        return distance * readBehind (1.0f) + (1.0f - distance) * currentInput;
    }

    // Read at an absolute fractional position, wrapped into the buffer.
    float readAt (float position) const
    {
        return dsp::readFractional (buffer.data(), size(), position);
    }

    void write (float x)
    {
        if (buffer.empty())
            return;
        buffer[static_cast<size_t> (writeIndex)] = x;
        if (++writeIndex >= size())
            writeIndex = 0;
    }

private:
    std::vector<float> buffer;
    int writeIndex = 0;
};
