// The preset list: built-in presets first, then the user's files in the
// Presets folder; saving, rescanning, selecting and deleting them.
#include "HostileAudioFixtures.h"
#include "TemporaryMusicFolder.h"
#include "platform/KnownFolders.h"
#include "processor/TesselProcessor.h"
#include "vault/FactoryPresets.h"
#include "vault/PluginState.h"
#include "vault/Presets.h"
#include "vault/UserFolders.h"

#include <gtest/gtest.h>

#if ! JUCE_WINDOWS
 #include <unistd.h>
#endif

namespace
{
// Doubles as the index of the first user preset, because built-in presets come first: the last
// built-in one sits at 57 and a single saved file at 58. A change to the built-in set has to
// change this number too.
constexpr int numFactory = 58;

// The folder member is constructed before a test body runs and destroyed after it, so a
// TesselProcessor local to the test lives entirely within the temporary folder's lifetime.
class UserPresets : public ::testing::Test
{
protected:
    juce::File presetsFolder() const { return tessel::getPresetsFolder(); }

    // The folder may not exist yet, hence createDirectory first. A failed ASSERT in this helper
    // marks the test as failed but returns only from the helper, so the calling test carries on.
    void writePresetFile (const juce::String& fileName, const juce::String& text) const
    {
        presetsFolder().createDirectory();
        ASSERT_TRUE (presetsFolder().getChildFile (fileName).replaceWithText (text));
    }

    // Joins name and category into one string, so a single lookup such as "Shown Name|Drums"
    // checks both. List order is kept, which lets a test compare the whole array.
    static juce::StringArray userNames (const TesselProcessor& p)
    {
        juce::StringArray names;
        for (const auto& entry : p.presetList)
            if (! entry.isFactory)
                names.add (entry.name + "|" + entry.category);
        return names;
    }

    // Must stay declared above scratch, which is initialised from it; members are initialised in
    // declaration order.
    TemporaryMusicFolder temporaryMusic { "user-presets" };
    const juce::File& scratch = temporaryMusic.folder();
};

TEST_F (UserPresets, WithoutUserFilesTheListHoldsTheBuiltInPresetsAndStartsOnTheFirst)
{
    TesselProcessor processor;
    EXPECT_EQ (processor.getNumPresets(), numFactory);
    EXPECT_EQ (processor.currentPreset.load(), 0);
    EXPECT_FALSE (processor.presetDirty.load());
    EXPECT_EQ (processor.getPresetName (0), "INIT - Clean Tessel");
    // An index below zero or one past the end gives an empty string. With no user files,
    // numFactory is that first index past the end.
    EXPECT_EQ (processor.getPresetName (-1), "");
    EXPECT_EQ (processor.getPresetName (numFactory), "");
    EXPECT_EQ (processor.getPresetCategory (numFactory), "");
}

TEST_F (UserPresets, FilesAreListedByTheirRules)
{
    // Ten entries go into the folder before the processor exists, so its constructor has to find
    // them without a rescan. Four are listed, which makes 58 + 4 = 62 presets.
    writePresetFile ("Named.json", R"({"name": "Shown Name", "category": "Drums"})");
    writePresetFile ("No Name.json", R"({"category": "Keys"})");
    // An empty category is kept as empty, unlike the missing one in the next file, which becomes
    // "User".
    writePresetFile ("Empty Category.json", R"({"name": "E", "category": ""})");
    writePresetFile ("No Category.json", R"({"name": "N"})");
    // Valid JSON whose root is not an object, followed by JSON cut off before its closing brace;
    // neither is listed.
    writePresetFile ("Array.json", "[1, 2]");
    writePresetFile ("Broken.json", R"({"name": "B")");
    // Fifty thousand brackets that never close: a parser that recurses once per level would run
    // out of stack, so the scan has to get past this file without crashing.
    writePresetFile ("Deep.json", "{\"a\":" + juce::String::repeatedString ("[", 50000));
    writePresetFile ("not-a-preset.txt", R"({"name": "T"})");
    writePresetFile (".Old-saving123.tmp", R"({"name": "Leftover"})"); // a save that never finished
    // A directory whose name ends like a preset's, to show that the name alone does not get an
    // entry listed.
    presetsFolder().getChildFile ("Folder.json").createDirectory();

    TesselProcessor processor;
    const auto names = userNames (processor);
    EXPECT_EQ (processor.getNumPresets(), numFactory + 4) << names.joinIntoString (", ");
    EXPECT_TRUE (names.contains ("Shown Name|Drums"));
    EXPECT_TRUE (names.contains ("No Name|Keys"));
    EXPECT_TRUE (names.contains ("E|"));
    EXPECT_TRUE (names.contains ("N|User"));
    for (int i = 0; i < numFactory; ++i)
        EXPECT_TRUE (processor.presetList[(size_t) i].isFactory);
}

TEST_F (UserPresets, FilesLargerThanAPresetAreNeverRead)
{
    // Every rescan reads every file and the list keeps what it parsed: a few
    // megabytes of one array once cost hundreds of megabytes per rescan.
    using tessel::testing::hostile::oversizedPresetText;
    const auto limit = (int) tessel::presets::maxPresetFileBytes;
    // Writes the UTF-8 bytes unchanged. The text variant may rewrite line endings, which would
    // move a file off the exact size these cases depend on.
    auto writeExactly = [this] (const juce::String& fileName, const juce::String& text)
    {
        presetsFolder().createDirectory();
        ASSERT_TRUE (presetsFolder().getChildFile (fileName).replaceWithData (text.toRawUTF8(), text.getNumBytesAsUTF8()));
    };
    // The limit is inclusive: a file of exactly limit bytes is listed and one byte more is
    // skipped.
    writeExactly ("At Limit.json", oversizedPresetText (limit, "AtLimit"));
    writeExactly ("Past Limit.json", oversizedPresetText (limit + 1, "PastLimit"));
    writeExactly ("Four Megabytes.json", oversizedPresetText (4000000, "Huge"));
    writePresetFile ("Small.json", R"({"name": "Small"})");
    // Confirms the sizes on disk first; without this a wrong helper could make the boundary check
    // pass for files nowhere near the boundary.
    ASSERT_EQ (presetsFolder().getChildFile ("At Limit.json").getSize(), limit);
    ASSERT_EQ (presetsFolder().getChildFile ("Past Limit.json").getSize(), limit + 1);

    TesselProcessor processor;
    // The constructor has already scanned once. This second scan must replace the user entries,
    // since appending would list both names twice.
    processor.rescanUserPresets();
    const auto names = userNames (processor);
    // Compares the whole array, so order, extra entries and duplicates count as well as the two
    // names.
    EXPECT_EQ (names, juce::StringArray ({ "AtLimit|User", "Small|User" })) << names.joinIntoString (", ");
}

TEST_F (UserPresets, SaveSelectReplaceAndDelete)
{
    TesselProcessor processor;
    processor.setParameterById ("mix", 0.77f);
    EXPECT_TRUE (processor.presetDirty.load());

    // Characters a file name cannot hold are dropped from the file name only.
    const auto file = processor.saveUserPreset ("A/B: Test?", "User");
    // The slash, colon and question mark go, the space stays: "A/B: Test?" becomes "AB Test". The
    // list still shows the full name, which comes from the JSON.
    EXPECT_EQ (file.getFileName(), "AB Test.json");
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_FALSE (processor.presetDirty.load());
    ASSERT_EQ (processor.getNumPresets(), numFactory + 1);
    EXPECT_EQ (processor.currentPreset.load(), numFactory);
    EXPECT_EQ (processor.getPresetName (numFactory), "A/B: Test?");

    // The file: the state without the vault, then name and category, CR LF, no byte-order mark.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    const auto text = bytes.toString();
    EXPECT_NE ((unsigned char) text[0], 0xef);
    EXPECT_TRUE (text.contains ("\r\n"));
    // With the CR LF pairs removed, a remaining LF would mean mixed line endings.
    EXPECT_FALSE (text.replace ("\r\n", "").contains ("\n"));
    const auto saved = juce::JSON::parse (text);
    EXPECT_FALSE (saved.hasProperty ("vault"));
    EXPECT_FALSE (saved.hasProperty ("stateVersion"));
    // The property set keeps the order of the file, so the last two entries show where name and
    // category were written.
    const auto& properties = saved.getDynamicObject()->getProperties();
    EXPECT_EQ (properties.getName (properties.size() - 2).toString(), "name");
    EXPECT_EQ (properties.getName (properties.size() - 1).toString(), "category");
    EXPECT_FLOAT_EQ ((float) (double) saved.getProperty ("liveMix", {}), 0.77f);

    // Saving under the same name replaces the file; the list keeps one entry.
    processor.setParameterById ("mix", 0.11f);
    // An empty category passed to the save ends up as "User", checked below.
    processor.saveUserPreset ("A/B: Test?", "");
    EXPECT_EQ (processor.getNumPresets(), numFactory + 1);
    EXPECT_FLOAT_EQ ((float) (double) juce::JSON::parse (file).getProperty ("liveMix", {}), 0.11f);
    EXPECT_EQ (processor.getPresetCategory (numFactory), "User");

    // Loading it applies it and clears the modified flag.
    processor.loadPreset (0);
    EXPECT_FLOAT_EQ (processor.mix.load(), 0.11f); // INIT leaves the live mix alone
    processor.setParameterById ("mix", 0.5f);
    // The live mix was moved to 0.5, so reading 0.11 afterwards proves that the value came from
    // the saved preset.
    processor.loadPreset (numFactory);
    EXPECT_FLOAT_EQ (processor.mix.load(), 0.11f);
    EXPECT_EQ (processor.currentPreset.load(), numFactory);
    EXPECT_FALSE (processor.presetDirty.load());
    // Indexes outside the list are ignored and leave the selection where it was.
    processor.loadPreset (-1);
    processor.loadPreset (processor.getNumPresets());
    EXPECT_EQ (processor.currentPreset.load(), numFactory);

    // Deleting: built-in presets and bad indexes refuse.
    EXPECT_FALSE (processor.deleteUserPreset (3));
    EXPECT_FALSE (processor.deleteUserPreset (-1));
    EXPECT_FALSE (processor.deleteUserPreset (processor.getNumPresets()));
    EXPECT_EQ (processor.getNumPresets(), numFactory + 1);

    // Deleting the current last user preset moves to the new last entry.
    EXPECT_TRUE (processor.deleteUserPreset (numFactory));
    EXPECT_FALSE (file.existsAsFile());
    EXPECT_EQ (processor.getNumPresets(), numFactory);
    EXPECT_EQ (processor.currentPreset.load(), numFactory - 1);
}

TEST_F (UserPresets, TheCurrentPresetFollowsItsFileThroughARescan)
{
    TesselProcessor processor;
    processor.saveUserPreset ("Middle", "User");
    const int middle = processor.currentPreset.load();
    ASSERT_EQ (processor.getPresetName (middle), "Middle");

    // Pushes "Middle" from index 58 to 59. A selection kept as a bare index would now point at
    // "Alpha".
    writePresetFile ("Alpha.json", R"({"name": "Alpha"})"); // lists before it
    processor.rescanUserPresets();
    EXPECT_EQ (processor.getPresetName (processor.currentPreset.load()), "Middle");

    // Deleting another preset keeps the current one selected.
    ASSERT_TRUE (processor.deleteUserPreset (processor.currentPreset.load() - 1));
    EXPECT_EQ (processor.getPresetName (processor.currentPreset.load()), "Middle");
}

TEST_F (UserPresets, AFailedSaveIsReportedAndKeepsTheModifiedFlag)
{
    TesselProcessor processor;
    // A folder that is not empty where the file should go: the move over it fails.
    presetsFolder().getChildFile ("Blocked.json").getChildFile ("inside.txt").create();
    processor.setParameterById ("mix", 0.42f);
    const int before = processor.currentPreset.load();

    EXPECT_EQ (processor.saveUserPreset ("Blocked", "User"), juce::File());
    EXPECT_TRUE (processor.presetDirty.load());
    EXPECT_EQ (processor.currentPreset.load(), before);
    EXPECT_EQ (processor.getNumPresets(), numFactory);
    // The search is not recursive, so inside.txt is not counted; a temporary file left by the
    // failed save would be.
    EXPECT_EQ (presetsFolder().findChildFiles (juce::File::findFiles, false, "*").size(), 0); // nothing left behind

    // No Presets folder can be made below a plain file.
    tessel::platform::setMusicFolderOverride (scratch.getChildFile ("plain-file"));
    scratch.getChildFile ("plain-file").create();
    EXPECT_EQ (processor.saveUserPreset ("Anything", "User"), juce::File());
    EXPECT_TRUE (processor.presetDirty.load());
}

TEST_F (UserPresets, AnUnwritableFolderLeavesTheExistingFileAsItWas)
{
   #if JUCE_WINDOWS
    GTEST_SKIP() << "permissions are POSIX here";
   #else
    // Root bypasses permission bits, so the save would succeed and the test would prove nothing.
    if (::geteuid() == 0)
        GTEST_SKIP() << "file permissions do not stop the superuser";
    TesselProcessor processor;
    const auto file = processor.saveUserPreset ("Keep", "User");
    const auto original = file.loadFileAsString();
    // On POSIX, creating or renaming a file needs write permission on its directory, so this
    // blocks a replacement even though the file itself stays writable.
    presetsFolder().setReadOnly (true);
    processor.setParameterById ("mix", 0.9f);
    EXPECT_EQ (processor.saveUserPreset ("Keep", "User"), juce::File());
    // Restored before the checks, so that the temporary folder can be cleaned up whatever they
    // find.
    presetsFolder().setReadOnly (false);
    EXPECT_EQ (file.loadFileAsString(), original);
    EXPECT_TRUE (processor.presetDirty.load());
   #endif
}

TEST_F (UserPresets, TheDefaultStateIsTheFirstPresetWithNoPresetSelected)
{
    TesselProcessor processor;
    processor.setParameterById ("reverb_flavor", 3.0f);
    processor.applyDefaultState();
    EXPECT_EQ (processor.currentPreset.load(), -1);
    EXPECT_FALSE (processor.presetDirty.load());
    EXPECT_EQ (processor.reverbFlavor.load(), 1);
    EXPECT_EQ (processor.reverbValues[7].load(), 0.3f);

    juce::MemoryBlock block;
    processor.getStateInformation (block);
    // The fallback "x" tells a missing property from one that is present and empty.
    EXPECT_EQ (juce::JSON::parse (block.toString()).getProperty ("preset", "x").toString(), "");

    // Compared as text, because two JSON objects held in a juce::var are equal only when they are
    // the same object.
    EXPECT_EQ (juce::JSON::toString (tessel::presets::buildDefaultState()),
               juce::JSON::toString (processor.presetList.front().state));
}

TEST_F (UserPresets, AHostRestoreTakesTheFirstPresetOfAName)
{
    writePresetFile ("One.json", R"({"name": "Twin", "pitch": 1})");
    writePresetFile ("Two.json", R"({"name": "Twin", "pitch": 2})");
    writePresetFile ("Three.json", R"({"name": "Big Riser"})");
    TesselProcessor processor;
    const juce::String state = R"({"preset": "Twin"})";
    processor.setStateInformation (state.toRawUTF8(), (int) state.getNumBytesAsUTF8());
    // Index 58 is the first user entry, so the search stopped at the first "Twin" instead of going
    // on to the later one.
    EXPECT_EQ (processor.currentPreset.load(), numFactory);
    const juce::String riser = R"({"preset": "Big Riser"})";
    processor.setStateInformation (riser.toRawUTF8(), (int) riser.getNumBytesAsUTF8());
    EXPECT_EQ (processor.currentPreset.load(), 5); // the built-in one comes first
}
} // namespace
