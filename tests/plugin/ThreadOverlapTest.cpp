// The processor's threads working at once, as in a session: the audio thread
// plays, the host saves from its own thread, the render thread builds prints
// and live responses, and the message thread edits, previews, and restores
// a saved state. The ThreadSanitizer pass runs this to find unguarded data;
// every build checks that the output stays finite and the state stays readable.
#include "SwellTestKit.h"
#include "TemporaryMusicFolder.h"
#include "processor/TesselProcessor.h"
#include "vault/PluginState.h"
#include "vault/WavFileWriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <thread>
#include <vector>

namespace juce
{
// The framework's one-message pump of the system queue (Linux and Windows).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;

void pumpMessages()
{
    for (int i = 0; i < 100 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

juce::File writeTake (const juce::File& folder)
{
    juce::AudioBuffer<float> take (2, 9600);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < take.getNumSamples(); ++i)
            take.setSample (c, i, 0.4f * (float) std::sin (0.03 * i * (c + 1)));
    return tessel::writeStereoWav24 (take, take.getNumSamples(), rate, folder, "take");
}

TEST (ThreadOverlap, AudioHostRenderAndMessageWorkTogether)
{
    TemporaryMusicFolder music { "thread-overlap" };
    TesselProcessor processor;
    processor.setPlayConfigDetails (2, 2, rate, blockSize);
    processor.prepareToPlay (rate, blockSize);
    swelltest::neutralSettings (processor);
    swelltest::selectEngines (processor, 1, 1);
    processor.swellLengthBars = 0.5f;

    const auto take = writeTake (music.folder());
    ASSERT_TRUE (take.existsAsFile());
    ASSERT_TRUE (processor.loadSourceFile (0, take, -1, 0).isNotEmpty());
    ASSERT_TRUE (processor.loadSourceFile (1, take, 1000, 4000).isNotEmpty());
    juce::MemoryBlock savedWithVault;
    processor.getStateInformation (savedWithVault);

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::atomic<int> nonFiniteBlocks { 0 };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        int phase = 0;
        while (running.load())
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (c, i, 0.3f * (float) std::sin (0.05 * (phase + i)));
            phase += blockSize;
            processor.processBlock (buffer, midi);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    if (! std::isfinite (buffer.getSample (c, i)))
                    {
                        ++nonFiniteBlocks;
                        c = 2;
                        break;
                    }
            ++blocks;
            std::this_thread::sleep_for (std::chrono::microseconds (500));
        }
    });

    std::atomic<int> hostSaves { 0 };
    std::thread host ([&]
    {
        juce::MemoryBlock chunk;
        while (running.load())
        {
            processor.getStateInformation (chunk);
            if (tessel::state::holdsObject (tessel::state::parseDocument (chunk.getData(), chunk.getSize())))
                ++hostSaves;
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });

    for (int step = 0; step < 12; ++step)
    {
        processor.setParameterById ("live_mode", step % 4 < 2 ? 1.0f : 0.0f);
        processor.setParameterById ("live_time", (float) (step % 3));
        processor.setParameterById ("tail_type", (float) (step % 6));
        processor.setParameterById ("pitch_semis", step % 2 == 0 ? 0.0f : 3.0f);
        processor.selectSourceSlot (step % 2);
        processor.renameSlot (false, step % 2, "Take " + juce::String (step));

        switch (step % 4)
        {
            case 0: processor.playSourcePreview(); break;
            case 1: processor.playSwellPreview(); break;
            case 2: processor.playForwardPreview(); break;
            default: processor.previewLiveSwell(); break;
        }
        if (step % 3 == 0)
            processor.requestPrintRender (false);
        if (step % 5 == 4)
            processor.setStateInformation (savedWithVault.getData(), (int) savedWithVault.getSize());

        pumpMessages();
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
        processor.stopPreview();
    }

    // Let the render thread finish what was asked before the threads stop.
    EXPECT_TRUE (swelltest::waitUntil ([&]
    {
        pumpMessages();
        return ! processor.renderBusy.load() && ! processor.printRequested.load();
    }, 120000));
    running = false;
    audio.join();
    host.join();

    EXPECT_GT (blocks.load(), 0);
    EXPECT_GT (hostSaves.load(), 0);
    EXPECT_EQ (nonFiniteBlocks.load(), 0);
    juce::MemoryBlock finalState;
    processor.getStateInformation (finalState);
    EXPECT_TRUE (tessel::state::holdsObject (tessel::state::parseDocument (finalState.getData(), finalState.getSize())));
}

TEST (ThreadOverlap, HostSavesWhileTheSessionIsPreparedAgainAndRestored)
{
    // A host may save from its own thread at any time, also while the message
    // thread changes the rate (the vault is resampled) or restores a session.
    TemporaryMusicFolder music { "thread-overlap-rate" };
    TesselProcessor processor;
    processor.setPlayConfigDetails (2, 2, rate, blockSize);
    processor.prepareToPlay (rate, blockSize);
    const auto take = writeTake (music.folder());
    ASSERT_TRUE (processor.loadSourceFile (0, take, -1, 0).isNotEmpty());
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    std::atomic<bool> running { true };
    std::atomic<int> unreadableSaves { 0 };
    std::thread host ([&]
    {
        juce::MemoryBlock chunk;
        while (running.load())
        {
            processor.getStateInformation (chunk);
            if (! tessel::state::holdsObject (tessel::state::parseDocument (chunk.getData(), chunk.getSize())))
                ++unreadableSaves;
            std::this_thread::yield();
        }
    });

    for (int step = 0; step < 8; ++step)
    {
        processor.releaseResources();
        processor.prepareToPlay (step % 2 == 0 ? 44100.0 : rate, blockSize);
        if (step % 3 == 2)
            processor.setStateInformation (saved.getData(), (int) saved.getSize());
        pumpMessages();
    }
    running = false;
    host.join();

    EXPECT_EQ (unreadableSaves.load(), 0);
    EXPECT_EQ (processor.getSourceSlotName (0), "take");
    juce::MemoryBlock finalState;
    processor.getStateInformation (finalState);
    EXPECT_TRUE (finalState.toString().contains ("take.wav"));
}
} // namespace

TEST (ThreadOverlap, SlotNamesReadWhileTheRenderThreadRenamesThem)
{
    // The window reads slot names on the message thread while its renames run
    // on the render thread: every read sees one whole name, never a torn one.
    TemporaryMusicFolder music { "thread-overlap-names" };
    TesselProcessor processor;
    processor.prepareToPlay (rate, blockSize);
    const auto take = writeTake (music.folder());
    ASSERT_TRUE (processor.loadSourceFile (0, take, -1, 0).isNotEmpty());

    juce::String lastSourceName, lastPrintName;
    for (int i = 0; i < 400; ++i)
    {
        const auto name = juce::String (i % 2 == 0 ? "Alpha " : "Beta ") + juce::String (i);
        const bool isPrint = i % 3 == 0;
        (isPrint ? lastPrintName : lastSourceName) = name;
        processor.runOnRenderThread ([&processor, isPrint, name] { processor.renameSlot (isPrint, 0, name); });
    }

    const auto isWhole = [] (const juce::String& name, const juce::String& before)
    {
        return name == before || name.matchesWildcard ("Alpha *", false) || name.matchesWildcard ("Beta *", false);
    };
    int strangeReads = 0;
    const auto end = juce::Time::getMillisecondCounter() + 20000;
    while (processor.getPendingWindowJobs() > 0 && juce::Time::getMillisecondCounter() < end)
    {
        if (! isWhole (processor.getSourceSlotName (0), "take") || ! isWhole (processor.getPrintSlotName (0), {}))
            ++strangeReads;
    }
    ASSERT_EQ (processor.getPendingWindowJobs(), 0) << "the renames did not finish";
    EXPECT_EQ (strangeReads, 0);
    EXPECT_EQ (processor.getSourceSlotName (0), lastSourceName);
    EXPECT_EQ (processor.getPrintSlotName (0), lastPrintName);
}

// What a slot is about to receive is brought to the host's rate before
// slotMutex is taken: a prepare that comes during that conversion (a minute of
// audio per slot) goes through at once, and the conversion runs again at the
// rate it set.
TEST (ThreadOverlap, APrepareDuringARateConversionNeverWaitsAndTheConversionFollowsIt)
{
    TesselProcessor processor;
    processor.prepareToPlay (44100.0, blockSize);
    std::vector<double> ratesConverted;
    bool prepareReturned = false;
    auto lock = processor.lockSlotsAtCurrentRate ([&] (double convertTo)
    {
        ratesConverted.push_back (convertTo);
        if (ratesConverted.size() == 1)
        {
            // The host prepares at another rate from its own thread; a
            // generous guard, not a timing: a prepare that waited on the
            // lock would wait for good here.
            auto prepared = std::async (std::launch::async, [&processor] { processor.prepareToPlay (96000.0, blockSize); });
            prepareReturned = prepared.wait_for (std::chrono::seconds (60)) == std::future_status::ready;
        }
        return prepareReturned;
    });
    ASSERT_TRUE (prepareReturned) << "the prepare waited for the conversion";
    EXPECT_TRUE (lock.owns_lock());
    EXPECT_EQ (ratesConverted, (std::vector<double> { 44100.0, 96000.0 }));
    EXPECT_EQ (processor.sampleRate.load(), 96000.0);
}
