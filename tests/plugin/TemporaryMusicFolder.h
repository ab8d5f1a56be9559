#pragma once

#include "platform/KnownFolders.h"

#include <juce_core/juce_core.h>

// Points the user's Music folder at a fresh temporary folder for as long as it
// lives, so that no test reads or writes the real user folders. Declare it
// before any TesselProcessor member: the processor scans the Presets folder
// while it is constructed.
class TemporaryMusicFolder
{
public:
    explicit TemporaryMusicFolder (const juce::String& prefix = "tessel-test")
        : root (juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getChildFile (prefix + "-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64())))
    {
        root.createDirectory();
        tessel::platform::setMusicFolderOverride (music());
    }

    ~TemporaryMusicFolder()
    {
        tessel::platform::clearMusicFolderOverride();
        root.deleteRecursively();
    }

    // A created folder for the test's own files, outside the Music folder.
    const juce::File& folder() const noexcept { return root; }

    // The Music folder the plug-in sees; not created, as on a fresh system.
    juce::File music() const { return root.getChildFile ("Music"); }

private:
    juce::File root;

    JUCE_DECLARE_NON_COPYABLE (TemporaryMusicFolder)
};
