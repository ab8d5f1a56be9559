/*
 * Checks where user files are put and how they are named. The fixture points the Music folder at a
 * fresh temporary root, so the folder getters, the WAV writer and the name claiming run against a
 * real disk away from the user's own files. That redirection is process-wide state: it is
 * installed before each fixture test and cleared afterwards, and one test drops it early to reach
 * the lookup through environment variables. The naming tests need no fixture, since they compare
 * strings and paths without touching the disk.
 */
#include "platform/ExclusiveFile.h"
#include "platform/KnownFolders.h"
#include "processor/TesselProcessor.h"
#include "vault/FileNaming.h"
#include "vault/UserFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <set>
#include <thread>

namespace
{
using namespace tessel::naming;

// The random 64-bit suffix keeps test runs that overlap in the shared temporary directory from
// using the same folder.
juce::File makeTempFolder (const char* prefix)
{
    auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile (prefix + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
    folder.createDirectory();
    return folder;
}

class UserFolders : public ::testing::Test
{
protected:
    void SetUp() override { tessel::platform::setMusicFolderOverride (music); }
    void TearDown() override
    {
        // The override outlives the fixture object, so without this call a later test would still
        // see a Music folder that is deleted on the next line.
        tessel::platform::clearMusicFolderOverride();
        root.deleteRecursively();
    }

    // Must stay declared before music, which is built from it; members are initialised in
    // declaration order.
    juce::File root = makeTempFolder ("tessel-folders-");
    // Just a path: nothing creates this folder, and the getter test relies on that. Tests that
    // need it on disk create it themselves.
    juce::File music = root.getChildFile ("Music");
};

TEST_F (UserFolders, TheThreeFoldersLieUnderTheMusicFolderAndAreNeverCreatedByTheGetters)
{
    EXPECT_EQ (tessel::getLibraryFolder(), music.getChildFile ("Tessel/Library"));
    EXPECT_EQ (tessel::getCapturesFolder(), music.getChildFile ("Tessel/Captures"));
    EXPECT_EQ (tessel::getPresetsFolder(), music.getChildFile ("Tessel/Presets"));
    // Checked after all three getters have run. If any of them had created its folder, the Music
    // folder above it would exist too.
    EXPECT_FALSE (music.exists());

    // Computed on every call: a new Music folder moves them at once.
    tessel::platform::setMusicFolderOverride (root.getChildFile ("Elsewhere"));
    EXPECT_EQ (tessel::getCapturesFolder(), root.getChildFile ("Elsewhere/Tessel/Captures"));
}

#if ! JUCE_WINDOWS
TEST_F (UserFolders, TheDesktopMusicEntryIsReadWithoutShellExpansion)
{
    // Passed to the parser as the value for $HOME, so the expected paths do not depend on the
    // machine or on this folder existing.
    const juce::File home ("/home/someone");
    struct Case { const char* text; juce::String expected; };
    // Accepted values are quoted and start with $HOME/ or a slash; spaces around the entry are
    // tolerated and an escaped quote loses its backslash. Other shell forms such as ${HOME},
    // $(...), backticks and ~ reject the entry instead of being expanded or kept as literal text.
    const Case cases[] = {
        { "XDG_MUSIC_DIR=\"$HOME/Music\"", "/home/someone/Music" },
        { "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n  XDG_MUSIC_DIR=\"$HOME/Sound Files\"  \n", "/home/someone/Sound Files" },
        { "XDG_MUSIC_DIR=\"/data/tunes\"", "/data/tunes" },
        { "XDG_MUSIC_DIR=\"$HOME/My \\\"Best\\\"\"", "/home/someone/My \"Best\"" },
        { "XDG_MUSIC_DIR=\"$HOME/A\"\nXDG_MUSIC_DIR=\"$HOME/B\"", "/home/someone/B" }, // the last entry wins
        { "XDG_MUSIC_DIR=\"$HOME\"", {} },                       // the home folder means "disabled"
        { "XDG_MUSIC_DIR=\"$HOME/\"", {} },
        { "#XDG_MUSIC_DIR=\"$HOME/Music\"", {} },
        { "XDG_MUSIC_DIRS=\"$HOME/Music\"", {} },
        { "XDG_MUSIC_DIR=$HOME/Music", {} },                     // unquoted
        { "XDG_MUSIC_DIR=\"${HOME}/Music\"", {} },
        { "XDG_MUSIC_DIR=\"$(touch /tmp/owned)/Music\"", {} },
        { "XDG_MUSIC_DIR=\"`id`/Music\"", {} },
        { "XDG_MUSIC_DIR=\"~/Music\"", {} },
        { "XDG_MUSIC_DIR=\"relative/Music\"", {} },
        { "", {} },
    };
    for (const auto& c : cases)
    {
        const auto parsed = tessel::platform::parseXdgMusicDir (c.text, home);
        // A rejected entry comes back as a default juce::File, whose path is empty, so it matches
        // the {} in the table.
        EXPECT_EQ (parsed.getFullPathName(), c.expected) << c.text;
    }
}

// Swaps environment variables for one test and puts them back.
class ScopedEnvironment
{
public:
    void set (const char* name, const juce::String& value)
    {
        // Has to come before the change, or the new value would be recorded as the old one.
        remember (name);
        ::setenv (name, value.toRawUTF8(), 1);
    }
    void unset (const char* name)
    {
        remember (name);
        ::unsetenv (name);
    }
    ~ScopedEnvironment()
    {
        for (const auto& [name, value] : saved)
        {
            if (value.has_value())
                ::setenv (name.c_str(), value->c_str(), 1);
            else
                ::unsetenv (name.c_str());
        }
    }

private:
    void remember (const char* name)
    {
        const char* old = std::getenv (name);
        // The text is copied because the pointer from getenv may become invalid once the variable
        // changes. nullopt keeps "was not set" apart from "was set to an empty string".
        saved.emplace_back (name, old != nullptr ? std::optional<std::string> (old) : std::nullopt);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

TEST_F (UserFolders, WithoutAMusicFolderTheWritersUseMusicInTheHomeFolderAndCreateIt)
{
    // With the override from SetUp in place, the environment would not be consulted.
    tessel::platform::clearMusicFolderOverride();
    const auto home = root.getChildFile ("home");
    ASSERT_TRUE (home.createDirectory());
    ScopedEnvironment environment;
    environment.set ("HOME", home.getFullPathName());
    // Otherwise the configuration of the user running the tests could decide which Music folder is
    // found.
    environment.unset ("XDG_CONFIG_HOME");

    EXPECT_EQ (tessel::platform::getMusicFolder(), home.getChildFile ("Music"));
    EXPECT_EQ (tessel::getCapturesFolder(), home.getChildFile ("Music/Tessel/Captures"));
    EXPECT_FALSE (home.getChildFile ("Music").exists());

    TesselProcessor processor;
    juce::AudioBuffer<float> audio (2, 64);
    audio.clear();
    // The getter only names the folder; the writer has to create Music, Tessel and Captures on the
    // way to the file.
    const auto written = processor.writeWavFile (audio, 64, 44100.0, tessel::getCapturesFolder(), "Capture_x");
    EXPECT_EQ (written, home.getChildFile ("Music/Tessel/Captures/Capture_x.wav").getFullPathName());
    EXPECT_TRUE (juce::File (written).existsAsFile());

    // The desktop's own entry wins once it exists.
    const auto config = root.getChildFile ("config");
    // create() also makes the missing config folder, which the write on the next line needs.
    config.getChildFile ("user-dirs.dirs").create();
    config.getChildFile ("user-dirs.dirs").replaceWithText ("XDG_MUSIC_DIR=\"$HOME/Songs\"\n");
    environment.set ("XDG_CONFIG_HOME", config.getFullPathName());
    EXPECT_EQ (tessel::platform::getMusicFolder(), home.getChildFile ("Songs"));
}
#endif

TEST (FileNames, SwellFileAndPrintSlotNames)
{
    struct Case { const char* preset; float bars; const char* file; const char* slot; };
    // File names round to whole bars, so 1.4 gives 1bar and 1.5 gives 2bars, while slot names keep
    // the fraction. File names also drop spaces, slashes and colons from the preset; slot names
    // keep them. An empty preset leaves its two underscores side by side.
    const Case cases[] = {
        { "Swell", 2.0f, "Tessel_Swell_2bars", "Swell 2bar" },
        { "Swell", 0.5f, "Tessel_Swell_1beat", "Swell 0.5bar" },
        { "Swell", 1.0f, "Tessel_Swell_1bar", "Swell 1bar" },
        { "Swell", 1.4f, "Tessel_Swell_1bar", "Swell 1.4bar" },
        { "Swell", 1.5f, "Tessel_Swell_2bars", "Swell 1.5bar" },
        { "Swell", 2.5f, "Tessel_Swell_3bars", "Swell 2.5bar" }, // the half goes up
        { "INIT - Clean Tessel", 2.0f, "Tessel_INIT-CleanTessel_2bars", "INIT - Clean Tessel 2bar" },
        { "A/B: Test", 2.0f, "Tessel_ABTest_2bars", "A/B: Test 2bar" },
        { "Drum Verb", 4.0f, "Tessel_DrumVerb_4bars", "Drum Verb 4bar" },
        { "", 2.0f, "Tessel__2bars", " 2bar" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (swellFileBaseName (c.preset, c.bars), c.file) << c.preset << " " << c.bars;
        EXPECT_EQ (printSlotName (c.preset, c.bars), c.slot) << c.preset << " " << c.bars;
    }
}

TEST (FileNames, SlotExportCaptureAndLoadedFileNames)
{
    // Slot indices count from zero but names count from one, padded to two digits: index 2 becomes
    // 03 and index 9 becomes 10.
    EXPECT_EQ (slotExportBaseName (true, 2, "Swell 2bar"), "Tessel_Print03_Swell2bar");
    EXPECT_EQ (slotExportBaseName (false, 9, "Kick"), "Tessel_Source10_Kick");
    EXPECT_EQ (slotExportBaseName (false, 0, "   "), "Tessel_Source01_");
    // A name made up entirely of characters that file systems reserve shrinks to nothing, like the
    // blank one above, and the trailing underscore stays.
    EXPECT_EQ (slotExportBaseName (false, 0, "<>:|?*\"/\\"), "Tessel_Source01_");

    // juce::Time counts months from zero, so 0 is January and 6 is July. The final true selects
    // local time, which keeps the result the same in every time zone.
    EXPECT_EQ (captureBaseName (juce::Time (2024, 0, 31, 23, 59, 59, 0, true)), "Capture_20240131_235959");
    EXPECT_EQ (captureBaseName (juce::Time (2025, 6, 4, 7, 5, 3, 0, true)), "Capture_20250704_070503");

    const auto sep = juce::String (juce::File::getSeparatorString());
    struct Case { juce::String path; const char* name; };
    // Only the last extension is removed, a leading dot does not start one, and dots in a parent
    // folder do not count.
    const Case cases[] = {
        { sep + "Audio" + sep + "Kick 01.wav", "Kick 01" },
        { sep + "Audio" + sep + "take.final.flac", "take.final" },
        { sep + "Audio" + sep + "noextension", "noextension" },
        { sep + "Audio" + sep + ".hidden", ".hidden" },
        { sep + "a.folder" + sep + "plain", "plain" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (displayNameOfPath (c.path), c.name) << c.path;

    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory);
    EXPECT_EQ (sidecarFileFor (folder.getChildFile ("Tessel_Swell_2bars.wav")),
               folder.getChildFile ("Tessel_Swell_2bars.tsmeta.json"));
}

TEST (FileNames, NumberedNamesUseBracketsAndContinueAnExistingNumber)
{
    struct Case { const char* base; int attempt; const char* expected; };
    // Attempt 0 is the bare name and attempt n adds the number n + 1. A base already ending in a
    // bracketed number counts on from it, so Take(3) at attempt 1 becomes Take(4); bare digits or
    // bracketed words do not count as a number.
    const Case cases[] = {
        { "Capture_20240131_235959", 0, "Capture_20240131_235959" },
        { "Capture_20240131_235959", 1, "Capture_20240131_235959(2)" },
        { "Capture_20240131_235959", 2, "Capture_20240131_235959(3)" },
        { "Take(3)", 1, "Take(4)" },
        { "Take (live)", 1, "Take (live)(2)" },
        { "Mix2", 1, "Mix2(2)" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (numberedName (c.base, c.attempt), c.expected) << c.base << " " << c.attempt;
}

TEST_F (UserFolders, ClaimingANameNeverReusesAFileOrFolderAndNeverHandsOutOneNameTwice)
{
    ASSERT_TRUE (music.createDirectory());
    music.getChildFile ("Take.wav").replaceWithText ("keep me");
    // A folder occupies a name just as a file does, so Take and Take(2) are both gone and the
    // first claim lands on Take(3).
    music.getChildFile ("Take(2).wav").createDirectory();

    const auto first = claimNewFile (music, "Take", ".wav");
    EXPECT_EQ (first, music.getChildFile ("Take(3).wav"));
    EXPECT_EQ (music.getChildFile ("Take.wav").loadFileAsString(), "keep me");
    // The same request moves on to (4) because the first claim left its file on disk; claiming
    // creates the file, not just the name.
    EXPECT_EQ (claimNewFile (music, "Take", ".wav"), music.getChildFile ("Take(4).wav"));

    // Writers racing for one name each get their own file.
    constexpr int threads = 6, claimsEach = 15;
    // Sized before the threads start, so each worker appends to its own inner list and no lock is
    // needed.
    std::vector<std::vector<juce::File>> claimed (threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back ([&, t] {
            for (int i = 0; i < claimsEach; ++i)
                claimed[(size_t) t].push_back (claimNewFile (music, "Race", ".wav"));
        });
    for (auto& worker : workers)
        worker.join();
    std::set<juce::String> distinct;
    for (const auto& list : claimed)
        for (const auto& file : list)
        {
            EXPECT_TRUE (file.existsAsFile());
            distinct.insert (file.getFullPathName());
        }
    // 6 threads with 15 claims each must leave 90 different paths; one name handed out twice would
    // make the set smaller.
    EXPECT_EQ (distinct.size(), (size_t) (threads * claimsEach));

    // No folder, a file where the folder should be, or a name that leaves the folder: nothing.
    EXPECT_EQ (claimNewFile (music.getChildFile ("missing"), "X", ".wav"), juce::File());
    EXPECT_EQ (claimNewFile (music.getChildFile ("Take.wav"), "X", ".wav"), juce::File());
    EXPECT_EQ (claimNewFile (music, "../X", ".wav"), juce::File());
    // The two results are kept apart so that a caller can tell a taken name, where another number
    // may work, from a folder in which no name can.
    EXPECT_EQ (tessel::platform::createFileExclusively (music.getChildFile ("Take.wav")),
               tessel::platform::ExclusiveCreateResult::alreadyExists);
    EXPECT_EQ (tessel::platform::createFileExclusively (music.getChildFile ("missing/X.wav")),
               tessel::platform::ExclusiveCreateResult::failed);
}
} // namespace
