/*
 * Builds the delay and reverb controls and links them to the processor. Blends, flavours, sync,
 * division and stereo are written as host parameters by id, while the eight delay and ten reverb
 * knobs write engine values by index. Those knobs have no fixed meaning: choosing a flavour gives
 * them new names, ranges and defaults from that engine's spec list, and the defaults are then sent
 * to the processor. Programmatic changes are made without notification, so code that alters a knob
 * has to pass the value on itself. With delay sync on, the first delay knob chooses a note value
 * instead of a time.
 */
#include "TesselEditor.h"

#include "EditorKit.h"
#include "processor/TesselProcessor.h"
#include "ui/VelmarKit.h"

#include "engines/EngineTypes.h"

#include <cmath>
#include <limits>

namespace
{
const juce::Colour delayColour { 0xff38c6e8 };
const juce::Colour reverbColour { 0xff8fb7ff };

// Shown on knobs the chosen engine gives no name to. The arrays are indexed by knob without a size
// check, so they need at least as many entries as there are knobs: eight here and ten for the
// reverb.
const char* const delayFallbackCaptions[] { "TIME", "FEEDBACK", "TONE", "CHARACTER", "MOVEMENT", "WIDTH", "DUCK", "MIX" };
const char* const reverbFallbackCaptions[] { "SIZE", "DECAY", "PREDELAY", "TONE", "DIFFUSE",
                                             "MOD", "WIDTH", "MIX", "DUCK", "OUTPUT" };

void styleCaption (juce::Label& caption)
{
    Velmar::styleLabel (caption, Velmar::Palette::dimText, 10.0f);
}

juce::String percentText (double value)
{
    // Rounded and not cut off, because a step such as 0.29 times 100 comes out just below 29 in
    // binary and would show as 28%.
    return juce::String (juce::roundToInt (value * 100.0)) + "%";
}

// The five percent knobs share one set-up: 0..1 in steps of 0.01 shown as a
// percentage, each writing one host parameter.
void stylePercentKnob (juce::Component& parent, juce::LookAndFeel& lookAndFeel, juce::Slider& knob,
                       juce::Label& caption, juce::Colour colour, const juce::String& tooltip, const juce::String& id,
                       std::function<void (float)> onValue)
{
    editorkit::styleRotary (knob, lookAndFeel, colour, 54, 15);
    knob.setRange (0.0, 1.0, 0.01);
    knob.textFromValueFunction = percentText;
    // The function is stored in the very knob it refers to, so the reference cannot outlive its
    // target. The callback is moved in, as the parameter is gone once this set-up returns.
    knob.onValueChange = [&knob, onValue = std::move (onValue)] { onValue ((float) knob.getValue()); };
    knob.setTooltip (tooltip);
    // Assigning a text function does not redraw the text box, so without this the knob would show
    // its plain number until the first change.
    knob.updateText();
    editorkit::addControl (parent, knob, id);
    styleCaption (caption);
    editorkit::addControl (parent, caption, id + "Caption");
}
// Sets a knob array up for an engine type's knob list (see configureDelayKnobs).
void configureEngineKnobs (juce::OwnedArray<juce::Slider>& knobs, juce::OwnedArray<juce::Label>& captions,
                           const EngineParameterSpecList& specs, const char* const* fallbackCaptions,
                           bool applyDefaults)
{
    // Expects one caption per knob. Nothing in this loop notifies, so the processor learns of the
    // new values from the caller, if at all.
    for (int i = 0; i < knobs.size(); ++i)
    {
        auto& knob = *knobs[i];
        // A knob is in use when the list reaches it and names it. An engine with five named
        // entries leaves the remaining knobs disabled but visible, with a dimmed fallback caption.
        const bool named = i < (int) specs.size() && ! specs[(size_t) i].name.empty();
        if (named)
        {
            const auto& entry = specs[(size_t) i];
            // The step follows from the range: a knob up to 1 moves in hundredths, while one that
            // reaches into the tens or thousands moves in whole units. A maximum of exactly 2
            // still gets the fine step.
            knob.setRange (entry.minValue, entry.maxValue, entry.maxValue > 2.0f ? 1.0 : 0.01);
            knob.setDoubleClickReturnValue (true, entry.defaultValue);
            // Without defaults the knob keeps its value as far as the new range allows, since
            // setRange pulls a value outside it back to the nearest end.
            if (applyDefaults)
                knob.setValue (entry.defaultValue, juce::dontSendNotification);
            captions[i]->setText (juce::String (entry.name).toUpperCase(), juce::dontSendNotification);
        }
        else
        {
            // An unused knob goes back to 0 even when defaults are not asked for, so no value from
            // an earlier engine stays on show.
            knob.setRange (0.0, 1.0, 0.01);
            knob.setDoubleClickReturnValue (true, 0.0);
            knob.setValue (0.0, juce::dontSendNotification);
            captions[i]->setText (fallbackCaptions[i], juce::dontSendNotification);
        }
        knob.setEnabled (named);
        knob.setVisible (true);
        captions[i]->setVisible (true);
        captions[i]->setAlpha (named ? 1.0f : 0.45f);
    }
}
} // namespace

// The order inside matters in a few places: knobs have to exist before they are configured, and
// special styling has to follow stylePercentKnob, which would overwrite it.
void TesselEditor::setUpEngineControls()
{
    delayFlavourBox.addItemList ({ "Off", "Reel Echo", "Digital Pedal", "Magnetic Drum", "Tape Witness", "Cold Rack",
                                   "Vault Delay" },
                                 1);
    delayFlavourBox.setSelectedId (1, juce::dontSendNotification);
    delayFlavourBox.setTooltip ("FLAVOR is the Delay Machine's on/off. Off bypasses the delay entirely; pick any flavor "
                                "to arm the eight engine knobs.");
    delayFlavourBox.onChange = [this]
    {
        // Ids start at 1 and flavours at 0, so Off is flavour 0. With nothing selected the id is
        // 0, which gives -1 and is ignored.
        const int flavour = delayFlavourBox.getSelectedId() - 1;
        if (flavour < 0)
            return;
        tesselProcessor.setParameterById ("delay_flavor", (float) flavour);
        // Picking a flavour replaces all eight knob values with the defaults of the new engine, so
        // what was dialled in for the previous one is not carried over.
        configureDelayKnobs (flavour, true);
    };
    editorkit::addControl (*this, delayFlavourBox, "delayFlavour");

    delaySyncToggle.setColour (juce::ToggleButton::textColourId, Velmar::Palette::white.withAlpha (0.8f));
    delaySyncToggle.onClick = [this]
    { tesselProcessor.setParameterById ("delay_sync", delaySyncToggle.getToggleState() ? 1.0f : 0.0f); };
    editorkit::addControl (*this, delaySyncToggle, "delaySync");

    stylePercentKnob (*this, lookAndFeel, delayBlendKnob, delayBlendCaption, delayColour,
                      "DELAY BLEND - how much of a delay-only layer joins the final swell. With a reverb tail type "
                      "(Reverb Swell, Post Color) and a reverb on, 0% leaves the Delay Machine out of the swell "
                      "(classic reverb-only swell) and the module shows NO BLEND. Delay Swell, Delay>Reverb, "
                      "Reverb>Delay and Parallel run the swell through the delay whatever the blend.",
                      "delayBlend", [this] (float v) { tesselProcessor.setParameterById ("delay_blend", v); });
    stylePercentKnob (*this, lookAndFeel, delaySwellKnob, delaySwellCaption, delayColour,
                      "DELAY SWELL - WHEN the delay blooms (envelope timing, not feedback). Low = enters early with "
                      "the reverb; high = arrives late and blooms right into the landing.",
                      "delaySwell", [this] (float v) { tesselProcessor.setParameterById ("delay_swell_pos", v); });
    // Replaces the percent text that stylePercentKnob has just installed, which is why it comes
    // after that call and the text is refreshed a second time.
    delaySwellKnob.textFromValueFunction = swellPositionText;
    delaySwellKnob.updateText();
    stylePercentKnob (*this, lookAndFeel, reverbBlendSlider, reverbBlendCaption, reverbColour,
                      "REVERB BLEND - the main reverb layer's share of the final swell.", "reverbBlend",
                      [this] (float v) { tesselProcessor.setParameterById ("reverb_blend", v); });
    // The shared set-up makes every knob a rotary, so the slider form has to be applied
    // afterwards.
    reverbBlendSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    reverbBlendSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 48, 20);
    stylePercentKnob (*this, lookAndFeel, pitchBlendKnob, pitchBlendCaption, Velmar::Palette::knob,
                      "PITCH BLEND (Live Preverb) - how much of the wet feed carries the transpose. 0% = the pitch "
                      "knob has no audible effect (wet feed stays at the original pitch); 100% = fully transposed "
                      "(the old always-on behavior). Does not affect the dry signal.",
                      "pitchBlend", [this] (float v) { tesselProcessor.setParameterById ("live_pitch_blend", v); });
    stylePercentKnob (*this, lookAndFeel, delayDecayKnob, delayDecayCaption, delayColour,
                      "DELAY DECAY (Live Preverb) - how long the echoes take to die inside the pre-swell window. "
                      "Low = tight, short repeats; high = a long sustained flutter that fills the whole window and "
                      "leads into the hit. Pairs with Delay Blend (how much) + Swell (when).",
                      "delayDecay", [this] (float v) { tesselProcessor.setParameterById ("delay_decay", v); });

    // The order is shared with the table in nearestDelayDivision: parameter value n is item n
    // here, with id n + 1. Id 4 is therefore division 3, a quarter note. Reordering one list
    // without the other would select the wrong note.
    delayDivisionBox.addItemList ({ "1/1", "1/2", "1/4.", "1/4", "1/4T", "1/8.", "1/8", "1/8T", "1/16" }, 1);
    delayDivisionBox.setSelectedId (4, juce::dontSendNotification);
    delayDivisionBox.onChange = [this]
    {
        if (delayDivisionBox.getSelectedId() > 0)
            tesselProcessor.setParameterById ("delay_division", (float) (delayDivisionBox.getSelectedId() - 1));
    };
    editorkit::addControl (*this, delayDivisionBox, "delayDivision");

    delayStereoBox.addItemList ({ "Stereo", "Dual Mono", "Ping-Pong", "Orbit" }, 1);
    delayStereoBox.setSelectedId (1, juce::dontSendNotification);
    delayStereoBox.setTooltip ("Delay stereo image (Live Preverb): Stereo = the flavor's own width; Dual Mono = centred, "
                               "independent L/R; Ping-Pong = echoes bounce L<->R into the hit; Orbit = echoes rotate "
                               "smoothly across the field (tempo-synced). Mono-safe.");
    delayStereoBox.onChange = [this]
    {
        if (delayStereoBox.getSelectedId() > 0)
            tesselProcessor.setParameterById ("delay_stereo", (float) (delayStereoBox.getSelectedId() - 1));
    };
    editorkit::addControl (*this, delayStereoBox, "delayStereo");

    for (auto* caption : { &delayFlavourCaption, &delaySyncCaption, &delayDivisionCaption, &delayStereoCaption,
                           &reverbFlavourCaption })
        styleCaption (*caption);
    editorkit::addControl (*this, delayFlavourCaption, "delayFlavourCaption");
    editorkit::addControl (*this, delaySyncCaption, "delaySyncCaption");
    editorkit::addControl (*this, delayDivisionCaption, "delayDivisionCaption");
    editorkit::addControl (*this, delayStereoCaption, "delayStereoCaption");

    for (int i = 0; i < 8; ++i)
    {
        auto* knob = delayKnobs.add (new juce::Slider());
        editorkit::styleRotary (*knob, lookAndFeel, delayColour, 58, 15);
        // The handler goes through the index and not straight to the engine, because knob 0
        // behaves differently while sync is on.
        knob->onValueChange = [this, i] { onDelayKnobChanged (i); };
        editorkit::addControl (*this, *knob, "delayKnob" + juce::String (i));
        auto* caption = delayKnobCaptions.add (new juce::Label ({}, delayFallbackCaptions[i]));
        styleCaption (*caption);
        editorkit::addControl (*this, *caption, "delayKnobCaption" + juce::String (i));
    }
    // Gives the knobs the layout for Off without sending anything to the processor, so opening the
    // window does not overwrite engine values. It also calls resized() while the reverb knobs
    // below do not exist yet, so the layout has to cope with an empty reverbKnobs.
    configureDelayKnobs (0, false);

    reverbFlavourBox.addItemList ({ "Off", "Velvet Hall", "Modern Space", "Ghost Shimmer", "Phantom Plate",
                                    "Rust Spring" },
                                  1);
    reverbFlavourBox.setSelectedId (1, juce::dontSendNotification);
    reverbFlavourBox.setTooltip ("FLAVOR is the Reverb Space's on/off. Off bypasses the reverb entirely; pick any "
                                 "flavor to arm the ten space knobs.");
    reverbFlavourBox.onChange = [this]
    {
        const int flavour = reverbFlavourBox.getSelectedId() - 1;
        if (flavour < 0)
            return;
        tesselProcessor.setParameterById ("reverb_flavor", (float) flavour);
        configureReverbKnobs (flavour, true);
    };
    editorkit::addControl (*this, reverbFlavourBox, "reverbFlavour");
    editorkit::addControl (*this, reverbFlavourCaption, "reverbFlavourCaption");

    for (int i = 0; i < 10; ++i)
    {
        auto* knob = reverbKnobs.add (new juce::Slider());
        editorkit::styleRotary (*knob, lookAndFeel, reverbColour, 54, 15);
        knob->onValueChange = [this, i, knob] { tesselProcessor.setReverbEngineValue (i, (float) knob->getValue()); };
        editorkit::addControl (*this, *knob, "reverbKnob" + juce::String (i));
        auto* caption = reverbKnobCaptions.add (new juce::Label ({}, reverbFallbackCaptions[i]));
        styleCaption (*caption);
        editorkit::addControl (*this, *caption, "reverbKnobCaption" + juce::String (i));
    }
    configureReverbKnobs (0, false);
}

void TesselEditor::configureDelayKnobs (int flavour, bool applyDefaults)
{
    configureEngineKnobs (delayKnobs, delayKnobCaptions, getDelayParameterSpecs (flavour), delayFallbackCaptions,
                          applyDefaults);
    // The knobs were set silently, so their values are passed on here. They go directly to the
    // engine and not through onDelayKnobChanged: with sync on, the default of knob 0 would
    // otherwise be taken as a choice of note value.
    if (applyDefaults)
        for (int i = 0; i < delayKnobs.size(); ++i)
            tesselProcessor.setDelayEngineValue (i, (float) delayKnobs[i]->getValue());
    // A new flavour changes captions and which knobs are in use, so the layout and the front page
    // are both brought up to date, with or without defaults.
    resized();
    frontPage.repaint();
}

void TesselEditor::configureReverbKnobs (int flavour, bool applyDefaults)
{
    configureEngineKnobs (reverbKnobs, reverbKnobCaptions, getReverbParameterSpecs (flavour), reverbFallbackCaptions,
                          applyDefaults);
    if (applyDefaults)
        for (int i = 0; i < reverbKnobs.size(); ++i)
            tesselProcessor.setReverbEngineValue (i, (float) reverbKnobs[i]->getValue());
    resized();
    frontPage.repaint();
}

void TesselEditor::onDelayKnobChanged (int index)
{
    auto& knob = *delayKnobs[index];
    // Under sync the knob's time serves as a pointer to a division and is not written to the
    // engine. The parameter is set just when the division changes, so turning the knob within the
    // reach of one note does not write to the host repeatedly.
    if (index == 0 && tesselProcessor.delaySync.load())
    {
        // With SYNC on, TIME picks the nearest note value instead of a free time;
        // the refresh timer then shows the synced time on the knob.
        const int current = tesselProcessor.delayDivision.load();
        const int chosen = nearestDelayDivision (knob.getValue(), tesselProcessor.captureTransport.bpm.load(), current);
        if (chosen != current)
        {
            tesselProcessor.setParameterById ("delay_division", (float) chosen);
            // The box is moved without notification because its own handler would write the same
            // parameter again.
            delayDivisionBox.setSelectedId (chosen + 1, juce::dontSendNotification);
        }
        return;
    }
    tesselProcessor.setDelayEngineValue (index, (float) knob.getValue());
}

int TesselEditor::nearestDelayDivision (double timeMs, double bpm, int current)
{
    // Lengths in quarter-note beats, in the order of the division box. The order is not strictly
    // falling, as the quarter triplet (2/3) stands before the dotted eighth (0.75), so every entry
    // has to be compared.
    static constexpr double beatsPerDivision[] { 4.0, 2.0, 1.5, 1.0, 2.0 / 3.0, 0.75, 0.5, 1.0 / 3.0, 0.25 };
    // A tempo of 1 or less, or one that is not a number, is replaced by 120, which makes a beat
    // 500 ms. A knob at 400 ms then lies 25 ms from the dotted eighth (375 ms), nearer than the
    // quarter (500 ms) or its triplet (about 333 ms), and the result is 5.
    const double beatMs = 60000.0 / (bpm > 1.0 ? bpm : 120.0);

    int best = -1;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (int i = 0; i < 9; ++i)
    {
        const double distance = std::abs (beatMs * beatsPerDivision[i] - timeMs);
        if (std::isfinite (distance) && distance < bestDistance) // strict: the longer note keeps a tie
        {
            best = i;
            bestDistance = distance;
        }
    }
    // Nothing is chosen when no distance was finite, for instance for a time that is not a number.
    // The current division then stays, so the caller sees no change.
    return best < 0 ? current : best;
}

juce::String TesselEditor::swellPositionText (double value)
{
    // The limits are tested from low to high, so each one needs to name just its upper end: 0.01
    // reads Ride, 0.39 Early, 0.5 Mid and 0.61 Bloom. Mid includes both 0.4 and 0.6.
    if (value < 0.02)
        return "Ride";
    if (value < 0.4)
        return "Early";
    return value <= 0.6 ? "Mid" : "Bloom";
}
