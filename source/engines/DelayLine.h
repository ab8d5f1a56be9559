#pragma once

#include "engines/DelayReadFour.h"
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
        cachedLength = static_cast<int> (buffer.size());
        lengthF = static_cast<float> (cachedLength);
        longestDistance = static_cast<float> (std::max (1, cachedLength - 1));
    }

    void clear()
    {
        std::fill (buffer.begin(), buffer.end(), 0.0f);
        writeIndex = 0;
    }

    int size() const { return cachedLength; }
    bool empty() const { return cachedLength == 0; }
    int getWriteIndex() const { return writeIndex; }
    const float* data() const { return buffer.data(); }

    // The input of `distance` samples ago, the distance held to [1, size - 1].
    // The same value as dsp::readBehind: with the write index inside the
    // buffer and the distance held, the position is never below -size, so
    // one wrap replaces its general repairs (this read runs for every line
    // of every engine on every sample). The length and the longest distance
    // are kept from resize, so a read touches no vector bookkeeping.
    float readBehind (float distance) const
    {
        const int length = cachedLength;
        if (length <= 0)
            return 0.0f;
        // dsp::clampReadDistance written as max then min: NaN takes the floor.
        const float atLeastOne = distance > 1.0f ? distance : 1.0f;
        const float held = atLeastOne < longestDistance ? atLeastOne : longestDistance;
        float position = static_cast<float> (writeIndex) - held;
        if (position < 0.0f)
            position += lengthF;
        return dsp::interpolateWrapped (buffer.data(), length, position);
    }

    // Four readBehind values at once (fixed taps of one line).
    void readBehindFour (const float* distances, float* out) const
    {
        if (cachedLength <= 0)
        {
            std::fill (out, out + 4, 0.0f);
            return;
        }
        dsp::readBehindFour (buffer.data(), cachedLength, lengthF, longestDistance, writeIndex, distances, 1, 0, out);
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
        if (cachedLength <= 0)
            return;
        buffer.data()[writeIndex] = x;
        if (++writeIndex >= cachedLength)
            writeIndex = 0;
    }

private:
    std::vector<float> buffer;
    int writeIndex = 0;
    int cachedLength = 0;               // buffer.size(), set by resize
    float lengthF = 0.0f;               // the same as a float
    float longestDistance = 1.0f;       // max (1, length - 1): the farthest read
};
