/*
 * Connects the live and global output controls to the processor and runs the offline live preview.
 * Values go one way here, from a control's callback to the processor, mostly under a string
 * parameter id. For the preview, togglePreviewLive() queues a job on the render thread, which
 * posts onLivePreviewFinished() back to the message thread. The editor's livePreviewRendering says
 * whether a job is under way, while livePreviewCancel sits in the processor, where the job can
 * read it without the editor.
 */
#include "TesselEditor.h"

#include "EditorKit.h"
#include "processor/TesselProcessor.h"
#include "ui/VelmarKit.h"

namespace
{
const juce::Colour liveBlue { 0xff7ad1ff };

// Rounding matters because 0.29 * 100.0 falls just below 29 in floating point, and truncation
// would show 28%. Values above 1 work too: 1.5 reads 150%.
juce::String percentText (double value)
{
    return juce::String (juce::roundToInt (value * 100.0)) + "%";
}
} // namespace

void TesselEditor::setUpLiveControls()
{
    const auto dim = Velmar::Palette::dimText;
    const auto knobCaption = Velmar::Palette::knob.withAlpha (0.85f);

    livePreverbToggle.setColour (juce::ToggleButton::textColourId, liveBlue);
    livePreverbToggle.setTooltip (
        "LIVE PREVERB (Mode 2): a real-time, DAW-synced reverse-reverb swell that leads INTO the incoming audio while "
        "the song plays. Uses the Swell Length as the Pre-Swell Length and adds that much latency (a mix effect, not "
        "zero-latency). Capture/Print mode stays available when this is off.");
    // The mode is written before updateLatency(), so that call runs with the new mode in place.
    // The view flag takes the toggle's state, so switching the preverb off also leaves the live
    // view.
    livePreverbToggle.onClick = [this]
    {
        const bool on = livePreverbToggle.getToggleState();
        tesselProcessor.setParameterById ("live_mode", on ? 1.0f : 0.0f);
        tesselProcessor.updateLatency();
        liveViewEnabled = on; // switching the preverb on also shows the live view
        updateHint();
    };
    editorkit::addControl (*this, livePreverbToggle, "livePreverb");

    liveViewButton.setTooltip ("Switch the top lane between LIVE VIEW (real-time signal) and CLIP VIEW (still waveform "
                               "with A/B locators for editing).");
    liveViewButton.onClick = [this] { liveViewEnabled = ! liveViewEnabled; };
    editorkit::addControl (*this, liveViewButton, "liveView", false);

    editorkit::styleRotary (liveWetKnob, lookAndFeel, Velmar::Palette::knob, 58, 15);
    liveWetKnob.setRange (0.0, 1.5, 0.01);
    liveWetKnob.setTooltip ("Live Preverb Wet Amount (the preverb swell level).");
    liveWetKnob.textFromValueFunction = percentText;
    liveWetKnob.onValueChange = [this] { tesselProcessor.setParameterById ("live_wet", (float) liveWetKnob.getValue()); };
    // Assigning the text function does not refresh text already shown, so updateText() has to
    // follow it; the other knobs below keep the same order.
    liveWetKnob.updateText();
    editorkit::addControl (*this, liveWetKnob, "liveWet");
    Velmar::styleLabel (liveWetCaption, dim, 10.0f);
    editorkit::addControl (*this, liveWetCaption, "liveWetCaption");

    editorkit::styleText (liveStatusLine, liveBlue.withAlpha (0.85f), 10.0f);
    editorkit::addControl (*this, liveStatusLine, "liveStatus");

    previewLiveButton.setColour (juce::TextButton::textColourOffId, liveBlue);
    // CharPointer_UTF8 is needed because the text holds bytes outside ASCII. The space after the
    // last escape must stay: without it the e of the next word would be read as another hex digit.
    previewLiveButton.setTooltip (juce::CharPointer_UTF8 (
        "Hear the LIVE PREVERB applied to the current source, rendered offline (the standalone mutes live input, so "
        "this is how you audition Live mode). Uses the current TIME/FEEL/Mix/Reverb/Octave \xe2\x80\x94 exactly what "
        "the DAW will play live."));
    previewLiveButton.onClick = [this] { togglePreviewLive(); };
    editorkit::addControl (*this, previewLiveButton, "previewLive");

    editorkit::styleRotary (liveTimeKnob, lookAndFeel, Velmar::Palette::knob, 74, 18);
    // Whole steps from 0 to 7 are indexes into the names in liveTimeText(), so range and table
    // must change together.
    liveTimeKnob.setRange (0.0, 7.0, 1.0);
    liveTimeKnob.setTooltip ("Pre-Swell TIME - tempo-synced like a delay. Base note value; the host tempo sets the "
                             "length (and the reported latency).");
    liveTimeKnob.textFromValueFunction = liveTimeText;
    liveTimeKnob.onValueChange = [this]
    { tesselProcessor.setParameterById ("live_time", (float) juce::roundToInt (liveTimeKnob.getValue())); };
    liveTimeKnob.updateText();
    editorkit::addControl (*this, liveTimeKnob, "liveTime");
    Velmar::styleLabel (liveTimeCaption, dim, 11.0f);
    editorkit::addControl (*this, liveTimeCaption, "liveTimeCaption");

    liveFeelBox.addItemList ({ "Straight", "Dotted", "Triplet" }, 1);
    liveFeelBox.setTooltip ("FEEL: Straight, Dotted (x1.5), or Triplet (x2/3).");
    liveFeelBox.onChange = [this]
    {
        // Combo box ids start at 1 because JUCE uses 0 for no selection, while the parameter
        // counts from 0: Triplet has id 3 and is sent as 2. Without the test, an empty selection
        // would send -1.
        if (liveFeelBox.getSelectedId() > 0)
            tesselProcessor.setParameterById ("live_feel", (float) (liveFeelBox.getSelectedId() - 1));
    };
    editorkit::addControl (*this, liveFeelBox, "liveFeel");
    Velmar::styleLabel (liveFeelCaption, dim, 10.0f);
    editorkit::addControl (*this, liveFeelCaption, "liveFeelCaption");

    editorkit::styleRotary (liveShapeKnob, lookAndFeel, Velmar::Palette::knob, 58, 15);
    liveShapeKnob.setRange (0.0, 1.0, 0.01);
    liveShapeKnob.setTooltip ("SHAPE - the swell's build-up curve. Centre = the default rise; left = gentler, energy "
                              "earlier; right = silent-then-dramatic late bloom. Double-click to recentre.");
    liveShapeKnob.textFromValueFunction = liveShapeText;
    liveShapeKnob.onValueChange = [this]
    { tesselProcessor.setParameterById ("live_shape", (float) liveShapeKnob.getValue()); };
    liveShapeKnob.updateText();
    editorkit::addControl (*this, liveShapeKnob, "liveShape");
    Velmar::styleLabel (liveShapeCaption, dim, 10.0f);
    editorkit::addControl (*this, liveShapeCaption, "liveShapeCaption");

    editorkit::styleRotary (mixKnob, lookAndFeel, Velmar::Palette::knob, 60, 15);
    mixKnob.setRange (0.0, 1.0, 0.01);
    mixKnob.setTooltip ("MIX - global dry/wet blend. 0% = dry source, 100% = full Tessel effect. Default 25%.");
    mixKnob.textFromValueFunction = percentText;
    mixKnob.onValueChange = [this] { tesselProcessor.setParameterById ("mix", (float) mixKnob.getValue()); };
    mixKnob.updateText();
    editorkit::addControl (*this, mixKnob, "mix");
    Velmar::styleLabel (mixCaption, knobCaption, 10.0f);
    editorkit::addControl (*this, mixCaption, "mixCaption");

    editorkit::styleRotary (globalHpfKnob, lookAndFeel, Velmar::Palette::knob, 60, 15);
    globalHpfKnob.setRange (20.0, 2000.0, 1.0);
    // The midpoint is the geometric mean of 20 and 2000, so each half of the travel covers a
    // factor of ten. This must follow setRange(), because the skew is computed from the current
    // limits.
    globalHpfKnob.setSkewFactorFromMidPoint (200.0);
    globalHpfKnob.setTooltip ("GLOBAL HPF - final high-pass over everything (live, audition, print). 20 Hz = off. "
                              "Double-click to reset.");
    globalHpfKnob.textFromValueFunction = frequencyText;
    globalHpfKnob.onValueChange = [this]
    { tesselProcessor.setParameterById ("out_hpf", (float) globalHpfKnob.getValue()); };
    globalHpfKnob.updateText();
    editorkit::addControl (*this, globalHpfKnob, "globalHpf");
    Velmar::styleLabel (globalHpfCaption, knobCaption, 10.0f);
    editorkit::addControl (*this, globalHpfCaption, "globalHpfCaption");

    editorkit::styleRotary (globalLpfKnob, lookAndFeel, Velmar::Palette::knob, 60, 15);
    globalLpfKnob.setRange (200.0, 20000.0, 1.0);
    globalLpfKnob.setSkewFactorFromMidPoint (2000.0);
    globalLpfKnob.setTooltip ("GLOBAL LPF - final low-pass over everything (live, audition, print). 20 kHz = off. "
                              "Double-click to reset.");
    globalLpfKnob.textFromValueFunction = frequencyText;
    globalLpfKnob.onValueChange = [this]
    { tesselProcessor.setParameterById ("out_lpf", (float) globalLpfKnob.getValue()); };
    globalLpfKnob.updateText();
    editorkit::addControl (*this, globalLpfKnob, "globalLpf");
    Velmar::styleLabel (globalLpfCaption, knobCaption, 10.0f);
    editorkit::addControl (*this, globalLpfCaption, "globalLpfCaption");

    // A TextButton does not latch by default; without this the state read in onClick would stay
    // false and WET could not be chosen.
    allWetButton.setClickingTogglesState (true);
    allWetButton.setTooltip ("Global filter target: ALL = everything including the dry blend (master-filter sweep). "
                             "WET = only the Tessel effect is filtered - your dry signal stays untouched.");
    allWetButton.onClick = [this]
    {
        const bool wetOnly = allWetButton.getToggleState();
        tesselProcessor.outFilterWet = wetOnly;
        markSettingsChanged();
        showAllWetCaption (wetOnly);
    };
    editorkit::addControl (*this, allWetButton, "allWet");
}

// Changes the caption alone, not the toggle state or the processor's field. The comparison skips
// the repaint when the text already matches.
void TesselEditor::showAllWetCaption (bool wetOnly)
{
    const juce::String caption (wetOnly ? "WET" : "ALL");
    if (allWetButton.getButtonText() != caption)
    {
        allWetButton.setButtonText (caption);
        allWetButton.repaint();
    }
}

// One button has three meanings, tested in this order: cancel while rendering, stop while the
// preview plays, otherwise start a render.
void TesselEditor::togglePreviewLive()
{
    auto& p = tesselProcessor;

    if (livePreviewRendering)
    {
        // A second press while it renders cancels the render; the render
        // thread reports back when it has stopped.
        p.livePreviewCancel = true;
        statusLine.setText ("Cancelling Live Preview...", juce::dontSendNotification);
        return;
    }

    if (p.getPlayingPreviewKind() == PreviewKind::livePreview)
    {
        p.stopPreview();
        return;
    }

    // Both flags are set before the job is queued, so a quick second press counts as a cancel and
    // the reset cannot wipe it out. The reset also clears a request that came after the last job
    // had read the flag.
    livePreviewRendering = true;
    p.livePreviewCancel = false;
    statusLine.setText ("Rendering Live Preview... (press again to cancel)", juce::dontSendNotification);

    // The editor may be closed during a render, so the job just carries this pointer and the
    // message thread tests it before use. The job itself works through p, so the processor must
    // outlive it.
    juce::Component::SafePointer<TesselEditor> safeEditor (this);
    p.runOnRenderThread ([&p, safeEditor]
    {
        p.previewLiveSwell();
        // Reads and clears the request in one step after the render returns, so a cancel that
        // arrives near the end is still reported.
        const bool cancelled = p.livePreviewCancel.exchange (false);
        juce::MessageManager::callAsync ([safeEditor, cancelled]
        {
            if (auto* editor = safeEditor.getComponent())
                editor->onLivePreviewFinished (cancelled);
        });
    });
}

// Clears the flag on every path, or the button would go on cancelling. No result code is passed:
// if the render was not cancelled, success is judged by whether the live preview is now playing.
void TesselEditor::onLivePreviewFinished (bool cancelled)
{
    livePreviewRendering = false;
    if (cancelled)
        statusLine.setText ("Live Preview cancelled", juce::dontSendNotification);
    else if (tesselProcessor.getPlayingPreviewKind() == PreviewKind::livePreview)
        showWhilePreviewPlays (PreviewKind::livePreview, "Previewing Live Preverb on the source", "Live Preview ended");
    else
        statusLine.setText ("Load/select a source first, then Preview Live", juce::dontSendNotification);
}

// Rounds, then limits the index, so a value outside the knob's range cannot read past the table:
// 3.0 gives 1/4 and 9.0 gives 4 bars.
juce::String TesselEditor::liveTimeText (double value)
{
    static const char* const names[] { "1/32", "1/16", "1/8", "1/4", "1/2", "1 bar", "2 bars", "4 bars" };
    return names[juce::jlimit (0, 7, juce::roundToInt (value))];
}

// Names a zone for display while the parameter keeps the exact value. Both limits belong to the
// middle zone: 0.39 reads Gentle, 0.5 Default and 0.61 Bloom.
juce::String TesselEditor::liveShapeText (double value)
{
    if (value < 0.4)
        return "Gentle";
    return value > 0.6 ? "Bloom" : "Default";
}

// Below 1000 the fraction is dropped, which loses nothing on knobs that step by 1. From 1000 up
// one decimal is kept, so 2500 reads 2.5 k and 19960 already reads 20.0 k.
juce::String TesselEditor::frequencyText (double value)
{
    if (value < 1000.0)
        return juce::String ((int) value) + " Hz";
    return juce::String (value / 1000.0, 1) + " k";
}
