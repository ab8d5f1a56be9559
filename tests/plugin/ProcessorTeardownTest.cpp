// A host may delete the plug-in whatever it is doing. The destructor asks
// every job to stop and waits for the render thread and the preview worker to
// end before any member goes, so nothing is destroyed under a running job and
// no thread is ever killed. (How long it takes is measured by TesselTeardownBench.)
#include "TeardownScenarios.h"
#include "TemporaryMusicFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace
{
// Deletes the processor on a thread of its own, as a host's thread would;
// false when it has not returned after a minute (a hang, not a slow delete).
bool deleteReturns (std::unique_ptr<TesselProcessor> processor)
{
    std::packaged_task<void()> destroy ([owned = std::move (processor)]() mutable { owned.reset(); });
    auto done = destroy.get_future();
    std::thread host (std::move (destroy));
    const bool returned = done.wait_for (std::chrono::minutes (1)) == std::future_status::ready;
    if (returned)
        host.join();
    else
        host.detach();
    return returned;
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
