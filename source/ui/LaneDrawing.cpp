/*
 * Supports drawing of audio lanes: reading peaks, repainting around a moving playhead, and placing
 * marker flags and ruler labels within the lane's width. The functions share no state.
 * laneCanReadPeaks is the test to make before lanePeak, which does not check its range itself.
 */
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

        // A playhead at 100.7 dirties columns 98 to 102.
        const juce::Rectangle<int> strip ((int) *x - 2, 0, 5, lane.getHeight());
        dirty = any ? dirty.getUnion (strip) : strip;
        any = true;
    }

    if (any)
        lane.repaint (dirty);
}

juce::Rectangle<float> laneFlagBounds (float markerX, float top, float laneWidth)
{
    constexpr float flagWidth = 18.0f;
    // Near an edge the flag stops being centred: a marker at 5 would put it at -4, so it stays at
    // 0.
    const float left = juce::jlimit (0.0f, std::max (laneWidth - flagWidth, 0.0f), markerX - flagWidth / 2.0f);
    return { left, top, flagWidth, 15.0f };
}

void placeRulerLabels (std::vector<RulerLabel>& labels, const juce::Font& font, float laneWidth, float top, float height)
{
    std::vector<RulerLabel> placed;
    for (auto label : labels)
    {
        const float width = std::ceil (font.getStringWidthFloat (label.text)) + 1.0f;
        float left = label.tickX + 2.0f;
        if (left + width > laneWidth)
            left = std::max (label.tickX - 2.0f - width, 0.0f);
        label.bounds = { left, top, width, height };

        if (! placed.empty() && placed.back().bounds.intersects (label.bounds))
        {
            // On a collision the earlier label stays, unless the new one starts a bar and the
            // earlier one does not.
            if (! label.barStart || placed.back().barStart)
                continue;
            placed.pop_back();
        }
        placed.push_back (label);
    }
    labels = std::move (placed);
}
