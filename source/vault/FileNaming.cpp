/*
 * Makes the file and slot names for captures, swells and exports, and claims a new file on disk
 * under a free name. The name builders only work on strings; claimNewFile alone creates files,
 * taking its candidates from numberedName until one can be created.
 */
#include "FileNaming.h"

#include "platform/ExclusiveFile.h"

#include <cmath>

namespace tessel::naming
{
namespace
{
// Lengths outside this range come only from corrupt settings.
float sanitisedBars (float bars) noexcept
{
    // The finite test comes first because a NaN would pass through jlimit and then reach an
    // integer cast. Zero becomes 1/32, while NaN and infinity become 2.
    return std::isfinite (bars) ? juce::jlimit (1.0f / 32.0f, 100000.0f, bars) : 2.0f;
}
} // namespace

juce::String legalNameWithoutSpaces (const juce::String& text)
{
    return juce::File::createLegalFileName (text).removeCharacters (" ");
}

juce::String captureBaseName (juce::Time time)
{
    return "Capture_" + time.formatted ("%Y%m%d_%H%M%S");
}

juce::String swellFileBaseName (const juce::String& presetName, float swellLengthBars)
{
    const float bars = sanitisedBars (swellLengthBars);
    juce::String lengthPart;
    // Each length under one bar shares one label, so 0.25 and 0.5 give the same name.
    if (bars < 1.0f)
    {
        lengthPart = "1beat";
    }
    else
    {
        // The plural is chosen after rounding: 1.4 gives 1bar and 2.5 gives 3bars.
        const auto whole = (long long) std::round ((double) bars);
        lengthPart = juce::String (whole) + (whole == 1 ? "bar" : "bars");
    }
    return "Tessel_" + legalNameWithoutSpaces (presetName) + "_" + lengthPart;
}

juce::String printSlotName (const juce::String& presetName, float swellLengthBars)
{
    // Unlike the file name, this keeps one decimal for fractions and has no plural: 4 gives 4bar,
    // 2.5 gives 2.5bar.
    const float bars = sanitisedBars (swellLengthBars);
    const bool whole = std::floor (bars) == bars;
    const auto length = whole ? juce::String ((long long) bars) : juce::String (bars, 1);
    return presetName + " " + length + "bar";
}

juce::String slotExportBaseName (bool isPrint, int index, const juce::String& slotName)
{
    // The index counts from 0 but the name from 1, so print 0 called My Take becomes
    // Tessel_Print01_MyTake.
    return juce::String (isPrint ? "Tessel_Print" : "Tessel_Source")
         + juce::String (index + 1).paddedLeft ('0', 2) + "_" + legalNameWithoutSpaces (slotName);
}

juce::String displayNameOfPath (const juce::String& fullPath)
{
    int lastSeparator = fullPath.lastIndexOfChar (juce::File::getSeparatorChar());
   #if JUCE_WINDOWS
    lastSeparator = juce::jmax (lastSeparator, fullPath.lastIndexOfChar ('/'));
   #endif
    const int lastDot = fullPath.lastIndexOfChar ('.');
    // With no separator the index is -1, so the name starts at 0. A dot counts only after the
    // name's first character: .take stays whole, and a dot in a folder name is ignored.
    if (lastSeparator + 1 < lastDot)
        return fullPath.substring (lastSeparator + 1, lastDot);
    return fullPath.substring (lastSeparator + 1);
}

juce::File sidecarFileFor (const juce::File& audioFile)
{
    return audioFile.getSiblingFile (audioFile.getFileNameWithoutExtension() + ".tsmeta.json");
}

// Attempt 0 keeps the name. Attempt 1 turns take into take(2), and take(3) into take(4) rather
// than take(3)(2).
juce::String numberedName (const juce::String& baseName, int attempt)
{
    if (attempt <= 0)
        return baseName;

    auto prefix = baseName;
    int number = 1;
    const int open = prefix.lastIndexOfChar ('(');
    const int close = prefix.lastIndexOfChar (')');
    if (prefix.trimEnd().endsWithChar (')') && open > 0 && close > open
        && prefix.substring (open + 1, close).containsOnly ("0123456789")
        && prefix.substring (open + 1, close).isNotEmpty())
    {
        number = prefix.substring (open + 1, close).getIntValue();
        prefix = prefix.substring (0, open);
    }
    return prefix + "(" + juce::String (number + attempt) + ")";
}

// Creating the file is itself the test for a free name, so two writers can't claim the same one
// between a check and a create. An empty File means failure.
juce::File claimNewFile (const juce::File& folder, const juce::String& baseName, const juce::String& extension)
{
    if (folder == juce::File() || ! folder.isDirectory())
        return {};
    // A name is one path component: never a way into another folder.
    if (baseName.containsAnyOf ("/\\") || baseName == "." || baseName == "..")
        return {};

    // Far more than any folder holds; only stops a pathological loop.
    constexpr int maxAttempts = 100000;
    for (int attempt = 0; attempt < maxAttempts; ++attempt)
    {
        const auto candidate = folder.getChildFile (numberedName (baseName, attempt) + extension);
        // Only a taken name moves on to the next number; another error would probably repeat, so
        // it ends the search.
        switch (platform::createFileExclusively (candidate))
        {
            case platform::ExclusiveCreateResult::created:       return candidate;
            case platform::ExclusiveCreateResult::alreadyExists: continue;
            case platform::ExclusiveCreateResult::failed:        return {};
        }
    }
    return {};
}
} // namespace tessel::naming
