#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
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

    // Allocates: call only from prepare. floor(seconds x rate) samples.
    void resizeToSeconds (double seconds, double sampleRate)
    {
        resize (static_cast<int> (std::floor (seconds * sampleRate)));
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

// Allpasses in series, all with one coefficient: a reverb's input diffusion.
template <std::size_t N>
struct AllpassChain
{
    std::array<AllpassElement, N> stages;

    // Allocates: call only from prepare. Stage k holds floor(ms[k] x rate /
    // 1000) samples, 1 when that is below 2.
    template <typename Milliseconds>
    void resize (const std::array<Milliseconds, N>& ms, double sampleRate)
    {
        for (std::size_t k = 0; k < N; ++k)
        {
            const int length = static_cast<int> (std::floor (ms[k] * sampleRate / 1000.0));
            stages[k].resize (length < 2 ? 1 : length);
        }
    }

    // first, first + step, first + 2 step ... ms.
    static constexpr std::array<double, N> evenlySpacedMs (double first, double step)
    {
        std::array<double, N> ms {};
        for (std::size_t k = 0; k < N; ++k)
            ms[k] = first + step * static_cast<double> (k);
        return ms;
    }

    void setCoefficient (float coefficient)
    {
        for (auto& stage : stages)
            stage.coefficient = coefficient;
    }

    void clear()
    {
        for (auto& stage : stages)
            stage.clear();
    }

    float process (float x)
    {
        for (auto& stage : stages)
            x = stage.process (x);
        return x;
    }
};
