#pragma once

#include <juce_core/juce_core.h>

// True for a path whose ending, in any letter case, names an audio format the
// plug-in reads. Only the ending is examined: the file need not exist.
bool isSupportedAudioFile (const juce::String& path);
