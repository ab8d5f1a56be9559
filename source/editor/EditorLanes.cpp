/*
 * Wires the source lane, print lane, fade controls and scopes of the editor to the processor, and
 * keeps what they draw in step with it. User edits go straight into the processor's atomics, then
 * flags are raised and the affected views refreshed. Audio travels the other way: a job copies the
 * source or swell under slotMutex, and the function it returns installs that copy in the editor on
 * the message thread. The lanes hold plain pointers into sourceCopy and swellCopy, so a new copy
 * has to be handed to its lane in the same call that replaces the old one.
 */
#include "TesselEditor.h"

#include "EditorKit.h"
#include "processor/TesselProcessor.h"
#include "processor/SwellShaping.h"
#include "processor/TesselParameters.h"
#include "ui/VelmarKit.h"

#include <cmath>

namespace
{
// Guards each use of activeSource as an index: a value such as -1 or 8 means there is no slot to
// read.
bool isSlotIndex (int index) noexcept { return index >= 0 && index < 8; }

// Fades are saved as seconds in 0..60 (the state document's range).
constexpr double maximumFadeMs = 60000.0;
} // namespace

// Runs in two parts: first it styles, names and adds the controls, then it connects their
// callbacks. Starting values are set without notification, so building the controls does not write
// anything to the processor.
void TesselEditor::setUpLaneControls()
{
    const auto white = Velmar::Palette::white;
    const juce::Colour laneCaptionColour { 0xffc8a24a };
    const juce::Colour fadeBlue { 0xff7ad1ff };

    editorkit::styleText (sourceLaneCaption, laneCaptionColour, 10.0f);
    editorkit::addControl (*this, sourceLaneCaption, "sourceLaneCaption");
    editorkit::styleText (printLaneCaption, laneCaptionColour, 10.0f);
    editorkit::addControl (*this, printLaneCaption, "printLaneCaption");

    editorkit::addControl (*this, sourceLane, "sourceLane");
    editorkit::addControl (*this, printLane, "printLane");
    // copyScope below writes 512 points whatever this says, so this count, the loop limit and the
    // 511 mask have to change together. The mask wraps correctly only for a power of two.
    liveScope.pointCount = 512;
    editorkit::addControl (*this, liveScope, "liveScope", false);
    evidenceScope.pointCount = 512;
    editorkit::addControl (*this, evidenceScope, "evidenceScope");

    editorkit::styleText (selectionLine, white.withAlpha (0.7f), 12.0f);
    editorkit::addControl (*this, selectionLine, "selectionLine");
    editorkit::styleText (printStatusLine, white.withAlpha (0.75f), 11.0f);
    editorkit::addControl (*this, printStatusLine, "printStatus");

    editorkit::styleText (snapCaption, white.withAlpha (0.6f), 11.0f);
    editorkit::addControl (*this, snapCaption, "snapCaption");
    // Item IDs start at 1 because a ComboBox keeps ID 0 for "nothing selected". The onChange
    // handler below subtracts that 1 again, so the order of this list defines snapMode: "Off" is 0
    // and "1/4" is 3.
    snapBox.addItemList ({ "Off", "1 Bar", "1/2", "1/4", "1/8", "1/16" }, 1);
    snapBox.setSelectedId (1, juce::dontSendNotification);
    editorkit::addControl (*this, snapBox, "snap");
    editorkit::addControl (*this, zoomOutButton, "zoomOut");
    editorkit::addControl (*this, zoomInButton, "zoomIn");
    editorkit::addControl (*this, fitButton, "fit");

    editorkit::styleText (fadeInCaption, fadeBlue, 11.0f);
    editorkit::addControl (*this, fadeInCaption, "fadeInCaption");
    editorkit::styleText (fadeOutCaption, fadeBlue, 11.0f);
    editorkit::addControl (*this, fadeOutCaption, "fadeOutCaption");
    for (auto* field : { &fadeInField, &fadeOutField })
    {
        editorkit::styleText (*field, white.withAlpha (0.9f), 11.0f, juce::Justification::centred);
        field->setColour (juce::Label::backgroundColourId, juce::Colour (0xff14171a));
        field->setColour (juce::Label::outlineColourId, juce::Colour (0x33ffffff));
        // A single or double click opens the editor. The last argument keeps what was typed when
        // the field loses focus, so clicking elsewhere commits the value just as Return does.
        field->setEditable (true, true, false);
        field->setTooltip ("Fade length in ms. Press Return to confirm.");
    }
    editorkit::addControl (*this, fadeInField, "fadeIn");
    editorkit::addControl (*this, fadeOutField, "fadeOut");
    for (auto* box : { &fadeInCurveBox, &fadeOutCurveBox })
    {
        // The order has to match the processor's curve numbers 0 to 4, since curve and item ID
        // differ only by 1: "S-Curve" has ID 4 and is stored as curve 3.
        box->addItemList ({ "Linear", "Exp", "Log", "S-Curve", "Equal Pwr" }, 1);
        box->setSelectedId (1, juce::dontSendNotification);
    }
    editorkit::addControl (*this, fadeInCurveBox, "fadeInCurve");
    editorkit::addControl (*this, fadeOutCurveBox, "fadeOutCurve");
    fadeResetButton.setTooltip ("Reset fades to a short safety fade.");
    editorkit::addControl (*this, fadeResetButton, "fadeReset");

    auto copyScope = [this] (float* points)
    {
        // Starts at the write index and wraps round the ring: with the index at 510 the points
        // come from entries 510, 511, 0, 1 and so on. Each entry is loaded by itself, without a
        // lock, so audio written meanwhile may show up in part of the picture.
        for (int i = 0; i < 512; ++i)
            points[i] = tesselProcessor.scopeRing[(size_t) ((tesselProcessor.scopeWriteIndex.load() + i) & 511)].load();
    };
    liveScope.getSnapshot = copyScope;
    evidenceScope.getSnapshot = copyScope;

    sourceLane.onRegionChanged = [this] (int a, int b) { setSelection (a, b); };
    // The tail is an offset in samples from marker A, not a position in the source;
    // installSourceCopy adds A back when it places the marker.
    sourceLane.onTailChanged = [this] (int samplesFromA)
    {
        tesselProcessor.tailStart.exchange (samplesFromA);
        markSourceEdited();
        updateHint();
    };

    printLane.onTrimChanged = [this] (int start, int end)
    {
        // Both trims must be stored before the calls that follow, because the gain, the status
        // line and the scope all read them back from the processor rather than from the arguments.
        tesselProcessor.swellTrimIn.exchange (start);
        tesselProcessor.swellTrimOut.exchange (end);
        // The writer levels the kept part: the lane follows what it keeps.
        showSwellAtWrittenLevel();
        refreshPrintStatus();
        updateEvidenceScope();
    };
    // The lane reports fades in samples. refreshFadeControls then turns them into milliseconds for
    // the two fields, so a drag and a typed value end up in the same place.
    printLane.onFadesChanged = [this] (int fadeIn, int fadeOut)
    {
        tesselProcessor.fadeInSamples.exchange (fadeIn);
        tesselProcessor.fadeOutSamples.exchange (fadeOut);
        markSettingsChanged();
        refreshPrintStatus();
        refreshFadeControls();
    };
    printLane.getDragFile = [this] { return provideDragFile(); };
    printLane.onFadeMenu = [this] (int which) { showFadeMenu (which); };

    // The jmax covers ID 0, an empty selection, which would otherwise give a snapMode of -1.
    snapBox.onChange = [this] { printLane.snapMode = juce::jmax (snapBox.getSelectedId() - 1, 0); };

    // True from the moment a print is requested until its render is over, not just while the
    // render thread is working. The zoom and fit buttons do nothing during that time.
    const auto renderPending = [this]
    { return tesselProcessor.renderBusy.load() || tesselProcessor.printRequested.load(); };
    zoomOutButton.onClick = [this, renderPending]
    {
        // The factor is 1 / 0.66, the inverse of the one the zoom-in button uses, so one step out
        // undoes the scale of one step in.
        if (! renderPending())
            printLane.zoomBy (1.5151515151515151);
    };
    zoomInButton.onClick = [this, renderPending]
    {
        if (! renderPending())
            printLane.zoomBy (0.66);
    };
    fitButton.onClick = [this, renderPending]
    {
        if (renderPending())
            return;
        printLane.viewStart = 0;
        // The view is at least one sample wide even when the lane is empty, so it never has a zero
        // length.
        printLane.viewEnd = juce::jmax (printLane.printLength, 1);
        printLane.rebuildPeaks();
        printLane.repaint();
    };

    fadeInField.onTextChange = [this] { applyFadeTextEdit (true); };
    fadeOutField.onTextChange = [this] { applyFadeTextEdit (false); };
    fadeInCurveBox.onChange = [this] { applyCurveBoxes(); };
    fadeOutCurveBox.onChange = [this] { applyCurveBoxes(); };

    fadeResetButton.onClick = [this]
    {
        juce::PopupMenu menu;
        menu.addItem ("Reset Fade In", [this] { resetFades (true, false); });
        menu.addItem ("Reset Fade Out", [this] { resetFades (false, true); });
        menu.addItem ("Reset Both Fades", [this] { resetFades (true, true); });
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&fadeResetButton));
    };
}

//==============================================================================
void TesselEditor::runWindowJob (WindowJob work)
{
    // The window can be closed while the job waits or runs. The pointer is only looked into on the
    // message thread, where components are deleted, so the editor cannot vanish between the test
    // and the call.
    juce::Component::SafePointer<TesselEditor> safeEditor (this);
    auto& proc = tesselProcessor;
    proc.runOnRenderThread ([&proc, safeEditor, work = std::move (work)]
    {
        auto onMessageThread = work (proc);
        if (onMessageThread == nullptr)
            return;
        juce::MessageManager::callAsync ([safeEditor, onMessageThread = std::move (onMessageThread)]
        {
            if (auto* editor = safeEditor.getComponent())
                onMessageThread (*editor);
        });
    });
}

// Runs take under slotMutex and applies its result to the editor. With the lock free, all of this
// is finished on return; with the lock held elsewhere, it happens later through runWindowJob.
// Callers must be correct in both cases and cannot rely on the new copy being in place after the
// call.
void TesselEditor::readUnderSlotLock (WindowJob take)
{
    std::function<void (TesselEditor&)> apply;
    // The message thread only tries the lock, since waiting for a render would freeze the window.
    if (tesselProcessor.slotMutex.try_lock())
    {
        apply = take (tesselProcessor);
        // Unlock before applying: installSourceCopy can reach refreshSwellView, which comes back
        // here and tries the same mutex. A thread must not try to lock a std::mutex it already
        // holds.
        tesselProcessor.slotMutex.unlock();
        if (apply != nullptr)
            apply (*this);
        return;
    }

    // A render holds the lock: read once it is done, without waiting here.
    runWindowJob ([take = std::move (take)] (TesselProcessor& proc)
    {
        const std::lock_guard<std::mutex> lock (proc.slotMutex);
        return take (proc);
    });
}

//==============================================================================
void TesselEditor::markSettingsChanged()
{
    if (! tesselProcessor.applyingState.load())
        tesselProcessor.presetDirty.exchange (true);
}

// For edits that alter what the swell is made from. Besides the preset it marks the swell as out
// of date, and in live mode it asks for a new impulse response.
void TesselEditor::markSourceEdited()
{
    markSettingsChanged();
    tesselProcessor.swellDirty.exchange (true);
    if (tesselProcessor.liveMode.load())
    {
        // The request is raised before the thread is woken, so that the thread finds it when it
        // looks.
        tesselProcessor.liveIRRebuildRequested.exchange (true);
        tesselProcessor.wakeRenderThread();
    }
}

// Empties the lane first and asks for the swell last. readUnderSlotLock may install the swell
// before it returns, and clearing after that would wipe a swell that is still valid.
void TesselEditor::clearPrintView()
{
    // The lane shows what Print would write, or nothing: a new source, region
    // or session leaves it empty, while the processor's swell of what is
    // still selected comes back (refreshSwellView shows no other). The line
    // under the lane describes it as it is now, not when the swell comes back.
    printLane.clearPrint();
    refreshPrintStatus();
    refreshSwellView();
}

//==============================================================================
// Copies the active source slot (audio, length, rate) under the lock; the lane
// then draws the window's copy.
static TesselEditor::WindowJob takeActiveSource (bool selectWholeSource)
{
    // The outer function runs with slotMutex held, on the message thread or the render thread, and
    // touches the processor only. The inner one runs on the message thread and carries all it
    // needs by value.
    return [selectWholeSource] (TesselProcessor& p) -> std::function<void (TesselEditor&)>
    {
        const int index = p.activeSource.load();
        std::shared_ptr<juce::AudioBuffer<float>> audio;
        int count = 0;
        double rate = 0.0;
        if (isSlotIndex (index))
        {
            const auto& slot = p.sourceSlots[(size_t) index];
            // The slot's stated length is not taken beyond what its buffer holds, which keeps the
            // copy below inside the buffer.
            count = juce::jmin (slot.numSamples, slot.audio.getNumSamples());
            rate = slot.sampleRate;
            if (count > 0 && slot.audio.getNumChannels() > 0)
            {
                audio = std::make_shared<juce::AudioBuffer<float>> (slot.audio.getNumChannels(), count);
                for (int c = 0; c < slot.audio.getNumChannels(); ++c)
                    audio->copyFrom (c, 0, slot.audio, c, 0, count);
            }
            else
            {
                count = 0;
            }
        }
        // A std::function must be copyable, so the audio is held by a shared_ptr: copying the
        // function shares the buffer instead of duplicating the samples. An unusable slot still
        // arrives here, with null audio and count 0, so that the lane gets cleared.
        return [audio, index, count, rate, selectWholeSource] (TesselEditor& editor)
        { editor.installSourceCopy (audio, index, count, rate, selectWholeSource); };
    };
}

// Reads the source again and keeps the processor's current selection, in contrast to
// refreshWaveform, which shows the whole source as selected and empties the print lane.
void TesselEditor::refreshSourceView()
{
    readUnderSlotLock (takeActiveSource (false));
}

void TesselEditor::refreshWaveform()
{
    readUnderSlotLock (takeActiveSource (true));
}

// Takes over a copy made by takeActiveSource, on the message thread. Null audio or a count of 0
// clears the lane. The selection shown is either the whole source or the processor's own markers,
// limited to the length of this copy.
void TesselEditor::installSourceCopy (std::shared_ptr<const juce::AudioBuffer<float>> audio, int slot, int count,
                                      double rate, bool selectWholeSource)
{
    auto& p = tesselProcessor;
    sourceCopy = std::move (audio);
    sourceCopySlot = slot;
    sourceCopyLength = sourceCopy != nullptr ? count : 0;
    // An unknown rate falls back to the processor's, so that positions and seconds can still be
    // worked out.
    sourceCopyRate = rate > 0.0 ? rate : p.sampleRate.load();

    if (sourceCopyLength <= 0)
    {
        sourceLane.clearSource();
        selectionLine.setText ({}, juce::dontSendNotification);
    }
    else
    {
        // The lane gets a plain pointer while sourceCopy keeps the buffer alive. It is replaced
        // here, in the same call that released the previous buffer, so no repaint can come in
        // between and read freed audio.
        sourceLane.sourceBuffer = sourceCopy.get();
        sourceLane.sourceLength = sourceCopyLength;
        sourceLane.sampleRate = sourceCopyRate;

        if (selectWholeSource)
        {
            // Selecting or importing shows the whole source as the selection
            // (the processor's slot operations have set it already); it is
            // no edit of the user's, so nothing is marked.
            sourceLane.markerA = 0;
            sourceLane.markerB = sourceCopyLength;
            sourceLane.tailMarker = sourceCopyLength;
        }
        else
        {
            const int a = p.trimIn.load();
            const int b = p.trimOut.load();
            const int tail = p.tailStart.load();
            // A negative tailStart means the tail marker sits at the end of the region. With A at
            // 1000 and B at 5000, -1 gives offset 4000 and a marker at 5000; a stored 6000 is cut
            // to 4000 and lands there too.
            const int tailOffset = tail < 0 ? b - a : juce::jmin (tail, juce::jmax (b - a, 0));
            sourceLane.markerA = juce::jlimit (0, sourceCopyLength, a);
            sourceLane.markerB = juce::jlimit (sourceLane.markerA, sourceCopyLength, b);
            sourceLane.tailMarker = juce::jlimit (sourceLane.markerA, sourceLane.markerB, a + tailOffset);
        }
        sourceLane.rebuildPeaks();
        sourceLane.repaint();
        updateSelectionLabel (sourceLane.markerA, sourceLane.markerB);
    }

    if (selectWholeSource)
    {
        // The slot operation has selected the whole source already; repeat it
        // for a copy that arrived late, without raising presetDirty.
        if (sourceCopyLength > 0 && slot == p.activeSource.load()
            && (p.trimIn.load() != 0 || p.trimOut.load() != sourceCopyLength))
        {
            p.trimIn.exchange (0);
            p.trimOut.exchange (sourceCopyLength);
            p.tailStart.exchange (-1);
            p.swellDirty.exchange (true);
        }
        clearPrintView();
        refreshPrintStatus();
    }

    // Forces updateEvidenceScope to compute the input envelope again. It compares buffer
    // addresses, and a new copy may be allocated at the address of the one just released.
    evidenceScope.envelopeSource = nullptr;
    updateHint();
    updateEvidenceScope();
}

// Stores a region the user has marked, in either direction, and drops what was derived from the
// old one. The tail goes back to -1, the end of the region, because an offset from the old A has
// no meaning for the new one.
void TesselEditor::setSelection (int a, int b)
{
    auto& p = tesselProcessor;
    // The length counts only if the window's copy belongs to the active slot. Otherwise it is 0
    // and the stored region becomes 0 to 0, rather than positions measured on another source.
    const int len = isSlotIndex (p.activeSource.load()) && p.activeSource.load() == sourceCopySlot ? sourceCopyLength : 0;
    const int start = juce::jlimit (0, len, juce::jmin (a, b));
    const int end = juce::jlimit (start, len, juce::jmax (a, b));
    p.trimIn.exchange (start);
    p.trimOut.exchange (end);
    p.tailStart.exchange (-1);
    markSourceEdited();
    clearPrintView();
    refreshPrintStatus();
    updateEvidenceScope();
    updateSelectionLabel (a, b);
}

// Sets the text only when it differs, which spares the label needless repaints while a marker is
// dragged.
void TesselEditor::updateSelectionLabel (int a, int b)
{
    const double rate = sourceCopyRate > 0.0 ? sourceCopyRate : tesselProcessor.sampleRate.load();
    const double seconds = rate > 0.0 ? (double) (b - a) / rate : 0.0;
    const auto text = "A " + formatPosition (a) + " (" + juce::String (a) + ")" + "    B " + formatPosition (b) + " ("
                      + juce::String (b) + ")" + "    sel " + juce::String (seconds, 2) + " s";
    if (selectionLine.getText() != text)
        selectionLine.setText (text, juce::dontSendNotification);
}

// Gives bar.beat, both counted from 1, using the tempo and time signature captured with the
// source. Without a usable rate, tempo or bar length it falls back to a plain sample count.
juce::String TesselEditor::formatPosition (int sample) const
{
    const auto& transport = tesselProcessor.captureTransport;
    const double rate = sourceCopyRate > 0.0 ? sourceCopyRate : tesselProcessor.sampleRate.load();
    const double bpm = transport.capturedBpm.load();
    if (! (rate > 0.0) || ! (bpm > 0.0))
        return juce::String (sample) + " smp";

    // Beats here are quarter notes. Sample 120000 at 48000 Hz and 120 bpm is 2.5 s, or 5 quarters.
    // In 4/4 a bar is 4 long, which gives "2.2"; in 6/8 a bar is 3 long and a beat 0.5, which
    // gives "2.5".
    const double beats = (double) sample / rate * bpm / 60.0;
    const int numerator = transport.capturedNumerator.load();
    const int denominatorValue = transport.capturedDenominator.load();
    const double d = denominatorValue < 2 ? 1.0 : (double) denominatorValue;
    const double barLength = numerator * 4.0 / d;
    if (! (barLength > 0.0))
        return juce::String (sample) + " smp";
    const auto bar = (int) std::floor (beats / barLength);
    const auto beat = (int) std::floor ((beats - bar * barLength) / (4.0 / d)) + 1;
    return juce::String (bar + 1) + "." + juce::String (beat);
}

//==============================================================================
double TesselEditor::swellRateOrDefault() const
{
    // Without a swell the fades are counted at the rate the next one renders
    // at (a restored session or a reopened window has rendered none yet).
    const auto& p = tesselProcessor;
    const double rate = p.swellReady.load() ? p.swellSampleRate.load() : p.sampleRate.load();
    return rate > 0.0 ? rate : 44100.0;
}

// Works out the display gain from the kept part only, so it changes when the trim moves. Without a
// copy it returns 1.
float TesselEditor::writtenSwellGain() const
{
    // The writer normalises the kept part and applies the Level; what its
    // other stages add to the peak was measured when the swell was built.
    if (swellCopy == nullptr || swellCopyLength < 1)
        return 1.0f;
    const auto& p = tesselProcessor;
    const int start = juce::jlimit (0, swellCopyLength, p.swellTrimIn.load());
    const int trimOut = p.swellTrimOut.load();
    // A swellTrimOut of 0 or less stands for the end of the swell. installSwellCopy reads it the
    // same way, so the gain is measured over the region the lane shows.
    const int end = juce::jlimit (start, swellCopyLength, trimOut > 0 ? trimOut : swellCopyLength);
    float peak = 0.0f;
    for (int c = 0; c < swellCopy->getNumChannels(); ++c)
        peak = juce::jmax (peak, swellCopy->getMagnitude (c, start, end - start));
    const float lift = p.swellWrittenLift.load();
    // A lift that is not finite or not above zero counts as 1, as a single bad factor would
    // otherwise blank or spoil the whole drawing.
    return tessel::swell::normaliseGain (peak) * tessel::swell::swellLevelGain (p.swellLevel.load())
           * (std::isfinite (lift) && lift > 0.0f ? lift : 1.0f);
}

// The exact comparison is enough here: unchanged trim, level and audio give the very same float,
// and the peaks need not be rebuilt.
void TesselEditor::showSwellAtWrittenLevel()
{
    const float gain = writtenSwellGain();
    if (printLane.displayGain == gain)
        return;
    printLane.displayGain = gain;
    printLane.rebuildPeaks();
    printLane.repaint();
}

// Fetches the processor's swell for the lane, or nothing if it no longer fits the current
// selection. It does nothing during a render, and the lane stays as it was.
void TesselEditor::refreshSwellView()
{
    if (isSwellRendering())
        return;

    readUnderSlotLock ([] (TesselProcessor& proc) -> std::function<void (TesselEditor&)>
    {
        std::shared_ptr<juce::AudioBuffer<float>> audio;
        // Only the swell of what is selected now, made in this session: the
        // one Print, Export and Drag write as it is.
        const bool current = proc.swellStanding() == TesselProcessor::SwellStanding::current;
        const int n = current ? juce::jmin (proc.swellLength.load(), proc.swellBuffer.getNumSamples()) : 0;
        if (n > 0 && proc.swellBuffer.getNumChannels() > 0)
        {
            audio = std::make_shared<juce::AudioBuffer<float>> (proc.swellBuffer.getNumChannels(), n);
            for (int c = 0; c < proc.swellBuffer.getNumChannels(); ++c)
                audio->copyFrom (c, 0, proc.swellBuffer, c, 0, n);
        }
        const double rate = proc.swellSampleRate.load();
        // These values are read under the same lock as the audio and identify the swell it came
        // from. They are compared again when the copy reaches the window, which may be much later
        // if the render thread did the reading.
        const auto origin = proc.swellOrigin;
        const auto hostSession = proc.swellHostSession, settingsSession = proc.swellSettingsSession;
        return [audio, n, rate, origin, hostSession, settingsSession] (TesselEditor& editor)
        {
            // A session, preset or source that came while the copy travelled
            // here emptied the lane: the copy is of a swell that no longer stands.
            const bool stands = editor.tesselProcessor.swellStillCurrent (origin, hostSession, settingsSession);
            editor.installSwellCopy (stands ? audio : nullptr, stands && audio != nullptr ? n : 0, rate);
        };
    });
}

// Puts a swell copy, or null for none, into the print lane together with the processor's trims,
// fades and landing point, then refreshes what depends on it. Trims and fades are limited for
// display only; the processor's values are not changed.
void TesselEditor::installSwellCopy (std::shared_ptr<const juce::AudioBuffer<float>> audio, int length, double rate)
{
    auto& p = tesselProcessor;
    // A render that started after the copy was taken will bring its own.
    if (isSwellRendering())
        return;

    swellCopy = std::move (audio);
    swellCopyLength = swellCopy != nullptr ? length : 0;
    swellCopyRate = rate > 0.0 ? rate : 44100.0;

    const auto& transport = p.captureTransport;
    const int num = transport.timeSigNumerator.load() > 0 ? transport.timeSigNumerator.load() : 4;
    const int den = transport.timeSigDenominator.load() > 0 ? transport.timeSigDenominator.load() : 4;
    const double bpm = transport.bpm.load() > 1.0 ? transport.bpm.load() : 120.0;

    double bars = p.swellLengthBars.load();
    // Length of one bar in seconds: 4/4 at 120 bpm gives 4 * 60 / 120 = 2 s. A swell of 192000
    // samples at 48000 Hz lasts 4 s and so spans 2 bars. Without a swell, the chosen length in
    // bars is used.
    const double barSeconds = num * 4.0 / den * 60.0 / bpm;
    if (swellCopyLength > 0 && barSeconds > 0.0)
        bars = swellCopyLength / swellCopyRate / barSeconds;

    printLane.beatsPerBar = num < 2 ? 1 : num;
    printLane.swellBars = juce::jmax (bars, 0.0625);
    printLane.repaint();

    if (swellCopyLength > 0)
    {
        // isNewPrint has to be decided before printBuffer and printLength are overwritten below,
        // as it compares against what the lane showed until now.
        const int L = swellCopyLength;
        // A new copy is always a new buffer; the view is kept when the length is.
        const bool isNewPrint = printLane.printBuffer == nullptr || printLane.printLength != L;
        printLane.printBuffer = swellCopy.get();
        printLane.printLength = L;
        printLane.trimStart = juce::jlimit (0, L, p.swellTrimIn.load());
        const int trimOut = p.swellTrimOut.load();
        printLane.trimEnd = juce::jlimit (printLane.trimStart, L, trimOut > 0 ? trimOut : L);
        const int span = printLane.trimEnd - printLane.trimStart;
        // Each fade is limited to the kept span by itself, so neither is drawn longer than the
        // part it belongs to.
        printLane.fadeInSamples = juce::jlimit (0, span, p.fadeInSamples.load());
        printLane.fadeOutSamples = juce::jlimit (0, span, p.fadeOutSamples.load());
        // A fresh swell and the same swell printed look alike: both at the
        // level the file is written at.
        printLane.displayGain = writtenSwellGain();
        if (isNewPrint)
        {
            printLane.viewStart = 0;
            printLane.viewEnd = juce::jmax (L, 1);
        }
        else
        {
            // Keeps the user's zoom but holds it inside the swell: the start is at most the last
            // sample, and the end lies at least one sample after it.
            int start = juce::jmin (printLane.viewStart, L - 1);
            if (L < 2 || start < 0)
                start = 0;
            printLane.viewStart = start;
            printLane.viewEnd = juce::jlimit (start + 1, juce::jmax (L, 1), printLane.viewEnd);
        }
        printLane.rebuildPeaks();
        printLane.repaint();
        const int landing = p.swellLandingSample.load();
        if (landing != printLane.landingSample)
        {
            printLane.landingSample = landing;
            printLane.repaint();
        }
    }
    else
    {
        printLane.clearPrint();
    }

    refreshPrintStatus();
    refreshFadeControls();
    updateEvidenceScope();
}

void TesselEditor::refreshPrintStatus()
{
    auto& p = tesselProcessor;
    juce::String text ("printed swell: (none)");
    // Only what the lane shows is described: a lane emptied by a new region
    // or a discard has nothing to measure.
    if (p.swellReady.load() && printLane.printLength > 0)
    {
        const double rate = swellRateOrDefault();
        const double length = (p.swellTrimOut.load() - p.swellTrimIn.load()) / rate;
        text = "out " + juce::String (length, 2) + " s    fade " + juce::String (p.fadeInSamples.load() / rate * 1000.0)
               + " / " + juce::String (p.fadeOutSamples.load() / rate * 1000.0) + " ms";
    }
    if (printStatusLine.getText() != text)
        printStatusLine.setText (text, juce::dontSendNotification);
}

// Copies the processor's fades and curves into the fields, the boxes and the lane. Nothing here
// notifies: a field shows whole milliseconds, and reporting that text as an edit would round the
// stored fade.
void TesselEditor::refreshFadeControls()
{
    auto& p = tesselProcessor;
    const double rate = swellRateOrDefault();
    const auto showMs = [rate] (juce::Label& field, int samples)
    {
        const auto text = juce::String (juce::roundToInt (samples / rate * 1000.0));
        if (field.getText() != text)
            field.setText (text, juce::dontSendNotification);
    };
    showMs (fadeInField, p.fadeInSamples.load());
    showMs (fadeOutField, p.fadeOutSamples.load());
    fadeInCurveBox.setSelectedId (juce::jlimit (0, 4, p.fadeInCurve.load()) + 1, juce::dontSendNotification);
    fadeOutCurveBox.setSelectedId (juce::jlimit (0, 4, p.fadeOutCurve.load()) + 1, juce::dontSendNotification);
    printLane.fadeInCurve = p.fadeInCurve.load();
    printLane.fadeOutCurve = p.fadeOutCurve.load();
    printLane.repaint();
}

// Stores a typed fade as samples. At 48000 Hz, "5" becomes 240 samples, and "70000" is first cut
// to 60000 ms, giving 2880000. Negative numbers and text without a number become 0.
void TesselEditor::applyFadeTextEdit (bool fadeIn)
{
    const double rate = swellRateOrDefault();
    // Anything typed lands inside the fade range; the field then shows the
    // value actually used. Only the field typed into is read: the other one
    // shows a rounded value and would move its fade if read back.
    const auto& field = fadeIn ? fadeInField : fadeOutField;
    const double ms = field.getText().getDoubleValue();
    int samples = 0;
    if (std::isfinite (ms))
    {
        const double exact = juce::jlimit (0.0, maximumFadeMs, ms) * 0.001 * rate;
        // Capped before the cast, because converting a double that does not fit into an int is
        // undefined.
        const auto truncated = (int) juce::jmin (exact, (double) std::numeric_limits<int>::max());
        samples = truncated < 1 ? 0 : truncated;
    }
    (fadeIn ? tesselProcessor.fadeInSamples : tesselProcessor.fadeOutSamples).exchange (samples);
    markSettingsChanged();
    refreshSwellView();
    // Still needed after refreshSwellView, which may return without doing anything or finish
    // later. This shows the accepted value at once, even when the typed text was out of range.
    refreshFadeControls();
    refreshPrintStatus();
}

// Serves both boxes and reads both. The one not touched shows the curve already in use, so storing
// it again changes nothing. An empty selection would give -1 and is limited to curve 0.
void TesselEditor::applyCurveBoxes()
{
    auto& p = tesselProcessor;
    p.fadeInCurve.exchange (juce::jlimit (0, 4, fadeInCurveBox.getSelectedId() - 1));
    p.fadeOutCurve.exchange (juce::jlimit (0, 4, fadeOutCurveBox.getSelectedId() - 1));
    markSettingsChanged();
    printLane.fadeInCurve = p.fadeInCurve.load();
    printLane.fadeOutCurve = p.fadeOutCurve.load();
    printLane.repaint();
}

// Sets 5 ms for the fade in and 8 ms for the fade out, cut down to whole samples: 240 and 384 at
// 48000 Hz, 220 and 352 at 44100 Hz. A side that is not asked for keeps its fade.
void TesselEditor::resetFades (bool resetIn, bool resetOut)
{
    const double rate = swellRateOrDefault();
    if (resetIn)
        tesselProcessor.fadeInSamples.exchange ((int) (rate * 0.005));
    if (resetOut)
        tesselProcessor.fadeOutSamples.exchange ((int) (rate * 0.008));
    markSettingsChanged();
    refreshSwellView();
    refreshFadeControls();
    refreshPrintStatus();
}

// Opens the lane's menu for one fade: which is 0 for the fade in, and any other value means the
// fade out. The menu is asynchronous, so its actions run after this method has returned and
// capture their values by copy.
void TesselEditor::showFadeMenu (int which)
{
    const bool isFadeIn = which == 0;
    juce::PopupMenu menu;
    menu.addSectionHeader (isFadeIn ? "Fade In Curve" : "Fade Out Curve");
    const int current = isFadeIn ? tesselProcessor.fadeInCurve.load() : tesselProcessor.fadeOutCurve.load();
    for (int curve = 0; curve < 5; ++curve)
    {
        menu.addItem (juce::String (tessel::params::getFadeCurveName (curve)) + " Fade", true, curve == current, [this, isFadeIn, curve]
        {
            (isFadeIn ? tesselProcessor.fadeInCurve : tesselProcessor.fadeOutCurve).exchange (curve);
            markSettingsChanged();
            printLane.fadeInCurve = tesselProcessor.fadeInCurve.load();
            printLane.fadeOutCurve = tesselProcessor.fadeOutCurve.load();
            printLane.repaint();
            refreshFadeControls();
        });
    }
    menu.addSeparator();
    menu.addItem (isFadeIn ? "Reset Fade In" : "Reset Fade Out", [this, isFadeIn] { resetFades (isFadeIn, ! isFadeIn); });
    menu.addItem ("Reset Both Fades", [this] { resetFades (true, true); });
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&printLane));
}

// The loaded text needs a copy that belongs to the active slot; a copy left from another slot
// counts as no source. The lane is repainted only while it has no peaks to draw.
void TesselEditor::updateHint()
{
    const auto text = sourceCopyLength > 0 && sourceCopySlot == tesselProcessor.activeSource.load()
                          ? juce::String ("Source loaded.\nChoose Swell Length and press Create Swell.")
                          : juce::String ("Drag a source into the lane above,\nthen press Create Swell.");
    if (printLane.placeholder != text)
    {
        printLane.placeholder = text;
        if (printLane.peaks.empty())
            printLane.repaint();
    }
}

// Rebuilds the scope's three envelopes from the window's own copies, so it needs no lock. The
// input envelope is kept until its region changes, while lead and tail are worked out on every
// call.
void TesselEditor::updateEvidenceScope()
{
    auto& p = tesselProcessor;
    auto& scope = evidenceScope;

    // INPUT lane, from the window's copy of the source.
    const int a = p.trimIn.load();
    const int b = p.trimOut.load();
    const bool usable = sourceCopy != nullptr && sourceCopyLength > 0 && a < b && b <= sourceCopyLength && a >= 0;
    if (usable)
    {
        const double rate = sourceCopyRate > 0.0 ? sourceCopyRate : p.sampleRate.load();
        const int len = b - a;
        // Buffer, start, length and rate together identify the cached envelope. Rates less than
        // 0.5 Hz apart count as equal.
        if (scope.envelopeSource != sourceCopy.get() || scope.envelopeStart != a || scope.envelopeLength != len
            || std::abs (scope.envelopeRate - rate) >= 0.5)
        {
            scope.envelopeSource = sourceCopy.get();
            scope.envelopeStart = a;
            scope.envelopeLength = len;
            scope.envelopeRate = rate;
            scope.inputEnvelope.clear();
            scope.inputSeconds = 0.0;
            if (len > 1 && rate > 0.0)
            {
                computeEnvelope (*sourceCopy, a, len, scope.inputEnvelope);
                scope.inputSeconds = len / rate;
            }
            scope.repaint();
        }
    }
    else
    {
        scope.envelopeSource = nullptr;
        scope.inputEnvelope.clear();
        scope.inputSeconds = 0.0;
        scope.repaint();
    }

    // PREVERB LEAD and RETURN TAIL, from the window's copy of the swell.
    scope.leadEnvelope.clear();
    scope.tailEnvelope.clear();
    scope.leadSeconds = 0.0;
    scope.tailSeconds = 0.0;
    const int L = swellCopyLength;
    if (! isSwellRendering() && p.swellReady.load() && L >= 2 && swellCopy != nullptr)
    {
        const int s = juce::jlimit (0, L, p.swellTrimIn.load());
        const int trimOut = p.swellTrimOut.load();
        const int e = trimOut > s ? juce::jmin (L, trimOut) : L;
        const int span = e - s;
        // The landing point is counted from the start of the swell, and subtracting the trim makes
        // it relative to the kept part. With 24000 to 96000 kept, a landing at 72000 and 48000 Hz,
        // the lead is 48000 samples (1 s) and the tail 24000 (0.5 s).
        const int land = p.swellLandingSample.load() - s;
        if (span > 1)
        {
            // The trim has cut away the landing and everything before it, so all that is kept
            // belongs to the tail.
            if (land < 0)
            {
                computeEnvelope (*swellCopy, s, span, scope.tailEnvelope);
                scope.tailSeconds = span / swellCopyRate;
            }
            else
            {
                // A landing beyond the kept end makes the whole span lead and leaves the tail
                // empty. A part shorter than two samples gets no envelope, and its seconds stay 0.
                const int lead = juce::jmin (span, land);
                if (lead > 1)
                {
                    computeEnvelope (*swellCopy, s, lead, scope.leadEnvelope);
                    scope.leadSeconds = lead / swellCopyRate;
                }
                if (span - lead > 1)
                {
                    computeEnvelope (*swellCopy, s + lead, span - lead, scope.tailEnvelope);
                    scope.tailSeconds = (span - lead) / swellCopyRate;
                }
            }
        }
    }
    scope.repaint();
}
