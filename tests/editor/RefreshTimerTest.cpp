/*
 * Checks that the editor window's periodic refresh turns processor state into what the page shows:
 * label texts, colours, button captions, visible rows and enabled controls. A typical window test
 * writes processor fields, or sends a scripted play head through runBlocks() so that host tempo,
 * position and loop reach the processor, then calls tick() and reads the controls. Renders, vault
 * restores and slot-lock work finish on another thread, so those tests wait for a final status
 * text rather than read it once. The bar/beat and flow-line texts come from static functions and
 * are tested without a window.
 */
#include "WindowRoadKit.h"

#include "ui/VelmarKit.h"

#include <limits>
#include <condition_variable>
#include <mutex>
#include <thread>

using windowroad::ScriptedPlayHead;

namespace
{
// Vault page plus a play head the test can script. GoogleTest builds a new fixture object for each
// test, so a tempo, position or loop set in one test does not carry into the next.
class RefreshTimer : public windowroad::VaultPageFixture
{
protected:

    ScriptedPlayHead head;
};

// Kept in a suite of its own name because GoogleTest does not allow TEST and TEST_F in one suite,
// and this check needs no window.
TEST (RefreshTimerText, BarAndBeatFollowTheTimeSignature)
{
    struct Case
    {
        double position;
        int numerator, denominator;
        const char* expected;
    };
    // A bar lasts numerator * 4 / denominator quarter notes and a beat 4 / denominator, both
    // counted from 1. For 9.5 in 4/4, two whole bars (8 quarters) have passed and 1.5 remain,
    // which is bar 3, beat 2. Before zero the division has to round down: -1.0 lies in bar 0 with
    // 3 quarters gone, so beat 4; rounding towards zero would put it in bar 1. Without a usable
    // bar length, or with a position that is not a number, the text falls back to "1.1".
    const Case cases[] = {
        { 9.5, 4, 4, "3.2" },   // 4/4, bar 3 beat 2
        { 3.5, 6, 8, "2.2" },   // 6/8: three quarter notes a bar, beats in eighths
        { 0.0, 4, 4, "1.1" },
        { -1.0, 4, 4, "0.4" },  // pre-roll
        { 5.0, 0, 4, "1.1" },   // no usable bar length
        { 7.0, 3, 0, "1.2" },   // a denominator below 2 counts as 1: bars of 12 quarters, beats of 4
        { std::numeric_limits<double>::quiet_NaN(), 4, 4, "1.1" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (TesselEditor::formatBarBeat (c.position, c.numerator, c.denominator), c.expected)
            << c.position << " in " << c.numerator << "/" << c.denominator;

    // Far-out positions give text, not an overflow.
    EXPECT_TRUE (TesselEditor::formatBarBeat (1.0e300, 4, 4).isNotEmpty());
}

// Both answers are worked out from the processor's fields when asked, so the rows need no tick and
// no render in between.
TEST_F (RefreshTimer, DelayAndReverbAudibilityFollowTheRoutingFlavoursBlendsAndLiveMode)
{
    struct Case
    {
        int tailType, delayFlavor, reverbFlavor;
        float delayBlend, reverbBlend;
        bool live, delayAudible, reverbAudible;
    };
    // Flavour 0 is Off, and a stage that is Off is not heard in any row. The blends decide only
    // when both stages are on and the tail type does not name the delay itself. Compare the two
    // rows with tail type 2, flavours 2 and 1, and blends 0 and 1: outside live mode the delay is
    // heard because the type runs it, in live mode its blend of 0 silences it.
    const Case cases[] = {
        { 0, 0, 0, 0.5f, 0.5f, false, false, false },
        { 0, 2, 0, 0.0f, 0.0f, false, true, false },  // delay alone is heard whatever its blend
        { 0, 2, 1, 0.0f, 0.5f, false, false, true },  // no delay blend: only the reverb
        { 0, 2, 1, 0.5f, 0.0f, false, true, false },  // delay blended, reverb blend off
        { 0, 2, 1, 0.5f, 0.5f, false, true, true },
        { 0, 2, 1, 0.0f, 0.0f, true, false, true },   // live: the reverb is always heard
        { 0, 0, 1, 0.0f, 0.0f, false, false, true },
        { 5, 2, 1, 0.0f, 1.0f, false, false, true },  // Post Color routes as Reverb Swell
        { 2, 2, 1, 0.0f, 1.0f, false, true, true },   // Delay>Reverb runs the delay whatever the blend
        { 3, 2, 1, 0.0f, 1.0f, false, true, true },   // Reverb>Delay too
        { 4, 2, 1, 0.0f, 1.0f, false, true, true },   // and Parallel
        { 1, 2, 1, 0.0f, 1.0f, false, true, false },  // Delay Swell leaves the reverb out
        { 1, 0, 1, 0.0f, 1.0f, false, false, true },  // ... unless the delay is Off: then it is a reverb swell
        { 3, 2, 1, 0.5f, 0.0f, false, true, false },  // a blended delay takes the reverb's place
        { 2, 2, 1, 0.0f, 1.0f, true, false, true },   // live: the tail type plays no part
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.tailType) + ": " + juce::String (c.delayFlavor) + "/" + juce::String (c.reverbFlavor)
                      + (c.live ? " live" : ""));
        // Every input is written for every row, so no row depends on what the one before it left
        // behind.
        processor->tailType = c.tailType;
        processor->delayFlavor = c.delayFlavor;
        processor->reverbFlavor = c.reverbFlavor;
        processor->delayBlend = c.delayBlend;
        processor->reverbBlend = c.reverbBlend;
        processor->liveMode = c.live;
        EXPECT_EQ (editor->isDelayAudible(), c.delayAudible);
        EXPECT_EQ (editor->isReverbAudible(), c.reverbAudible);
    }
    // The last row leaves live mode on, so it is switched back before the fixture is torn down.
    processor->liveMode = false;
}

// Compares three things for the same settings: what isDelayAudible() answers, what the flow line
// says, and whether the rendered audio really changes when the delay is taken out. A change to the
// routing must keep all three in step.
TEST_F (RefreshTimer, TheDelayTagFollowsWhatTheSwellRunsThrough)
{
    // "Wide Reverse Glitch": delay BLEND 0, tail type Delay > Reverb.
    int preset = -1;
    // Found by name, so the preset may move within the list. If it is absent the index stays -1
    // and the assertion below stops the test before an item number 0 could be chosen.
    for (int i = 0; i < processor->getNumPresets(); ++i)
        if (processor->getPresetName (i) == "Wide Reverse Glitch")
            preset = i;
    ASSERT_GE (preset, 0);
    // Item numbers in the boxes start at 1 while the processor's values start at 0, hence preset +
    // 1. In the same way tail type items 3, 1 and 2 below stand for types 2, 0 and 1.
    ASSERT_TRUE (chooseWhenReady ("presetBox", preset + 1));
    // The cases below hold only for a delay blend of 0. With a blend above 0, tail type 0 would
    // run the delay as well, and its row expects the delay to be unheard.
    ASSERT_EQ (processor->delayBlend.load(), 0.0f);
    ASSERT_EQ (processor->tailType.load(), 2);
    fillSourceSlot (0, 22050);

    // How much the swell changes when the delay is switched Off.
    const int delayFlavour = processor->delayFlavor.load();
    // Renders the swell twice, with the preset's delay flavour and with flavour 0, and returns the
    // RMS of the difference divided by the RMS of the first render, taken on channel 0. A result
    // of 0.2 means the difference is a fifth as strong as the swell. Unequal lengths or a silent
    // first render give 1.0, so two silent swells cannot pass for "the delay changes nothing".
    const auto changeWithoutTheDelay = [&]
    {
        juce::AudioBuffer<float> with, without;
        processor->delayFlavor = delayFlavour;
        EXPECT_TRUE (processor->buildSwellNow());
        processor->copySwell (with);
        processor->delayFlavor = 0;
        EXPECT_TRUE (processor->buildSwellNow());
        processor->copySwell (without);
        // Put back before returning, because the next row's tick and audibility check read the
        // same field.
        processor->delayFlavor = delayFlavour;
        double difference = 0.0, level = 0.0;
        for (int i = 0; i < juce::jmin (with.getNumSamples(), without.getNumSamples()); ++i)
        {
            const double d = with.getSample (0, i) - without.getSample (0, i);
            difference += d * d;
            level += (double) with.getSample (0, i) * with.getSample (0, i);
        }
        return with.getNumSamples() == without.getNumSamples() && level > 0.0 ? std::sqrt (difference / level) : 1.0;
    };

    struct Case { int tailTypeItem; bool delayHeard; const char* flow; };
    const Case cases[] = {
        { 3, true, "src -> delay -> reverb tail -> REVERSE -> swell" },
        { 1, false, "src -> reverb tail -> REVERSE -> swell" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.flow);
        ASSERT_TRUE (chooseWhenReady ("tailType", c.tailTypeItem));
        tick();
        EXPECT_EQ (editor->isDelayAudible(), c.delayHeard);
        EXPECT_EQ (controlAs<juce::Label> ("flowText").getText(), c.flow);
        // The two limits lie far apart on purpose: a delay that is heard must change the swell by
        // more than a fifth of its level, and one that is not heard may leave no more than
        // rounding noise.
        if (c.delayHeard)
            EXPECT_GT (changeWithoutTheDelay(), 0.2);
        else
            EXPECT_LT (changeWithoutTheDelay(), 1.0e-6);
    }

    // A delay swell with the delay Off says what it runs through instead.
    ASSERT_TRUE (chooseWhenReady ("tailType", 2));
    // Item 1 is flavour 0, Off. Tail type 1 would run the delay alone, so with it Off the reverb
    // takes its place and the line adds which stage is missing.
    ASSERT_TRUE (editortest::choose (controlAs<juce::ComboBox> ("delayFlavour"), 1));
    tick();
    EXPECT_EQ (controlAs<juce::Label> ("flowText").getText(), "src -> reverb tail -> REVERSE -> swell (delay Off)");
}

TEST (RefreshTimerText, TheFlowLineSaysWhatEachTailTypeRunsThroughAndFitsItsLine)
{
    struct Case { int tailType; bool delayOn, reverbOn; const char* expected; };
    // When a stage the type asks for is Off, the other one makes the tail and the Off stage is
    // named in brackets: type 3 without the reverb reads "delay tail ... (reverb Off)". A stage
    // the type does not use is not mentioned, so type 0 with both on says nothing of the delay.
    const Case cases[] = {
        { 0, true, true, "src -> reverb tail -> REVERSE -> swell" },
        { 0, true, false, "src -> delay tail -> REVERSE -> swell (reverb Off)" },
        { 1, true, true, "src -> delay tail -> REVERSE -> swell" },
        { 1, false, true, "src -> reverb tail -> REVERSE -> swell (delay Off)" },
        { 2, true, true, "src -> delay -> reverb tail -> REVERSE -> swell" },
        { 2, false, true, "src -> reverb tail -> REVERSE -> swell (delay Off)" },
        { 3, true, false, "src -> delay tail -> REVERSE -> swell (reverb Off)" },
        { 4, true, true, "src -> [delay + reverb] tail -> REVERSE -> swell" },
        { 5, true, true, "src -> reverb tail -> REVERSE -> swell (+post colour)" },
        { 5, false, false, "src -> REVERSE -> swell (delay and reverb Off)" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (TesselEditor::tailTypeFlowText (c.tailType, c.delayOn, c.reverbOn), c.expected) << c.expected;

    // Every text reads whole in the flow line's place on the page.
    const juce::Font font (juce::Font::getDefaultMonospacedFontName(), 12.0f, juce::Font::plain);
    // Goes through all 6 * 2 * 2 = 24 combinations, including those the table leaves out, so a
    // longer wording for any of them is caught here. The limit is 446 pixels in the 12 point
    // monospaced font.
    for (int type = 0; type < 6; ++type)
        for (const bool delayOn : { false, true })
            for (const bool reverbOn : { false, true })
                EXPECT_LE (font.getStringWidthFloat (TesselEditor::tailTypeFlowText (type, delayOn, reverbOn)), 456.0f - 10.0f);
}

TEST_F (RefreshTimer, TransportAndLocatorLinesShowTheHost)
{
    auto& transportLine = controlAs<juce::Label> ("transportLine");
    auto& locatorLine = controlAs<juce::Label> ("locatorLine");

    // Host values reach the window in two steps: a processed block takes them from the play head,
    // then the tick writes them into the labels. Changing the play head alone would leave the old
    // text standing.
    windowroad::runBlocks (*processor, head, 1);
    tick();
    EXPECT_EQ (transportLine.getText(), "120.0 BPM   4/4   STOP   1.1");
    EXPECT_EQ (locatorLine.getText(), "");

    head.playing = true;
    head.ppq = 9.5;
    windowroad::runBlocks (*processor, head, 1);
    tick();
    EXPECT_EQ (transportLine.getText(), "120.0 BPM   4/4   PLAY   3.2");

    // "DAW Loc" with a host loop of two bars: 8 quarter notes at 120 BPM.
    ASSERT_TRUE (editortest::click (control ("captureMode1")));
    // In 4/4, quarter 4 is bar 2 beat 1 and quarter 12 is bar 4 beat 1. The 8 quarters between
    // them make 2 bars; at 120 BPM they last 4 seconds, which is 176400 samples at 44100 Hz.
    head.loop = std::make_pair (4.0, 12.0);
    windowroad::runBlocks (*processor, head, 1);
    tick();
    EXPECT_EQ (locatorLine.getText(), "loop 2.1 - 4.1   2.0 bars   176400 smp");
}

TEST_F (RefreshTimer, WithoutAHostLoopTheFallbackRowShowsInAmber)
{
    auto& locatorLine = controlAs<juce::Label> ("locatorLine");
    // True only when the caption and all four bar buttons show, so a row that is only partly
    // visible counts as hidden.
    auto fallbackRowVisible = [this]
    {
        bool all = control ("fallbackCaption").isVisible();
        for (int i = 0; i < 4; ++i)
            all = all && control ("fallbackBar" + juce::String (i)).isVisible();
        return all;
    };

    ASSERT_TRUE (editortest::click (control ("captureMode1"))); // DAW Loc
    windowroad::runBlocks (*processor, head, 1);
    tick();
    EXPECT_EQ (locatorLine.getText(), "host locator unavailable");
    EXPECT_EQ (locatorLine.findColour (juce::Label::textColourId), Velmar::Palette::amber);
    EXPECT_TRUE (fallbackRowVisible());

    // A loop from the host makes the fallback needless even though the capture mode has not
    // changed.
    head.loop = std::make_pair (0.0, 4.0);
    windowroad::runBlocks (*processor, head, 1);
    tick();
    EXPECT_FALSE (control ("fallbackCaption").isVisible());

    // The loop is taken away before the mode changes. Without a loop "DAW Loc" would show the row,
    // so it is the Manual mode alone that has to hide it, along with the amber warning.
    head.loop.reset();
    ASSERT_TRUE (editortest::click (control ("captureMode0"))); // Manual
    windowroad::runBlocks (*processor, head, 1);
    tick();
    EXPECT_EQ (locatorLine.getText(), "");
    EXPECT_NE (locatorLine.findColour (juce::Label::textColourId), Velmar::Palette::amber);
    EXPECT_FALSE (control ("fallbackCaption").isVisible());
    EXPECT_FALSE (control ("fallbackBar2").isVisible());
}

TEST_F (RefreshTimer, LiveModeFromTheHostTurnsOnTheLiveViewAndShowsTheCap)
{
    auto& liveButton = controlAs<juce::TextButton> ("liveView");
    auto& liveStatus = controlAs<juce::Label> ("liveStatus");

    tick();
    EXPECT_EQ (liveStatus.getText(), "Capture / Print mode");
    EXPECT_FALSE (liveButton.isVisible());

    // Four bars, triplet feel, at 30 BPM: far more than the 5 s the live path allows.
    head.bpm = 30.0;
    // The block has to run before the tick, since the length of the live swell, and so the cap,
    // depends on the tempo taken from the host. At 30 BPM a quarter note lasts 2 seconds, so four
    // bars of 4/4 last 32 seconds, and triplet feel still leaves about 21.
    windowroad::runBlocks (*processor, head, 1);
    processor->setParameterById ("live_time", 7.0f);
    processor->setParameterById ("live_feel", 2.0f);
    processor->setParameterById ("live_mode", 1.0f);

    tick();
    EXPECT_TRUE (controlAs<juce::ToggleButton> ("livePreverb").getToggleState());
    EXPECT_TRUE (editor->liveViewEnabled);
    EXPECT_TRUE (liveStatus.getText().startsWith ("PREVERB - ")) << liveStatus.getText();
    EXPECT_TRUE (liveStatus.getText().contains ("  CAPPED: 4 bars Triplet > 5 s")) << liveStatus.getText();

    // The first tick takes over the mode the host has set; what is visible on the page is checked
    // only after a second one. Leaving live mode below is given two ticks as well.
    tick();
    EXPECT_TRUE (control ("liveScope").isVisible());
    EXPECT_TRUE (liveButton.isVisible());
    EXPECT_EQ (liveButton.getButtonText(), "CLIP VIEW");
    EXPECT_TRUE (editor->evidenceScope.liveMode);

    processor->setParameterById ("live_mode", 0.0f);
    tick();
    tick();
    EXPECT_FALSE (control ("liveScope").isVisible());
    EXPECT_FALSE (liveButton.isVisible());
    EXPECT_EQ (liveStatus.getText(), "Capture / Print mode");
}

TEST_F (RefreshTimer, ACreatedSwellIsAuditionedOnlyWhenItCanBe)
{
    struct Case
    {
        bool hostPlaying;
        const char* finalStatus;
        bool previewStarts;
    };
    const Case cases[] = {
        { false, "Swell created - playing. Print / Export / Drag to use it.", true },
        { true, "Swell created - not played while the host is playing. Print / Export / Drag to use it.", false },
    };

    fillSourceSlot (0, 11025);
    for (const auto& c : cases)
    {
        // The flag is cleared by hand as well as through stopPreview(), so the second row cannot
        // mistake the first row's audition for its own.
        processor->stopPreview();
        processor->previewPlaying = false;
        // Written straight into the transport. No block runs in this test, so no play head
        // overwrites it.
        processor->captureTransport.isPlaying = c.hostPlaying;
        processor->requestPrintRender (true);

        // Ticked straight after the request, so that the busy text and the disabled buttons are
        // seen before the result replaces them.
        tick();
        EXPECT_EQ (status(), "Rendering swell...");
        EXPECT_FALSE (control ("createSwell").isEnabled());
        EXPECT_FALSE (control ("importAudio").isEnabled());

        ASSERT_TRUE (windowroad::waitUntil ([&] { return status() == c.finalStatus; }))
            << "status stayed " << status();
        // The wish to play is used up by this render, even when the host is playing and nothing
        // was auditioned; otherwise a later render could start playing unasked.
        EXPECT_FALSE (processor->playWhenRendered.load());
        EXPECT_EQ (processor->getPlayingPreviewKind() == PreviewKind::swell, c.previewStarts);

        // The buttons are waited for separately, because the final text may appear before the
        // window counts as idle.
        ASSERT_TRUE (windowroad::waitUntil ([&] { return control ("createSwell").isEnabled(); }));
        EXPECT_TRUE (control ("importAudio").isEnabled());
    }
}

// No slot is filled here, so the render has no source at all. The request still asked for
// playback, and the failure must not start any.
TEST_F (RefreshTimer, ARenderWithNothingToRenderAsksForASource)
{
    processor->requestPrintRender (true);
    ASSERT_TRUE (windowroad::waitUntil ([&] { return status() == "Load a source first (drag audio in)"; }))
        << status();
    EXPECT_FALSE (processor->previewPlaying.load());
}

TEST_F (RefreshTimer, ARenderThatMakesNoSwellSaysWhetherARegionWasSelected)
{
    // The source holds 11025 samples; a region past its end gives the render
    // nothing to copy.
    struct Case { const char* label; int trimIn, trimOut; const char* expected; };
    // Trim points of 0 and 0 count as no region, so that row asks for a source even though the
    // slot holds audio. The two expected texts differ, so the second wait cannot be satisfied by
    // what the first row left in the status line.
    const Case cases[] = {
        { "region past the audio", 20000, 30000, "No swell could be made from the selected region" },
        { "no region", 0, 0, "Load a source first (drag audio in)" },
    };
    fillSourceSlot (0, 11025);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        processor->trimIn = c.trimIn;
        processor->trimOut = c.trimOut;
        processor->requestPrintRender (true);
        ASSERT_TRUE (windowroad::waitUntil ([&] { return status() == c.expected; })) << "status stayed " << status();
        EXPECT_FALSE (processor->swellReady.load());
        EXPECT_FALSE (processor->previewPlaying.load());
    }
}

TEST_F (RefreshTimer, ChangedSettingsAfterARenderAreFlagged)
{
    auto& caption = controlAs<juce::Label> ("printLaneCaption");

    // The two flags are enough to drive the warning, so no swell is rendered. swellReady stays set
    // below, which shows that clearing swellDirty alone brings back the normal caption and button
    // colour.
    processor->swellReady = true;
    processor->swellDirty = true;
    tick();
    EXPECT_EQ (caption.getText(), "2  PRINTED SWELL  -  SETTINGS CHANGED: press Create Swell to update");
    EXPECT_EQ (caption.findColour (juce::Label::textColourId), juce::Colour (0xffe6892e));
    EXPECT_EQ (control ("createSwell").findColour (juce::TextButton::buttonColourId), juce::Colour (0xffb5651d));
    EXPECT_EQ (status(), "Settings changed - press Create Swell to update");

    processor->swellDirty = false;
    tick();
    EXPECT_EQ (caption.getText(), "2  PRINTED SWELL   (3  DRAG TO DAW)");
    EXPECT_EQ (control ("createSwell").findColour (juce::TextButton::buttonColourId), juce::Colour (0xff34383d));
}

TEST_F (RefreshTimer, ARestoredVaultCountsItsMissingFiles)
{
    struct Case
    {
        int missing;
        const char* expected;
    };
    const Case cases[] = { { 0, "Vault restored from the session" },
                           { 1, "Vault restored - 1 slot's file is missing" },
                           { 2, "Vault restored - 2 slots' files are missing" } };
    for (const auto& c : cases)
    {
        for (int i = 0; i < 8; ++i)
            processor->printSlots[(size_t) i].status = i < c.missing ? SlotStatus::missingFile : SlotStatus::empty;
        processor->publishVaultStateCopy(); // as a restore does when it has filled the slots
        // Set to the other bank first, so that the return to bank 0 can be seen. The flag comes
        // last because the tick acts on it and clears it: the slots must be filled and published
        // by then, and the message is given once for each restore.
        editor->currentBank = 1;
        processor->vaultRestored = true;
        tick();
        EXPECT_EQ (status(), c.expected);
        EXPECT_EQ (editor->currentBank, 0);
        EXPECT_FALSE (processor->vaultRestored.load());
    }
}

TEST_F (RefreshTimer, ARestoredVaultSaysWhichFilesAreThereButWereNotRead)
{
    struct Case
    {
        int missing, unread;
        const char* expected;
    };
    const Case cases[] = {
        { 0, 1, "Vault restored - not read: Print Slot 1 - \"p1.wav\": its drive is too slow" },
        { 1, 2, "Vault restored - 1 slot's file is missing. Not read: Print Slot 2 - \"p2.wav\": its drive is too slow; "
                "Print Slot 3 - \"p3.wav\": its drive is too slow" },
    };
    for (const auto& c : cases)
    {
        for (int i = 0; i < 8; ++i)
        {
            auto& slot = processor->printSlots[(size_t) i];
            // Both kinds of slot have the status missingFile; only a reason text marks a file as
            // present but not read, and such a slot is left out of the missing count. With 1
            // missing and 2 unread, slot index 0 is missing and indexes 1 and 2 carry reasons,
            // shown as Print Slots 2 and 3.
            slot.status = i < c.missing + c.unread ? SlotStatus::missingFile : SlotStatus::empty;
            slot.unreadReason = i >= c.missing && i < c.missing + c.unread
                                    ? "\"p" + juce::String (i + 1) + ".wav\": its drive is too slow"
                                    : juce::String();
        }
        processor->publishVaultStateCopy();
        processor->vaultRestored = true;
        tick();
        EXPECT_EQ (status(), c.expected);
    }
}

TEST_F (RefreshTimer, ASessionsVaultIsReadBehindTheWindowWhichSaysSo)
{
    const auto take = musicFolder.folder().getChildFile ("take.wav");
    ASSERT_TRUE (windowroad::writeToneWav (take, 4410));
    // JSON::toString adds the quotes and escapes the path, so backslashes in a Windows path do not
    // break the document. The slot number in the session counts from 0, matching sourceSlots[2]
    // below.
    const auto session = R"({"stateVersion": 2, "vault": {"sources": [{"slot": 2, "name": "Take", "file": )"
                         + juce::JSON::toString (take.getFullPathName()) + "}]}}";

    // The render thread is held, so the files cannot have been read yet.
    juce::WaitableEvent entered, release;
    processor->runOnRenderThread ([&]
    {
        entered.signal();
        release.wait (120000);
    });
    // Waits until the blocking job is really running before the session is handed over, or the
    // restore might get in ahead of it. Both waits end after two minutes, so a failure does not
    // hang the test run.
    ASSERT_TRUE (entered.wait (120000));
    processor->setStateInformation (session.toRawUTF8(), (int) session.getNumBytesAsUTF8());
    tick();
    EXPECT_EQ (status(), "Restoring vault...");
    EXPECT_FALSE (control ("importAudio").isEnabled()) << "no import into slots about to be replaced";

    release.signal();
    ASSERT_TRUE (editortest::waitFor ([&]
    {
        tick();
        return status() == "Vault restored from the session";
    }));
    EXPECT_EQ (processor->sourceSlots[2].status, SlotStatus::loadedSource);
    // The report can come while the window's read of the restored slots
    // still waits behind the render thread: import is back on the first
    // tick that finds the window idle.
    settleWindow();
    EXPECT_TRUE (control ("importAudio").isEnabled());
}

TEST_F (RefreshTimer, TheFilterKnobsFollowAPlayingSwellAndReturnAfterIt)
{
    auto& hpf = controlAs<juce::Slider> ("filterHpf");
    auto& lpf = controlAs<juce::Slider> ("filterLpf");

    processor->filterOn = true;
    processor->filterMotion = true;
    processor->filterMotionMode = 0; // rise only
    processor->filterCurve = 0;
    processor->hpfStart = 100.0f;
    processor->hpfEnd = 1000.0f;
    processor->lpfStart = 20000.0f;
    processor->lpfEnd = 2000.0f;
    // The swell plays to sample 1000 but lands at 500, so position 900 is still playing and tests
    // the part after the landing.
    processor->previewEnd = 1000;
    processor->swellLandingSample = 500;
    processor->previewKind = (int) PreviewKind::swell;
    processor->previewPlaying = true;

    struct Case
    {
        int position;
        double hpf, lpf;
    };
    // Log-frequency sweep to the landing at sample 500, then held.
    const Case cases[] = { { 0, 100.0, 20000.0 }, { 250, 316.2, 6324.6 }, { 500, 1000.0, 2000.0 }, { 900, 1000.0, 2000.0 } };
    // Halfway to the landing a log-frequency sweep stands at the geometric mean of its ends: the
    // square root of 100 * 1000 is 316.2, and that of 20000 * 2000 is 6324.6. A linear sweep would
    // give 550 and 11000.
    for (const auto& c : cases)
    {
        processor->previewPosition = c.position;
        tick();
        EXPECT_NEAR (hpf.getValue(), c.hpf, 1.0) << c.position;
        EXPECT_NEAR (lpf.getValue(), c.lpf, 1.0) << c.position;
    }

    // Once playback stops, the knobs go back to the start values, which are the settings they
    // edit, and do not stay where the sweep left them.
    processor->previewPlaying = false;
    tick();
    EXPECT_NEAR (hpf.getValue(), 100.0, 0.5);
    EXPECT_NEAR (lpf.getValue(), 20000.0, 0.5);
}

TEST_F (RefreshTimer, PreviewCaptionsShowWhatPlays)
{
    struct Case
    {
        PreviewKind kind;
        const char* id;
        const char* caption;
    };
    // Each row also checks that its caption goes away once playback stops, so a button stuck on
    // "Stop" fails.
    const Case cases[] = { { PreviewKind::sourceRegion, "playSource", "Stop" },
                           { PreviewKind::swell, "playSwell", "Stop" },
                           { PreviewKind::forwardTail, "auditionTail", "Stop" },
                           { PreviewKind::livePreview, "previewLive", "Stop Preview" } };
    for (const auto& c : cases)
    {
        processor->previewKind = (int) c.kind;
        processor->previewPlaying = true;
        tick();
        EXPECT_EQ (controlAs<juce::TextButton> (c.id).getButtonText(), c.caption);
        processor->previewPlaying = false;
        tick();
        EXPECT_NE (controlAs<juce::TextButton> (c.id).getButtonText(), c.caption);
    }
    EXPECT_EQ (controlAs<juce::TextButton> ("previewLive").getButtonText(), "Preview Live");
}

TEST_F (RefreshTimer, NeverWaitsOnTheSlotLock)
{
    // Another thread holds the slot lock (as a long render would) while the
    // timer has lock work to do: a pull reshape and a finished capture.
    fillSourceSlot (0, 4410);
    // An empty capture: with nothing written to the buffer, the finished capture must end in
    // "Nothing was captured".
    processor->captureBuffer.writePosition = 0;

    editortest::SlotLockHolder render (processor->slotMutex);

    processor->pullReshapePending = true;
    processor->captureTransport.captured = true;
    tick();
    tick();

    // Read before release(), which would clear it. If a tick had waited for the lock, it could
    // have returned only after the holder let go, and this would be false.
    const bool lockStillHeld = render.holding.load();
    render.release();

    EXPECT_TRUE (lockStillHeld) << "the ticks waited for the slot lock";
    EXPECT_FALSE (control ("importAudio").isEnabled()) << "work handed to the render thread shows as busy";

    // A reshape that meets a render is asked for again by a later tick.
    EXPECT_TRUE (windowroad::waitUntil ([&] { return ! processor->pullReshapePending.load(); }));
    // The status is read only after the jobs handed to the render thread are done, because the
    // capture's result is reported from there.
    ASSERT_TRUE (windowroad::waitForWindowJobs (*processor));
    EXPECT_EQ (status(), "Nothing was captured");
    ASSERT_TRUE (windowroad::waitUntil ([&] { return control ("importAudio").isEnabled(); }));
}
} // namespace
