#pragma once

#include "engines/DelayReadFour.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

// N delay lines of one length that are always written together: a feedback
// network's lines. Each line reads and writes exactly like a DelayLine, but
// the lines share one write position and are stored interleaved, so a frame
// is written in one go and the reads' bookkeeping runs four lines at a time.
// An unsized bank reads silence and ignores writes.
template <std::size_t N>
class DelayLineBank
{
    static_assert (N % 4 == 0, "lines are read four at a time");

public:
    // Allocates: call only from prepare. Every line gets `length` samples.
    void resize (int length)
    {
        lineLength = std::max (0, length);
        samples.assign (static_cast<size_t> (lineLength) * N, 0.0f);
        lengthF = static_cast<float> (lineLength);
        longestDistance = static_cast<float> (std::max (1, lineLength - 1));
        writeIndex = 0;
    }

    void clear()
    {
        std::fill (samples.begin(), samples.end(), 0.0f);
        writeIndex = 0;
    }

    // The length of every line.
    int size() const { return lineLength; }

    // out[i] = line i's input of distances[i] samples ago, each distance held
    // to [1, size - 1] (see DelayLine::readBehind).
    void readBehind (const std::array<float, N>& distances, std::array<float, N>& out) const
    {
        if (lineLength <= 0)
        {
            out.fill (0.0f);
            return;
        }
        for (std::size_t i = 0; i < N; i += 4)
            dsp::readBehindFour (samples.data() + i, lineLength, lengthF, longestDistance, writeIndex,
                                 distances.data() + i, static_cast<int> (N), 1, out.data() + i);
    }

    // Writes one sample into every line and moves on.
    void write (const std::array<float, N>& values)
    {
        if (lineLength <= 0)
            return;
        std::copy (values.begin(), values.end(), samples.data() + static_cast<std::size_t> (writeIndex) * N);
        if (++writeIndex >= lineLength)
            writeIndex = 0;
    }

private:
    std::vector<float> samples; // frame-major: samples[index * N + line]
    int lineLength = 0;
    float lengthF = 0.0f;
    float longestDistance = 1.0f;
    int writeIndex = 0;
};
