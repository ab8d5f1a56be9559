/*
 * Drives the processor's render thread from the test thread: prints, live impulse rebuilds and
 * queued window jobs are requested, then the processor's atomic flags are polled until the work is
 * over. The flags don't all change at once, so a test waits for the thread to go idle before it
 * checks the final state. The cases cover how a print ends, which work goes first, when the slot
 * lock is free, and what destruction does to running and waiting work.
 */
#include "SwellTestKit.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>
#include <mutex>
#include <atomic>

namespace
{
float tone (int channel, int i)
{
    return (channel == 0 ? 0.4f : 0.3f) * std::sin (0.11f * (float) i);
}

// Each test gets a fresh processor at 8 kHz with 6000 samples, 0.75 s, in slot 0. No test needs to
// undo another's flags or trims.
class RenderThreadRoad : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor.prepareToPlay (8000.0, 256);
        swelltest::neutralSettings (processor);
        swelltest::fillSourceSlot (processor, 0, 6000, tone);
    }

    // printDone tells that the attempt has ended, not that it worked: a failed print raises it
    // too, so callers check swellReady separately.
    bool waitForPrint()
    {
        return swelltest::waitUntil ([this] { return processor.printDone.load(); });
    }

    TesselProcessor processor;
};

TEST_F (RenderThreadRoad, PrintRequestEndsWithTheHandshakeFlagsSettled)
{
    processor.requestPrintRender (true);
    ASSERT_TRUE (waitForPrint());
    // The thread can still be busy just after printDone rises, so the remaining flags are read
    // only once it is idle.
    ASSERT_TRUE (swelltest::waitUntil ([this] { return ! processor.renderBusy.load(); }));
    EXPECT_TRUE (processor.swellReady.load());
    EXPECT_FALSE (processor.printRequested.load());
    EXPECT_FALSE (processor.printRendering.load());
    EXPECT_TRUE (processor.playWhenRendered.load()); // left for the editor to take
    // One 4/4 bar at the 120 BPM fallback: 4 beats x 0.5 s x 8000 = 16000 samples.
    EXPECT_EQ (processor.swellLength.load(), 16000);
}

TEST_F (RenderThreadRoad, FailedPrintStillEndsButReportsNoSwell)
{
    // Equal trims make an empty region, which leaves the print nothing to render.
    processor.trimOut = 0;
    processor.trimIn = 0;
    processor.requestPrintRender (false);
    ASSERT_TRUE (waitForPrint());
    ASSERT_TRUE (swelltest::waitUntil ([this] { return ! processor.renderBusy.load(); }));
    EXPECT_FALSE (processor.swellReady.load());
    EXPECT_FALSE (processor.printRendering.load());
    EXPECT_FALSE (processor.playWhenRendered.load());
}

TEST_F (RenderThreadRoad, PrintIsServedBeforeAPendingLiveRebuild)
{
    processor.liveMode = true;
    processor.liveIRRebuildRequested = true; // waiting, not yet woken
    processor.requestPrintRender (false);

    // The rebuild's flag is cleared only after its 100 ms gathering pause; had
    // the rebuild gone first, it would be gone by the time the swell is ready.
    bool rebuildStillWaiting = false;
    // The rebuild flag is read before swellReady. In the other order the rebuild could clear its
    // flag between the two reads, and a correctly ordered run would look wrong.
    ASSERT_TRUE (swelltest::waitUntil ([&]
    {
        rebuildStillWaiting = processor.liveIRRebuildRequested.load();
        return processor.swellReady.load();
    }));
    EXPECT_TRUE (rebuildStillWaiting);
    ASSERT_TRUE (swelltest::waitUntil ([this] { return ! processor.liveIRRebuildRequested.load() && ! processor.renderBusy.load(); }));
    EXPECT_TRUE (processor.printDone.load());
    processor.liveMode = false;
}

TEST_F (RenderThreadRoad, RenderThreadHoldsNoLockWhileItPauses)
{
    processor.liveMode = true;
    processor.liveIRRebuildRequested = true;
    processor.wakeRenderThread();

    // During the gathering pause (busy, request still set) the lock is free.
    ASSERT_TRUE (swelltest::waitUntil ([this] { return processor.renderBusy.load(); }));
    int lockedDuringPause = 0;
    // Fifty tries about 1 ms apart sample roughly the first half of the 100 ms pause.
    for (int i = 0; i < 50; ++i)
    {
        // A refused lock counts only if the request was set both before and after the try. Once
        // the flag clears, the rebuild is past its pause and may rightly hold the lock.
        const bool before = processor.liveIRRebuildRequested.load();
        const bool locked = processor.slotMutex.try_lock();
        const bool after = processor.liveIRRebuildRequested.load();
        if (locked)
            processor.slotMutex.unlock();
        else if (before && after)
            ++lockedDuringPause;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    EXPECT_EQ (lockedDuringPause, 0);
    ASSERT_TRUE (swelltest::waitUntil ([this] { return ! processor.renderBusy.load(); }));
    processor.liveMode = false;
}

TEST_F (RenderThreadRoad, WindowJobsRunOffTheCallerInOrderAfterAWaitingPrint)
{
    std::mutex orderMutex;
    std::vector<int> order;
    std::atomic<bool> ranOnCaller { false };
    std::atomic<bool> swellWasReadyForFirstJob { false };
    const auto caller = std::this_thread::get_id();

    processor.requestPrintRender (false);
    // i is captured by value because each job runs after its loop pass may have ended. The other
    // locals are captured by reference, so the wait below must see all jobs finished before they
    // go out of scope.
    for (int i = 0; i < 3; ++i)
        processor.runOnRenderThread ([&, i]
        {
            if (std::this_thread::get_id() == caller)
                ranOnCaller = true;
            if (i == 0)
                swellWasReadyForFirstJob = processor.swellReady.load();
            std::lock_guard<std::mutex> lock (orderMutex);
            order.push_back (i);
        });

    ASSERT_TRUE (swelltest::waitUntil ([this] { return processor.getPendingWindowJobs() == 0; }));
    EXPECT_FALSE (ranOnCaller.load());
    EXPECT_TRUE (swellWasReadyForFirstJob.load()); // the print went first
    EXPECT_EQ (order, (std::vector<int> { 0, 1, 2 }));
}

TEST_F (RenderThreadRoad, AWindowJobMayTakeTheSlotLockItself)
{
    std::atomic<bool> locked { false };
    // slotMutex is not recursive: if the render thread held it while running jobs, this one would
    // block on itself and the pending count would never reach zero.
    processor.runOnRenderThread ([&]
    {
        std::lock_guard<std::mutex> lock (processor.slotMutex);
        locked = true;
    });
    ASSERT_TRUE (swelltest::waitUntil ([this] { return processor.getPendingWindowJobs() == 0; }));
    EXPECT_TRUE (locked.load());
}

TEST (RenderThreadShutdown, JobsStillWaitingAreDroppedWithTheProcessor)
{
    auto processor = std::make_unique<TesselProcessor>();
    std::atomic<int> ran { 0 };
    // After token.reset() the queued job's copy is the sole owner, so watch expires exactly when
    // that job is destroyed, whether or not it ran.
    auto token = std::make_shared<int> (0);
    std::weak_ptr<int> watch = token;

    // The first job lasts until the processor asks its thread to exit.
    processor->runOnRenderThread ([&]
    {
        ++ran;
        while (! juce::Thread::currentThreadShouldExit())
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    });
    processor->runOnRenderThread ([&, token] { ++ran; });
    token.reset();
    // The first job must already be running, so that it occupies the thread and the second is
    // certain to be still waiting at destruction.
    ASSERT_TRUE (swelltest::waitUntil ([&] { return ran.load() == 1; }));

    // Destruction asks the thread to exit, which ends the first job's loop. The second job must
    // then be discarded, not run, so ran stays at 1.
    processor.reset();
    EXPECT_EQ (ran.load(), 1);
    EXPECT_TRUE (watch.expired()); // the dropped job's captures are released
}

TEST (RenderThreadUnprepared, PrintBeforePrepareFailsAndLeavesTheThreadIdle)
{
    TesselProcessor processor;
    swelltest::neutralSettings (processor);
    swelltest::fillSourceSlot (processor, 0, 4000, tone);
    processor.liveMode = true;
    // The rebuild request stays pending without a prepare, yet the thread must still go idle
    // instead of staying busy over it.
    processor.liveIRRebuildRequested = true; // waits for the first prepare
    processor.requestPrintRender (true);

    ASSERT_TRUE (swelltest::waitUntil ([&] { return processor.printDone.load(); }));
    ASSERT_TRUE (swelltest::waitUntil ([&] { return ! processor.renderBusy.load(); }));
    EXPECT_FALSE (processor.swellReady.load()); // no one-sample swell reported as ready
    EXPECT_EQ (processor.swellLength.load(), 0);
    EXPECT_FALSE (processor.printRendering.load());
    processor.liveMode = false;
}

TEST (RenderThreadShutdown, DestroyingDuringALongRenderEndsIt)
{
    auto processor = std::make_unique<TesselProcessor>();
    processor->prepareToPlay (44100.0, 512);
    swelltest::neutralSettings (*processor);
    swelltest::selectEngines (*processor, DelayType::tapeEcho, ReverbType::velvetHall);
    processor->tailType = 2;
    // At 2 s a bar this is 15 x 88200 = 1323000 samples at 44.1 kHz, long enough for the render to
    // be still under way when the processor is destroyed.
    processor->swellLengthBars = 15.0f; // a 30 s swell over a 30 s tail, up to three times
    swelltest::fillSourceSlot (*processor, 0, 44100, tone);

    processor->requestPrintRender (false);
    // printRequested drops once the thread has taken the request, so the pause below starts from a
    // render already picked up.
    ASSERT_TRUE (swelltest::waitUntil ([&] { return ! processor->printRequested.load(); }));
    std::this_thread::sleep_for (std::chrono::milliseconds (20)); // inside the engine loops
    processor.reset(); // cancels, stops the thread, frees the engines
    // Reaching this line is the result: a render that ignored the cancel would hold up the
    // destructor.
    SUCCEED();
}
} // namespace
