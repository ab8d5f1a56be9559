/*
 * Builds the Library, Captures and Presets paths through one helper, as subfolders of Tessel in
 * the Music folder.
 */
#include "UserFolders.h"

#include "platform/KnownFolders.h"

namespace tessel
{
namespace
{
juce::File tesselSubfolder (const char* name)
{
    const auto music = platform::getMusicFolder();
    // Passed on as empty, so callers can detect it with one comparison.
    if (music == juce::File())
        return {};
    return music.getChildFile ("Tessel").getChildFile (name);
}
} // namespace

juce::File getLibraryFolder() { return tesselSubfolder ("Library"); }
juce::File getCapturesFolder() { return tesselSubfolder ("Captures"); }
juce::File getPresetsFolder() { return tesselSubfolder ("Presets"); }
} // namespace tessel
