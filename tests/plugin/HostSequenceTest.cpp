// What a host does around a session, step by step in the orders hosts use:
// whatever the order and the timing, the next save is the loaded session plus
// the user's own edits, and taking the plug-in away never hangs or aborts.
#include "NamedPipe.h"
#include "SwellTestKit.h"
#include "TemporaryMusicFolder.h"
#include "VaultRestoreWait.h"
#include "processor/TesselProcessor.h"
#include "vault/FileNaming.h"
#include "vault/PluginState.h"
#include "vault/UserFolders.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <thread>
#include <vector>

namespace
{
juce::File writeToneWav (const juce::File& file, double rate, int numSamples, int channels)
{
    file.deleteFile();
    juce::AudioBuffer<float> audio (channels, numSamples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < numSamples; ++i)
            audio.setSample (c, i, 0.4f * (float) std::sin (0.031 * i + c) * (float) std::exp (-1.5 * i / rate));
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::OutputStream> stream = file.createOutputStream();
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, (unsigned int) channels, 24, {}, 0));
    if (writer != nullptr)
    {
        stream.release();
        writer->writeFromAudioSampleBuffer (audio, 0, numSamples);
    }
    return file;
}

juce::var parse (const juce::MemoryBlock& block)
{
    return juce::JSON::parse (block.toString());
}

// Two documents are the same session: the same keys with the same values,
// seconds equal to well within a sample at any rate.
void expectSameSession (const juce::var& actual, const juce::var& expected, const juce::String& where)
{
    if (expected.isArray())
    {
        ASSERT_TRUE (actual.isArray()) << where;
        ASSERT_EQ (actual.size(), expected.size()) << where;
        for (int i = 0; i < expected.size(); ++i)
            expectSameSession (actual[i], expected[i], where + "[" + juce::String (i) + "]");
    }
    else if (expected.getDynamicObject() != nullptr)
    {
        ASSERT_NE (actual.getDynamicObject(), nullptr) << where;
        const auto& expectedProps = expected.getDynamicObject()->getProperties();
        const auto& actualProps = actual.getDynamicObject()->getProperties();
        for (const auto& property : expectedProps)
        {
            EXPECT_TRUE (actualProps.contains (property.name)) << where << "." << property.name.toString() << " is missing";
            expectSameSession (actualProps[property.name], property.value, where + "." + property.name.toString());
        }
        for (const auto& property : actualProps)
            EXPECT_TRUE (expectedProps.contains (property.name)) << where << "." << property.name.toString() << " is new";
    }
    else if (expected.isDouble() || expected.isInt() || expected.isInt64())
    {
        EXPECT_NEAR ((double) actual, (double) expected, 1.0e-4) << where;
    }
    else
    {
        EXPECT_EQ (actual.toString(), expected.toString()) << where;
    }
}

juce::DynamicObject& objectAt (juce::var& document, const char* key)
{
    return *document.getProperty (key, {}).getDynamicObject();
}

// The host steps a row is made of.
enum class Step
{
    setState,         // the session arrives
    getState,         // a save: must be the session plus the edits so far
    prepare44,        // prepare-to-play at 44.1 kHz
    prepare96,        // ... at 96 kHz
    settle,           // the render thread has done all it was given
    startRender,      // the user creates a swell
    importFile,       // the user imports a file into source slot 3
    importRefused,    // ... while the vault is parked: refused, and said so
    armAndRecord,     // a capture armed and recording (audio blocks run)
    blocks,           // the host plays a few blocks
    storeCapture,     // the window stores a finished capture
    unmountSource,    // the session's source file is gone (a drive not mounted)
    deleteProcessor,  // the plug-in is taken away
    setLongState,     // a session of long files at 96 kHz arrives (its restore decodes for a while)
    startLongRender,  // the user creates a long swell (32 bars) and it is running
    queueRender,      // ... and asks for another one behind it
    release,          // release-resources
    swellBuilt,       // the swell is whole, at the rate of the last prepare
    holdRenderThread, // the render thread is busy with a job that waits for releaseRenderThread
    queuePrint,       // the window hands a Print to the render thread (it runs after what waits)
    releaseRenderThread,
    printWroteNothing, // the queued Print ran while the vault was parked: refused, said, nothing written
    pipeBesidePrint,  // the print's sidecar is a named pipe (no writer ever comes)
    deviceBesidePrint, // ... a link to /dev/zero (endless bytes)
    importPipe,       // the user imports a named pipe called x.wav: refused, and said so
    reopenWithPipeInPresets, // a host makes a new instance with a named pipe called x.json among the presets
    slowDrive         // every read of a file waits 100 ms, more than the work allowance in all (not work)
};

struct Row
{
    const char* name;
    std::vector<Step> steps;
    // Steps after which the user's own edits count towards the next save.
    bool importCounts = false;
};

void PrintTo (const Row& row, std::ostream* os)
{
    *os << row.name;
}

class HostSession : public ::testing::Test
{
protected:
    static constexpr double sessionRate = 44100.0;

    void SetUp() override
    {
        source = writeToneWav (folder.getChildFile ("source.wav"), sessionRate, 132300, 2); // 3 s
        other = writeToneWav (folder.getChildFile ("other.wav"), 48000.0, 24000, 1);
        makeSession();
    }

    // A session made the way a user makes one: a source with its region and
    // tail marker, a swell with its own markers and fades, a print.
    void makeSession()
    {
        TesselProcessor author;
        author.prepareToPlay (sessionRate, 512);
        swelltest::neutralSettings (author);
        swelltest::selectEngines (author, 0, 2);
        ASSERT_TRUE (author.loadSourceFile (0, source, 0, 0).isNotEmpty());
        author.trimIn = 8820;    // 0.2 s
        author.trimOut = 70560;  // 1.6 s
        author.tailStart = 22050; // 0.5 s
        ASSERT_TRUE (author.buildSwellNow());
        ASSERT_TRUE (author.printSwellToSlot().succeeded());
        author.swellTrimIn = 4410;   // 0.1 s
        author.swellTrimOut = 39690; // 0.9 s
        author.fadeInSamples = 2205;  // 0.05 s
        author.fadeOutSamples = 4410; // 0.1 s
        author.getStateInformation (sessionChunk);
        session = parse (sessionChunk);
        ASSERT_TRUE (session.isObject());
        ASSERT_NEAR ((double) session["vault"]["swellLenSec"], 2.0, 1.0e-9) << "1 bar at 120 BPM";
    }

    // The session plus what the row's user did.
    juce::var expectedSession (bool imported, bool sourceMissing) const
    {
        auto expected = juce::JSON::parse (juce::JSON::toString (session));
        auto& vault = objectAt (expected, "vault");
        if (sourceMissing)
        {
            // Shown as missing and holding no audio; everything else as it was.
            auto* item = vault.getProperty ("sources")[0].getDynamicObject();
            item->setProperty ("status", 4);
            item->setProperty ("seconds", 0.0);
        }
        if (! imported)
            return expected;
        vault.setProperty ("activeSource", 3);
        vault.setProperty ("trimInSec", 0.0);
        vault.setProperty ("trimOutSec", 0.5);
        vault.setProperty ("tailStartSec", -1.0);
        auto item = std::make_unique<juce::DynamicObject>();
        item->setProperty ("slot", 3);
        item->setProperty ("name", "other");
        item->setProperty ("status", 1);
        item->setProperty ("file", other.getFullPathName());
        item->setProperty ("start", 0);
        item->setProperty ("len", 0);
        item->setProperty ("seconds", 0.5);
        item->setProperty ("fileRate", 48000.0);
        item->setProperty ("fileChannels", 1);
        item->setProperty ("fileFrames", 24000);
        vault.getProperty ("sources").getArray()->add (juce::var (item.release()));
        return expected;
    }

    void processBlocks (TesselProcessor& p, int count)
    {
        juce::AudioBuffer<float> block (2, 512);
        juce::MidiBuffer midi;
        for (int b = 0; b < count; ++b)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                    block.setSample (c, i, 0.3f * (float) std::sin (0.02 * (b * 512 + i)));
            p.processBlock (block, midi);
        }
    }

    // Runs a host's call on a thread of its own and waits for it with a guard
    // against a hang (not a timing): a call that never returns fails here
    // instead of stopping the whole run.
    static bool returnsOnHostThread (std::function<void()> call)
    {
        auto done = std::make_shared<std::promise<void>>();
        auto finished = done->get_future();
        std::thread host ([done, call = std::move (call)]
        {
            call();
            done->set_value();
        });
        const bool returned = finished.wait_for (std::chrono::seconds (120)) == std::future_status::ready;
        if (returned)
            host.join();
        else
            host.detach();
        return returned;
    }

    // A prepare never waits for a render.
    static void prepareGuarded (TesselProcessor& p, double rate)
    {
        EXPECT_TRUE (returnsOnHostThread ([&p, rate] { p.prepareToPlay (rate, 512); })) << "prepare-to-play did not return";
    }

    static void deleteGuarded (std::unique_ptr<TesselProcessor>& processor)
    {
        EXPECT_TRUE (returnsOnHostThread ([doomed = processor.release()] { delete doomed; }))
            << "deleting the plug-in did not return";
    }

    // A named pipe made for a step; nothing may ever wait on it.
    bool makePipe (const juce::File& file)
    {
        file.deleteFile();
        pipes.push_back (std::make_unique<NamedPipe> (file));
        return pipes.back()->wasMade();
    }

    void TearDown() override
    {
        for (const auto& pipe : pipes)
            EXPECT_FALSE (pipe->wasWaitedOn()) << pipe->getFile().getFileName() << " was opened in a way that waits for a writer";
    }

    TemporaryMusicFolder temporaryMusic { "host-sequence" };
    const juce::File& folder = temporaryMusic.folder();
    juce::File source, other;
    juce::MemoryBlock sessionChunk;
    juce::var session;
    std::vector<std::unique_ptr<NamedPipe>> pipes;
};

class HostSequence : public HostSession, public ::testing::WithParamInterface<Row>
{
};

TEST_P (HostSequence, TheNextSaveIsTheSessionPlusTheUsersEdits)
{
    const auto& row = GetParam();

    auto processor = std::make_unique<TesselProcessor>();
    processor->captureTransport.captureMode = CaptureTransport::manual;
    bool imported = false, sourceMissing = false;
    int stepIndex = 0;
    const juce::File unmounted = source.getSiblingFile ("source.unmounted");
    // A job on the render thread waits on this until released (or, so that
    // nothing hangs, for at most two minutes).
    auto renderThreadHeld = std::make_shared<std::promise<void>>();
    const auto heldUntil = renderThreadHeld->get_future().share();
    struct QueuedPrint
    {
        TesselProcessor::PrintResult result;
        std::atomic<bool> done { false };
    };
    auto queuedPrint = std::make_shared<QueuedPrint>();
    auto filesWritten = [this]
    {
        const auto captures = temporaryMusic.music().getChildFile ("Tessel").getChildFile ("Captures");
        return captures.getNumberOfChildFiles (juce::File::findFiles, "*");
    };
    int filesBeforePrint = 0;

    for (const auto step : row.steps)
    {
        SCOPED_TRACE ("step " + juce::String (stepIndex++).toStdString());
        auto& p = *processor;
        switch (step)
        {
            case Step::setState:
                p.setStateInformation (sessionChunk.getData(), (int) sessionChunk.getSize());
                break;
            case Step::getState:
            {
                juce::MemoryBlock saved;
                p.getStateInformation (saved);
                expectSameSession (parse (saved), expectedSession (imported && row.importCounts, sourceMissing), "state");
                break;
            }
            case Step::prepare44: prepareGuarded (p, 44100.0); break;
            case Step::prepare96: prepareGuarded (p, 96000.0); break;
            case Step::settle:
                ASSERT_TRUE (waitForVaultRestore (p));
                ASSERT_TRUE (swelltest::waitUntil ([&p] { return ! p.printRequested.load() && ! p.printRendering.load()
                                                                 && p.getPendingWindowJobs() == 0; },
                                                   120000));
                break;
            case Step::startRender: p.requestPrintRender (false); break;
            case Step::importFile:
            {
                juce::String reason;
                EXPECT_TRUE (p.loadSourceFile (3, other, 0, 0, &reason).isNotEmpty()) << reason;
                imported = true;
                break;
            }
            case Step::importRefused:
            {
                juce::String reason;
                EXPECT_TRUE (p.loadSourceFile (3, other, 0, 0, &reason).isEmpty());
                EXPECT_TRUE (reason.endsWith (TesselProcessor::restoringRefusal)) << "the user is told why";
                break;
            }
            case Step::armAndRecord:
                p.armCapture();
                processBlocks (p, 8);
                EXPECT_EQ (p.captureTransport.captureState.load(), (int) CaptureTransport::recording);
                break;
            case Step::blocks: processBlocks (p, 4); break;
            case Step::storeCapture:
            {
                // What the window does with a finished capture (or one a restore ended).
                p.captureTransport.stopRequested = true;
                processBlocks (p, 1);
                const auto result = p.captureToSourceSlot();
                EXPECT_FALSE (result.stored()) << "a capture of the replaced session is not stored over the restored one";
                EXPECT_TRUE (result.endedByRestore);
                EXPECT_TRUE (p.captureEndedByRestore.load()) << "the window can say so";
                EXPECT_EQ (p.captureTransport.captureState.load(), (int) CaptureTransport::idle);
                break;
            }
            case Step::unmountSource:
                ASSERT_TRUE (source.moveFileTo (unmounted));
                sourceMissing = true;
                break;
            case Step::setLongState:
            {
                // One source and one print of 60 s each at 96 kHz, made here.
                const auto longSource = writeToneWav (folder.getChildFile ("long-source.wav"), 96000.0, 96000 * 60, 2);
                const auto longPrint = writeToneWav (folder.getChildFile ("long-print.wav"), 96000.0, 96000 * 60, 2);
                const auto text = R"({"stateVersion": 2, "vault": {"sources": [{"slot": 0, "file": )"
                                  + juce::JSON::toString (longSource.getFullPathName())
                                  + R"(}], "prints": [{"slot": 0, "file": )"
                                  + juce::JSON::toString (longPrint.getFullPathName()) + "}]}}";
                p.setStateInformation (text.toRawUTF8(), (int) text.getNumBytesAsUTF8());
                break;
            }
            case Step::startLongRender:
                p.printDone = false; // the window took every earlier one
                p.swellLengthBars = 32.0f;
                p.requestPrintRender (false);
                ASSERT_TRUE (swelltest::waitUntil ([&p] { return p.printRendering.load() && ! p.printRequested.load(); }));
                break;
            case Step::holdRenderThread:
                p.runOnRenderThread ([heldUntil] { heldUntil.wait_for (std::chrono::minutes (2)); });
                break;
            case Step::queuePrint:
                filesBeforePrint = filesWritten();
                p.runOnRenderThread ([&p, queuedPrint]
                {
                    queuedPrint->result = p.printSwellToSlot();
                    queuedPrint->done = true;
                });
                break;
            case Step::releaseRenderThread: renderThreadHeld->set_value(); break;
            case Step::printWroteNothing:
                ASSERT_TRUE (queuedPrint->done.load());
                EXPECT_FALSE (queuedPrint->result.succeeded());
                EXPECT_EQ (queuedPrint->result.slot, -1);
                EXPECT_EQ (queuedPrint->result.refusal, TesselProcessor::PrintResult::Refusal::vaultRestoring)
                    << "the window can say why";
                EXPECT_EQ (filesWritten(), filesBeforePrint) << "a file of the replaced session was left behind";
                break;
            case Step::queueRender: p.requestPrintRender (false); break;
            case Step::release: p.releaseResources(); break;
            case Step::swellBuilt:
                // Whatever stopped on the way, the swell asked for last is built
                // whole at this rate, and the window is told it is done.
                EXPECT_TRUE (p.swellReady.load());
                EXPECT_EQ (p.lastRenderStop.load(), TesselProcessor::RenderStop::none);
                EXPECT_EQ (p.swellSampleRate.load(), p.sampleRate.load());
                EXPECT_TRUE (p.printDone.load());
                break;
            case Step::deleteProcessor:
                deleteGuarded (processor);
                return;
            case Step::pipeBesidePrint:
            case Step::deviceBesidePrint:
            {
                const auto sidecar = tessel::naming::sidecarFileFor (juce::File (session["vault"]["prints"][0]["file"].toString()));
                ASSERT_TRUE (sidecar.deleteFile());
                if (step == Step::pipeBesidePrint ? ! makePipe (sidecar) : ! juce::File ("/dev/zero").createSymbolicLink (sidecar, true))
                    GTEST_SKIP() << "no named pipes or links to devices here";
                break;
            }
            case Step::importPipe:
            {
                if (! makePipe (folder.getChildFile ("x.wav")))
                    GTEST_SKIP() << "no named pipes here";
                juce::String reason;
                EXPECT_TRUE (p.loadSourceFile (3, folder.getChildFile ("x.wav"), 0, 0, &reason).isEmpty());
                EXPECT_EQ (reason, "\"x.wav\": it is a pipe, not a file");
                break;
            }
            case Step::reopenWithPipeInPresets:
            {
                ASSERT_TRUE (tessel::getPresetsFolder().createDirectory());
                if (! makePipe (tessel::getPresetsFolder().getChildFile ("x.json")))
                    GTEST_SKIP() << "no named pipes here";
                processor = std::make_unique<TesselProcessor>();
                processor->captureTransport.captureMode = CaptureTransport::manual;
                processor->rescanUserPresets();
                break;
            }
            case Step::slowDrive:
                p.decodeLimits.beforeEachRead = [] { std::this_thread::sleep_for (std::chrono::milliseconds (100)); };
                p.decodeLimits.baseSeconds = 0.5;
                p.decodeLimits.maxSeconds = 0.5;
                break;
        }
    }
}

using S = Step;
const Row rows[] = {
    { "SaveRightAfterLoad", { S::setState, S::getState } },
    { "LoadBeforeFirstPrepare", { S::setState, S::getState, S::prepare44, S::settle, S::getState } },
    { "LoadThenPrepareAtAnotherRateWhileTheRestoreWaits", { S::setState, S::prepare96, S::settle, S::getState } },
    { "PrepareAtAnotherRateAfterTheRestoreFinished",
      { S::prepare44, S::setState, S::settle, S::prepare96, S::getState, S::settle, S::getState } },
    { "RenderAfterARateChange",
      { S::prepare44, S::setState, S::settle, S::prepare96, S::startRender, S::settle, S::getState } },
    { "RateChangeAfterARenderSavedBeforeAndAfterTheRebuild",
      { S::prepare44, S::setState, S::settle, S::startRender, S::settle, S::getState, S::prepare96, S::getState,
        S::settle, S::getState } },
    { "RenderAndRateChangeWithAudioRunning",
      { S::prepare44, S::setState, S::blocks, S::startRender, S::blocks, S::prepare96, S::blocks, S::settle,
        S::getState } },
    { "ImportWhileTheVaultIsParkedIsRefused",
      { S::setState, S::importRefused, S::prepare44, S::settle, S::getState } },
    { "ImportAfterTheRestoreIsTheUsersEdit",
      { S::prepare44, S::setState, S::settle, S::importFile, S::getState }, true },
    { "ImportedThenPreparedAtAnotherRate",
      { S::prepare44, S::setState, S::settle, S::importFile, S::prepare96, S::settle, S::getState }, true },
    { "MissingSourceKeepsItsRegion",
      { S::unmountSource, S::prepare44, S::setState, S::settle, S::getState, S::prepare96, S::getState } },
    { "CaptureRecordingWhenTheSessionLoads",
      { S::prepare44, S::armAndRecord, S::setState, S::blocks, S::storeCapture, S::settle, S::getState } },
    { "CaptureRecordingWhenTheSessionLoadsBeforeAnyBlock",
      { S::prepare44, S::armAndRecord, S::setState, S::storeCapture, S::settle, S::getState } },
    { "DeleteRightAfterLoad", { S::prepare44, S::setState, S::deleteProcessor } },
    { "DeleteWithTheVaultParked", { S::setState, S::deleteProcessor } },
    { "DeleteWhileARenderRuns", { S::prepare44, S::setState, S::settle, S::startRender, S::deleteProcessor } },
    { "DeleteWhileARestoreDecodes", { S::prepare96, S::setState, S::blocks, S::deleteProcessor } },
    { "DeleteWhileALongRestoreDecodes", { S::prepare96, S::setLongState, S::deleteProcessor }, false },
    { "DeleteWhileALongRenderRuns",
      { S::prepare44, S::setState, S::settle, S::startLongRender, S::deleteProcessor }, false },
    { "RenderRunningWhenTheSessionLoads",
      { S::prepare44, S::setState, S::settle, S::startLongRender, S::setState, S::settle, S::getState }, false },
    // The host loads while a Print waits for the render thread: it runs
    // between the session's settings and its vault, and writes nothing.
    { "PrintQueuedBeforeTheSessionLoads",
      { S::prepare44, S::setState, S::settle, S::startRender, S::settle, S::holdRenderThread, S::queuePrint,
        S::setState, S::releaseRenderThread, S::settle, S::printWroteNothing, S::getState } },
    { "PipeBesideAPrint", { S::pipeBesidePrint, S::prepare44, S::setState, S::settle, S::getState } },
    { "DeviceBesideAPrint", { S::deviceBesidePrint, S::prepare44, S::setState, S::settle, S::getState } },
    { "PipeImported", { S::prepare44, S::setState, S::settle, S::importPipe, S::getState } },
    { "PipeInThePresetsFolder", { S::reopenWithPipeInPresets, S::prepare44, S::setState, S::settle, S::getState } },
    { "RestoreFromASlowDrive", { S::slowDrive, S::prepare44, S::setState, S::settle, S::getState } },
    { "DeleteWhileARestoreWaitsOnASlowDrive", { S::slowDrive, S::prepare96, S::setLongState, S::deleteProcessor } },
    { "DeleteWhileALongRenderRunsWithAnotherQueued",
      { S::prepare44, S::setState, S::settle, S::startLongRender, S::queueRender, S::deleteProcessor } },
    { "PrepareAtTheSameRateWhileALongRenderRuns",
      { S::prepare44, S::setState, S::settle, S::startLongRender, S::prepare44, S::settle, S::swellBuilt } },
    { "PrepareAtAnotherRateWhileALongRenderRuns",
      { S::prepare44, S::setState, S::settle, S::startLongRender, S::prepare96, S::settle, S::swellBuilt } },
    { "PrepareAfterReleaseWhileALongRenderRuns",
      { S::prepare44, S::setState, S::settle, S::startLongRender, S::release, S::prepare44, S::settle, S::swellBuilt } },
    { "PrepareWhileALongRenderRunsWithAnotherQueued",
      { S::prepare44, S::setState, S::settle, S::startLongRender, S::queueRender, S::prepare96, S::settle, S::swellBuilt } },
};

INSTANTIATE_TEST_SUITE_P (Sequences, HostSequence, ::testing::ValuesIn (rows),
                          [] (const ::testing::TestParamInfo<Row>& param) { return std::string (param.param.name); });

TEST_F (HostSession, AMissingSourceKeepsItsRegionUntilTheDriveIsBackOrTheUserMovesOn)
{
    const auto unmounted = source.getSiblingFile ("source.unmounted");
    ASSERT_TRUE (source.moveFileTo (unmounted));
    juce::MemoryBlock savedWhileMissing, savedAfterMovingOn;
    {
        TesselProcessor processor;
        processor.prepareToPlay (48000.0, 512);
        processor.setStateInformation (sessionChunk.getData(), (int) sessionChunk.getSize());
        ASSERT_TRUE (waitForVaultRestore (processor));
        ASSERT_EQ (processor.sourceSlots[0].status, SlotStatus::missingFile);
        processor.getStateInformation (savedWhileMissing);

        processor.selectSourceSlot (1);
        processor.selectSourceSlot (0);
        processor.getStateInformation (savedAfterMovingOn);
    }
    const auto vault = parse (savedWhileMissing)["vault"];
    EXPECT_NEAR ((double) vault["trimInSec"], 0.2, 1.0e-9);
    EXPECT_NEAR ((double) vault["trimOutSec"], 1.6, 1.0e-9);
    EXPECT_NEAR ((double) vault["tailStartSec"], 0.5, 1.0e-9);
    EXPECT_NEAR ((double) parse (savedAfterMovingOn)["vault"]["trimOutSec"], 0.0, 1.0e-9)
        << "a region the user left is the session's no longer";

    // The drive is back: the save made meanwhile brings the region back with the file.
    ASSERT_TRUE (unmounted.moveFileTo (source));
    TesselProcessor reopened;
    reopened.prepareToPlay (44100.0, 512);
    reopened.setStateInformation (savedWhileMissing.getData(), (int) savedWhileMissing.getSize());
    ASSERT_TRUE (waitForVaultRestore (reopened));
    EXPECT_EQ (reopened.sourceSlots[0].status, SlotStatus::loadedSource);
    EXPECT_EQ (reopened.trimIn.load(), 8820);
    EXPECT_EQ (reopened.trimOut.load(), 70560);
    EXPECT_EQ (reopened.tailStart.load(), 22050);
}

TEST_F (HostSession, AFileOnADriveTooSlowIsKeptAsAMissingOneIsButNotCalledMissing)
{
    juce::MemoryBlock savedWhileSlow;
    {
        TesselProcessor processor;
        processor.prepareToPlay (48000.0, 512);
        // The drive takes longer for one read than its allowance for the whole file.
        processor.decodeLimits.beforeEachRead = [] { std::this_thread::sleep_for (std::chrono::milliseconds (100)); };
        processor.decodeLimits.readBaseSeconds = 0.05;
        processor.decodeLimits.readBytesPerSecondAllowance = 1.0e30;
        processor.setStateInformation (sessionChunk.getData(), (int) sessionChunk.getSize());
        ASSERT_TRUE (waitForVaultRestore (processor));

        const auto& slot = processor.sourceSlots[0];
        EXPECT_EQ (slot.status, SlotStatus::missingFile);
        EXPECT_EQ (slot.filePath, source.getFullPathName());
        EXPECT_EQ (slot.numSamples, 0);
        EXPECT_EQ (processor.countMissingFileSlots(), 0) << "the files are there";
        EXPECT_EQ (processor.describeUnreadFileSlots().joinIntoString (" | "),
                   "Source Slot 1 - \"source.wav\": its drive is too slow | Print Slot 1 - \""
                       + juce::File (session["vault"]["prints"][0]["file"].toString()).getFileName() + "\": its drive is too slow");
        processor.getStateInformation (savedWhileSlow);
    }
    const auto vault = parse (savedWhileSlow)["vault"];
    EXPECT_EQ ((int) vault["sources"][0]["status"], 4);
    EXPECT_EQ (vault["sources"][0]["file"].toString(), source.getFullPathName());
    EXPECT_NEAR ((double) vault["trimInSec"], 0.2, 1.0e-9) << "the region is held as for a missing file";
    EXPECT_NEAR ((double) vault["trimOutSec"], 1.6, 1.0e-9);

    // At the drive's normal speed the save made meanwhile reads everything back.
    TesselProcessor reopened;
    reopened.prepareToPlay (44100.0, 512);
    reopened.setStateInformation (savedWhileSlow.getData(), (int) savedWhileSlow.getSize());
    ASSERT_TRUE (waitForVaultRestore (reopened));
    EXPECT_EQ (reopened.sourceSlots[0].status, SlotStatus::loadedSource);
    EXPECT_EQ (reopened.printSlots[0].status, SlotStatus::print);
    EXPECT_EQ (reopened.trimOut.load(), 70560);
    EXPECT_TRUE (reopened.describeUnreadFileSlots().isEmpty());
}

TEST_F (HostSession, AFileReplacedByAnotherOfTheSameNameIsLoadedAndNamed)
{
    struct Case
    {
        const char* what;
        std::function<void()> change;
        bool dropFacts; // a session saved before files were described
        int changedBits;
        int numSamples;
    };
    const Case cases[] = {
        { "the same file", [] {}, false, 0, 132300 },
        { "3 s stereo at 44.1 kHz replaced by 1 s mono at 48 kHz",
          [this] { writeToneWav (source, 48000.0, 48000, 1); }, false, 1, 44100 },
        { "only its length changed", [this] { writeToneWav (source, 44100.0, 88200, 2); }, false, 1, 88200 },
        { "replaced, in a session that does not describe its files",
          [this] { writeToneWav (source, 48000.0, 48000, 1); }, true, 0, 44100 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        writeToneWav (source, sessionRate, 132300, 2);
        c.change();
        auto document = parse (sessionChunk);
        if (c.dropFacts)
            for (auto& item : *document["vault"]["sources"].getArray())
                for (const auto* key : { "fileRate", "fileChannels", "fileFrames" })
                    item.getDynamicObject()->removeProperty (key);
        const auto text = juce::JSON::toString (document);

        TesselProcessor processor;
        processor.prepareToPlay (44100.0, 512);
        processor.setStateInformation (text.toRawUTF8(), (int) text.getNumBytesAsUTF8());
        ASSERT_TRUE (waitForVaultRestore (processor));
        EXPECT_EQ (processor.sourceSlots[0].status, SlotStatus::loadedSource);
        EXPECT_EQ (processor.sourceSlots[0].numSamples, c.numSamples);
        EXPECT_EQ (processor.changedFileSlots.load(), c.changedBits);

        // The next save describes the file as it is now.
        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        const auto item = parse (saved)["vault"]["sources"][0];
        const double fileRate = c.numSamples == 44100 ? 48000.0 : 44100.0;
        EXPECT_EQ ((double) item["fileRate"], fileRate);
        EXPECT_EQ ((int) item["fileChannels"], fileRate == 48000.0 ? 1 : 2);
    }
}
} // namespace
