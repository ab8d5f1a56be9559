#pragma once

#include <juce_core/juce_core.h>

// The plug-in's three folders under the user's Music folder. Computed on every
// call and never created here: the writers create them right before writing.
// An empty File only when the user has no home folder at all.
namespace tessel
{
juce::File getLibraryFolder();  // swells exported with Export WAV
juce::File getCapturesFolder(); // captures, prints and everything dragged out
juce::File getPresetsFolder();  // user presets
} // namespace tessel
