#pragma once

#include <juce_core/juce_core.h>

// How every file the vault writes is named, and how a writer claims a name
// that nobody else holds.
namespace tessel::naming
{
// The framework's legal-file-name rule with every space removed.
juce::String legalNameWithoutSpaces (const juce::String& text);

// "Capture_" + local time as %Y%m%d_%H%M%S.
juce::String captureBaseName (juce::Time time);

// "Tessel_" + preset name (legal, no spaces) + "_" + "1beat" / "1bar" / "Nbars".
juce::String swellFileBaseName (const juce::String& presetName, float swellLengthBars);

// The display name of a print: preset name, a space, the length with one
// decimal when it is not whole, then "bar".
juce::String printSlotName (const juce::String& presetName, float swellLengthBars);

// "Tessel_Source03_Kick" / "Tessel_Print01_Swell2bar" (index is 0-based).
juce::String slotExportBaseName (bool isPrint, int index, const juce::String& slotName);

// A loaded file's slot name: the file name without its last extension; a name
// whose only dot is its first character stays whole.
juce::String displayNameOfPath (const juce::String& fullPath);

// The metadata file beside an audio file: same name, ".tsmeta.json".
juce::File sidecarFileFor (const juce::File& audioFile);

// The n-th name tried for baseName: 0 is baseName itself, then the numbers in
// brackets (2), (3), ...; a base that already ends in "(k)" continues at k+1.
juce::String numberedName (const juce::String& baseName, int attempt);

// Creates folder/baseName+extension, or the first free numbered name, as a
// new empty file that nobody else can claim; an existing file is never
// reused. An empty File when the folder cannot be written.
juce::File claimNewFile (const juce::File& folder, const juce::String& baseName, const juce::String& extension);
} // namespace tessel::naming
