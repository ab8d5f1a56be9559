#include "EditorTestKit.h"
#include "HeadlessDialogs.h"

#include "vault/UserFolders.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <sys/wait.h>
#include <thread>

using editortest::EditorFixture;
using editortest::pickMenuItem;
using editortest::waitFor;
using editortest::findDialogButton;
using editortest::mouseEventAt;

namespace
{
juce::Array<juce::File> wavFilesIn (const juce::File& folder)
{
    return folder.findChildFiles (juce::File::findFiles, false, "*.wav");
}

juce::AudioBuffer<float> readWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    juce::AudioBuffer<float> audio;
    if (reader != nullptr)
    {
        audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&audio, 0, (int) reader->lengthInSamples, 0, true, true);
    }
    return audio;
}

double rmsOf (const juce::AudioBuffer<float>& audio, int numSamples = -1)
{
    const int n = numSamples < 0 ? audio.getNumSamples() : juce::jmin (numSamples, audio.getNumSamples());
    double sum = 0.0;
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = 0; i < n; ++i)
            sum += (double) audio.getSample (c, i) * audio.getSample (c, i);
    return n > 0 && audio.getNumChannels() > 0 ? std::sqrt (sum / (n * audio.getNumChannels())) : 0.0;
}

float peakOf (const juce::AudioBuffer<float>& audio)
{
    float peak = 0.0f;
    for (int c = 0; c < audio.getNumChannels(); ++c)
        peak = std::max (peak, audio.getMagnitude (c, 0, audio.getNumSamples()));
    return peak;
}

juce::var sidecarOf (const juce::File& wav)
{
    return juce::JSON::parse (wav.withFileExtension (".tsmeta.json"));
}

bool menuItemEnabled (const juce::PopupMenu& menu, const juce::String& text)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == text)
            return it.getItem().isEnabled;
    return false;
}
} // namespace

// The vault page of an editor whose processor holds a one-second generated
// source in slot 1.
class VaultPage : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        editortest::tolerateMissingWindowManager();
        fillSourceSlot (0, sourceLength);
        editor->refreshSlotList();
        editor->refreshWaveform();
        editor->showPage (1);
        processor->presetDirty = false;
        processor->swellDirty = false;
    }

    void TearDown() override
    {
        // No job may still report to a window that is going away mid-test.
        waitFor ([this] { return processor->getPendingWindowJobs() == 0; });
        EditorFixture::TearDown();
    }

    bool waitForJobs() { return waitFor ([this] { return processor->getPendingWindowJobs() == 0; }); }

    // The refresh timer disables the commands while the window is busy; one
    // tick after the work ends they take clicks again.
    void settleBusyState() { settleWindow(); }

    bool renderSwell()
    {
        // Create Swell takes clicks only while the window is not busy.
        settleBusyState();
        clickWhenReady ("createSwell");
        // The refresh timer takes the render's end and reports it.
        const bool done = waitFor ([this]
        {
            const auto text = status();
            return text.startsWith ("Swell created") && ! text.endsWith ("...");
        });
        if (! done)
            ADD_FAILURE() << "status stayed " << status();
        settleBusyState();
        // Create Swell auditions the new swell; no audio thread runs here to
        // play it out, so end it as the audio thread would.
        processor->previewPlaying = false;
        editor->timerCallback();
        return done && processor->swellReady.load();
    }

    juce::String status() { return controlAs<juce::Label> ("status").getText(); }

    // Export WAV as a click; the file it wrote.
    juce::File exportNow()
    {
        settleBusyState();
        clickWhenReady ("exportWav");
        EXPECT_TRUE (waitFor ([this] { return status().startsWith ("Exported: "); })) << status();
        return editor->lastRevealFile;
    }

    // The file a drag of the strip (or a slot) gets once the window has
    // written it and no work is left.
    juce::File dragFile (const std::function<juce::File()>& provider)
    {
        juce::File file;
        EXPECT_TRUE (waitFor ([&]
        {
            file = provider();
            return file.existsAsFile() && processor->getPendingWindowJobs() == 0;
        }));
        editortest::pumpMessages();
        return file;
    }

    juce::File swellDragFile() { return dragFile ([this] { return editor->provideDragFile(); }); }

    float lanePeak()
    {
        const auto& peaks = controlAs<SwellCanvas> ("printLane").peaks;
        return peaks.empty() ? 0.0f : *std::max_element (peaks.begin(), peaks.end());
    }

    // Fills print slots from..7 with short stand-in prints (a full bank).
    void fillPrintSlotsFrom (int from)
    {
        std::lock_guard<std::mutex> lock (processor->slotMutex);
        for (int i = from; i < 8; ++i)
        {
            auto& slot = processor->printSlots[(size_t) i];
            slot.audio.setSize (2, 100);
            slot.audio.clear();
            slot.numSamples = 100;
            slot.status = SlotStatus::print;
            slot.name = "Old";
        }
    }

    void pressAndDrag (juce::Component& lane, float fromX, float fromY, float toX)
    {
        const juce::Point<float> from { fromX, fromY };
        lane.mouseDown (mouseEventAt (lane, from, from));
        lane.mouseDrag (mouseEventAt (lane, { toX, fromY }, from));
        lane.mouseUp (mouseEventAt (lane, { toX, fromY }, from));
    }

    static constexpr int sourceLength = 44100;
};

TEST_F (VaultPage, SourceLaneGesturesSetTheRegionAndTailMarker)
{
    auto& lane = controlAs<WaveformCanvas> ("sourceLane");
    ASSERT_EQ (lane.getWidth(), 636);
    const auto sampleAt = [&] (float x) { return (int) (x / 636.0f * (float) sourceLength); };

    struct Gesture { const char* name; float fromX, fromY, toX; int trimIn, trimOut, tailStart; };
    const Gesture gestures[] = {
        { "A moved right", 2.0f, 20.0f, 159.0f, sampleAt (159.0f), sourceLength, -1 },
        { "B moved left", 634.0f, 20.0f, 477.0f, 0, sampleAt (477.0f), -1 },
        { "tail marker pulled in (lower half)", 634.0f, 180.0f, 318.0f, 0, sourceLength, sampleAt (318.0f) },
        { "A dragged past B stops just before it", 2.0f, 20.0f, 700.0f, sourceLength - 1, sourceLength, -1 },
    };

    for (const auto& g : gestures)
    {
        SCOPED_TRACE (g.name);
        editor->refreshWaveform();
        processor->presetDirty = false;
        processor->swellDirty = false;

        pressAndDrag (lane, g.fromX, g.fromY, g.toX);

        EXPECT_EQ (processor->trimIn.load(), g.trimIn);
        EXPECT_EQ (processor->trimOut.load(), g.trimOut);
        EXPECT_EQ (processor->tailStart.load(), g.tailStart);
        EXPECT_TRUE (processor->presetDirty.load());
        EXPECT_TRUE (processor->swellDirty.load());
    }
    EXPECT_TRUE (controlAs<juce::Label> ("selectionLine").getText().startsWith ("A "));
}

TEST_F (VaultPage, SelectingOrRefreshingASourceIsNoEditOfThePreset)
{
    fillSourceSlot (3, 22050);
    processor->activeSource = 0;
    editor->refreshSlotList();
    processor->presetDirty = false;

    clickWhenReady ("slot3");
    ASSERT_TRUE (waitFor ([this] { return processor->activeSource.load() == 3 && processor->getPendingWindowJobs() == 0; }));
    editortest::pumpMessages();
    editor->refreshWaveform();

    EXPECT_FALSE (processor->presetDirty.load());
    EXPECT_EQ (processor->trimOut.load(), 22050);
    EXPECT_EQ (controlAs<WaveformCanvas> ("sourceLane").markerB, 22050);
}

TEST_F (VaultPage, FadeFieldsClampToTheFadeRangeAndShowTheValueUsed)
{
    struct Case { const char* typed; int samples; const char* shown; };
    const Case cases[] = {
        { "10", 441, "10" },
        { "0.01", 0, "0" },
        { "-5", 0, "0" },
        { "abc", 0, "0" },
        { "1e12", 60 * 44100, "60000" },
        { "inf", 0, "0" },
    };
    auto& field = controlAs<juce::Label> ("fadeIn");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        field.setText (c.typed, juce::sendNotificationSync);
        EXPECT_EQ (processor->fadeInSamples.load(), c.samples);
        EXPECT_EQ (field.getText(), c.shown);
    }
}

TEST_F (VaultPage, TypingIntoOneFadeFieldChangesOnlyThatFade)
{
    // 441 and 300 samples at 44.1 kHz show as 10 and 7 ms; read back, 7 ms
    // would be 308 samples.
    processor->fadeInSamples = 441;
    processor->fadeOutSamples = 300;
    editor->refreshFadeControls();
    ASSERT_EQ (controlAs<juce::Label> ("fadeOut").getText(), "7");

    struct Case { const char* field; const char* typed; int fadeIn, fadeOut; };
    const Case cases[] = {
        { "fadeIn", "20", 882, 300 },
        { "fadeOut", "10", 882, 441 },
        { "fadeIn", "5", 220, 441 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.field) + " " + c.typed);
        controlAs<juce::Label> (c.field).setText (c.typed, juce::sendNotificationSync);
        EXPECT_EQ (processor->fadeInSamples.load(), c.fadeIn);
        EXPECT_EQ (processor->fadeOutSamples.load(), c.fadeOut);
    }
}

TEST_F (VaultPage, ClicksOnTheLiveScopeNeverReachTheSourceLaneBelow)
{
    auto& scope = controlAs<LiveScope> ("liveScope");
    auto& lane = controlAs<WaveformCanvas> ("sourceLane");
    scope.setVisible (true);
    ASSERT_EQ (scope.getBounds(), lane.getBounds());

    // Deliver a press and drag wherever the page's hit test sends it.
    const auto centre = lane.getBounds().getCentre();
    auto* target = editor->vaultPage.getComponentAt (centre);
    ASSERT_NE (target, nullptr);
    EXPECT_NE (target, &lane);
    const auto local = target->getLocalPoint (&editor->vaultPage, centre).toFloat();
    target->mouseDown (mouseEventAt (*target, local, local));
    target->mouseDrag (mouseEventAt (*target, local + juce::Point<float> (40.0f, 0.0f), local));
    target->mouseUp (mouseEventAt (*target, local + juce::Point<float> (40.0f, 0.0f), local));

    EXPECT_EQ (processor->trimIn.load(), 0);
    EXPECT_EQ (processor->trimOut.load(), sourceLength);
    EXPECT_FALSE (processor->swellDirty.load());
    EXPECT_FALSE (processor->presetDirty.load());
}

TEST_F (VaultPage, CreatePlayPrintAndExportWriteTheSwellToDisk)
{
    ASSERT_TRUE (renderSwell());
    EXPECT_GT (controlAs<SwellCanvas> ("printLane").printLength, 0);
    EXPECT_NE (controlAs<juce::Label> ("printStatus").getText(), "printed swell: (none)");

    clickWhenReady ("playSwell");
    ASSERT_TRUE (waitFor ([this] { return status() == "Playing swell"; }));
    EXPECT_EQ (processor->previewKind.load(), (int) PreviewKind::swell);

    settleBusyState();
    clickWhenReady ("print");
    EXPECT_EQ (status(), "Printing...");
    ASSERT_TRUE (waitFor ([this] { return status() != "Printing..."; }));
    EXPECT_EQ (status(), "Printed to Print Slot 1 - drag it to your DAW");
    EXPECT_EQ (editor->currentBank, 1);
    EXPECT_EQ (processor->printSlots[0].status, SlotStatus::print);

    const auto printed = editor->lastRevealFile;
    ASSERT_TRUE (printed.existsAsFile());
    EXPECT_EQ (printed.getParentDirectory(), tessel::getCapturesFolder());
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (printed.createInputStream().release(), true));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->bitsPerSample, 24u);
        EXPECT_EQ (reader->numChannels, 2u);
        EXPECT_EQ ((int) reader->lengthInSamples, processor->printSlots[0].numSamples);
    }
    const auto sidecar = juce::JSON::parse (printed.withFileExtension (".tsmeta.json"));
    ASSERT_TRUE (sidecar.isObject());
    for (const auto* key : { "name", "created", "samples", "sampleRate" })
        EXPECT_TRUE (sidecar.hasProperty (key) || sidecar.getDynamicObject()->getProperties().contains (key)) << key;

    settleBusyState();
    clickWhenReady ("exportWav");
    ASSERT_TRUE (waitFor ([this] { return status() != "Exporting..."; }));
    EXPECT_TRUE (status().startsWith ("Exported: "));
    EXPECT_TRUE (status().endsWith (".wav"));
    EXPECT_EQ (editor->lastRevealFile.getParentDirectory(), tessel::getLibraryFolder());
    EXPECT_EQ (status(), "Exported: " + editor->lastRevealFile.getFileName());

    // Reveal shows the exported file; once it is gone, the Library folder.
    juce::File revealed;
    editor->revealFile = [&] (const juce::File& f) -> std::unique_ptr<tessel::platform::FolderReveal>
    {
        revealed = f;
        return nullptr;
    };
    editortest::click (*editor, "reveal");
    EXPECT_EQ (revealed, editor->lastRevealFile);
    editor->lastRevealFile.deleteFile();
    editortest::click (*editor, "reveal");
    EXPECT_EQ (revealed, tessel::getLibraryFolder());
}

TEST_F (VaultPage, PrintIntoAFullBankSaysWhichPrintItReplaced)
{
    ASSERT_TRUE (renderSwell());
    {
        std::lock_guard<std::mutex> lock (processor->slotMutex);
        for (auto& slot : processor->printSlots)
        {
            slot.audio.setSize (2, 100);
            slot.audio.clear();
            slot.numSamples = 100;
            slot.status = SlotStatus::print;
            slot.name = "Old";
        }
    }
    processor->activePrint = 2;

    clickWhenReady ("print");
    ASSERT_TRUE (waitFor ([this] { return status() != "Printing..."; }));
    EXPECT_TRUE (status().startsWith ("Printed to Print Slot 3")) << status();
    EXPECT_TRUE (status().contains ("replaced")) << status();
}

TEST_F (VaultPage, CreateSwellIsNotLostWhileTheLiveResponseRenders)
{
    // The render thread busy with the live response (as after a prepare or a
    // state restore, live preverb on or not): the press is served after it.
    processor->renderBusy = true;
    ASSERT_TRUE (renderSwell());
    EXPECT_TRUE (processor->swellReady.load());
}

TEST_F (VaultPage, NothingToPrintOrExportWithoutASource)
{
    processor->clearSourceSlot (0);
    processor->swellReady = false;
    editor->refreshSlotList(); // as the refresh timer does on slotsChanged
    editor->refreshWaveform();
    for (const auto& [button, expected] : { std::pair { "print", "Nothing to print" }, std::pair { "exportWav", "Nothing to export" } })
    {
        settleBusyState();
        clickWhenReady (button);
        ASSERT_TRUE (waitFor ([this] { return ! status().endsWith ("..."); }));
        EXPECT_EQ (status(), expected);
    }
    EXPECT_EQ (processor->printSlots[0].status, SlotStatus::empty);
    settleBusyState();
    clickWhenReady ("createSwell");
    EXPECT_EQ (status(), "Load a source first (drag audio in)");
}

TEST_F (VaultPage, DragOutStripWritesOneFilePerDragNotPerMouseMove)
{
    ASSERT_TRUE (renderSwell());
    const auto captures = tessel::getCapturesFolder();
    const int before = wavFilesIn (captures).size();
    auto& strip = controlAs<DragOutZone> ("dragOut");

    // A slow render thread: while it holds the slot lock, a refresh of the
    // print lane waits behind it and lands after the drag began. Every move
    // of the drag asks for the file meanwhile.
    {
        editortest::SlotLockHolder render (processor->slotMutex);
        editor->refreshSwellView();
        const juce::Point<float> from { 20.0f, 10.0f };
        for (int i = 1; i <= 30; ++i)
        {
            strip.mouseDrag (mouseEventAt (strip, from + juce::Point<float> ((float) i, 0.0f), from));
            editortest::pumpMessages();
        }
        render.release();
    }
    const auto file = swellDragFile();
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (wavFilesIn (captures).size(), before + 1);

    // Later drags of the unchanged swell take the same file at once.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (editor->provideDragFile(), file);
    ASSERT_TRUE (waitForJobs());
    EXPECT_EQ (wavFilesIn (captures).size(), before + 1);

    // An edit of the print makes the next drag write a new file.
    processor->fadeOutSamples = processor->fadeOutSamples.load() + 100;
    EXPECT_EQ (editor->provideDragFile(), juce::File());
    const auto edited = swellDragFile();
    EXPECT_NE (edited, file);
    EXPECT_EQ (wavFilesIn (captures).size(), before + 2);
}

// Every setting Print applies to the swell is in what the drag-out file is
// known by: after any of them moves, a drag offers a new file, never the one
// written before it.
TEST_F (VaultPage, EverySettingPrintAppliesMakesTheDragOfferANewFile)
{
    ASSERT_TRUE (renderSwell());
    struct Case
    {
        const char* name;
        const char* knob;
        double value;
    };
    const Case cases[] {
        { "Swell Level", "tailKnob6", 0.35 },
        { "Width", "tailKnob5", 0.2 },
        { "Reveal", "tailKnob4", 0.6 },
        { "Damage", "tailKnob3", 0.5 },
        { "output HPF", "globalHpf", 400.0 },
        { "output LPF", "globalLpf", 6000.0 },
    };
    const auto captures = tessel::getCapturesFolder();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        settleBusyState();
        const auto before = swellDragFile();
        ASSERT_TRUE (before.existsAsFile());
        const int filesBefore = wavFilesIn (captures).size();

        auto& knob = controlAs<juce::Slider> (c.knob);
        ASSERT_NE (knob.getValue(), c.value);
        ASSERT_TRUE (editortest::typeValue (knob, c.value));
        editor->timerCallback();

        const auto after = swellDragFile();
        EXPECT_NE (after, before) << "the drag offered the file written before the change";
        EXPECT_EQ (wavFilesIn (captures).size(), filesBefore + 1);
    }
}

TEST_F (VaultPage, FilesOfASwellAreDescribedByWhatMadeItNotByLaterSettings)
{
    ASSERT_TRUE (renderSwell()); // the first preset: Velvet Hall, no transposition
    const auto madeWith = [] (const juce::File& wav, const juce::String& model, double pitch)
    {
        SCOPED_TRACE (wav.getFileName());
        const auto sidecar = sidecarOf (wav);
        EXPECT_EQ (sidecar["fx"]["reverb"]["model"].toString(), model);
        EXPECT_EQ ((double) sidecar["edit"]["pitchSemitones"], pitch);
        EXPECT_EQ ((int) sidecar["samples"], readWav (wav).getNumSamples());
    };

    const auto first = exportNow();
    const auto dragged = swellDragFile();
    madeWith (first, "velvet_hall", 0.0);
    madeWith (dragged, "velvet_hall", 0.0);

    // New settings mark the swell stale; its files stay what they are.
    ASSERT_TRUE (editortest::choose (controlAs<juce::ComboBox> ("reverbFlavour"), ReverbType::plateVerb + 1));
    ASSERT_TRUE (editortest::typeValue (controlAs<juce::Slider> ("pitch"), 7.0));
    editor->timerCallback();
    EXPECT_TRUE (processor->swellDirty.load());
    const auto second = exportNow();
    madeWith (second, "velvet_hall", 0.0);
    const auto firstAudio = readWav (first), secondAudio = readWav (second);
    ASSERT_EQ (secondAudio.getNumSamples(), firstAudio.getNumSamples());
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < firstAudio.getNumSamples(); ++i)
            ASSERT_EQ (secondAudio.getSample (c, i), firstAudio.getSample (c, i));
    EXPECT_EQ (editor->provideDragFile(), dragged);

    // Rendered again, the swell and every file of it follow the new settings.
    ASSERT_TRUE (renderSwell());
    const auto third = exportNow();
    madeWith (third, "studio_plate", 7.0);
    const auto newDrag = swellDragFile();
    EXPECT_NE (newDrag, dragged);
    madeWith (newDrag, "studio_plate", 7.0);
    const auto thirdAudio = readWav (third);
    double difference = 0.0;
    for (int i = 0; i < juce::jmin (thirdAudio.getNumSamples(), firstAudio.getNumSamples()); ++i)
        difference += std::abs (thirdAudio.getSample (0, i) - firstAudio.getSample (0, i));
    EXPECT_GT (difference, 1.0);
}

TEST_F (VaultPage, ASlotDraggedOutAfterARePrintOffersTheNewPrint)
{
    ASSERT_TRUE (renderSwell());
    fillPrintSlotsFrom (1);
    processor->activePrint = 0;
    clickWhenReady ("print");
    ASSERT_TRUE (waitFor ([this] { return status().startsWith ("Printed to Print Slot 1"); })) << status();
    auto& button = controlAs<SlotButton> ("slot0");
    const auto slotFile = [&] { return dragFile ([&] { return button.getDragFile(); }); };

    const auto first = slotFile();
    const auto firstName = processor->printSlots[0].name;
    const int firstLength = processor->printSlots[0].numSamples;
    EXPECT_NEAR (rmsOf (readWav (first)), rmsOf (processor->printSlots[0].audio), 1.0e-3);

    // A quieter print of the same swell replaces the active print of the full
    // bank: same name, same status, same length, other audio.
    ASSERT_TRUE (editortest::typeValue (controlAs<juce::Slider> ("tailKnob6"), 0.3));
    settleBusyState();
    clickWhenReady ("print");
    ASSERT_TRUE (waitFor ([this] { return status().contains ("replaced"); })) << status();
    settleBusyState();
    ASSERT_EQ (processor->printSlots[0].name, firstName);
    ASSERT_EQ (processor->printSlots[0].numSamples, firstLength);

    const auto second = slotFile();
    EXPECT_NE (second, first);
    const double printed = rmsOf (processor->printSlots[0].audio);
    EXPECT_NEAR (rmsOf (readWav (second)), printed, 1.0e-3);
    EXPECT_LT (printed, 0.5 * rmsOf (readWav (first)));
}

TEST_F (VaultPage, ALongRegionMakesASwellAndASilentOneIsSaidAndNotPrinted)
{
    // 35 s of a steady tone, wholly selected: the landing lies past the 30 s
    // a tail used to be cut at.
    const int length = 35 * 44100;
    {
        std::lock_guard<std::mutex> lock (processor->slotMutex);
        auto& slot = processor->sourceSlots[0];
        slot.audio.setSize (2, length);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < length; ++i)
                slot.audio.setSample (c, i, 0.4f * std::sin ((float) i * 0.05f));
        slot.numSamples = length;
    }
    editor->refreshWaveform();
    ASSERT_TRUE (renderSwell());
    EXPECT_GT (lanePeak(), 0.1f);
    const auto written = readWav (exportNow());
    EXPECT_GT (peakOf (written), 0.1f);
    EXPECT_GT (rmsOf (written), 0.01);

    // Digital silence makes no swell, and nothing is printed of it.
    fillSourceSlot (0, 44100, 0.0f);
    editor->refreshWaveform();
    settleBusyState();
    const int captures = wavFilesIn (tessel::getCapturesFolder()).size();
    clickWhenReady ("createSwell");
    ASSERT_TRUE (waitFor ([this] { return status().contains ("silent"); })) << status();
    EXPECT_EQ (status(), "The swell came out silent - nothing was kept. Choose a region with sound.");
    EXPECT_FALSE (processor->swellReady.load());
    EXPECT_EQ (controlAs<SwellCanvas> ("printLane").printLength, 0);
    settleBusyState();
    clickWhenReady ("print");
    ASSERT_TRUE (waitFor ([this] { return status() != "Printing..."; }));
    EXPECT_EQ (status(), "Nothing to print - the swell is silent");
    EXPECT_EQ (wavFilesIn (tessel::getCapturesFolder()).size(), captures);
    EXPECT_EQ (processor->printSlots[0].status, SlotStatus::empty);
}

// What the silence test calls silent: digital zero and noise far below
// hearing make no swell; a quiet but audible region makes one.
TEST_F (VaultPage, ARegionTooQuietToHearMakesNoSwell)
{
    struct Case { const char* name; float peak; bool makesSwell; };
    const Case cases[] {
        { "digital zero", 0.0f, false },
        { "noise at -100 dBFS", 1.0e-5f, false },
        { "noise at -60 dBFS", 1.0e-3f, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        {
            std::lock_guard<std::mutex> lock (processor->slotMutex);
            auto& slot = processor->sourceSlots[0];
            juce::Random random (3);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < slot.numSamples; ++i)
                    slot.audio.setSample (ch, i, c.peak * (2.0f * random.nextFloat() - 1.0f));
        }
        editor->refreshWaveform();
        processor->swellReady = false;
        clickWhenReady ("createSwell");
        ASSERT_TRUE (waitFor ([this] { return ! editor->isSwellRendering() && ! status().endsWith ("..."); })) << status();
        settleBusyState();
        EXPECT_EQ (processor->swellReady.load(), c.makesSwell) << status();
        if (! c.makesSwell)
            EXPECT_EQ (status(), "The swell came out silent - nothing was kept. Choose a region with sound.");
        else
            EXPECT_TRUE (status().startsWith ("Swell created")) << status();
    }
}

// A loud swell whose kept part is silent (trimmed to a stretch of silence)
// is no file: Print, Export and Drag each say so, write nothing and leave the
// print slots as they were.
TEST_F (VaultPage, ASwellWhoseKeptPartIsSilentIsNeitherWrittenNorStored)
{
    ASSERT_TRUE (renderSwell());
    {
        // The first tenth of the swell silenced, and only it kept.
        std::lock_guard<std::mutex> lock (processor->slotMutex);
        const int silent = processor->swellLength.load() / 10;
        for (int ch = 0; ch < processor->swellBuffer.getNumChannels(); ++ch)
            processor->swellBuffer.clear (ch, 0, silent);
        processor->swellTrimIn = 0;
        processor->swellTrimOut = silent;
    }
    struct Case { const char* command; const char* said; juce::File folder; };
    const Case cases[] {
        { "print", "Nothing to print - the swell is silent", tessel::getCapturesFolder() },
        { "exportWav", "Nothing to export - the swell is silent", tessel::getLibraryFolder() },
        { "dragOut", "Nothing to drag - the swell is silent", tessel::getCapturesFolder() },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.command);
        const int files = wavFilesIn (c.folder).size();
        const auto slotBefore = processor->printSlots[0].status;
        settleBusyState();
        if (juce::String (c.command) == "dragOut")
        {
            EXPECT_EQ (editor->provideDragFile(), juce::File());
        }
        else
            ASSERT_TRUE (clickWhenReady (c.command));
        ASSERT_TRUE (waitFor ([&] { return status() == c.said; })) << status();
        ASSERT_TRUE (waitForJobs());
        EXPECT_EQ (wavFilesIn (c.folder).size(), files) << "a file of silence was written";
        EXPECT_EQ (processor->printSlots[0].status, slotBefore);
        EXPECT_EQ (processor->printSlots[0].numSamples, 0);
        if (juce::String (c.command) == "dragOut")
        {
            EXPECT_EQ (editor->provideDragFile(), juce::File());
        }
    }
}

TEST_F (VaultPage, StatusTextsStayTrueWhileASwellPlaysLoadsAndGoes)
{
    // Create Swell's audition, and Play Swell: each text gives way when playback ends.
    clickWhenReady ("createSwell");
    ASSERT_TRUE (waitFor ([this] { return status() == "Swell created - playing. Print / Export / Drag to use it."; }))
        << status();
    processor->previewPlaying = false; // the audio thread played it out
    editor->timerCallback();
    EXPECT_EQ (status(), "Swell created. Print / Export / Drag to use it.");

    settleBusyState();
    clickWhenReady ("playSwell");
    ASSERT_TRUE (waitFor ([this] { return status() == "Playing swell"; }));
    editor->timerCallback();
    EXPECT_EQ (status(), "Playing swell");
    processor->previewPlaying = false;
    editor->timerCallback();
    EXPECT_EQ (status(), "Swell ready. Print / Export / Drag to use it.");

    // Nothing kept, nothing played, and no claim that it plays.
    const int trimIn = processor->swellTrimIn.load();
    const int trimOut = processor->swellTrimOut.load();
    processor->swellTrimOut = trimIn;
    settleBusyState();
    clickWhenReady ("playSwell");
    ASSERT_TRUE (waitFor ([this] { return status() != "Swell ready. Print / Export / Drag to use it."; }));
    EXPECT_EQ (status(), "Nothing to play - the kept part of the swell is empty");
    processor->swellTrimOut = trimOut;

    // A stored print selected is loaded, not rendered or created.
    settleBusyState();
    clickWhenReady ("print");
    ASSERT_TRUE (waitFor ([this] { return status().startsWith ("Printed to Print Slot 1"); }));
    settleBusyState();
    juce::StringArray seen;
    clickWhenReady ("slot0");
    ASSERT_TRUE (waitFor ([&]
    {
        editor->timerCallback();
        seen.addIfNotAlreadyThere (status());
        return ! editor->isWindowBusy() && status().startsWith ("Print Slot 1 loaded");
    })) << seen.joinIntoString (" | ");
    for (const auto& text : seen)
    {
        EXPECT_FALSE (text.startsWith ("Rendering")) << text;
        EXPECT_FALSE (text.startsWith ("Swell created")) << text;
    }
    EXPECT_TRUE (processor->viewingPrint.load());

    // Discarding the print shown takes it off the lane and says so; nothing
    // of it is left to call changed.
    settleBusyState();
    editortest::click (*editor, "discardEvidence");
    ASSERT_TRUE (waitFor ([this] { return status().startsWith ("Discarded"); }));
    for (int tick = 0; tick < 3; ++tick)
        editor->timerCallback();
    EXPECT_EQ (status(), "Discarded Print Slot 1 (its file stays on disk)");
    EXPECT_EQ (controlAs<SwellCanvas> ("printLane").printLength, 0);
    EXPECT_EQ (controlAs<juce::Label> ("printStatus").getText(), "printed swell: (none)");
}

TEST_F (VaultPage, ThePrintStatusDescribesOnlyASwellTheLaneShows)
{
    ASSERT_TRUE (renderSwell());
    EXPECT_TRUE (controlAs<juce::Label> ("printStatus").getText().startsWith ("out "));

    // A new region empties the lane (the swell no longer fits it).
    auto& lane = controlAs<WaveformCanvas> ("sourceLane");
    pressAndDrag (lane, 2.0f, 20.0f, 200.0f);
    EXPECT_EQ (controlAs<SwellCanvas> ("printLane").printLength, 0);
    EXPECT_EQ (controlAs<juce::Label> ("printStatus").getText(), "printed swell: (none)");
}

TEST_F (VaultPage, ThePrintLaneDrawsAFreshSwellAsLoudAsItsPrint)
{
    ASSERT_TRUE (renderSwell());
    const float fresh = lanePeak();
    EXPECT_GT (fresh, 0.3f);

    clickWhenReady ("print");
    ASSERT_TRUE (waitFor ([this] { return status().startsWith ("Printed to Print Slot 1"); }));
    settleBusyState();
    const float filePeak = peakOf (readWav (editor->lastRevealFile));
    clickWhenReady ("slot0");
    ASSERT_TRUE (waitFor ([this] { editor->timerCallback(); return status().startsWith ("Print Slot 1 loaded"); }));
    settleBusyState();
    const float printed = lanePeak();

    // The same sound drawn the same way, at the level of the file written.
    EXPECT_NEAR (juce::Decibels::gainToDecibels (fresh), juce::Decibels::gainToDecibels (filePeak), 0.1f);
    EXPECT_NEAR (juce::Decibels::gainToDecibels (printed), juce::Decibels::gainToDecibels (filePeak), 0.5f);
}

TEST_F (VaultPage, BulkDiscardRunsOnlyWhenConfirmed)
{
    fillSourceSlot (5, 1000);
    processor->activeSource = 0;
    editor->refreshSlotList();

    struct Case { const char* button; bool emptied; };
    for (const auto& c : { Case { "Cancel", false }, Case { "Discard", true } })
    {
        SCOPED_TRACE (c.button);
        const auto menu = editor->buildSlotMenu (0);
        ASSERT_TRUE (pickMenuItem (menu, "Discard All Sources"));
        ASSERT_NE (editor->dialog, nullptr);
        auto* button = findDialogButton (*editor->dialog, c.button);
        ASSERT_NE (button, nullptr);
        button->triggerClick();
        ASSERT_TRUE (waitFor ([this] { return editor->dialog == nullptr; }));
        ASSERT_TRUE (waitForJobs());
        editortest::pumpMessages();
        EXPECT_EQ (processor->sourceSlots[0].status == SlotStatus::empty, c.emptied);
        EXPECT_EQ (processor->sourceSlots[5].status == SlotStatus::empty, c.emptied);
    }
    EXPECT_EQ (controlAs<SlotButton> ("slot0").getButtonText(), juce::String (juce::CharPointer_UTF8 ("1  \xe2\x80\x94")));

    // On an empty slot only the one-slot discard is greyed out.
    const auto menu = editor->buildSlotMenu (0);
    EXPECT_FALSE (menuItemEnabled (menu, "Discard Evidence"));
    for (const auto* item : { "Discard All Sources", "Discard All Prints", "Discard Entire Vault" })
        EXPECT_TRUE (menuItemEnabled (menu, item)) << item;
}

TEST_F (VaultPage, RenameLandsOnTheSlotItWasOpenedForWhenTheBankChanges)
{
    {
        std::lock_guard<std::mutex> lock (processor->slotMutex);
        auto& print = processor->printSlots[0];
        print.audio.setSize (2, 100);
        print.numSamples = 100;
        print.status = SlotStatus::print;
        print.name = "Print One";
        processor->publishVaultStateCopy();
    }
    editor->refreshSlotList();

    editortest::click (*editor, "rename");
    ASSERT_NE (editor->dialog, nullptr);
    auto* field = editor->dialog->getTextEditor ("name");
    ASSERT_NE (field, nullptr);
    EXPECT_EQ (field->getText(), "Test");
    field->setText ("  Kick  ");

    editor->setBank (1); // the refresh timer shows the print bank meanwhile
    auto* ok = findDialogButton (*editor->dialog, "OK");
    ASSERT_NE (ok, nullptr);
    ok->triggerClick();
    ASSERT_TRUE (waitFor ([this] { return editor->dialog == nullptr; }));
    ASSERT_TRUE (waitForJobs());
    editortest::pumpMessages();

    EXPECT_EQ (processor->getSourceSlotName (0), "Kick");
    EXPECT_EQ (processor->getPrintSlotName (0), "Print One");
    editor->setBank (0);
    EXPECT_TRUE (controlAs<SlotButton> ("slot0").getButtonText().startsWith ("1  Kick   1.0s  Source"));
}

TEST_F (VaultPage, TheWindowNeverWaitsOnTheSlotLock)
{
    ASSERT_TRUE (renderSwell());
    // A long render stand-in: holds slotMutex while the window's handlers run.
    editortest::SlotLockHolder render (processor->slotMutex);

    for (const auto* id : { "print", "exportWav", "playSwell", "playSource", "auditionTail", "slot0" })
        editortest::click (*editor, id);
    editortest::click (*editor, "printedSwellsTab");
    editortest::click (*editor, "slot0");
    pickMenuItem (editor->buildSlotMenu (0), "Discard Evidence");
    editor->refreshSwellView();
    editor->refreshSourceView();
    editor->refreshSlotList();
    editor->provideDragFile();
    const bool holderGaveUp = ! render.holding.load();
    render.release();

    EXPECT_FALSE (holderGaveUp);
    EXPECT_TRUE (waitForJobs());
}

// Writes PNGs of the vault page when TESSEL_SCREENSHOT_DIR names a folder.
TEST_F (VaultPage, ScreenshotsWhenAsked)
{
    const auto folder = juce::SystemStats::getEnvironmentVariable ("TESSEL_SCREENSHOT_DIR", {});
    if (folder.isEmpty())
        GTEST_SKIP() << "set TESSEL_SCREENSHOT_DIR to write screenshots";
    const auto shoot = [&] (const juce::String& name)
    {
        juce::PNGImageFormat png;
        auto image = editor->createComponentSnapshot (editor->getLocalBounds());
        juce::FileOutputStream out (juce::File (folder).getChildFile (name + ".png"));
        out.setPosition (0);
        out.truncate();
        png.writeImageToStream (image, out);
    };
    shoot ("vault-source");
    processor->tailStart = 30000;
    processor->trimIn = 5000;
    editor->refreshSourceView();
    ASSERT_TRUE (renderSwell());
    shoot ("vault-swell-ready");
    clickWhenReady ("print");
    shoot ("vault-busy");
    waitForJobs();
    editortest::pumpMessages();
    shoot ("vault-printed");
}

TEST_F (VaultPage, EveryReportReadsWholeAtFullSizeOnBothPages)
{
    auto& vaultLine = controlAs<juce::Label> ("status");
    auto& front = controlAs<juce::Label> ("frontStatus");
    const auto showsWhole = [] (juce::Label& line)
    {
        const auto width = (float) line.getBorderSize().subtractedFrom (line.getLocalBounds()).getWidth();
        return line.getFont().getHeight() == 12.0f && line.getFont().getStringWidthFloat (line.getText()) <= width;
    };

    // A real one first: a print that replaced the active print of a full bank.
    ASSERT_TRUE (renderSwell());
    {
        std::lock_guard<std::mutex> lock (processor->slotMutex);
        for (int i = 1; i < 8; ++i)
        {
            auto& slot = processor->printSlots[(size_t) i];
            slot.audio.setSize (2, 100);
            slot.audio.clear();
            slot.numSamples = 100;
            slot.status = SlotStatus::print;
        }
    }
    clickWhenReady ("print");
    ASSERT_TRUE (waitFor ([this] { return status().startsWith ("Printed to Print Slot 1"); })) << status();
    settleBusyState();
    clickWhenReady ("print");
    ASSERT_TRUE (waitFor ([this] { return status().contains ("replaced"); })) << status();
    EXPECT_EQ (status(), "Printed to Print Slot 1 (replaced the print that was there) - drag it to your DAW");
    ASSERT_TRUE (waitFor ([&] { return vaultLine.getTooltip() == vaultLine.getText(); }));
    EXPECT_TRUE (showsWhole (vaultLine));
    EXPECT_EQ (front.getText(), vaultLine.getText());
    EXPECT_TRUE (showsWhole (front));

    // The longest of the texts the window writes, at their longest numbers.
    const char* const longest[] {
        "Print Slot 8 loaded - not played while the host is playing. Print / Export / Drag to use it.",
        "Swell created - not played while the host is playing. Print / Export / Drag to use it.",
        "Printed to Print Slot 8 (replaced the print that was there) - drag it to your DAW",
        "Captured to Source 8 - WAV could not be written; the session will not keep it",
        "Imported 8 files. 99 skipped (source slots full). Only the first 60 s of 8 files were kept.",
        "Source loaded - Play Source or create a swell. Only the first 60 s of the file were kept.",
        "Source 8 replaced - Play Source or create a swell. The file ended early: 59.9 s of its 5999 min.",
        "Nothing to play - the kept part of the swell is empty",
        "The swell came out silent - nothing was kept. Choose a region with sound.",
        "Storing the last capture - press Capture again in a moment",
        "Rendering Live Preview... (press again to cancel)",
    };
    for (const auto* text : longest)
    {
        SCOPED_TRACE (text);
        vaultLine.setText (text, juce::dontSendNotification);
        ASSERT_TRUE (waitFor ([&] { return vaultLine.getTooltip() == text && front.getTooltip() == text; }));
        EXPECT_TRUE (showsWhole (vaultLine));
        EXPECT_TRUE (showsWhole (front));
    }

    // Only a text longer than any the window writes (a long file name) is
    // shrunk, never below a size that can still be read, and shown whole as
    // the tooltip.
    const juce::String fileName = "Exported: Tessel_" + juce::String::repeatedString ("LongPresetName", 8) + "_2bars.wav";
    vaultLine.setText (fileName, juce::dontSendNotification);
    ASSERT_TRUE (waitFor ([&] { return vaultLine.getTooltip() == fileName; }));
    EXPECT_LT (vaultLine.getFont().getHeight(), 12.0f);
    EXPECT_GE (vaultLine.getFont().getHeight(), 10.5f);
}

// A text somewhat wider than its line is squeezed sideways at its full size; only
// one far wider shrinks, and never below the smallest readable size.
TEST_F (VaultPage, AStatusTextAlittleTooWideIsSqueezedAndOnlyAFarWiderOneShrinks)
{
    auto& line = controlAs<juce::Label> ("status");
    const auto width = (float) line.getBorderSize().subtractedFrom (line.getLocalBounds()).getWidth();
    const auto fullSize = juce::Font (line.getFont()).withHeight (12.0f);
    // A text of about this share of the line's width at the full size.
    const auto textOfShare = [&] (double share)
    {
        juce::String text;
        for (int i = 0; fullSize.getStringWidthFloat (text) < width * share; ++i)
            text << (i % 6 == 5 ? " " : juce::String::charToString ((juce::juce_wchar) ('a' + i % 26)));
        return text;
    };

    struct Case { double share; bool shrinks; };
    for (const auto& c : { Case { 1.02, false }, Case { 1.10, false }, Case { 1.30, false }, Case { 1.40, true }, Case { 3.0, true } })
    {
        SCOPED_TRACE (c.share);
        const auto text = textOfShare (c.share);
        line.setText (text, juce::dontSendNotification);
        ASSERT_TRUE (waitFor ([&] { return line.getTooltip() == text; }));
        if (c.shrinks)
        {
            EXPECT_LT (line.getFont().getHeight(), 12.0f);
            EXPECT_GE (line.getFont().getHeight(), 10.5f);
        }
        else
        {
            EXPECT_FLOAT_EQ (line.getFont().getHeight(), 12.0f) << "shrunk instead of squeezed";
        }
    }
}

// Slots of both banks set up by hand, as a restored session leaves them.
class VaultPageSlots : public VaultPage
{
protected:
    void putSlot (bool print, int index, const juce::String& name, SlotStatus status, int numSamples)
    {
        std::lock_guard<std::mutex> lock (processor->slotMutex);
        auto& slot = (print ? processor->printSlots : processor->sourceSlots)[(size_t) index];
        slot.audio.setSize (2, numSamples);
        slot.audio.clear();
        slot.numSamples = numSamples;
        slot.sampleRate = 44100.0;
        slot.status = status;
        slot.name = name;
        processor->publishVaultStateCopy();
    }

    // The refresh timer's next tick picks up the changed slots.
    void tickSlotsChanged()
    {
        processor->slotsChanged = true;
        editor->timerCallback();
        waitForJobs();
        editortest::pumpMessages();
    }

    // Clicks through the window and waits until what it started is done.
    void clickAndSettle (const juce::String& id)
    {
        ASSERT_TRUE (clickWhenReady (id)) << id;
        ASSERT_TRUE (waitForJobs());
        editortest::pumpMessages();
        settleBusyState();
    }

    std::vector<SlotStatus> statuses (bool print)
    {
        std::lock_guard<std::mutex> lock (processor->slotMutex);
        std::vector<SlotStatus> result;
        for (const auto& slot : print ? processor->printSlots : processor->sourceSlots)
            result.push_back (slot.status);
        return result;
    }

    juce::String buttonText (int index) { return controlAs<SlotButton> ("slot" + juce::String (index)).getButtonText(); }
};

TEST_F (VaultPageSlots, SlotLabelsTellAStoredSlotFromAMissingFile)
{
    const juce::String dash (juce::CharPointer_UTF8 ("\xe2\x80\x94"));
    putSlot (false, 1, "Kick", SlotStatus::missingFile, 0);
    putSlot (true, 0, "Swell A", SlotStatus::print, 66150);
    putSlot (true, 1, "Gone", SlotStatus::missingFile, 0);
    putSlot (false, 3, "Slow", SlotStatus::missingFile, 0);
    {
        // A file that is there, on a drive too slow to read it, is not called missing.
        std::lock_guard<std::mutex> lock (processor->slotMutex);
        processor->sourceSlots[3].unreadReason = "\"slow.wav\": its drive is too slow";
    }
    tickSlotsChanged();

    struct Case { const char* tab; int slot; juce::String text; };
    const Case cases[] = {
        { "sourceSlotsTab", 0, "1  Test   1.0s  Source" },
        { "sourceSlotsTab", 1, "2  Kick   MISSING FILE" },
        { "sourceSlotsTab", 2, "3  " + dash },
        { "sourceSlotsTab", 3, "4  Slow   FILE NOT READ" },
        { "printedSwellsTab", 0, "1  Swell A   1.5s  Print" },
        { "printedSwellsTab", 1, "2  Gone   MISSING FILE" },
        { "printedSwellsTab", 2, "3  " + dash },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.tab) + " slot " + juce::String (c.slot));
        clickWhenReady (c.tab);
        EXPECT_EQ (buttonText (c.slot), c.text);
    }
}

TEST_F (VaultPageSlots, DiscardEvidenceIsOfferedOnlyForAFilledSlotAndRemovesTheOneSelected)
{
    // Filled: source slots 0 and 3, print slots 1, 2 and 4. The slot chosen
    // in one bank is not the one selected in the other, so a discard aimed
    // at the other bank's index would empty a different slot.
    fillSourceSlot (3, 1000);
    for (const int i : { 1, 2, 4 })
        putSlot (true, i, "Print " + juce::String (i + 1), SlotStatus::print, 1000);
    tickSlotsChanged();

    struct Case { const char* tab; bool print; int empty, chosen; };
    for (const auto& c : { Case { "printedSwellsTab", true, 6, 2 }, Case { "sourceSlotsTab", false, 6, 3 } })
    {
        SCOPED_TRACE (c.tab);
        clickAndSettle (c.tab);
        clickAndSettle ("slot" + juce::String (c.empty));
        EXPECT_FALSE (control ("discardEvidence").isEnabled()) << "offered for an empty slot";

        clickAndSettle ("slot" + juce::String (c.chosen));
        ASSERT_TRUE (control ("discardEvidence").isEnabled());
        const auto sourcesBefore = statuses (false), printsBefore = statuses (true);
        clickAndSettle ("discardEvidence");

        auto expected = c.print ? printsBefore : sourcesBefore;
        expected[(size_t) c.chosen] = SlotStatus::empty;
        EXPECT_EQ (statuses (c.print), expected);
        EXPECT_EQ (statuses (! c.print), c.print ? sourcesBefore : printsBefore);
        EXPECT_FALSE (control ("discardEvidence").isEnabled());
    }
}

TEST_F (VaultPageSlots, EveryBulkDiscardWaitsForItsConfirmation)
{
    struct Case { const char* item; bool sourcesGo, printsGo; };
    const Case cases[] = {
        { "Discard All Sources", true, false },
        { "Discard All Prints", false, true },
        { "Discard Entire Vault", true, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.item);
        fillSourceSlot (0, 1000);
        fillSourceSlot (5, 1000);
        putSlot (true, 0, "Print 1", SlotStatus::print, 1000);
        putSlot (true, 3, "Print 4", SlotStatus::print, 1000);
        tickSlotsChanged();
        const auto sourcesBefore = statuses (false), printsBefore = statuses (true);

        for (const auto* answer : { "Cancel", "Discard" })
        {
            SCOPED_TRACE (answer);
            ASSERT_TRUE (pickMenuItem (editor->buildSlotMenu (0), c.item));
            ASSERT_TRUE (waitForJobs());
            editortest::pumpMessages();
            EXPECT_EQ (statuses (false), sourcesBefore) << "ran before it was confirmed";
            EXPECT_EQ (statuses (true), printsBefore) << "ran before it was confirmed";
            ASSERT_NE (editor->dialog, nullptr);
            auto* button = findDialogButton (*editor->dialog, answer);
            ASSERT_NE (button, nullptr);
            button->triggerClick();
            ASSERT_TRUE (waitFor ([this] { return editor->dialog == nullptr; }));
            ASSERT_TRUE (waitForJobs());
            editortest::pumpMessages();
        }
        const std::vector<SlotStatus> allEmpty (8, SlotStatus::empty);
        EXPECT_EQ (statuses (false), c.sourcesGo ? allEmpty : sourcesBefore);
        EXPECT_EQ (statuses (true), c.printsGo ? allEmpty : printsBefore);
    }
}

// An empty slot has no name to give: Rename is greyed out there and opens
// nothing; a slot that holds audio (or a missing file) can be renamed.
TEST_F (VaultPage, RenameIsOfferedOnlyForASlotThatHoldsSomething)
{
    auto& rename = control ("rename");
    EXPECT_TRUE (rename.isEnabled());

    {
        std::lock_guard<std::mutex> lock (processor->slotMutex);
        processor->sourceSlots[3].status = SlotStatus::missingFile;
        processor->sourceSlots[3].name = "Gone Take";
    }
    const struct
    {
        int slot;
        bool offered;
    } cases[] { { 1, false }, { 3, true }, { 0, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.slot);
        processor->activeSource = c.slot;
        editor->refreshSlotList();
        ASSERT_TRUE (waitForJobs());
        editortest::pumpMessages();
        EXPECT_EQ (rename.isEnabled(), c.offered);
        editor->showRenameDialog(); // as a click would, were the button enabled
        EXPECT_EQ (editor->dialog != nullptr, c.offered);
        editor->dialog.reset();
    }
}

// Play Source and Audition Tail start while a swell renders: they play from
// the window's copy of the source and queue nothing behind the render.
TEST_F (VaultPage, SourceAndTailPreviewsStartWhileASwellRenders)
{
    processor->setParameterById ("reverb_flavor", 1.0f);
    // Every region length, up to the whole of a full 60 s slot.
    for (const int length : { sourceLength, 60 * 44100 })
    {
        SCOPED_TRACE (length);
        fillSourceSlot (0, length);
        editor->refreshWaveform();
        settleWindow();

        // The render has the slots: it holds slotMutex while the clicks come.
        editortest::SlotLockHolder render (processor->slotMutex);
        ASSERT_TRUE (editortest::click (*editor, "createSwell"));
        editor->timerCallback();
        EXPECT_EQ (status(), "Rendering swell...");
        EXPECT_FALSE (control ("createSwell").isEnabled());

        const int jobsBefore = processor->getPendingWindowJobs();
        ASSERT_TRUE (editortest::click (*editor, "playSource"));
        EXPECT_EQ (processor->getPlayingPreviewKind(), PreviewKind::sourceRegion);
        EXPECT_EQ (processor->previewEnd.load(), length);

        ASSERT_TRUE (editortest::click (*editor, "auditionTail"));
        EXPECT_EQ (processor->getPendingWindowJobs(), jobsBefore) << "a preview waits behind the render";
        EXPECT_TRUE (waitFor ([this] { return processor->getPlayingPreviewKind() == PreviewKind::forwardTail; }));
        EXPECT_GT (processor->previewEnd.load(), length);
        editor->timerCallback();
        EXPECT_EQ (controlAs<juce::TextButton> ("auditionTail").getButtonText(), "Stop");
        EXPECT_EQ (status(), "Rendering swell...");
        EXPECT_TRUE (render.holding.load()) << "the render let go before the previews started";

        render.release();
        EXPECT_TRUE (waitFor ([this] { return ! editor->isWindowBusy(); }));
        processor->previewPlaying = false;
    }
}

// Reveal on a desktop where nothing can show a folder (no file manager, no
// folder opener; a browser on the path must not be taken instead): it says so
// with the folder's path and leaves no child process behind.
TEST_F (VaultPage, ARevealThatNothingCanShowSaysSoAndLeavesNoChild)
{
    const auto bin = musicFolder.music().getChildFile ("bin");
    bin.createDirectory();
    const auto browserRan = bin.getChildFile ("browser-ran");
    for (const auto& [name, ending] : { std::pair<const char*, juce::String> { "gdbus", "exit 1" },
                                        { "gio", "exit 1" },
                                        { "xdg-open", "touch '" + browserRan.getFullPathName() + "'" },
                                        { "firefox", "touch '" + browserRan.getFullPathName() + "'" } })
    {
        const auto stub = bin.getChildFile (name);
        stub.replaceWithText ("#!/bin/sh\n" + ending + "\n", false, false, "\n");
        stub.setExecutePermission (true);
    }
    const juce::String savedPath (std::getenv ("PATH") != nullptr ? std::getenv ("PATH") : "");
    ::setenv ("PATH", bin.getFullPathName().toRawUTF8(), 1);

    // The helper the reveal starts is the child to account for (the window
    // system may start children of its own, such as a settings probe).
    int helper = -1;
    editor->revealFile = [&helper] (const juce::File& file)
    {
        auto reveal = tessel::platform::FolderReveal::start (file);
        if (reveal != nullptr)
            helper = reveal->getHelperProcessId();
        return reveal;
    };

    const auto library = tessel::getLibraryFolder();
    library.createDirectory();
    editor->lastRevealFile = juce::File();
    ASSERT_TRUE (editortest::click (*editor, "reveal"));
    const bool said = waitFor ([this, &library]
    {
        editor->timerCallback();
        return status().contains (library.getFullPathName());
    });
    ::setenv ("PATH", savedPath.toRawUTF8(), 1);

    EXPECT_TRUE (said) << status();
    EXPECT_TRUE (status().startsWith ("No file manager could show the folder"));
    ASSERT_GT (helper, 0);
    errno = 0;
    EXPECT_EQ (::waitpid ((pid_t) helper, nullptr, WNOHANG), -1);
    EXPECT_EQ (errno, ECHILD) << "the reveal's helper was left behind";
    EXPECT_FALSE (browserRan.exists());
}
