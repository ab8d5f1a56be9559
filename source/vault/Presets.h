#pragma once

#include <juce_core/juce_core.h>

// One entry of the processor's preset list.
struct PresetEntry
{
    juce::String name;
    juce::String category;
    bool isFactory = false;
    juce::var state;   // the preset's state object (a user file's whole object)
    juce::String file; // full path of a user preset's file; empty for built-in ones
};

namespace tessel::presets
{
// The user preset files of a folder ("*.json", files only, hidden ones
// included, no sub-folders), sorted by name so the list order is stable.
juce::Array<juce::File> findUserPresetFiles (const juce::File& folder);

// A preset file is a few kilobytes; a larger file in the folder is not one,
// and the list (which keeps each preset's whole object) never reads it.
inline constexpr juce::int64 maxPresetFileBytes = 64 * 1024;

// Reads one preset file; a void var when it is unreadable, larger than
// maxPresetFileBytes, too deeply nested, or holds no JSON object.
juce::var readPresetFile (const juce::File& file);

// An entry for a parsed user preset file.
PresetEntry makeUserEntry (const juce::var& state, const juce::File& file);

// Writes text to target through a hidden temporary file beside it, with
// every bare line feed written as CR LF. The temporary file does not end in
// ".json", so a leftover one is never taken for a preset. The target is only
// replaced after the whole text was written and flushed; on any failure it is
// left as it was and false is returned.
bool writeTextReplacing (const juce::File& target, const juce::String& text);
} // namespace tessel::presets
