/*
 * Exercises the processor where files meet odd sample rates and where a live response swap gets
 * stuck. The fixture's two tests put audio straight into a source slot, export or print it, then
 * reopen the WAV from disk and compare its rate and length with the slot. The last test plays both
 * audio thread and render thread from one thread: it hands over three responses whose echoes sit
 * at different positions, stops calling processBlock during the crossfade to the second, and
 * identifies the response finally heard by where its echo lands.
 */
#include "platform/KnownFolders.h"
#include "processor/TesselProcessor.h"
#include "vault/UserFolders.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace
{
//==============================================================================
// Hosts running video pull-up or pull-down report rates that are not whole
// hertz. A WAV header holds whole hertz, so the file is written at the
// truncated rate; the write must still count as a success.
class PulledRateFiles : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The override outlives the processor of a test, so it is cleared here to keep later tests
        // from inheriting a folder that the next line deletes.
        tessel::platform::clearMusicFolderOverride();
        root.deleteRecursively();
    }

    static juce::AudioBuffer<float> ramp (int samples)
    {
        // The two channels differ on purpose: a sine of amplitude 0.5 on the left, a constant 0.25
        // on the right.
        juce::AudioBuffer<float> audio (2, samples);
        for (int i = 0; i < samples; ++i)
        {
            audio.setSample (0, i, 0.5f * std::sin (0.03f * (float) i));
            audio.setSample (1, i, 0.25f);
        }
        return audio;
    }

    // Returns -1 and leaves length untouched when the file cannot be read as WAV, so callers
    // preset length to -1 and both expectations then fail. The true flag makes createReaderFor
    // delete the stream if no reader can be made.
    static double headerRate (const juce::File& file, juce::int64& length)
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (file), true));
        if (reader == nullptr)
            return -1.0;
        length = reader->lengthInSamples;
        return reader->sampleRate;
    }

    // The random suffix gives each fixture object its own folder, so parallel or aborted runs do
    // not mix their files.
    juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("tessel-pulled-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
};

TEST_F (PulledRateFiles, SlotExportsAtFractionalRatesAreWrittenAtTheWholeHertzBelow)
{
    struct Case { double rate; double header; };
    // Rates are cut, not rounded: 44055.944 would round to 44056 but must read 44055. The two
    // whole rates must come back unchanged.
    const Case cases[] = { { 44055.944, 44055.0 }, { 44144.1, 44144.0 }, { 47952.0, 47952.0 }, { 48048.0, 48048.0 } };
    TesselProcessor processor;
    // The host rate stays at 48000 throughout, so a header of 44055 can only stem from the slot's
    // own rate.
    processor.prepareToPlay (48000.0, 512);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        auto& slot = processor.sourceSlots[0];
        slot.audio = ramp (777);
        slot.numSamples = 777;
        slot.status = SlotStatus::loadedSource;
        slot.name = "Take";
        slot.sampleRate = c.rate;

        const juce::File written (processor.exportSlotToWav (0, false, root));
        ASSERT_TRUE (written.existsAsFile());
        juce::int64 length = -1;
        EXPECT_EQ (headerRate (written, length), c.header);
        EXPECT_EQ (length, 777);
    }
}

TEST_F (PulledRateFiles, APrintAtAPulledDownHostRateLandsInAPrintSlot)
{
    // Has to precede the print, so that the print lands under root and is deleted with it.
    tessel::platform::setMusicFolderOverride (root.getChildFile ("Music"));
    TesselProcessor processor;
    processor.prepareToPlay (44055.944, 512);
    processor.delayFlavor = 0;
    processor.reverbFlavor = 0;
    processor.currentPreset = -1;
    processor.swellLengthBars = 1.0f;
    auto& source = processor.sourceSlots[0];
    source.audio = ramp (8000);
    source.numSamples = 8000;
    source.status = SlotStatus::loadedSource;
    source.name = "Source";
    source.sampleRate = 44055.944;
    processor.selectSourceSlot (0);

    const auto result = processor.printSwellToSlot();
    ASSERT_TRUE (result.succeeded());
    EXPECT_EQ (result.slot, 0);
    const juce::File file (result.path);
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_TRUE (file.getSiblingFile (file.getFileNameWithoutExtension() + ".tsmeta.json").existsAsFile());
    juce::int64 length = -1;
    EXPECT_EQ (headerRate (file, length), 44055.0);
    EXPECT_EQ (length, processor.printSlots[0].numSamples);
    EXPECT_EQ (processor.printSlots[0].status, SlotStatus::print);
}

//==============================================================================
// A host that stops calling processBlock in the middle of a swap: the render
// thread takes the stages over after its bounded wait. The abandoned
// crossfade must not linger, and the newest response must still end up heard.
TEST (LiveSwapTakeover, AStalledCrossfadeIsDroppedAndTheNewestResponseWins)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    // Long enough to hold all three echo positions used below: 300, 900 and 1500.
    constexpr int irLength = 2400;

    TesselProcessor processor;
    processor.prepareToPlay (rate, blockSize);
    processor.mix = 1.0f;
    processor.liveWet = 1.0f;
    processor.liveDry = 1.0f;
    processor.liveMode = true; // on the mirror only: no rebuild replaces our responses

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> block (2, blockSize);
    auto runBlock = [&] (float value)
    {
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (block.getWritePointer (c), value, blockSize);
        processor.processBlock (block, midi);
    };
    auto echoAt = [&] (int echo)
    {
        juce::AudioBuffer<float> ir (2, irLength);
        ir.clear();
        ir.setSample (0, echo, 0.5f);
        ir.setSample (1, echo, 0.5f);
        return ir;
    };
    // The generation is read afresh at each call, so every response is handed over under the
    // current one.
    auto install = [&] (int echo) { processor.installLiveImpulse (echoAt (echo), processor.livePrepareGeneration.load()); };

    install (300);
    // The convolution takes a response over in the background, so blocks keep running with short
    // sleeps until stage 0 plays it; the count bounds the wait.
    for (int b = 0; b < 3000 && ! processor.convolutionSlots[0].hasInstalledLatestResponse(); ++b)
    {
        runBlock (0.0f);
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    ASSERT_TRUE (processor.convolutionSlots[0].hasInstalledLatestResponse());

    install (900);
    // A negative position means no crossfade is running. The loop ends at the first block that
    // leaves one under way from stage 0 to stage 1.
    for (int b = 0; b < 3000 && processor.crossfadePosition.load() < 0; ++b)
    {
        runBlock (0.1f);
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    ASSERT_GE (processor.crossfadePosition.load(), 0);

    // The audio thread stalls mid-crossfade; the takeover comes after ~250 ms.
    install (1500);
    // The install ran on the thread that also drives processBlock, so no block could advance the
    // crossfade meanwhile and the call could return only through its bounded wait.
    EXPECT_TRUE (processor.newIRPending.load());

    runBlock (0.1f);
    EXPECT_EQ (processor.crossfadePosition.load(), -1) << "the abandoned crossfade lingers";
    // Stage 0 is still the active one: the swap to the 900 echo was dropped, not completed.
    EXPECT_EQ (processor.activeConvolutionSlot.load(), 0);

    for (int b = 0; b < 3000 && processor.newIRPending.load(); ++b)
    {
        runBlock (0.0f);
        // Sleeping helps only while the stage is still loading. After that the swap advances by
        // processed samples, so the blocks can run at full speed.
        if (! processor.convolutionSlots[1].hasInstalledLatestResponse())
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    ASSERT_FALSE (processor.newIRPending.load());
    EXPECT_EQ (processor.activeConvolutionSlot.load(), 1);

    // Only the newest echo is heard, at the shifter's delay plus its position.
    for (int b = 0; b < 10; ++b)
        runBlock (0.0f);
    std::vector<float> output;
    for (int b = 0; b < 8; ++b)
    {
        block.clear();
        // A single impulse at sample 10 makes the peak position readable: a leftover 900 echo
        // would peak 600 samples too early, a leftover 300 echo 1200 too early.
        if (b == 0)
            block.setSample (0, 10, 0.5f), block.setSample (1, 10, 0.5f);
        processor.processBlock (block, midi);
        output.insert (output.end(), block.getReadPointer (0), block.getReadPointer (0) + blockSize);
    }
    size_t peak = 0;
    for (size_t i = 1; i < output.size(); ++i)
        if (std::abs (output[i]) > std::abs (output[peak]))
            peak = i;
    EXPECT_EQ (peak, 10 + (size_t) processor.liveShifter.getDelay() + 1500);
}
} // namespace
