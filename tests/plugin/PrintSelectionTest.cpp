// Print and Export write the swell of what is selected now: a swell made of
// another source, slot or region is made again first, and one made before
// the host replaced the session is not written at all.
#include "PitchedTakes.h"
#include "SwellTestKit.h"
#include "TemporaryMusicFolder.h"
#include "vault/FileNaming.h"
#include "vault/PluginState.h"
#include "vault/UserFolders.h"

#include <functional>

namespace
{
using pitchedtakes::highOverLow;
using pitchedtakes::readWav;
constexpr double rate = 44100.0;

juce::var sidecarOf (const juce::File& wav) { return juce::JSON::parse (tessel::naming::sidecarFileFor (wav)); }

int filesIn (const juce::File& folder)
{
    return folder.isDirectory() ? folder.getNumberOfChildFiles (juce::File::findFiles, "*") : 0;
}

enum class Command
{
    print,
    exportWav
};

const char* nameOf (Command command) { return command == Command::print ? "Print" : "Export"; }

TesselProcessor::PrintResult run (TesselProcessor& p, Command command)
{
    return command == Command::print ? p.printSwellToSlot() : p.exportSwellTo (tessel::getLibraryFolder());
}

// A prepared processor with source A (1 s) loaded into slot 2 and its swell
// made, B (1.5 s) in a file beside it; no engines, so a swell is its
// region reversed and keeps the region's pitch.
class PrintSelection : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fileA = music.folder().getChildFile ("a.wav");
        fileB = music.folder().getChildFile ("b.wav");
        ASSERT_TRUE (pitchedtakes::writeToneWav (fileA, 44100, pitchedtakes::lowTone));
        ASSERT_TRUE (pitchedtakes::writeToneWav (fileB, 66150, pitchedtakes::highTone));
    }

    std::unique_ptr<TesselProcessor> processorWithSwellOfA()
    {
        auto p = std::make_unique<TesselProcessor>();
        p->prepareToPlay (rate, 512);
        swelltest::neutralSettings (*p);
        p->currentPreset = -1;
        EXPECT_TRUE (p->loadSourceFile (1, fileA, 0, 0).isNotEmpty());
        EXPECT_TRUE (p->buildSwellNow());
        return p;
    }

    static TesselProcessor::SwellStanding standingOf (TesselProcessor& p)
    {
        const std::lock_guard<std::mutex> lock (p.slotMutex);
        return p.swellStanding();
    }

    TemporaryMusicFolder music { "print-selection" };
    juce::File fileA, fileB;
};

struct SelectionCase
{
    const char* name;
    std::function<void (TesselProcessor&, const juce::File& fileB)> change;
    bool expectB;       // the file is B's swell (else A's)
    bool expectRebuilt; // the swell was made again for the file
};

TEST_F (PrintSelection, WritesTheSwellOfWhatIsSelectedNow)
{
    const SelectionCase cases[] = {
        { "another file imported into another slot",
          [] (TesselProcessor& p, const juce::File& b) { p.loadSourceFile (3, b, 0, 0); }, true, true },
        { "another file loaded into the same slot",
          [] (TesselProcessor& p, const juce::File& b) { p.loadSourceFile (1, b, 0, 0); }, true, true },
        { "another slot selected",
          [] (TesselProcessor& p, const juce::File& b)
          {
              p.loadSourceFile (5, b, 0, 0);
              p.selectSourceSlot (5);
          },
          true, true },
        { "a capture stored into the slot",
          [] (TesselProcessor& p, const juce::File&)
          {
              const int n = 30000;
              for (int c = 0; c < p.captureBuffer.audio.getNumChannels(); ++c)
                  for (int i = 0; i < n; ++i)
                      p.captureBuffer.audio.setSample (c, i, 0.5f * (float) std::sin (pitchedtakes::highTone * i));
              p.captureBuffer.writePosition = n;
              ASSERT_TRUE (p.captureToSourceSlot().stored());
          },
          true, true },
        { "another region of the same source",
          [] (TesselProcessor& p, const juce::File&)
          {
              p.trimIn = 4410;
              p.trimOut = 30000;
              p.swellDirty = true;
          },
          false, true },
        { "back to the source and region the swell was made of",
          [] (TesselProcessor& p, const juce::File& b)
          {
              p.loadSourceFile (3, b, 0, 0);
              p.selectSourceSlot (1);
          },
          false, false },
        // A setting changed without a new source leaves the swell stale:
        // Print writes it as it is until Create Swell makes it again.
        { "a tail setting changed",
          [] (TesselProcessor& p, const juce::File&)
          {
              p.pitchSemis = 7.0f;
              p.swellDirty = true;
          },
          false, false },
        { "the source renamed", [] (TesselProcessor& p, const juce::File&) { p.renameSlot (false, 1, "Kick"); },
          false, false },
        // A preset empties the lane as a new source does: the swell is made
        // again with its settings (neutral ones here, so it renders fast).
        { "a preset chosen",
          [] (TesselProcessor& p, const juce::File&)
          {
              p.loadPreset (0);
              swelltest::neutralSettings (p);
          },
          false, true },
    };

    for (const auto& c : cases)
        for (const auto command : { Command::print, Command::exportWav })
        {
            SCOPED_TRACE (std::string (c.name) + ", " + nameOf (command));
            auto p = processorWithSwellOfA();
            const auto serialBefore = p->swellSerial.load();
            c.change (*p, fileB);

            const auto result = run (*p, command);
            ASSERT_TRUE (result.succeeded());
            const juce::File file (result.path);
            const auto audio = readWav (file);
            ASSERT_GT (audio.getNumSamples(), 0);
            if (c.expectB)
                EXPECT_GT (highOverLow (audio, audio.getNumSamples()), 100.0) << "the previous source's swell was written";
            else
                EXPECT_LT (highOverLow (audio, audio.getNumSamples()), 0.01);
            EXPECT_EQ (p->swellSerial.load() != serialBefore, c.expectRebuilt);

            // The sidecar names the region the file was made of: the one selected.
            const auto sidecar = sidecarOf (file);
            EXPECT_EQ ((int) sidecar["edit"]["trimIn"], p->trimIn.load());
            EXPECT_EQ ((int) sidecar["edit"]["trimOut"], p->trimOut.load());
            // What is written is what the print lane may show.
            EXPECT_EQ (standingOf (*p), TesselProcessor::SwellStanding::current);
            EXPECT_EQ (p->printSlots[0].status == SlotStatus::print, command == Command::print);
        }
}

// A host state replaces the session, its settings even without a vault: a
// swell made before is not written with the new session's edits.
TEST_F (PrintSelection, ASwellOfAReplacedSessionIsNotWritten)
{
    struct Case
    {
        const char* name;
        std::function<void (TesselProcessor&)> replace;
    };
    const Case cases[] = {
        { "a host state without a vault",
          [] (TesselProcessor& p)
          {
              const auto text = tessel::state::toDocumentText (p.buildState (false));
              p.setStateInformation (text.toRawUTF8(), (int) text.getNumBytesAsUTF8());
          } },
    };

    for (const auto& c : cases)
        for (const auto command : { Command::print, Command::exportWav })
        {
            SCOPED_TRACE (std::string (c.name) + ", " + nameOf (command));
            auto p = processorWithSwellOfA();
            c.replace (*p);
            swelltest::neutralSettings (*p); // a swell made now renders fast
            const int captures = filesIn (tessel::getCapturesFolder());
            const int library = filesIn (tessel::getLibraryFolder());

            const auto refused = run (*p, command);
            EXPECT_FALSE (refused.succeeded());
            EXPECT_EQ (refused.refusal, TesselProcessor::PrintResult::Refusal::sessionReplaced);
            EXPECT_EQ (refused.slot, -1);
            EXPECT_EQ (filesIn (tessel::getCapturesFolder()), captures);
            EXPECT_EQ (filesIn (tessel::getLibraryFolder()), library);
            EXPECT_EQ (p->printSlots[0].status, SlotStatus::empty);
            EXPECT_EQ (p->lastPrintedSlot.load(), -1);

            // Create Swell makes it the session's own: it is written then.
            ASSERT_TRUE (p->buildSwellNow());
            EXPECT_TRUE (run (*p, command).succeeded());
        }
}

// Whatever the window last wrote for a drag is known by a key that a new
// source or a replaced session changes, so it is not offered for the swell
// that follows; a stale swell of the same source keeps its file.
TEST_F (PrintSelection, TheDragFileKeyFollowsTheSelectionAndTheSession)
{
    auto p = processorWithSwellOfA();
    const auto key = p->swellFileKey();
    p->renameSlot (false, 1, "Kick");
    p->pitchSemis = 7.0f;
    EXPECT_EQ (p->swellFileKey(), key) << "a rename or a stale setting is no new file";

    p->loadSourceFile (3, fileB, 0, 0);
    const auto afterImport = p->swellFileKey();
    EXPECT_NE (afterImport, key);
    p->loadPreset (0);
    EXPECT_NE (p->swellFileKey(), afterImport);
}
} // namespace
