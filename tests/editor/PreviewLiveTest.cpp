#include "EditorTestKit.h"

#include <atomic>
#include <condition_variable>
#include <thread>

using editortest::EditorFixture;
using editortest::SlotLockHolder;
using editortest::waitFor;

namespace
{
} // namespace

class PreviewLive : public EditorFixture
{
protected:
    juce::String status() { return controlAs<juce::Label> ("status").getText(); }
};

TEST_F (PreviewLive, RendersOffTheMessageThreadWhichKeepsRunning)
{
    fillSourceSlot (0, 44100 * 4);
    SlotLockHolder render (processor->slotMutex);

    ASSERT_TRUE (editortest::click (control ("previewLive")));
    EXPECT_TRUE (render.holding.load()) << "the click waited for the slot lock";
    EXPECT_TRUE (editor->isLivePreviewRendering());
    EXPECT_TRUE (status().startsWith ("Rendering Live Preview")) << status();

    // Posted messages and timers keep being served while the render waits.
    std::atomic<int> ticks { 0 };
    struct Ticker : juce::Timer
    {
        std::atomic<int>& count;
        explicit Ticker (std::atomic<int>& c) : count (c) { startTimer (10); }
        void timerCallback() override { ++count; }
    } ticker (ticks);
    EXPECT_TRUE (waitFor ([&] { return ticks.load() >= 3; }, 3000));
    EXPECT_TRUE (render.holding.load());
    EXPECT_GT (processor->getPendingWindowJobs(), 0);

    render.release();
    ASSERT_TRUE (waitFor ([&] { return ! editor->isLivePreviewRendering(); }));
    EXPECT_EQ (processor->getPlayingPreviewKind(), PreviewKind::livePreview);
    EXPECT_EQ (status(), "Previewing Live Preverb on the source");

    // A press while it plays stops it and leaves the status line alone.
    ASSERT_TRUE (editortest::click (control ("previewLive")));
    EXPECT_TRUE (processor->previewStopRequested.load());
    EXPECT_FALSE (editor->isLivePreviewRendering());
    EXPECT_EQ (status(), "Previewing Live Preverb on the source");
}

TEST_F (PreviewLive, ASecondPressWhileItRendersCancelsIt)
{
    fillSourceSlot (0, 44100 * 4);
    {
        SlotLockHolder render (processor->slotMutex);
        ASSERT_TRUE (editortest::click (control ("previewLive")));
        ASSERT_TRUE (editor->isLivePreviewRendering());
        ASSERT_TRUE (editortest::click (control ("previewLive")));
        // The render may already have seen the cancel and reported back while
        // the click's messages were delivered.
        EXPECT_TRUE (status() == "Cancelling Live Preview..." || status() == "Live Preview cancelled") << status();
    }
    ASSERT_TRUE (waitFor ([&] { return ! editor->isLivePreviewRendering(); }));
    EXPECT_EQ (processor->getPlayingPreviewKind(), PreviewKind::none);
    EXPECT_EQ (status(), "Live Preview cancelled");
    EXPECT_FALSE (processor->livePreviewCancel.load());

    // The next press renders again.
    ASSERT_TRUE (editortest::click (control ("previewLive")));
    ASSERT_TRUE (waitFor ([&] { return ! editor->isLivePreviewRendering(); }));
    EXPECT_EQ (processor->getPlayingPreviewKind(), PreviewKind::livePreview);
}

TEST_F (PreviewLive, WithNoSourceNothingPlaysAndTheStatusSaysWhy)
{
    ASSERT_TRUE (editortest::click (control ("previewLive")));
    ASSERT_TRUE (waitFor ([&] { return ! editor->isLivePreviewRendering(); }));
    EXPECT_EQ (processor->getPlayingPreviewKind(), PreviewKind::none);
    EXPECT_EQ (status(), "Load/select a source first, then Preview Live");

    // Said where the button is: on the front panel, not only on the hidden vault page.
    auto& front = controlAs<juce::Label> ("frontStatus");
    ASSERT_EQ (editor->getShownPage(), 0);
    EXPECT_TRUE (editortest::isReachable (front));
    EXPECT_EQ (front.getText(), "Load/select a source first, then Preview Live");
}

TEST_F (PreviewLive, ClosingTheWindowWhileItRendersIsSafe)
{
    fillSourceSlot (0, 44100 * 2);
    ASSERT_TRUE (editortest::click (control ("previewLive")));
    editor.reset();
    EXPECT_TRUE (waitFor ([&] { return processor->getPendingWindowJobs() == 0; }));
    juce::Thread::sleep (20);
    editortest::pumpMessages(); // the report finds no window
}

// The status line says the preview plays only while it does: once its audio
// has stopped (stopped by a press, or played out) the next tick says so.
TEST_F (PreviewLive, TheStatusLineLetsGoOfThePreviewWhenItsAudioStops)
{
    fillSourceSlot (0, 44100 * 2);
    for (const bool stoppedByAPress : { true, false })
    {
        SCOPED_TRACE (stoppedByAPress ? "stopped by a press" : "played out");
        ASSERT_TRUE (editortest::click (control ("previewLive")));
        ASSERT_TRUE (waitFor ([&] { return ! editor->isLivePreviewRendering(); }));
        ASSERT_EQ (processor->getPlayingPreviewKind(), PreviewKind::livePreview);
        editor->timerCallback();
        EXPECT_EQ (status(), "Previewing Live Preverb on the source");

        if (stoppedByAPress)
        {
            ASSERT_TRUE (editortest::click (control ("previewLive")));
        }
        // No audio thread runs here: end the preview as its fade-out would.
        processor->previewPlaying = false;
        editor->timerCallback();
        EXPECT_EQ (status(), "Live Preview ended");
        EXPECT_EQ (controlAs<juce::Label> ("frontStatus").getText(), "Live Preview ended");
        processor->previewStopRequested = false;
    }
}
