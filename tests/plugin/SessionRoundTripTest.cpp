// Sessions and presets from anyone: what the plug-in saved comes back the
// same, and what a crafted session holds costs bounded work.
#include "SwellTestKit.h"
#include "TemporaryMusicFolder.h"
#include "VaultRestoreWait.h"
#include "processor/TesselProcessor.h"
#include "vault/PluginState.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

namespace
{
// Writes a stereo 24-bit sine at half of full scale, always at 44100 Hz, so tests that prepare the
// processor at that rate can expect the same sample count back.
juce::File writeToneWav (const juce::File& file, int numSamples)
{
    // JUCE opens an existing file for output at its end, so an old file has to go first or the new
    // data would be appended to it.
    file.deleteFile();
    juce::AudioBuffer<float> audio (2, numSamples);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < numSamples; ++i)
            audio.setSample (c, i, 0.5f * (float) std::sin (0.05 * i));
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::OutputStream> stream = file.createOutputStream();
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 44100.0, 2, 24, {}, 0));
    if (writer != nullptr)
    {
        // A writer that was created owns the stream and deletes it, so the unique_ptr must let go
        // here or the stream would be deleted twice. When no writer comes back, the stream stays
        // with the unique_ptr.
        stream.release();
        writer->writeFromAudioSampleBuffer (audio, 0, numSamples);
    }
    return file;
}

juce::String stateText (TesselProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block.toString();
}

// Passes the length in UTF-8 bytes, not characters. The names used here take up to four bytes per
// character, so a character count would cut the end off the document.
void setStateText (TesselProcessor& processor, const juce::String& text)
{
    processor.setStateInformation (text.toRawUTF8(), (int) text.getNumBytesAsUTF8());
}

class SessionRoundTrip : public ::testing::Test
{
protected:
    TemporaryMusicFolder temporaryMusic { "session-round-trip" };
    const juce::File& folder = temporaryMusic.folder();
};

TEST_F (SessionRoundTrip, NamesAndPathsOutsideTheBasicPlaneComeBack)
{
    // One character from each plane region the writer treats differently.
    const juce::String names[] = {
        juce::String::fromUTF8 ("take-\xf0\x9f\x8e\xb8"),        // U+1F3B8, a surrogate pair when escaped
        juce::String::fromUTF8 ("\xf0\x90\x80\x80 first"),       // U+10000, the first pair
        juce::String::fromUTF8 ("last \xf4\x8f\xbf\xbd"),        // U+10FFFD, near the last
        juce::String::fromUTF8 ("caf\xc3\xa9 \xe2\x82\xac \"q\" \\ end"), // two- and three-byte, escapes
    };
    for (const auto& name : names)
    {
        SCOPED_TRACE (name);
        const auto file = writeToneWav (folder.getChildFile (name + ".wav"), 2000);
        ASSERT_TRUE (file.existsAsFile());

        TesselProcessor saved;
        saved.prepareToPlay (44100.0, 512);
        ASSERT_TRUE (saved.loadSourceFile (2, file, 0, 0).isNotEmpty());
        // The name is set explicitly so that the same characters travel through the state twice,
        // once as the slot name and once inside the file path.
        saved.renameSlot (false, 2, name);
        const auto text = stateText (saved);

        TesselProcessor restored;
        restored.prepareToPlay (44100.0, 512);
        setStateText (restored, text);
        ASSERT_TRUE (waitForVaultRestore (restored));
        const auto& slot = restored.sourceSlots[2];
        EXPECT_EQ (slot.status, SlotStatus::loadedSource);
        EXPECT_EQ (slot.filePath, file.getFullPathName());
        EXPECT_EQ (slot.name, name);
        EXPECT_EQ (slot.numSamples, 2000);
        // Saving the restored session must give the same text, which also covers the fields that
        // are not compared one by one above.
        EXPECT_EQ (stateText (restored), text);
    }
}

#if ! JUCE_WINDOWS
TEST_F (SessionRoundTrip, AnyFileNameThatImportsAlsoRestores)
{
    // Control characters, and names that are not UTF-8 (Latin-1, stray bytes,
    // the encoded form of a surrogate): opened, never run, so nothing to refuse.
    const char* const rawNames[] = { "tab\there", "line\nfeed", "esc\x1b", "one\x01", "caf\xe9",
                                     "\xff\xfe", "\xed\xb3\xa9", "mixed \xc3\xa9\xe9" };
    for (const auto* raw : rawNames)
    {
        const std::string bytes = folder.getFullPathName().toStdString() + "/" + raw + ".wav";
        SCOPED_TRACE (juce::String::toHexString (bytes.data(), (int) bytes.size(), 0));
        // Built from a pointer range so that the bytes enter the string as they are, including
        // those that are not valid UTF-8.
        const juce::String path (juce::CharPointer_UTF8 (bytes.data()), juce::CharPointer_UTF8 (bytes.data() + bytes.size()));
        const auto file = writeToneWav (juce::File (path), 1500);
        ASSERT_TRUE (file.existsAsFile());

        TesselProcessor saved;
        saved.prepareToPlay (44100.0, 512);
        ASSERT_TRUE (saved.loadSourceFile (1, file, 0, 0).isNotEmpty());
        const auto text = stateText (saved);

        TesselProcessor restored;
        restored.prepareToPlay (44100.0, 512);
        setStateText (restored, text);
        ASSERT_TRUE (waitForVaultRestore (restored));
        const auto& slot = restored.sourceSlots[1];
        EXPECT_EQ (slot.status, SlotStatus::loadedSource);
        // Compared as bytes rather than as strings, because the restored path has to name the same
        // file on disk, down to each stray byte.
        EXPECT_EQ (std::string (slot.filePath.toRawUTF8()), bytes);
        EXPECT_EQ (slot.numSamples, 1500);
        EXPECT_EQ (stateText (restored), text) << "saved again, the same session";
    }
}
#endif

TEST_F (SessionRoundTrip, AUserPresetNamedOutsideTheBasicPlaneStaysSelected)
{
    const auto name = juce::String::fromUTF8 ("Riser \xf0\x9f\x98\x80");
    TesselProcessor processor;
    ASSERT_TRUE (processor.saveUserPreset (name, juce::String::fromUTF8 ("\xf0\x9f\x8e\xb8 Mine")).existsAsFile());
    const auto text = stateText (processor);

    // Constructed after the preset was saved, since it has to find the file when it builds its
    // list. The test expects the new preset as the last entry and the restored state to select
    // that index.
    TesselProcessor other; // reads the preset file from disk
    const auto index = (int) other.presetList.size() - 1;
    ASSERT_GE (index, 0);
    EXPECT_EQ (other.getPresetName (index), name);
    EXPECT_EQ (other.presetList.back().category, juce::String::fromUTF8 ("\xf0\x9f\x8e\xb8 Mine"));
    setStateText (other, text);
    EXPECT_EQ (other.currentPreset.load(), index);
}

TEST_F (SessionRoundTrip, ARestoredSwellSavedBeforeAnyRenderIsTheSameDocument)
{
    const auto file = writeToneWav (folder.getChildFile ("source.wav"), 44100);
    TesselProcessor original;
    original.prepareToPlay (44100.0, 512);
    ASSERT_TRUE (original.loadSourceFile (0, file, 0, 0).isNotEmpty());
    swelltest::neutralSettings (original);
    ASSERT_TRUE (original.buildSwellNow());
    // Both markers lie inside the swell, away from 0 and its full length, so a restore that fell
    // back to the whole swell would change the saved values. The swell has to be built first
    // because the second marker is taken from its length.
    original.swellTrimIn = 1000;
    original.swellTrimOut = original.swellLength.load() - 500;
    const auto first = stateText (original);
    ASSERT_GT (original.swellLength.load(), 0);

    // Opened and saved again, twice, with no render in between.
    TesselProcessor reopened;
    reopened.prepareToPlay (44100.0, 512);
    setStateText (reopened, first);
    ASSERT_TRUE (waitForVaultRestore (reopened));
    const auto second = stateText (reopened);
    // A second generation, made from the text the first one saved, shows a small rounding drift
    // that a single round trip could hide.
    TesselProcessor again;
    again.prepareToPlay (44100.0, 512);
    setStateText (again, second);
    ASSERT_TRUE (waitForVaultRestore (again));
    const auto vaultOf = [] (const juce::String& text) { return tessel::state::parseDocument (text).getProperty ("vault", {}); };
    // The source is one second long, so a length near zero here would mean that the swell's length
    // was lost because nothing had been rendered after the restore.
    EXPECT_GT ((double) vaultOf (second).getProperty ("swellLenSec", 0.0), 0.9);
    EXPECT_EQ (vaultOf (second).getProperty ("swellTrimInSec", {}), vaultOf (first).getProperty ("swellTrimInSec", {}));
    EXPECT_EQ (vaultOf (second).getProperty ("swellTrimOutSec", {}), vaultOf (first).getProperty ("swellTrimOutSec", {}));
    EXPECT_EQ (second, first);
    EXPECT_EQ (stateText (again), first);
}

TEST_F (SessionRoundTrip, OnlyTheItemThatEndsInASlotIsDecoded)
{
    const auto heavy = writeToneWav (folder.getChildFile ("heavy.wav"), 44100);
    const auto last = writeToneWav (folder.getChildFile ("last.wav"), 300);
    const auto heavyPath = juce::JSON::toString (heavy.getFullPathName());
    juce::String items;
    // 2000 items name slot 3 with the long file, then one names it with the short file. The later
    // item must win, and the lengths, 44100 against 300 samples, tell which one was kept.
    for (int i = 0; i < 2000; ++i)
        items << R"({"slot": 3, "file": )" << heavyPath << "},";
    items << R"({"slot": 3, "name": "Last", "file": )" << juce::JSON::toString (last.getFullPathName()) << "},";
    items << R"({"slot": 5, "file": )" << heavyPath << "}";
    // The prints reuse the same items, except that slot 5 becomes slot 7, so the two lists can be
    // told apart after the restore.
    const auto session = R"({"stateVersion": 2, "vault": {"sources": [)" + items + R"(], "prints": [)"
                         + items.replace ("\"slot\": 5", "\"slot\": 7") + "]}}";

    TesselProcessor processor;
    processor.prepareToPlay (44100.0, 512);
    setStateText (processor, session);
    ASSERT_TRUE (waitForVaultRestore (processor));
    // The lists hold 2002 items each, 4004 in all, but fill two slots each, so the work is bounded
    // by four decodes and not by the length of the lists.
    EXPECT_EQ (processor.audioFilesDecoded.load(), 4);
    EXPECT_EQ (processor.sourceSlots[3].name, "Last");
    EXPECT_EQ (processor.sourceSlots[3].numSamples, 300);
    EXPECT_EQ (processor.sourceSlots[5].numSamples, 44100);
    EXPECT_EQ (processor.printSlots[3].numSamples, 300);
    EXPECT_EQ (processor.printSlots[7].numSamples, 44100);
}
} // namespace
