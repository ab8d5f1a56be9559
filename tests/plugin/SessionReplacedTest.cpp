// A swell render that started before the host replaced the session (a project
// loaded, an undo of the plug-in's state) writes nothing into the session that
// replaced it: the next save holds the loaded fades and print markers.
#include "SwellTestKit.h"
#include "TeardownScenarios.h"
#include "TemporaryMusicFolder.h"
#include "VaultRestoreWait.h"

#include <gtest/gtest.h>

namespace
{
juce::var savedState (TesselProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return juce::JSON::parse (block.toString());
}

double numberAt (const juce::var& object, const char* key) { return (double) object.getProperty (key, -99.0); }

struct ReplacementCase
{
    const char* name;
    bool withVault;
};

void PrintTo (const ReplacementCase& c, std::ostream* os) { *os << c.name; }
} // namespace

class SessionReplacedDuringRender : public ::testing::TestWithParam<ReplacementCase>
{
protected:
    TemporaryMusicFolder temporaryMusic { "session-replaced" };
};

TEST_P (SessionReplacedDuringRender, TheRenderKeepsNothingAndTheLoadedSessionIsSavedAsLoaded)
{
    const double rate = 44100.0;
    // The session the host loads: its own fades and, with a vault, a source
    // region and print-lane markers waiting for their next swell.
    auto document = [&]
    {
        TesselProcessor maker;
        maker.prepareToPlay (rate, 512);
        return maker.buildState (false);
    }();
    auto* edit = document.getProperty ("edit", {}).getDynamicObject();
    ASSERT_NE (edit, nullptr);
    edit->setProperty ("fadeInSec", 0.05);
    edit->setProperty ("fadeOutSec", 0.1);
    if (GetParam().withVault)
    {
        const auto take = teardown::writeLongWav (temporaryMusic.folder(), rate, 3);
        const auto vault = juce::JSON::parse (juce::String (R"({
            "activeSource": 0, "activePrint": 0, "viewingPrint": false,
            "trimInSec": 0.2, "trimOutSec": 1.6, "tailStartSec": 0.5,
            "swellTrimInSec": 0.1, "swellTrimOutSec": 1.9, "swellLenSec": 2.0,
            "sources": [ { "slot": 0, "name": "Take", "status": 1, "file": TAKE, "start": 0, "len": 0 } ],
            "prints": [] })").replace ("TAKE", juce::JSON::toString (take.getFullPathName())));
        document.getDynamicObject()->setProperty ("stateVersion", 2);
        document.getDynamicObject()->setProperty ("vault", vault);
    }

    TesselProcessor processor;
    processor.prepareToPlay (rate, 512);
    swelltest::neutralSettings (processor);
    teardown::fillMinuteOfNoise (processor);
    swelltest::selectEngines (processor, 1, 3);

    // The render takes its request, then waits for the slots while the host
    // loads the session.
    {
        std::unique_lock<std::mutex> slots (processor.slotMutex);
        processor.requestPrintRender (false);
        ASSERT_TRUE (swelltest::waitUntil ([&] { return ! processor.printRequested.load(); }));
        const auto text = juce::JSON::toString (document);
        processor.setStateInformation (text.toRawUTF8(), (int) text.getNumBytesAsUTF8());
    }
    ASSERT_TRUE (swelltest::waitUntil ([&] { return ! processor.renderBusy.load() && ! processor.printRequested.load(); }));
    ASSERT_TRUE (waitForVaultRestore (processor));
    EXPECT_TRUE (processor.lastRenderSuperseded.load());
    EXPECT_FALSE (processor.swellReady.load());

    const auto saved = savedState (processor);
    const auto savedEdit = saved.getProperty ("edit", {});
    EXPECT_NEAR (numberAt (savedEdit, "fadeInSec"), 0.05, 1.0 / rate);
    EXPECT_NEAR (numberAt (savedEdit, "fadeOutSec"), 0.1, 1.0 / rate);
    if (GetParam().withVault)
    {
        const auto vault = saved.getProperty ("vault", {});
        EXPECT_NEAR (numberAt (vault, "trimInSec"), 0.2, 1.0 / rate);
        EXPECT_NEAR (numberAt (vault, "trimOutSec"), 1.6, 1.0 / rate);
        EXPECT_NEAR (numberAt (vault, "swellLenSec"), 2.0, 1.0 / rate);
        EXPECT_NEAR (numberAt (vault, "swellTrimOutSec"), 1.9, 1.0 / rate);
    }

    // The next render belongs to the loaded session and is kept.
    processor.requestPrintRender (false);
    ASSERT_TRUE (swelltest::waitUntil ([&] { return ! processor.renderBusy.load() && ! processor.printRequested.load(); }));
    EXPECT_FALSE (processor.lastRenderSuperseded.load());
    EXPECT_TRUE (processor.swellReady.load());
}

INSTANTIATE_TEST_SUITE_P (HostLoads, SessionReplacedDuringRender,
                          ::testing::Values (ReplacementCase { "SettingsOnly", false }, ReplacementCase { "WithVault", true }),
                          [] (const ::testing::TestParamInfo<ReplacementCase>& param) { return std::string (param.param.name); });
