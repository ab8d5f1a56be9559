#pragma once

#include <juce_core/juce_core.h>

#include <array>

// Pure helpers of the plug-in state document: id tables, the property readers
// shared by the state and vault readers, and the guarded JSON text in and out.
namespace tessel::state
{
// Index = tail type ("tail_type" choice index).
inline constexpr std::array<const char*, 6> tailTypeIds {
    "reverb_swell", "delay_swell", "delay_reverb_swell", "reverb_delay_swell", "parallel_swell", "post_color"
};

// Index = capture mode of the host capture.
inline constexpr std::array<const char*, 6> captureModeIds {
    "manual", "1_bar", "2_bars", "4_bars", "daw_locators", "next_cycle"
};

// Documents larger or deeper than this are refused before parsing: the
// framework's parser recurses once per nesting level without a limit.
inline constexpr size_t maxDocumentBytes = 4 * 1024 * 1024;
inline constexpr int maxNestingDepth = 32;

// Tail type of a "routing" id, aliases included; 0 for anything unknown.
int routingToTailType (const juce::String& routing);

// The id written for a tail type (clamped into 0..5).
const char* tailTypeToRouting (int tailType);

// Engine type of a "flavor" id; 0 for anything unknown.
int delayFlavorToType (const juce::String& flavor);
int reverbFlavorToType (const juce::String& flavor);

// The value as a double the way the reader converts it (text is parsed, a
// boolean is 0 or 1, arrays and objects are 0). Never throws, may be non-finite.
double toDouble (const juce::var& value);

// Truncates toward zero, saturating at the int range; NaN gives 0.
int truncToInt (double value) noexcept;

// The property as a double when present and finite, else the default.
double getNumberProperty (const juce::var& object, const juce::Identifier& key, double defaultValue);

// Integer rule: absent or non-finite gives the default; else truncated and
// clamped into 0..maximum.
int getClampedIntProperty (const juce::var& object, const juce::Identifier& key, int maximum, int defaultValue);

// Number rule: absent gives the default; else converted to a 32-bit float,
// non-finite gives the default, finite is clamped into minimum..maximum.
float getClampedFloatProperty (const juce::var& object, const juce::Identifier& key,
                               float minimum, float maximum, float defaultValue);

// The raw 32-bit value of a key of an object, unchecked; the default when absent.
float getMacroValue (const juce::var& object, const juce::Identifier& key, float defaultValue);

// Boolean rule: the var's truth; the default when the key is absent.
bool getBoolProperty (const juce::var& object, const juce::Identifier& key, bool defaultValue);

// seconds x rate, clamped into 0..1e9, rounded half away from zero.
int secondsToSamples (double seconds, double sampleRate) noexcept;

// True when the text is small enough and its brackets (outside strings) nest
// no deeper than the limit, so that the framework's parser may see it.
bool isParseableSize (const char* utf8, size_t numBytes) noexcept;

// Parses a state document from untrusted UTF-8 bytes. A void var for text
// that is refused, is not JSON, or is JSON but not an object.
juce::var parseDocument (const void* utf8, size_t numBytes);
juce::var parseDocument (const juce::String& text);

// The framework's multi-line JSON text with CR LF line ends (the writer
// prints every double with full precision, so floats read back exactly).
juce::String toDocumentText (const juce::var& document);

// The name shown for a file: the text after the last path separator up to the
// last dot, or all of it when there is no dot or the only dot comes first.
juce::String displayNameFromPath (const juce::String& fullPath);

// True only for a JSON object: the framework's var also calls arrays objects.
inline bool holdsObject (const juce::var& value) { return value.getDynamicObject() != nullptr; }

// True when a settings document differs from a preset's in a setting both
// hold (numbers by more than float rounding). Not compared: the vault, the
// preset's name and category, the document's own marks, and the fade lengths,
// which every render sets as well as the user.
bool settingsDiffer (const juce::var& settings, const juce::var& preset);

// Appends a property; keeps the insertion order of the object.
void setProperty (juce::DynamicObject& object, const char* key, const juce::var& value);
} // namespace tessel::state
