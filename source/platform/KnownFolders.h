#pragma once

#include <juce_core/juce_core.h>

// The platform's known user folders, as far as this plug-in needs them.
namespace tessel::platform
{
// The user's Music folder: the override when one is set; else the desktop's
// own music folder; else "Music" in the user's home. Empty only when the
// user has no home folder at all. Never created here (the writers create what
// they write into).
juce::File getMusicFolder();

// Replaces the Music folder for the whole process (tests point it at a
// temporary folder). An empty File removes the override.
void setMusicFolderOverride (const juce::File& folder);
void clearMusicFolderOverride();

// The user's home (profile) folder, where an open dialog starts when there is
// nothing better. Empty when there is none or it is not a folder.
juce::File getHomeFolder();

// Reads XDG_MUSIC_DIR from the text of a user-dirs.dirs file. Only the two
// forms the desktop writes are accepted: "$HOME/..." and an absolute path;
// nothing else is expanded. An empty File when the entry is absent, malformed
// or names the home folder itself (which means "disabled").
juce::File parseXdgMusicDir (const juce::String& userDirsText, const juce::File& home);
} // namespace tessel::platform
