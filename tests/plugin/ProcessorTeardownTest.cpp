// A host may delete the plug-in whatever it is doing. The destructor asks
// every job to stop and waits for the render thread and the preview worker to
// end before any member goes, so nothing is destroyed under a running job and
// no thread is ever killed. (How long it takes is measured by TesselTeardownBench.)
#include "TeardownScenarios.h"
#include "TemporaryMusicFolder.h"
#include "readers/AudioFileLoader.h"
#include "vault/UserFolders.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

namespace
{
// Runs a host's call on a thread of its own, as a host's thread would; false
// when it has not returned after a minute (a hang, not a slow call).
bool returnsOnHostThread (std::function<void()> call)
{
    std::packaged_task<void()> task (std::move (call));
    auto done = task.get_future();
    std::thread host (std::move (task));
    const bool returned = done.wait_for (std::chrono::minutes (1)) == std::future_status::ready;
    if (returned)
        host.join();
    else
        host.detach();
    return returned;
}

bool deleteReturns (std::unique_ptr<TesselProcessor> processor)
{
    return returnsOnHostThread ([doomed = processor.release()] { delete doomed; });
}
} // namespace

class ProcessorTeardown : public ::testing::TestWithParam<teardown::Scenario>
{
protected:
    void TearDown() override
    {
        for (const auto& pipe : teardown::namedPipes())
            EXPECT_FALSE (pipe->wasWaitedOn()) << pipe->getFile().getFileName() << " was opened in a way that waits for a writer";
        teardown::namedPipes().clear();
    }

    TemporaryMusicFolder temporaryMusic { "teardown" };
};

TEST_P (ProcessorTeardown, DeletingWhileItsWorkRunsStopsTheWorkAndReturns)
{
    auto processor = std::make_unique<TesselProcessor>();
    processor->prepareToPlay (44100.0, 512);
    swelltest::neutralSettings (*processor);
    ASSERT_TRUE (GetParam().start (*processor, temporaryMusic.folder())) << "the work never started";
    EXPECT_TRUE (deleteReturns (std::move (processor)));
}

TEST_P (ProcessorTeardown, DeletingRightAfterTheWorkWasAskedForReturns)
{
    // The same requests with the deletion straight after: whatever point the
    // work has reached, including not started at all.
    auto processor = std::make_unique<TesselProcessor>();
    processor->prepareToPlay (48000.0, 64);
    swelltest::neutralSettings (*processor);
    auto scenario = GetParam();
    std::thread starter ([&] { scenario.start (*processor, temporaryMusic.folder()); });
    starter.join();
    EXPECT_TRUE (deleteReturns (std::move (processor)));
}

INSTANTIATE_TEST_SUITE_P (EveryJob, ProcessorTeardown, ::testing::ValuesIn (teardown::scenarios()),
                          [] (const ::testing::TestParamInfo<teardown::Scenario>& param)
                          {
                              std::string name;
                              for (char c : param.param.name)
                                  if (std::isalnum ((unsigned char) c))
                                      name += c;
                              return name.substr (0, 40);
                          });

//==============================================================================
// Every job ends by its stop request, not by running to its end: a stop that
// is never raised fails here, however quickly the delete returns.
namespace
{
using RenderStop = TesselProcessor::RenderStop;

std::unique_ptr<TesselProcessor> preparedProcessor (double rate = 44100.0)
{
    auto processor = std::make_unique<TesselProcessor>();
    processor->prepareToPlay (rate, 512);
    swelltest::neutralSettings (*processor);
    return processor;
}

bool prepareReturns (TesselProcessor& processor, double rate, bool releaseFirst)
{
    return returnsOnHostThread ([&processor, rate, releaseFirst]
    {
        if (releaseFirst)
            processor.releaseResources();
        processor.prepareToPlay (rate, 256);
    });
}

// Where a delete lands in a long render: before its job begins, as it
// begins, and a while into it (the render takes seconds).
struct RenderPoint
{
    const char* name;
    bool waitUntilBegun;
    int thenMs;
};

void PrintTo (const RenderPoint& point, std::ostream* os) { *os << point.name; }

class DeleteDuringALongRender : public ::testing::TestWithParam<RenderPoint>
{
protected:
    TemporaryMusicFolder temporaryMusic { "teardown" };
};

class PrepareDuringALongRender : public ::testing::TestWithParam<RenderPoint>
{
protected:
    TemporaryMusicFolder temporaryMusic { "teardown" };
};
} // namespace

TEST_P (DeleteDuringALongRender, EndsTheRenderByItsStopRequestAndRunsNothingQueued)
{
    const auto point = GetParam();
    auto processor = preparedProcessor();
    swelltest::selectEngines (*processor, 2, 3);
    teardown::setUpLongRender (*processor);
    const auto first = teardown::runRenderJob (*processor);
    const auto second = teardown::runRenderJob (*processor); // queued behind it
    if (point.waitUntilBegun)
    {
        ASSERT_TRUE (swelltest::waitUntil ([&first] { return first->begun.load(); }));
    }
    std::this_thread::sleep_for (std::chrono::milliseconds (point.thenMs));

    // A render that has ended by itself before the delete proves nothing
    // either way (a very fast machine): only the ones running are judged.
    const bool firstEndedBefore = first->ended.load();
    ASSERT_TRUE (deleteReturns (std::move (processor)));
    if (first->begun.load() && ! firstEndedBefore)
    {
        EXPECT_TRUE (first->ended.load());
        EXPECT_EQ (first->renderStop.load(), RenderStop::closing) << "the render ran to its end";
        EXPECT_FALSE (first->swellReady.load()) << "a stopped render keeps nothing";
    }
    if (! firstEndedBefore)
    {
        EXPECT_FALSE (second->begun.load()) << "a render still queued when the plug-in closes is dropped";
    }
}

INSTANTIATE_TEST_SUITE_P (Points, DeleteDuringALongRender,
                          ::testing::Values (RenderPoint { "AsItIsAskedFor", false, 0 },
                                             RenderPoint { "AsItBegins", true, 0 },
                                             RenderPoint { "AFewHundredMillisecondsIn", true, 300 },
                                             RenderPoint { "WellIn", true, 900 }),
                          [] (const ::testing::TestParamInfo<RenderPoint>& param) { return std::string (param.param.name); });

// A prepare stops a render (what it makes belongs to the old rate or block
// size) instead of waiting for it, and asks for it again. (That the swell
// asked for again is built whole at the new rate: HostSequenceTest.)
TEST_P (PrepareDuringALongRender, StopsTheRenderAndAsksForItAgain)
{
    struct HostPrepare
    {
        const char* name;
        double rate;
        bool releaseFirst;
    };
    const HostPrepare prepares[] = { { "same rate", 44100.0, false },
                                     { "another rate", 48000.0, false },
                                     { "after releaseResources", 44100.0, true } };
    const auto point = GetParam();
    for (const auto& prepare : prepares)
    {
        SCOPED_TRACE (prepare.name);
        auto processor = preparedProcessor();
        auto& p = *processor;
        swelltest::selectEngines (p, 2, 3);
        teardown::setUpLongRender (p);
        const auto render = teardown::runRenderJob (p);
        ASSERT_TRUE (swelltest::waitUntil ([&render] { return render->begun.load(); }));
        std::this_thread::sleep_for (std::chrono::milliseconds (point.thenMs));
        const bool endedBefore = render->ended.load();

        ASSERT_TRUE (prepareReturns (p, prepare.rate, prepare.releaseFirst));
        ASSERT_TRUE (swelltest::waitUntil ([&render] { return render->ended.load(); }, 120000));
        if (! endedBefore)
        {
            EXPECT_EQ (render->renderStop.load(), RenderStop::prepare) << "the prepare waited for the render";
            EXPECT_FALSE (render->swellReady.load()) << "a swell of the old rate was kept";
            // Asked for again: the window shows it busy until that render ends.
            EXPECT_TRUE (p.printRendering.load());
        }
        EXPECT_TRUE (deleteReturns (std::move (processor)));
    }
}

INSTANTIATE_TEST_SUITE_P (Points, PrepareDuringALongRender,
                          ::testing::Values (RenderPoint { "AsItBegins", true, 0 },
                                             RenderPoint { "AFewHundredMillisecondsIn", true, 300 }),
                          [] (const ::testing::TestParamInfo<RenderPoint>& param) { return std::string (param.param.name); });

TEST (ProcessorTeardownStops, ADeleteDuringASlowImportEndsItsDecodeByTheStopRequest)
{
    TemporaryMusicFolder temporaryMusic { "teardown" };
    const auto file = teardown::writeSlowFlac (temporaryMusic.folder());
    auto processor = preparedProcessor();
    auto reason = std::make_shared<juce::String>();
    auto imported = std::make_shared<juce::String>();
    const auto import = teardown::runRecordedJob (*processor, [file, reason, imported] (TesselProcessor& q)
                                                  { *imported = q.loadSourceFile (2, file, 0, 0, reason.get()); });
    auto& p = *processor;
    ASSERT_TRUE (swelltest::waitUntil ([&p] { return p.audioFilesDecoded.load() >= 1; }));
    ASSERT_TRUE (deleteReturns (std::move (processor)));

    ASSERT_TRUE (import->ended.load());
    EXPECT_EQ (import->decodeStop.load(), tessel::DecodeBudget::Stop::cancelled) << "the decode ran to its end";
    EXPECT_TRUE (imported->isEmpty());
    tessel::AudioFileLoader::Report stopped;
    stopped.stop = tessel::DecodeBudget::Stop::cancelled;
    EXPECT_TRUE (reason->endsWith (stopped.describeFailure())) << *reason;
}

TEST (ProcessorTeardownStops, ADeleteDuringARestoreEndsItByTheStopRequest)
{
    TemporaryMusicFolder temporaryMusic { "teardown" };
    const auto text = teardown::stateWithOneSourceFrom (teardown::writeSlowFlac (temporaryMusic.folder()));
    auto processor = preparedProcessor();
    // The restore the host's state asks for, run as the render thread runs
    // it, by a job that waits for the state to arrive (the restore the state
    // queues waits behind it).
    const auto restore = teardown::runRecordedJob (*processor, [] (TesselProcessor& q)
    {
        if (swelltest::waitUntil ([&q] { return q.isRestoringVault(); }, 60000))
            q.applyPendingVaultState();
    });
    auto& p = *processor;
    ASSERT_TRUE (swelltest::waitUntil ([&restore] { return restore->begun.load(); }));
    p.setStateInformation (text.toRawUTF8(), (int) text.getNumBytesAsUTF8());
    ASSERT_TRUE (swelltest::waitUntil ([&p] { return p.audioFilesDecoded.load() >= 1; }));
    ASSERT_TRUE (deleteReturns (std::move (processor)));

    ASSERT_TRUE (restore->ended.load());
    EXPECT_EQ (restore->decodeStop.load(), tessel::DecodeBudget::Stop::cancelled) << "the decode ran to its end";
    EXPECT_TRUE (restore->vaultStillParked.load()) << "the restore ran to its end";
}

// A Print that has to make its swell first (none was made yet) runs the long
// render inside its job. A prepare stops it there and the print writes
// nothing, saying the host restarted the audio; a delete stops it as well and
// returns as it does for a render.
TEST (ProcessorTeardownStops, APrintStoppedByAPrepareOrADeleteWritesNothingAndSaysWhy)
{
    using Refusal = TesselProcessor::PrintResult::Refusal;
    for (const bool deleteInstead : { false, true })
    {
        SCOPED_TRACE (deleteInstead ? "delete" : "prepare at another rate");
        TemporaryMusicFolder temporaryMusic { "teardown" };
        auto processor = preparedProcessor();
        auto& p = *processor;
        swelltest::selectEngines (p, 2, 3);
        teardown::setUpLongRender (p);
        auto refusal = std::make_shared<std::atomic<Refusal>> (Refusal::none);
        auto path = std::make_shared<juce::String>();
        const auto print = teardown::runRecordedJob (p, [refusal, path] (TesselProcessor& q)
        {
            const auto result = q.printSwellToSlot();
            *refusal = result.refusal;
            *path = result.path;
        });
        ASSERT_TRUE (swelltest::waitUntil ([&print] { return print->begun.load(); }));
        std::this_thread::sleep_for (std::chrono::milliseconds (200)); // well into its render
        const bool endedBefore = print->ended.load();

        if (deleteInstead)
        {
            ASSERT_TRUE (deleteReturns (std::move (processor)));
        }
        else
        {
            ASSERT_TRUE (prepareReturns (p, 48000.0, false));
            ASSERT_TRUE (swelltest::waitUntil ([&print] { return print->ended.load(); }, 120000));
        }
        ASSERT_TRUE (print->ended.load());
        if (endedBefore)
            continue; // a machine fast enough to finish first proves nothing either way
        EXPECT_EQ (refusal->load(), Refusal::hostPrepared) << "the print ran to its end or gave another cause";
        EXPECT_TRUE (path->isEmpty());
        EXPECT_EQ (tessel::getCapturesFolder().getNumberOfChildFiles (juce::File::findFiles), 0)
            << "a file of the audio settings that went was left behind";
        if (processor != nullptr)
        {
            EXPECT_EQ (processor->printSlots[0].status, SlotStatus::empty);
            EXPECT_TRUE (deleteReturns (std::move (processor)));
        }
    }
}
