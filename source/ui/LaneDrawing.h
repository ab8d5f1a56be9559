#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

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
