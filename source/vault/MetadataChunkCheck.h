#pragma once

#include <juce_core/juce_core.h>

namespace tessel
{
// The framework's WAV and AIFF readers parse every metadata chunk (markers,
// cue points, loops, comments) while they are being opened, trusting the
// counts and lengths in it: a few hundred bytes claiming 65,535 markers keep
// the reader busy for many seconds, and a cue chunk claiming gigabytes is
// allocated before anything can be checked. This walks the chunks first and
// refuses a file whose metadata claims more than the file holds. Files that
// are neither WAV nor AIFF pass untouched.
class MetadataChunkCheck
{
public:
    static bool isSafeToOpen (const juce::File& file);
    static bool isSafeToOpen (juce::InputStream& stream);
};
} // namespace tessel
