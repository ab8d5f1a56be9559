#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include <vector>

// Pieces the audio lanes share.

// True when buffer holds at least length samples in at least one channel, so
// peaks over [0, length) can be read without running past its end.
bool laneCanReadPeaks (const juce::AudioBuffer<float>* buffer, int length);

// The loudest magnitude over count samples from start across all channels,
// clipped to 1 so an over-full sample stays inside the lane.
float lanePeak (const juce::AudioBuffer<float>& buffer, int start, int count);

// Repaints only the thin strips around the playhead's old and new x positions;
// nullopt stands for a playhead that is absent or outside the view.
void repaintPlayheadStrips (juce::Component& lane, std::optional<double> previousX, std::optional<double> nextX);

// The box of a marker's letter flag (18 pixels wide): centred on the marker,
// but pushed back inside a lane of this width, so a marker at either edge
// still shows its letter whole.
juce::Rectangle<float> laneFlagBounds (float markerX, float top, float laneWidth);

// Tick labels of a ruler, each at its tick: left-aligned just right of it,
// or, where that would run past the lane's right edge, right-aligned just left
// of it. A label that would overlap one already placed is left out, unless it
// marks a bar start and the placed one does not.
struct RulerLabel
{
    float tickX = 0.0f;
    juce::String text;
    bool barStart = false;
    juce::Rectangle<float> bounds; // set by placeRulerLabels
};
void placeRulerLabels (std::vector<RulerLabel>& labels, const juce::Font& font, float laneWidth, float top, float height);
