/*
 * Runs the editor's periodic refresh. On a timer tick it polls the processor's atomic values and
 * moves them into labels, buttons, knobs, lanes and scopes, mostly touching a component only when
 * what it shows differs. One-shot flags are taken with exchange(false), so an event is handled
 * once. Slow work, such as storing a capture or starting a swell audition, is queued on the render
 * thread, and its result returns to the editor through the message thread. Many steps share the
 * one status line, so the order of calls within a tick decides which text is left standing.
 */
#include "TesselEditor.h"

#include "processor/TailRouting.h"
#include "processor/TesselProcessor.h"
#include "ui/VelmarKit.h"

#include <cmath>

namespace
{
// Sets a label's text only when it changes (no repaint otherwise).
void showText (juce::Label& label, const juce::String& text)
{
    if (label.getText() != text)
        label.setText (text, juce::dontSendNotification);
}

void showCaption (juce::Button& button, const juce::String& caption)
{
    if (button.getButtonText() != caption)
    {
        button.setButtonText (caption);
        button.repaint();
    }
}

void showVisible (juce::Component& component, bool visible)
{
    if (component.isVisible() != visible)
        component.setVisible (visible);
}

// Length of a bar in quarter notes, the unit of the ppq positions: 6/8 gives 6 * 4 / 8 = 3. A
// denominator of zero or below counts as 1, which rules out a division by zero.
double quarterNotesPerBar (int numerator, int denominator)
{
    const double d = denominator > 1 ? (double) denominator : 1.0;
    return numerator * 4.0 / d;
}

// Indexed by the processor's liveTime (0 to 7) and liveFeel (0 to 2). showLiveStatus clamps to
// those ranges, so a new entry needs a wider clamp there too.
const char* const liveTimeNames[] = { "1/32", "1/16", "1/8", "1/4", "1/2", "1 bar", "2 bars", "4 bars" };
const char* const liveFeelNames[] = { "Straight", "Dotted", "Triplet" };

const juce::String swellReadyTail = "Print / Export / Drag to use it.";
} // namespace

// A request that is still waiting counts as rendering too.
bool TesselEditor::isSwellRendering() const
{
    return tesselProcessor.printRendering.load() || tesselProcessor.printRequested.load();
}

// Wider than isSwellRendering: pending window jobs and a vault restore count as busy as well.
// showBusyState turns the answer into enabled or disabled controls.
bool TesselEditor::isWindowBusy() const
{
    // A session's vault waiting to be read back (parked until the host
    // prepares) is shown as restoring too: the slots shown are about to change.
    return tesselProcessor.printRendering.load() || tesselProcessor.printRequested.load()
           || tesselProcessor.getPendingWindowJobs() > 0 || tesselProcessor.isRestoringVault();
}

void TesselEditor::timerCallback()
{
    showTransport();
    showLiveView();
    showSectionState();

    tesselProcessor.updateLatency();
    // Catches a live mode changed by something other than this toggle. The view follows the mode
    // only on a mismatch, so a user who switched to the clip view keeps it while the mode stays as
    // it is.
    if (livePreverbToggle.getToggleState() != tesselProcessor.liveMode.load())
    {
        livePreverbToggle.setToggleState (tesselProcessor.liveMode.load(), juce::dontSendNotification);
        liveViewEnabled = tesselProcessor.liveMode.load();
    }

    showLiveStatus();
    followSyncedDelayTime();

    const bool fallback = tesselProcessor.captureTransport.fallbackActive.load();
    showVisible (fallbackCaption, fallback);
    for (auto* button : fallbackBarButtons)
        showVisible (*button, fallback);
    const auto locatorColour = fallback ? Velmar::Palette::amber : Velmar::Palette::white.withAlpha ((juce::uint8) 0xd9);
    if (locatorLine.findColour (juce::Label::textColourId) != locatorColour)
        locatorLine.setColour (juce::Label::textColourId, locatorColour);

    showCaptureState();
    showPreviewState();
    showPreviewEnded();
    showSettingsChanged();
    takeStateApplied();

    // Reading and clearing in one step means a change raised during the refresh is still seen on
    // the next tick instead of being wiped.
    if (tesselProcessor.slotsChanged.exchange (false))
        refreshSlotList();

    // Order matters from here to takePrintDone. The ended capture is noted first so that the
    // restore report can mention it, and the restore report is kept before the print result is
    // shown so that it can be put in front of that text.
    takeCaptureEndedByRestore();
    takeVaultRestored();
    showBusyState();
    takePrintDone();
    queuePullReshape();

    // busyShown, just updated by showBusyState, is tested first: while the window is busy the
    // exchange is not reached, so the flag stays raised for the first idle tick.
    if (! busyShown && tesselProcessor.swellChanged.exchange (false))
    {
        refreshSwellView();
        updateEvidenceScope();
    }

    updatePresetName();
    takeCapture();
    showRevealOutcome();

    // Host automation and restored settings move the controls that show them.
    followProcessorValues();
}

//==============================================================================
void TesselEditor::showTransport()
{
    // These are separate loads, so one tick can mix values from before and after a host change.
    // That is acceptable for a display that is rebuilt on the next tick.
    const auto& transport = tesselProcessor.captureTransport;
    const int numerator = transport.timeSigNumerator.load();
    const int denominator = transport.timeSigDenominator.load();

    showText (transportLine, juce::String (transport.bpm.load(), 1) + " BPM   " + juce::String (numerator) + "/"
                                 + juce::String (denominator) + "   " + (transport.isPlaying.load() ? "PLAY" : "STOP")
                                 + "   " + formatBarBeat (transport.ppqPosition.load(), numerator, denominator));

    // Stays empty, and so clears the line, when there is neither a valid loop nor an active
    // fallback. A valid loop wins if both are set.
    juce::String locatorText;
    if (transport.loopValid.load())
    {
        // In 4/4, a loop from quarter 8 to quarter 16 reads "loop 3.1 - 5.1   2.0 bars": (16 - 8)
        // / 4 = 2. A numerator of 0 makes perBar 0, and the bar count is then shown as 0.0.
        const double start = transport.loopStartPpq.load();
        const double end = transport.loopEndPpq.load();
        const double perBar = quarterNotesPerBar (numerator, denominator);
        const double bars = perBar > 0.0 ? (end - start) / perBar : 0.0;
        locatorText = "loop " + formatBarBeat (start, numerator, denominator) + " - "
                      + formatBarBeat (end, numerator, denominator) + "   " + juce::String (bars, 1) + " bars   "
                      + juce::String (transport.captureLengthSamples.load()) + " smp";
    }
    else if (transport.fallbackActive.load())
    {
        locatorText = "host locator unavailable";
    }
    showText (locatorLine, locatorText);
}

void TesselEditor::showLiveView()
{
    // The live view needs both the mode and the user's choice of view. liveViewEnabled may stay
    // true with the mode off, and nothing live is shown then.
    const bool liveOn = tesselProcessor.liveMode.load();
    const bool liveView = liveOn && liveViewEnabled;

    showVisible (liveScope, liveView);
    if (liveView)
        liveScope.repaint();

    showVisible (liveViewButton, liveOn);
    // The caption names the other view, not the one on screen.
    showCaption (liveViewButton, liveViewEnabled ? "CLIP VIEW" : "LIVE VIEW");

    // A switch of mode repaints the scope once. After that it is repainted on each tick only in
    // live view with page 0 shown, which spares the work on other pages.
    if (evidenceScope.liveMode != liveView)
    {
        evidenceScope.liveMode = liveView;
        evidenceScope.repaint();
    }
    else if (liveView && shownPage == 0)
    {
        evidenceScope.repaint();
    }
}

// Packs what the section tags depend on into one number, so a single comparison decides on a
// repaint. Bits 0 and 1 are set when the delay or reverb flavour is 0, bits 2 and 3 when the delay
// or reverb is audible, and the tail type sits above them. Both engines on and audible with tail
// type 2 give 4 + 8 + 32 = 44. Clamping the type keeps a negative value from disturbing the low
// bits.
void TesselEditor::showSectionState()
{
    // The tail type is part of the state: it decides which engines the swell
    // runs through, and so the tags.
    const int bits = (tesselProcessor.delayFlavor.load() == 0 ? 1 : 0)
                     + (tesselProcessor.reverbFlavor.load() == 0 ? 2 : 0) + (isDelayAudible() ? 4 : 0)
                     + (isReverbAudible() ? 8 : 0) + 16 * juce::jlimit (0, 5, tesselProcessor.tailType.load());
    if (bits != sectionStateCache)
    {
        sectionStateCache = bits;
        frontPage.repaint();
    }
}

void TesselEditor::showPreviewEnded()
{
    // A text that is true only while a preview plays gives way once it stops.
    if (statusWhilePreviewPlays.isEmpty() || tesselProcessor.getPlayingPreviewKind() == statusPreviewKind)
        return;
    // Replaced only if the line still holds the preview's own text; a newer message is left alone.
    // The stored text is dropped in both cases, so this runs once per preview.
    if (statusLine.getText() == statusWhilePreviewPlays)
        statusLine.setText (statusAfterPreviewPlayed, juce::dontSendNotification);
    statusWhilePreviewPlays.clear();
    statusPreviewKind = PreviewKind::none;
}

// Shows a text that holds only while a preview of this kind plays, and arms showPreviewEnded to
// swap it later. The label and statusWhilePreviewPlays must get the same string, because that
// comparison decides whether the swap happens.
void TesselEditor::showWhilePreviewPlays (PreviewKind kind, const juce::String& text, const juce::String& afterwards)
{
    statusLine.setText (text, juce::dontSendNotification);
    statusWhilePreviewPlays = text;
    statusAfterPreviewPlayed = afterwards;
    statusPreviewKind = kind;
}

void TesselEditor::showWhileSwellPlays (const juce::String& text, const juce::String& afterwards)
{
    showWhilePreviewPlays (PreviewKind::swell, text, afterwards);
}

void TesselEditor::showLiveStatus()
{
    auto& p = tesselProcessor;
    if (! p.liveMode.load())
    {
        showText (liveStatusLine, "Capture / Print mode");
        return;
    }

    const int liveTime = p.liveTime.load();
    // By index into liveTimeNames: 1/32 and 1/16 are MICRO, 1/8 and 1/4 are TIGHT, and 1/2 or
    // longer is PREVERB.
    const juce::String word = liveTime <= 1 ? "MICRO" : liveTime <= 3 ? "TIGHT" : "PREVERB";
    // 4800 samples at 48000 Hz give 100 ms. The floor of 1.0 avoids dividing by a sample rate of
    // 0.
    const double latencyMs = p.getLatencySamples() * 1000.0 / juce::jmax (p.sampleRate.load(), 1.0);

    juce::String text = word + " - " + juce::String (juce::roundToInt (latencyMs)) + " ms";
    if (p.isLiveSwellTooLong())
        text << "  CAPPED: " << liveTimeNames[juce::jlimit (0, 7, liveTime)] << " "
             << liveFeelNames[juce::jlimit (0, 2, p.liveFeel.load())] << " > " << "5" << " s";

    // Clamped because it is used as an array index in the next statement.
    const int active = juce::jlimit (0, 1, p.activeConvolutionSlot.load());
    if (! p.convolutionSlots[(size_t) active].isReady())
        text << "  loading...";

    showText (liveStatusLine, text);
}

void TesselEditor::followSyncedDelayTime()
{
    auto& p = tesselProcessor;
    if (! p.delaySync.load() || delayKnobs.isEmpty())
        return;

    // Relies on the delay time being the first knob in delayKnobs. While the user holds it the
    // knob is left alone, or the tick would pull it out of their hand.
    auto* timeKnob = delayKnobs[0];
    if (timeKnob->isMouseButtonDown())
        return;

    // A stored synced time above 0 is preferred; otherwise the time is asked for afresh.
    const float lastSynced = p.syncedDelayTimeMs.load();
    const double wanted = lastSynced > 0.0f ? (double) lastSynced : (double) p.getSyncedDelayTimeMs();
    // Differences up to 0.5 ms are ignored, so 500.3 stays put when 500 is wanted, while 375 moves
    // the knob. No notification is sent, so following the host is not taken for a user edit.
    if (std::abs (timeKnob->getValue() - wanted) > 0.5)
        timeKnob->setValue (wanted, juce::dontSendNotification);
}

void TesselEditor::showCaptureState()
{
    const auto& transport = tesselProcessor.captureTransport;
    // Idle leaves the status line untouched, so the last message stays readable. Armed and
    // recording set it on each tick, so a message from elsewhere lasts only until the next one.
    switch (transport.captureState.load())
    {
        case CaptureTransport::idle:
            showCaption (captureButton, "Capture");
            break;

        case CaptureTransport::armed:
            showCaption (captureButton, "Disarm");
            showText (statusLine, transport.isPlaying.load() ? "Armed - playback will capture the range"
                                                             : "Armed - press play in host");
            break;

        case CaptureTransport::recording:
        {
            showCaption (captureButton, "Stop");
            // 96000 samples written at 48000 Hz show as "2.0 s"; the floor of 1.0 guards against a
            // rate that is still 0.
            const double rate = juce::jmax (tesselProcessor.captureBuffer.sampleRate, 1.0);
            showText (statusLine, "Capturing  " + juce::String (tesselProcessor.captureBuffer.writePosition.load() / rate, 1)
                                      + " s");
            break;
        }

        default:
            break;
    }
}

void TesselEditor::showPreviewState()
{
    auto& p = tesselProcessor;
    // The kind counts only while something plays. Once playback stops it is read as none, which
    // puts the button captions back and takes the playheads away.
    const int kind = p.previewPlaying.load() ? p.previewKind.load() : (int) PreviewKind::none;

    showCaption (playSourceButton, kind == (int) PreviewKind::sourceRegion ? "Stop" : "Play Source");
    showCaption (playSwellButton, kind == (int) PreviewKind::swell ? "Stop" : "Play Swell");
    showCaption (auditionTailButton, kind == (int) PreviewKind::forwardTail ? "Stop" : "Audition Tail");
    showCaption (previewLiveButton, kind == (int) PreviewKind::livePreview ? "Stop Preview" : "Preview Live");

    if (kind == (int) PreviewKind::sourceRegion)
    {
        // The preview position counts from the start of the trimmed region, while the lane counts
        // from the start of the clip: trimIn 1000 and position 500 give 1500. The lane that is not
        // playing gets -1.
        sourceLane.setPlayheadSample (p.trimIn.load() + p.previewPosition.load());
        printLane.setPlayheadSample (-1);
    }
    else if (kind == (int) PreviewKind::swell)
    {
        printLane.setPlayheadSample (p.swellTrimIn.load() + p.previewPosition.load());
        sourceLane.setPlayheadSample (-1);
    }
    else
    {
        sourceLane.setPlayheadSample (-1);
        printLane.setPlayheadSample (-1);
    }

    // Passes on the kind read above, so the captions, playheads and filter knobs of one tick agree
    // even if the preview stops meanwhile.
    showFilterSweep (kind);
}

// Moves the two filter knobs along the filter motion while a swell preview plays, then puts them
// back on their start values. It only affects what the knobs show: the processor's settings are
// read here, not written.
void TesselEditor::showFilterSweep (int previewKindShown)
{
    auto& p = tesselProcessor;
    const bool sweeping = previewKindShown == (int) PreviewKind::swell && p.filterOn.load() && p.filterMotion.load();

    if (! sweeping)
    {
        // The knobs are reset only on the first tick after a sweep. Doing it on later ticks would
        // hold them in place against other changes.
        if (filterSweepShown)
        {
            filterSweepShown = false;
            filterHpfKnob.setValue (p.hpfStart.load(), juce::dontSendNotification);
            filterLpfKnob.setValue (p.lpfStart.load(), juce::dontSendNotification);
        }
        return;
    }

    // With no length yet, the sweep is drawn at its beginning with the landing at 0.85, and
    // nothing is divided by zero.
    const double length = (double) p.previewEnd.load();
    double m = 0.0, t = 0.85;
    if (length > 0.0)
    {
        m = juce::jlimit (0.0, 1.0, p.previewPosition.load() / length);
        // Keeping the landing between 0.05 and 0.98 makes m / t safe to compute and leaves some
        // room after it for the falling part of mode 1.
        t = juce::jlimit (0.05, 0.98, p.swellLandingSample.load() / length);
    }

    // Each curve runs from 0 at 0 to 1 at 1 and differs in between. At 0.5, curve 1 gives 0.25
    // (slow start), curve 2 gives 0.75 (fast start), curve 3 gives 0.5 with soft ends, and the
    // default is a straight line.
    const int curve = p.filterCurve.load();
    auto shape = [curve] (double u)
    {
        switch (curve)
        {
            case 1: return u * u;
            case 2: return 1.0 - (1.0 - u) * (1.0 - u);
            case 3: return u * u * (3.0 - 2.0 * u);
            default: return u;
        }
    };

    // 0 puts the knobs at their start values and 1 at their end values. Mode 1 rises to the
    // landing and falls back: with a straight curve and t = 0.8, both m = 0.4 and m = 0.9 give
    // 0.5. Mode 2 runs from end to start over the whole length. Other modes rise to the landing
    // and hold.
    double openness = 0.0;
    switch (p.filterMotionMode.load())
    {
        case 1: openness = m <= t ? shape (m / t) : 1.0 - shape ((m - t) / juce::jmax (1.0 - t, 0.0001)); break;
        case 2: openness = 1.0 - shape (m); break;
        default: openness = m <= t ? shape (m / t) : 1.0; break;
    }

    // Interpolates on a logarithmic scale, so equal steps of openness are equal musical intervals:
    // halfway from 200 to 20000 Hz is 2000, not 10100. The floor of 20 keeps the logarithm away
    // from zero.
    auto sweep = [openness] (float from, float to)
    {
        const double a = juce::jmax ((double) from, 20.0), b = juce::jmax ((double) to, 20.0);
        return std::exp (std::log (a) + (std::log (b) - std::log (a)) * openness);
    };
    filterHpfKnob.setValue (sweep (p.hpfStart.load(), p.hpfEnd.load()), juce::dontSendNotification);
    filterLpfKnob.setValue (sweep (p.lpfStart.load(), p.lpfEnd.load()), juce::dontSendNotification);
    filterSweepShown = true;
}

void TesselEditor::showSettingsChanged (bool sayOnStatusLine)
{
    // Changed settings matter only when there is a finished swell for them to disagree with.
    // settingsChangedShown then limits the recolouring and the full repaint to the ticks where the
    // answer flips.
    const bool changed = tesselProcessor.swellDirty.load() && tesselProcessor.swellReady.load();
    if (changed == settingsChangedShown)
        return;

    settingsChangedShown = changed;
    if (changed)
    {
        printLaneCaption.setText ("2  PRINTED SWELL  -  SETTINGS CHANGED: press Create Swell to update",
                                  juce::dontSendNotification);
        printLaneCaption.setColour (juce::Label::textColourId, juce::Colour (0xffe6892e));
        createSwellButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xffb5651d));
        // With sayOnStatusLine false, a caller can update the caption and button without
        // overwriting a message on the status line.
        if (sayOnStatusLine && tesselProcessor.swellReady.load())
            statusLine.setText ("Settings changed - press Create Swell to update", juce::dontSendNotification);
    }
    else
    {
        printLaneCaption.setText ("2  PRINTED SWELL   (3  DRAG TO DAW)", juce::dontSendNotification);
        printLaneCaption.setColour (juce::Label::textColourId, juce::Colour (0xffc8a24a));
        createSwellButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff34383d));
    }
    repaint();
}

void TesselEditor::takeStateApplied()
{
    if (! tesselProcessor.stateApplied.exchange (false))
        return;

    // Item ids are the preset index plus 1, because a ComboBox reserves id 0 for "nothing
    // selected". Preset 0 therefore has id 1.
    presetBox.setSelectedId (tesselProcessor.currentPreset.load() + 1, juce::dontSendNotification);
    syncControlsFromProcessor();
    refreshSlotList();
    printLane.clearPrint();
    refreshPrintStatus();
    updateEvidenceScope();
}

void TesselEditor::takeVaultRestored()
{
    if (! tesselProcessor.vaultRestored.exchange (false))
        return;

    // A restored vault is shown from its first bank in the clip view, even if the live view was
    // open before.
    liveViewEnabled = false;
    currentBank = 0;
    refreshSourceView();
    refreshSwellView();
    refreshPrintStatus();
    refreshSlotList();

    const auto report = describeVaultRestore();
    // Cleared only after describeVaultRestore has read it, or the report would lose its sentence
    // about the stopped capture.
    captureEndedByRestoreShown = false;
    statusLine.setText (report, juce::dontSendNotification);

    // A viewed print is loaded after the restore, and its text would replace
    // this one: anything the user must hear of is said again then.
    const bool printComing = tesselProcessor.viewingPrint.load();
    // The plain success text is not kept for repeating. It is recognised by comparing with the
    // literal built in describeVaultRestore, so the two wordings must be changed together.
    restoreReportForPrint = printComing && report != "Vault restored from the session" ? report : juce::String();
}

juce::String TesselEditor::describeVaultRestore() const
{
    // The slots are filled on the render thread: count from the published copy.
    const int missing = tesselProcessor.countMissingFileSlots();
    const auto unread = tesselProcessor.describeUnreadFileSlots();
    juce::String text = missing == 0 ? juce::String ("Vault restored from the session")
                                     : "Vault restored - " + juce::String (missing)
                                           + (missing == 1 ? " slot's file is missing" : " slots' files are missing");
    // Files that are there but could not be read are not called missing.
    if (! unread.isEmpty())
        text = (missing == 0 ? juce::String ("Vault restored - not read: ") : text + ". Not read: ")
               + unread.joinIntoString ("; ");

    juce::StringArray changed;
    // Bits 0 to 7 are source slots and bits 8 to 15 print slots. Bit 9 becomes "Print Slot 2", as
    // 9 % 8 + 1 = 2.
    const int changedBits = tesselProcessor.changedFileSlots.load();
    for (int bit = 0; bit < 16; ++bit)
        if ((changedBits & (1 << bit)) != 0)
            changed.add ((bit < 8 ? "Source Slot " : "Print Slot ") + juce::String (bit % 8 + 1));
    if (changed.size() == 1)
        text << ". " << changed[0] << "'s file has changed since the session was saved";
    else if (changed.size() > 1)
        text << ". The files of " << changed.joinIntoString (", ") << " have changed since the session was saved";

    if (captureEndedByRestoreShown)
        text << ". The capture that was running was stopped, not stored";
    return text;
}

void TesselEditor::takeCaptureEndedByRestore()
{
    if (! tesselProcessor.captureEndedByRestore.exchange (false))
        return;
    // The restore report will overwrite this message, so the fact is remembered for
    // describeVaultRestore to repeat.
    captureEndedByRestoreShown = true;
    statusLine.setText (captureEndedByRestoreText, juce::dontSendNotification);
}

void TesselEditor::showBusyState()
{
    const bool busy = isWindowBusy();
    // Acts only when busy starts or ends. A job that begins while another is still running changes
    // nothing here, and a status text written in the meantime is not overwritten tick after tick.
    if (busy == busyShown)
        return;

    busyShown = busy;
    // The previews of the source and of the forward tail stay at hand: they
    // play from the window's copy and never wait for the render.
    for (auto* control : std::initializer_list<juce::Component*> {
             &createSwellButton, &playSwellButton, &printButton, &exportWavButton,
             &importAudioButton, &sourceSlotsTab, &printedSwellsTab, &previousPresetButton, &nextPresetButton,
             &savePresetButton, &resetPresetButton, &swellLengthBox, &keepPitchToggle, &presetBox, &tailTypeBox })
        control->setEnabled (! busy);
    for (auto* button : slotButtons)
        button->setEnabled (! busy);

    // Work the window handed to the render thread wrote its own status when it
    // started ("Printing...", "Importing..."); a swell render and a session's
    // vault being read back (queued by the host, not the window) say so here.
    // Selecting a stored print loads it through the same request.
    if (busy && (tesselProcessor.printRendering.load() || tesselProcessor.printRequested.load()))
        statusLine.setText (tesselProcessor.viewingPrint.load()
                                ? "Loading Print Slot " + juce::String (tesselProcessor.activePrint.load() + 1) + "..."
                                : juce::String ("Rendering swell..."),
                            juce::dontSendNotification);
    else if (busy && tesselProcessor.isRestoringVault())
        statusLine.setText ("Restoring vault...", juce::dontSendNotification);
}

void TesselEditor::takePrintDone()
{
    if (! tesselProcessor.printDone.exchange (false))
        return;

    showPrintDone();
    // showPrintDone has just written its own result, so the kept report goes in front of it:
    // "Vault restored - 1 slot's file is missing. Print Slot 3 loaded. ..." It is then cleared, so
    // later prints do not repeat it.
    if (restoreReportForPrint.isNotEmpty())
    {
        statusLine.setText (restoreReportForPrint + ". " + statusLine.getText(), juce::dontSendNotification);
        restoreReportForPrint.clear();
    }
}

void TesselEditor::showPrintDone()
{
    auto& p = tesselProcessor;
    refreshSwellView();
    refreshPrintStatus();
    updateEvidenceScope();

    // Taken before the early returns, so a failed render uses up the wish to play. Left standing,
    // it would start playback after some later render.
    const bool wantsPlay = p.playWhenRendered.exchange (false);
    if (! p.swellReady.load())
    {
        // The most specific reason comes first. A non-empty trim region means there was something
        // to render, so only an empty one leads to the advice to load a source.
        statusLine.setText (p.lastRenderSuperseded.load() ? "The session was replaced while the swell rendered - press Create Swell again"
                            : p.lastSwellSilent.load() ? "The swell came out silent - nothing was kept. Choose a region with sound."
                            : p.trimOut.load() > p.trimIn.load() ? "No swell could be made from the selected region"
                                                                  : "Load a source first (drag audio in)",
                            juce::dontSendNotification);
        return;
    }

    // A stored print selected for viewing is loaded, not created.
    const juce::String made = p.viewingPrint.load() ? "Print Slot " + juce::String (p.activePrint.load() + 1) + " loaded"
                                                    : juce::String ("Swell created");
    if (! wantsPlay)
    {
        statusLine.setText (made + ". " + swellReadyTail, juce::dontSendNotification);
        return;
    }
    if (p.captureTransport.isPlaying.load())
    {
        statusLine.setText (made + " - not played while the host is playing. " + swellReadyTail,
                            juce::dontSendNotification);
        return;
    }

    // Starting the audition renders the playback copy under the slot lock.
    statusLine.setText (made + " - starting playback...", juce::dontSendNotification);
    // The editor may be closed before the job ends. The SafePointer turns null in that case and is
    // tested only in the callback on the message thread, where components live. The processor is
    // held by a plain pointer and must outlive the job.
    juce::Component::SafePointer<TesselEditor> editor (this);
    auto* owner = &p;
    p.runOnRenderThread ([editor, owner, made]
    {
        owner->playSwellPreview();
        // Both are checked, because a different preview may be the one playing when the swell did
        // not start.
        const bool started = owner->previewPlaying.load() && owner->previewKind.load() == (int) PreviewKind::swell;
        juce::MessageManager::callAsync ([editor, started, made]
        {
            if (editor != nullptr)
                editor->finishSwellAudition (started, made);
        });
    });
}

void TesselEditor::finishSwellAudition (bool started, const juce::String& made)
{
    // On success the "playing" text is tied to the preview, and showPreviewEnded replaces it with
    // the second text once playback stops.
    if (started)
        showWhileSwellPlays (made + " - playing. " + swellReadyTail, made + ". " + swellReadyTail);
    else
        statusLine.setText (made + " but could not be played. " + swellReadyTail, juce::dontSendNotification);
}

void TesselEditor::queuePullReshape()
{
    auto& p = tesselProcessor;
    // Nothing is lost by returning here: the pending flag is only read, so the next tick tries
    // again until the render is out of the way.
    if (! p.pullReshapePending.load() || p.renderBusy.load() || p.printRequested.load())
        return;
    // One reshape in the queue at a time; it takes every pull change made meanwhile.
    if (pullReshapeQueued->exchange (true))
        return;

    // The job gets its own copy of this handle and the processor's pointer, so it does not reach
    // through the editor, which may be gone by then.
    auto queued = pullReshapeQueued;
    auto* proc = &p;
    p.runOnRenderThread ([proc, queued]
    {
        proc->applyPendingPullShape();
        // Lowered only after the reshape is done, so a second one cannot be queued while this one
        // runs.
        queued->store (false);
    });
}

void TesselEditor::takeCapture()
{
    auto& p = tesselProcessor;
    if (! p.captureTransport.captured.exchange (false))
        return;

    // Storing writes a WAV and takes the slot lock: the render thread does it.
    captureStorePending = true;
    statusLine.setText ("Storing capture...", juce::dontSendNotification);
    juce::Component::SafePointer<TesselEditor> editor (this);
    auto* proc = &p;
    p.runOnRenderThread ([editor, proc]
    {
        // The result and the limit flag are read on the render thread and handed over by value, so
        // the editor reports on this capture even if the buffer has changed by the time the
        // callback runs.
        const auto result = proc->captureToSourceSlot();
        const bool reachedLimit = proc->captureBuffer.full.load();
        juce::MessageManager::callAsync ([editor, result, reachedLimit]
        {
            if (editor != nullptr)
                editor->finishCaptureStore (result.slot, result.filePath, reachedLimit, result.endedByRestore);
        });
    });
}

// Tells whether the current settings let the delay be heard, which decides its tag in
// showSectionState. Flavour 0 means off, and a blend of 0.001 or less counts as none.
bool TesselEditor::isDelayAudible() const
{
    const auto& p = tesselProcessor;
    const bool delayOn = p.delayFlavor.load() != 0;
    const bool reverbOn = p.reverbFlavor.load() != 0;
    if (! delayOn)
        return false;
    // The live response is the reverb's, with the delay only blended in.
    const bool blended = p.delayBlend.load() > 0.001f;
    if (p.liveMode.load())
        return blended;
    // The swell: heard where its tail type runs the delay, else through the blend.
    return tessel::tail::routingRunsDelay (p.tailType.load(), delayOn, reverbOn) || (reverbOn && blended);
}

// Counterpart of isDelayAudible for the reverb. In live mode a reverb that is on is always heard.
// Otherwise the tail type must run it, and the blend must not hand its place to the delay: delay
// on with delayBlend 0.4 and reverbBlend 0 gives false, but with both blends at 0 it gives true.
bool TesselEditor::isReverbAudible() const
{
    const auto& p = tesselProcessor;
    const bool delayOn = p.delayFlavor.load() != 0;
    const bool reverbOn = p.reverbFlavor.load() != 0;
    if (! reverbOn)
        return false;
    if (p.liveMode.load())
        return true;
    if (! tessel::tail::routingRunsReverb (p.tailType.load(), delayOn, reverbOn))
        return false;
    // A blended delay takes the reverb's place when the reverb's share is 0.
    return ! (delayOn && p.delayBlend.load() > 0.001f && p.reverbBlend.load() <= 0.001f);
}

// Turns a position in quarter notes into "bar.beat", both counted from 1, with beats in units of
// the denominator. In 4/4, 9.5 lies in bar index 2 with 1.5 left over, giving "3.2". In 6/8 a bar
// is 3 quarters and a beat half a quarter, so 4.0 gives "2.3". A bar without length gives "1.1".
juce::String TesselEditor::formatBarBeat (double position, int numerator, int denominator)
{
    const double d = denominator > 1 ? (double) denominator : 1.0;
    const double quartersPerBar = numerator * 4.0 / d;
    if (quartersPerBar <= 0.0)
        return "1.1";
    // Infinity or NaN would pass through floor and make the integer casts below undefined, so it
    // is shown as the start.
    if (! std::isfinite (position))
        position = 0.0;
    // Whole bars as a double: a position far out must not overflow an int.
    const double bar = std::floor (position / quartersPerBar);
    // Because the bar was rounded down rather than towards zero, positions before the start work
    // as well: -1 in 4/4 is bar index -1 with 3 quarters left over, shown as "0.4". The clamp
    // bounds the beat before it is cast to int.
    const auto beat = (int) juce::jlimit (0.0, 63.0, std::floor ((position - bar * quartersPerBar) / (4.0 / d)));
    return juce::String ((juce::int64) juce::jlimit (-1.0e15, 1.0e15, bar + 1.0)) + "." + juce::String (beat + 1);
}
