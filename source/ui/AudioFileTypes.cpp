/*
 * Accepts a path by its dotted ending, so "take.WAV" passes and "takewav" does not.
 */
#include "ui/AudioFileTypes.h"

bool isSupportedAudioFile (const juce::String& path)
{
    static const char* const extensions[] = { ".wav", ".aif", ".aiff", ".flac", ".mp3", ".m4a", ".ogg", ".caf" };

    for (const auto* extension : extensions)
        if (path.endsWithIgnoreCase (extension))
            return true;

    return false;
}
