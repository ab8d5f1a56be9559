#include "ui/LaneDrawing.h"

#include <algorithm>

bool laneCanReadPeaks (const juce::AudioBuffer<float>* buffer, int length)
{
    return buffer != nullptr && length > 0 && buffer->getNumSamples() >= length && buffer->getNumChannels() > 0;
}

float lanePeak (const juce::AudioBuffer<float>& buffer, int start, int count)
{
    float peak = 0.0f;

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        peak = std::max (peak, buffer.getMagnitude (channel, start, count));

    return std::min (peak, 1.0f);
}

void repaintPlayheadStrips (juce::Component& lane, std::optional<double> previousX, std::optional<double> nextX)
{
    juce::Rectangle<int> dirty;
    bool any = false;

    for (const auto& x : { previousX, nextX })
    {
        if (! x.has_value())
            continue;

        const juce::Rectangle<int> strip ((int) *x - 2, 0, 5, lane.getHeight());
        dirty = any ? dirty.getUnion (strip) : strip;
        any = true;
    }

    if (any)
        lane.repaint (dirty);
}
