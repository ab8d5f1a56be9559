/*
 * Checks the JSON sidecar written next to a WAV: its key order and values, how it reads back as a
 * recipe, and which recipe a restored print receives. The simpler tests set fields on the
 * fixture's processor, write a WAV and its sidecar, and parse the result. The later ones follow
 * the longer path of capture, build, print, saved state and restore into a second processor.
 * Settings must be in place before the step that records them, and several tests change them
 * afterwards to show that the recorded ones are used.
 */
#include "engines/EngineTypes.h"
#include "platform/KnownFolders.h"
#include "processor/TesselProcessor.h"
#include "vault/SidecarMetadata.h"
#include "vault/UserFolders.h"
#include "VaultRestoreWait.h"

#include "VaultRestoreWait.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <regex>

namespace
{
// Lists the property names in the order the object holds them, so comparing two lists also checks
// the order. Anything that is not an object gives an empty list, which is what an absent "fx"
// block yields.
juce::StringArray keysOf (const juce::var& object)
{
    juce::StringArray keys;
    if (auto* dynamic = object.getDynamicObject())
        for (const auto& property : dynamic->getProperties())
            keys.add (property.name.toString());
    return keys;
}

// Finds the sidecar by the WAV's own base name, so "Same(2).wav" leads to "Same(2).tsmeta.json". A
// missing file parses to an empty value and then fails the comparisons in the tests.
juce::var readSidecar (const juce::File& wav)
{
    return juce::JSON::parse (wav.getSiblingFile (wav.getFileNameWithoutExtension() + ".tsmeta.json"));
}

class Sidecar : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (root.createDirectory());
        // Sends the music folder into this test's temporary directory, so captures, prints and
        // exports stay out of the user's own folder. The override is global, so a second processor
        // created inside a test uses it too, and TearDown has to clear it.
        tessel::platform::setMusicFolderOverride (root.getChildFile ("Music"));
        processor.prepareToPlay (48000.0, 512);
    }

    void TearDown() override
    {
        tessel::platform::clearMusicFolderOverride();
        root.deleteRecursively();
    }

    juce::File writeSomeWav (const juce::String& baseName, int samples = 480)
    {
        juce::AudioBuffer<float> audio (2, samples);
        audio.clear();
        // The path comes from the writer's return value because the file may have been given a
        // number. Building it from baseName would point at an earlier file when a name is used
        // twice.
        const juce::File wav (processor.writeWavFile (audio, samples, 48000.0, root, baseName));
        processor.writeSidecarMetadata (wav, samples, true);
        return wav;
    }

    juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("tessel-sidecar-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
    TesselProcessor processor;
};

TEST_F (Sidecar, KeysComeInTheirFixedOrderAndFxOnlyForEnginesThatAreOn)
{
    // Each knob gets its own value, 0.1, 0.2 and so on for the delay and 0.05, 0.10 for the
    // reverb, so a value stored under the wrong key shows up.
    for (int i = 0; i < kDelayKnobCount; ++i)
        processor.delayValues[(size_t) i] = 0.1f * (float) (i + 1);
    for (int i = 0; i < kReverbKnobCount; ++i)
        processor.reverbValues[(size_t) i] = 0.05f * (float) (i + 1);

    struct Case { int delay, reverb; };
    // Covers both engines off, each one alone, and two pairs with both on. Type 0 means off.
    const Case cases[] = { { 0, 0 }, { 2, 0 }, { 0, 3 }, { 1, 5 }, { 6, 4 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.delay) + "/" + juce::String (c.reverb));
        processor.delayFlavor = c.delay;
        processor.reverbFlavor = c.reverb;
        const auto sidecar = readSidecar (writeSomeWav ("Fx"));

        // "fx" comes last and is left out altogether when both engines are off, rather than
        // written as an empty object.
        juce::StringArray expectedTop { "name", "created", "sampleRate", "samples", "seconds", "capture", "edit" };
        if (c.delay != 0 || c.reverb != 0)
            expectedTop.add ("fx");
        EXPECT_EQ (keysOf (sidecar), expectedTop);
        EXPECT_EQ (keysOf (sidecar["capture"]),
                   juce::StringArray ({ "mode", "bpm", "timeSig", "ppqStart", "ppqEnd", "locatorLocked" }));
        EXPECT_EQ (keysOf (sidecar["edit"]), juce::StringArray ({ "trimIn", "trimOut", "tailStart", "reverse",
                                                                  "landAtSource", "pitchSemitones", "routing" }));

        juce::StringArray expectedFx;
        if (c.delay != 0)
            expectedFx.add ("delay");
        if (c.reverb != 0)
            expectedFx.add ("reverb");
        EXPECT_EQ (keysOf (sidecar["fx"]), expectedFx);

        auto checkEngine = [] (const juce::var& engine, const std::string& model, const EngineParameterSpecList& knobList,
                               const auto& values)
        {
            juce::StringArray expectedKeys { "model" };
            // Knobs without a name get no key, but the index still moves past them, so values[i]
            // stays matched to the knob at the same position.
            for (size_t i = 0; i < knobList.size(); ++i)
                if (! knobList[i].name.empty())
                {
                    const auto key = juce::String (knobList[i].name).toLowerCase();
                    expectedKeys.add (key);
                    EXPECT_NEAR ((double) engine[juce::Identifier (key)], values[i].load(), 1.0e-6) << key;
                }
            EXPECT_EQ (keysOf (engine), expectedKeys);
            EXPECT_EQ (engine["model"].toString(), juce::String (model));
        };
        if (c.delay != 0)
            checkEngine (sidecar["fx"]["delay"], getDelayTypeId (c.delay), getDelayParameterSpecs (c.delay),
                         processor.delayValues);
        if (c.reverb != 0)
            checkEngine (sidecar["fx"]["reverb"], getReverbTypeId (c.reverb), getReverbParameterSpecs (c.reverb),
                         processor.reverbValues);
    }
}

TEST_F (Sidecar, ValuesDescribeTheAudioAndTheSettings)
{
    processor.trimIn = 100;
    processor.trimOut = 900;
    // -1 is expected to be written as it stands, not clamped to a sample position.
    processor.tailStart = -1;
    processor.landAtSource = true;
    processor.pitchSemis = -12.0f;
    processor.tailType = 3;

    // 24000 samples at 48000 Hz make exactly 0.5 seconds, which a double holds without rounding,
    // so the check on "seconds" can be strict.
    const auto wav = writeSomeWav ("Values", 24000);
    const auto sidecar = readSidecar (wav);
    EXPECT_EQ (sidecar["name"].toString(), "Values");
    EXPECT_EQ ((double) sidecar["sampleRate"], 48000.0);
    EXPECT_EQ ((int) sidecar["samples"], 24000);
    EXPECT_DOUBLE_EQ ((double) sidecar["seconds"], 0.5);
    // Checks only the shape, since the time itself changes with each run: milliseconds are
    // required, and the zone may be Z or a signed offset.
    EXPECT_TRUE (std::regex_match (sidecar["created"].toString().toStdString(),
                                   std::regex (R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(Z|[+-]\d\d:\d\d))")))
        << sidecar["created"].toString();

    const auto& edit = sidecar["edit"];
    EXPECT_EQ ((int) edit["trimIn"], 100);
    EXPECT_EQ ((int) edit["trimOut"], 900);
    EXPECT_EQ ((int) edit["tailStart"], -1);
    EXPECT_TRUE ((bool) edit["reverse"]);
    EXPECT_TRUE ((bool) edit["landAtSource"]);
    EXPECT_EQ ((double) edit["pitchSemitones"], -12.0);
    // This is the text form of tailType 3, set above. The file stores a name here, not the number.
    EXPECT_EQ (edit["routing"].toString(), "reverb_delay_swell");

    // Before any capture the snapshot holds its start-up values.
    const auto& capture = sidecar["capture"];
    EXPECT_EQ (capture["mode"].toString(), "manual");
    EXPECT_EQ ((double) capture["bpm"], 120.0);
    EXPECT_EQ (capture["timeSig"], juce::var (juce::Array<juce::var> { 4, 4 }));
    EXPECT_FALSE ((bool) capture["locatorLocked"]);

    // Written as the platform's text files are: CR LF line ends.
    const auto text = wav.getSiblingFile ("Values.tsmeta.json").loadFileAsString();
    EXPECT_TRUE (text.contains ("\r\n"));
}

TEST_F (Sidecar, EachNumberedWavGetsItsOwnSidecar)
{
    const auto first = writeSomeWav ("Same");
    const auto second = writeSomeWav ("Same");
    ASSERT_EQ (second.getFileName(), "Same(2).wav");
    // The first sidecar is read after the second WAV was written, so a second write that replaced
    // it would be noticed.
    EXPECT_EQ (readSidecar (first)["name"].toString(), "Same");
    EXPECT_EQ (readSidecar (second)["name"].toString(), "Same(2)");
}

TEST_F (Sidecar, ACaptureRecordsItsSnapshotAndIsNotReversed)
{
    // The snapshot is filled in by hand, with values that differ from the start-up ones, so the
    // sidecar cannot pass by holding defaults.
    auto& transport = processor.captureTransport;
    transport.capturedMode = 2;
    transport.capturedBpm = 93.5;
    transport.capturedNumerator = 7;
    transport.capturedDenominator = 8;
    transport.capturedStartPpq = 16.0;
    transport.capturedEndPpq = 23.0;
    transport.capturedLocatorLock = true;

    std::vector<float> input (960, 0.2f);
    processor.captureBuffer.recording = true;
    // The same pointer serves as left and right. 960 samples are 20 ms at 48000 Hz, and the
    // sidecar must report that count for both "samples" and "trimOut".
    processor.captureBuffer.appendToCaptureBuffer (input.data(), input.data(), 960);
    processor.captureBuffer.recording = false;
    processor.captureToSourceSlot();

    const juce::File wav (processor.sourceSlots[0].filePath);
    const auto sidecar = readSidecar (wav);
    EXPECT_EQ (sidecar["name"].toString(), wav.getFileNameWithoutExtension());
    EXPECT_EQ ((int) sidecar["samples"], 960);
    EXPECT_FALSE ((bool) sidecar["edit"]["reverse"]);
    EXPECT_EQ ((int) sidecar["edit"]["trimOut"], 960);
    const auto& capture = sidecar["capture"];
    // capturedMode 2 is written as "2_bars", while the print test below uses mode 4 and expects
    // "daw_locators".
    EXPECT_EQ (capture["mode"].toString(), "2_bars");
    EXPECT_EQ ((double) capture["bpm"], 93.5);
    EXPECT_EQ (capture["timeSig"], juce::var (juce::Array<juce::var> { 7, 8 }));
    EXPECT_EQ ((double) capture["ppqStart"], 16.0);
    EXPECT_EQ ((double) capture["ppqEnd"], 23.0);
    EXPECT_TRUE ((bool) capture["locatorLocked"]);
}
TEST_F (Sidecar, APrintOfACaptureIsReversedAndKeepsThatCapturesSnapshot)
{
    auto& transport = processor.captureTransport;
    transport.capturedMode = 4;
    transport.capturedBpm = 140.0;
    transport.capturedStartPpq = 8.0;
    transport.capturedEndPpq = 12.0;

    std::vector<float> input (12000);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = 0.5f * std::sin (0.03f * (float) i);
    processor.captureBuffer.recording = true;
    processor.captureBuffer.appendToCaptureBuffer (input.data(), input.data(), (int) input.size());
    processor.captureBuffer.recording = false;
    processor.captureToSourceSlot();

    // With both engines off and no preset selected, the print depends on the capture and the swell
    // length alone among the settings made here.
    processor.delayFlavor = 0;
    processor.reverbFlavor = 0;
    processor.currentPreset = -1;
    processor.swellLengthBars = 1.0f;
    // No buildSwellNow comes first, so the print call has to provide the swell by itself.
    const auto print = processor.printSwellToSlot();
    ASSERT_TRUE (print.succeeded());

    const auto captureSidecar = readSidecar (juce::File (processor.sourceSlots[0].filePath));
    const auto printSidecar = readSidecar (juce::File (print.path));
    EXPECT_FALSE ((bool) captureSidecar["edit"]["reverse"]);
    EXPECT_TRUE ((bool) printSidecar["edit"]["reverse"]);
    EXPECT_EQ ((int) captureSidecar["samples"], 12000);
    // A print has its own length, so its count is compared with the print slot and not with the
    // 12000 captured samples.
    EXPECT_EQ ((int) printSidecar["samples"], processor.printSlots[(size_t) print.slot].numSamples);
    EXPECT_EQ (printSidecar["name"].toString(), juce::File (print.path).getFileNameWithoutExtension());
    for (const auto* key : { "mode", "bpm", "timeSig", "ppqStart", "ppqEnd", "locatorLocked" })
        EXPECT_EQ (printSidecar["capture"][key], captureSidecar["capture"][key]) << key;
    // The loop above compares the two sidecars with each other and would also accept the same
    // wrong value in both. This line ties the mode to a known text.
    EXPECT_EQ (printSidecar["capture"]["mode"].toString(), "daw_locators");
}

TEST_F (Sidecar, ASidecarReadsBackAsTheRecipeItWasWrittenFrom)
{
    // The cases vary the engines together with the edit fields: tailStart as -1, 0 and a positive
    // position, and pitch on both sides of zero.
    struct Case { int delay, reverb, tailType; double pitch; int tailStart; };
    const Case cases[] = { { 0, 0, 0, 0.0, -1 }, { 3, 0, 1, -12.0, 40 }, { 0, 4, 5, 7.0, -1 }, { 6, 2, 2, 24.0, 0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.delay) + "/" + juce::String (c.reverb));
        tessel::sidecar::Recipe written;
        written.trimIn = 120;
        written.trimOut = 48000;
        written.tailStart = c.tailStart;
        // True in the last case only, the one whose tailStart is 0, so both values of the flag
        // make the round trip.
        written.landAtSource = c.tailStart == 0;
        written.pitchSemitones = c.pitch;
        written.tailType = c.tailType;
        written.delayType = c.delay;
        written.delayKnobs = makeDefaultDelayParameters (c.delay);
        written.reverbType = c.reverb;
        written.reverbKnobs = makeDefaultReverbParameters (c.reverb);
        // Gives the round trip a knob set by hand besides the defaults. It is done only with the
        // reverb on, because an engine that is off has no block in the file to carry its knobs.
        if (c.reverb != 0)
            written.reverbKnobs[1] = 0.25f;

        juce::AudioBuffer<float> audio (2, 480);
        audio.clear();
        const juce::File wav (processor.writeWavFile (audio, 480, 48000.0, root, "Recipe"));
        processor.writeSidecarMetadata (wav, 480, true, written);
        tessel::sidecar::Recipe read;
        // The count passed here must be the one the sidecar was written with, since a recipe is
        // accepted only for audio of the recorded length.
        ASSERT_TRUE (tessel::sidecar::readRecipeBeside (wav, 480, read));
        EXPECT_TRUE (read == written);
    }
}

TEST_F (Sidecar, AnUntrustedSidecarIsRefusedOrReadWithinItsRanges)
{
    // No WAV is created under this name. The path just tells the reader where to look for the
    // sidecar.
    const auto wav = root.getChildFile ("Hostile.wav");
    const auto sidecar = root.getChildFile ("Hostile.tsmeta.json");
    tessel::sidecar::Recipe recipe;

    // Refused: too large, not JSON, no "edit" object; no file at all.
    for (const auto& text : { juce::String ("{\"edit\": {}, \"pad\": \"") + juce::String::repeatedString ("x", 70000) + "\"}",
                              juce::String ("not json"), juce::String ("{\"fx\": {}}"), juce::String ("[1, 2]") })
    {
        ASSERT_TRUE (sidecar.replaceWithText (text));
        EXPECT_FALSE (tessel::sidecar::readRecipeBeside (wav, 100, recipe)) << text.substring (0, 20);
    }
    sidecar.deleteFile();
    EXPECT_FALSE (tessel::sidecar::readRecipeBeside (wav, 100, recipe));

    // Read: unknown ids are Off, numbers land in their ranges, a knob that is
    // missing or not a number keeps its default.
    ASSERT_TRUE (sidecar.replaceWithText (R"({"name": "Hostile", "samples": 100, "edit": {"trimIn": -5, "trimOut": 1e30, "tailStart": "x",
        "pitchSemitones": 99, "routing": "no_such"},
        "fx": {"delay": {"model": "no_such_delay", "time": 5},
               "reverb": {"model": "velvet_hall", "decay": 7, "size": "big"}}})"));
    ASSERT_TRUE (tessel::sidecar::readRecipeBeside (wav, 100, recipe));
    EXPECT_EQ (recipe.trimIn, 0);
    // 1e30 does not fit an int, and converting it directly would be undefined in C++. The expected
    // result is the largest int.
    EXPECT_EQ (recipe.trimOut, std::numeric_limits<int>::max());
    EXPECT_EQ (recipe.tailStart, -1);
    EXPECT_EQ (recipe.pitchSemitones, 24.0);
    EXPECT_EQ (recipe.tailType, 0);
    EXPECT_EQ (recipe.delayType, 0);
    EXPECT_EQ (recipe.reverbType, ReverbType::velvetHall);
    const auto specs = getReverbParameterSpecs (ReverbType::velvetHall);
    // Knob positions are looked up by name because they depend on the reverb type. The two asserts
    // stop the test before a failed lookup is used as an index.
    const int decay = findKnobIndex (specs, "Decay", true);
    const int size = findKnobIndex (specs, "Size", true);
    ASSERT_GE (decay, 0);
    ASSERT_GE (size, 0);
    // Decay was given as 7 and lands on the knob's maximum, while the text given for size leaves
    // that knob at its default.
    EXPECT_EQ (recipe.reverbKnobs[decay], specs[(size_t) decay].maxValue);
    EXPECT_EQ (recipe.reverbKnobs[size], specs[(size_t) size].defaultValue);
}

TEST_F (Sidecar, APrintRestoredFromASessionIsDescribedByWhatMadeIt)
{
    // A print made with a shimmer reverb and a pitch, then other settings.
    std::vector<float> input (24000);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = 0.5f * std::sin (0.03f * (float) i) * (i < 4800 ? 1.0f : 0.0f);
    processor.captureBuffer.recording = true;
    processor.captureBuffer.appendToCaptureBuffer (input.data(), input.data(), (int) input.size());
    processor.captureBuffer.recording = false;
    processor.captureToSourceSlot();
    processor.delayFlavor = 0;
    processor.reverbFlavor = ReverbType::shimmerVerb;
    processor.pitchSemis = 5.0f;
    processor.tailType = 5;
    processor.swellLengthBars = 1.0f;
    // The swell is built with the shimmer reverb, pitch 5 and tailType 5. The settings changed
    // right after it must not reach the print, which uses this finished build.
    ASSERT_TRUE (processor.buildSwellNow());
    processor.reverbFlavor = ReverbType::springVerb;
    processor.pitchSemis = -3.0f;
    processor.tailType = 0;
    const auto print = processor.printSwellToSlot();
    ASSERT_TRUE (print.succeeded());
    // Still 5, although tailType is 0 by now: the print took its routing from the build and not
    // from the current settings.
    EXPECT_EQ (processor.printSlots[0].routing, 5);

    // Restored into a new instance with other settings, and exported again.
    juce::MemoryBlock chunk;
    processor.getStateInformation (chunk);
    TesselProcessor restored;
    restored.prepareToPlay (48000.0, 512);
    restored.setStateInformation (chunk.getData(), (int) chunk.getSize());
    // The render thread restores the vault, as for a host: wait for it rather
    // than restore beside it.
    ASSERT_TRUE (waitForVaultRestore (restored));
    ASSERT_EQ (restored.printSlots[0].status, SlotStatus::print);
    // A third set of settings, different from both earlier ones, so a wrong result in the exported
    // sidecar shows where it came from.
    restored.reverbFlavor = ReverbType::plateVerb;
    restored.pitchSemis = 0.0f;
    restored.selectPrintSlot (0);
    ASSERT_TRUE (restored.buildSwellNow());
    // The export is made from a swell built on the restored print, and its sidecar must still name
    // the shimmer reverb, pitch 5 and the routing text for tailType 5.
    const auto again = readSidecar (juce::File (restored.exportSwellToLibrary()));
    EXPECT_EQ (again["fx"]["reverb"]["model"].toString(), juce::String (getReverbTypeId (ReverbType::shimmerVerb)));
    EXPECT_EQ ((double) again["edit"]["pitchSemitones"], 5.0);
    EXPECT_EQ (again["edit"]["routing"].toString(), "post_color");
}

TEST_F (Sidecar, ARestoredPrintTakesOnlyTheSidecarOfItsOwnFile)
{
    // Two prints made from one capture with different settings.
    std::vector<float> input (24000);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = 0.5f * std::sin (0.03f * (float) i) * (i < 4800 ? 1.0f : 0.0f);
    processor.captureBuffer.recording = true;
    processor.captureBuffer.appendToCaptureBuffer (input.data(), input.data(), (int) input.size());
    processor.captureBuffer.recording = false;
    processor.captureToSourceSlot();
    processor.swellLengthBars = 1.0f;
    processor.reverbFlavor = ReverbType::shimmerVerb;
    processor.pitchSemis = 5.0f;
    ASSERT_TRUE (processor.buildSwellNow());
    const auto first = processor.printSwellToSlot();
    processor.reverbFlavor = ReverbType::plateVerb;
    processor.pitchSemis = -7.0f;
    // Half the length of the first print, so the two files differ in sample count as well as in
    // recipe. The case that swaps the audio depends on this.
    processor.swellLengthBars = 0.5f;
    ASSERT_TRUE (processor.buildSwellNow());
    const auto second = processor.printSwellToSlot();
    ASSERT_TRUE (first.succeeded() && second.succeeded());
    ASSERT_EQ (first.slot, 0);
    ASSERT_EQ (second.slot, 1);
    const juce::File firstWav (first.path), secondWav (second.path);
    auto sidecarOf = [] (const juce::File& wav) { return wav.getSiblingFile (wav.getFileNameWithoutExtension() + ".tsmeta.json"); };
    // These are copies taken while the original processor still holds both prints, and each
    // restored processor is compared with them.
    const auto firstRecipe = processor.printSlots[0].recipe;
    const auto secondRecipe = processor.printSlots[1].recipe;
    juce::MemoryBlock chunk;
    processor.getStateInformation (chunk);
    // The first print's WAV and sidecar are kept in memory because the cases change them on disk.
    const auto firstWavBytes = [&] { juce::MemoryBlock b; firstWav.loadFileAsData (b); return b; }();
    const auto firstSidecarText = sidecarOf (firstWav).loadFileAsString();

    struct Case
    {
        const char* what;
        // An ASSERT that fails inside one of these functions returns from that function only. The
        // failure is recorded, but the loop carries on with the case.
        std::function<void()> change;
        bool firstHasRecipe;
    };
    const Case cases[] = {
        { "each print beside its own sidecar", [] {}, true },
        { "the second print's sidecar copied beside the first",
          [&] { ASSERT_TRUE (sidecarOf (secondWav).copyFileTo (sidecarOf (firstWav))); }, false },
        { "the first print's file written over by the second's audio (other length)",
          [&] { ASSERT_TRUE (secondWav.copyFileTo (firstWav)); }, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Undoes the change made by the previous case, so the cases do not depend on their order.
        // The second print's files need no reset because the cases only read them.
        ASSERT_TRUE (firstWav.replaceWithData (firstWavBytes.getData(), firstWavBytes.getSize()));
        ASSERT_TRUE (sidecarOf (firstWav).replaceWithText (firstSidecarText));
        c.change();

        TesselProcessor restored;
        restored.prepareToPlay (48000.0, 512);
        restored.setStateInformation (chunk.getData(), (int) chunk.getSize());
        ASSERT_TRUE (waitForVaultRestore (restored));
        ASSERT_EQ (restored.printSlots[0].status, SlotStatus::print);
        // A mismatch costs the print its recipe and nothing more: the slot is still restored as a
        // print, as the assert above requires.
        EXPECT_EQ (restored.printSlots[0].hasRecipe, c.firstHasRecipe);
        if (c.firstHasRecipe)
            EXPECT_TRUE (restored.printSlots[0].recipe == firstRecipe);
        else
            EXPECT_FALSE (restored.printSlots[0].recipe == secondRecipe) << "no mix of the other print's recipe";
        // Checked in each case, so trouble with one print's files must not affect the recipe of
        // its neighbour.
        ASSERT_TRUE (restored.printSlots[1].hasRecipe) << "the untouched print keeps its own";
        EXPECT_TRUE (restored.printSlots[1].recipe == secondRecipe);
    }
}
} // namespace
