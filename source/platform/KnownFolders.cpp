/*
 * Finds the user's Music and home folders. For Music the first source that gives a non-empty File
 * wins: the override, then the system's own setting, then "Music" under home; an empty File means
 * "not known" at each step. Outside Windows the setting comes from a user-dirs.dirs file, whose
 * text goes through parseXdgMusicDir and unquote without either touching the disk. The override is
 * the one piece of shared state, and a mutex guards it so that threads may set and read it at the
 * same time.
 */
#include "KnownFolders.h"

#include <mutex>

namespace tessel::platform
{
namespace
{
std::mutex overrideMutex;
// An empty File means no override is set.
juce::File musicFolderOverride;

juce::File overrideFolder()
{
    const std::lock_guard<std::mutex> lock (overrideMutex);
    return musicFolderOverride;
}

juce::File homeFolder()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

// The quoted value after '=', with backslash escapes taken literally.
juce::String unquote (const juce::String& value)
{
    const auto trimmed = value.trim();
    // The length test matters for a lone quote, which would otherwise count as both the opening
    // and the closing one.
    if (trimmed.length() < 2 || ! trimmed.startsWithChar ('"') || ! trimmed.endsWithChar ('"'))
        return {};

    juce::String result;
    const auto inner = trimmed.substring (1, trimmed.length() - 1);
    for (int i = 0; i < inner.length(); ++i)
    {
        auto c = inner[i];
        // The backslash is dropped and the next character taken as it is, so a\"b becomes a"b. A
        // backslash at the very end has nothing to escape and stays.
        if (c == '\\' && i + 1 < inner.length())
            c = inner[++i];
        else if (c == '"')
            return {}; // an unescaped quote inside: not a value the desktop wrote
        result << juce::String::charToString (c);
    }
    return result;
}

#if ! JUCE_WINDOWS
juce::File xdgMusicFolder (const juce::File& home)
{
    const auto configHome = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    // A relative or unset XDG_CONFIG_HOME is ignored in favour of .config under home.
    const auto configFolder = juce::File::isAbsolutePath (configHome) ? juce::File (configHome)
                                                                      : home.getChildFile (".config");
    const auto dirsFile = configFolder.getChildFile ("user-dirs.dirs");
    // A settings file of a few hundred bytes; anything huge is not one.
    if (! dirsFile.existsAsFile() || dirsFile.getSize() > 65536)
        return {};
    return parseXdgMusicDir (dirsFile.loadFileAsString(), home);
}
#endif
} // namespace

juce::File parseXdgMusicDir (const juce::String& userDirsText, const juce::File& home)
{
    juce::StringArray lines;
    lines.addLines (userDirsText);

    // An entry that names home stores an empty File here, so it also cancels a valid entry above
    // it, while a malformed line leaves the earlier result alone.
    juce::File found;
    for (const auto& rawLine : lines)
    {
        const auto line = rawLine.trim();
        if (line.startsWithChar ('#') || ! line.startsWith ("XDG_MUSIC_DIR"))
            continue;
        const auto key = line.upToFirstOccurrenceOf ("=", false, false).trim();
        // The prefix test above also lets longer keys through, so the whole key is compared. The
        // '=' is checked apart because a line without one comes back whole as the key.
        if (key != "XDG_MUSIC_DIR" || ! line.containsChar ('='))
            continue;

        const auto value = unquote (line.fromFirstOccurrenceOf ("=", false, false));
        juce::File candidate;
        // With home /home/u, "$HOME/Audio" loses its first 6 characters and gives /home/u/Audio.
        // Without a home such an entry is skipped.
        if (value.startsWith ("$HOME/") && home != juce::File())
            candidate = home.getChildFile (value.substring (6));
        else if (value == "$HOME")
            candidate = home;
        else if (value.startsWithChar ('/'))
            candidate = juce::File (value);
        else
            continue;

        // The last valid entry wins, as the desktop's own reader does.
        found = candidate == home ? juce::File() : candidate;
    }
    return found;
}

juce::File getMusicFolder()
{
    if (const auto overridden = overrideFolder(); overridden != juce::File())
        return overridden;

    const auto home = homeFolder();
   #if JUCE_WINDOWS
    const auto shellFolder = juce::File::getSpecialLocation (juce::File::userMusicDirectory);
    if (shellFolder != juce::File() && shellFolder.getFullPathName().isNotEmpty())
        return shellFolder;
   #else
    if (const auto xdg = xdgMusicFolder (home); xdg != juce::File())
        return xdg;
   #endif
    // No known Music folder: never fall back to a drive or file-system root.
    if (home == juce::File())
        return {};
    // The folder is not checked for existence, so callers must be ready for a path that isn't
    // there.
    return home.getChildFile ("Music");
}

void setMusicFolderOverride (const juce::File& folder)
{
    const std::lock_guard<std::mutex> lock (overrideMutex);
    musicFolderOverride = folder;
}

void clearMusicFolderOverride()
{
    setMusicFolderOverride (juce::File());
}

juce::File getHomeFolder()
{
    // On Windows this is the profile folder (%USERPROFILE%), elsewhere $HOME.
    const auto home = homeFolder();
    return home.isDirectory() ? home : juce::File();
}
} // namespace tessel::platform
