/*
 * Builds the controls that shape the swell, namely pitch, tail type, eight tail knobs and the
 * final filter, and turns their values into text. Pitch, tail type and the tail knobs write
 * through setParameterById. The filter controls store straight into the processor's atomics, so
 * their handlers call markSettingsChanged themselves. In the other direction, updateFilterControls
 * and syncTailKnobs copy processor values into the controls without notifications.
 * setUpTailControls must run before the tail knobs can be filled or followed.
 */
#include "TesselEditor.h"

#include "EditorKit.h"
#include "processor/TailRouting.h"
#include "processor/TesselProcessor.h"
#include "ui/VelmarKit.h"

#include <cmath>

namespace
{
const juce::Colour filterBlue { 0xff7ad1ff };

// One row describes one tail knob, and the row's position is the knob's index everywhere else.
struct TailKnobRow
{
    const char* caption;
    const char* parameterId;
    const char* tooltip;
};

// The order is shared with the value lists in syncTailKnobs and setUpFollowedControls; moving a
// row here without moving it there would show one parameter's value on another's knob. The first
// five rows get the amber style.
const TailKnobRow tailKnobRows[] {
    { "PULL", "pull", "PULL - the reverse-swell curve. 50% = natural reverse-reverb rise. Below = more even. Above = dramatic "
              "late pull/suck into the landing. The start stays quiet-but-present; the bloom lands at the hit." },
    { "TAIL", "tail", "Overall delay/reverb trail length and intensity. (Re-render: press Create Swell.)" },
    { "GHOST", "ghost", "Adds blur, diffusion, modulation, shimmer influence and haunted atmosphere (not just more reverb). "
               "(Re-render: press Create Swell.)" },
    { "DAMAGE", "damage", "Adds Fennick Vault-style age, grit, saturation and degradation. Safely bounded." },
    { "REVEAL", "reveal", "REVEAL - opens or hides the final swell through the final filter stage (low = dark/hidden, high = "
                "open/bright); it acts on top of the FINAL FILTER, and at 100% the HPF/LPF end points win." },
    { "WIDTH", "width", "WIDTH - the global, mono-safe stereo width of the final printed swell. 0 = mono, 50 = natural, 70 = "
               "wide & safe, 100 = max wide." },
    { "LEVEL", "swell_level", "Swell Level \xe2\x80\x94 output trim on the finished swell (-24 to +6 dB). Tames hot sources like "
               "snares. Applies to Play / Print / Export / Drag." },
    { "RINGOUT", "ringout", "Tail Ringout \xe2\x80\x94 natural FX decay printed AFTER the landing so the swell doesn't dead-stop. "
                 "Off = release fade only. (Re-render: press Create Swell.)" },
};

void styleCutoffKnob (juce::Slider& knob, juce::LookAndFeel& lookAndFeel, double minimum, double maximum, double initial)
{
    editorkit::styleRotary (knob, lookAndFeel, filterBlue, 56, 15);
    knob.setRange (minimum, maximum, 1.0);
    // The middle of the travel is the geometric mean of the limits, so equal turns cover roughly
    // equal musical intervals. For 20 to 8000 Hz that is 400 Hz, and for 300 to 20000 Hz about
    // 2449 Hz.
    knob.setSkewFactorFromMidPoint (std::sqrt (minimum * maximum));
    knob.setTextValueSuffix (" Hz");
    knob.setValue (initial, juce::dontSendNotification);
}
} // namespace

void TesselEditor::setUpTailControls()
{
    // Pitch.
    Velmar::styleLabel (pitchCaption, Velmar::Palette::dimText, 10.0f);
    editorkit::addControl (*this, pitchCaption, "pitchCaption");
    editorkit::styleRotary (pitchKnob, lookAndFeel, Velmar::Palette::knob, 58, 15);
    pitchKnob.setRange (-24.0, 24.0, 1.0);
    // Set before onValueChange is assigned and without a notification, so building the editor does
    // not write to the parameter.
    pitchKnob.setValue (0.0, juce::dontSendNotification);
    pitchKnob.setTooltip ("PITCH - transposes the wet feed that builds the swell. Exact octaves read as OCT.");
    pitchKnob.textFromValueFunction = pitchText;
    pitchKnob.onValueChange = [this] { tesselProcessor.setParameterById ("pitch_semis", (float) pitchKnob.getValue()); };
    // The text made by the earlier setValue used the default format; this redraws it with
    // pitchText.
    pitchKnob.updateText();
    editorkit::addControl (*this, pitchKnob, "pitch");
    pitchDownButton.setTooltip ("Drop the pitch one octave.");
    // The knob's own handler writes the parameter once the change arrives.
    pitchDownButton.onClick = [this]
    { pitchKnob.setValue (juce::jlimit (-24.0, 24.0, pitchKnob.getValue() - 12.0), juce::sendNotificationAsync); };
    // Limited to the knob's range, so one octave up from 20 gives 24 and not 32. Pressing again at
    // the limit changes nothing and sends nothing.
    pitchUpButton.onClick = [this]
    { pitchKnob.setValue (juce::jlimit (-24.0, 24.0, pitchKnob.getValue() + 12.0), juce::sendNotificationAsync); };
    editorkit::addControl (*this, pitchDownButton, "pitchDown");
    pitchUpButton.setTooltip ("Raise the pitch one octave.");
    editorkit::addControl (*this, pitchUpButton, "pitchUp");

    // Tail type.
    editorkit::styleText (tailTypeCaption, Velmar::Palette::white.withAlpha (0.4f), 10.0f);
    editorkit::addControl (*this, tailTypeCaption, "tailTypeCaption");
    tailTypeBox.addItemList ({ "Reverb Swell", "Delay Swell", "Delay -> Reverb Swell", "Reverb -> Delay Swell",
                               "Parallel Swell", "Post Color" },
                             1);
    tailTypeBox.setSelectedId (1, juce::dontSendNotification);
    tailTypeBox.setTooltip ("Reverb tail is rendered, then reversed. The classic producer reverse-reverb swell. (Default)");
    tailTypeBox.onChange = [this]
    {
        // Id 0 means no selection and would be sent as type -1.
        if (tailTypeBox.getSelectedId() <= 0)
            return;
        // The parameter counts from 0 and the menu from 1, so "Delay Swell", id 2, is sent as 1.
        tesselProcessor.setParameterById ("tail_type", (float) (tailTypeBox.getSelectedId() - 1));
        updateTailTypeText();
    };
    editorkit::addControl (*this, tailTypeBox, "tailType");
    flowText.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 12.0f, juce::Font::plain));
    flowText.setColour (juce::Label::textColourId, juce::Colour (0xb2ffffff));
    flowText.setJustificationType (juce::Justification::centredLeft);
    editorkit::addControl (*this, flowText, "flowText");

    // Tail-shaping knobs.
    for (int i = 0; i < 8; ++i)
    {
        const bool warm = i < 5;
        auto* knob = tailKnobs.add (new juce::Slider());
        editorkit::styleRotary (*knob, lookAndFeel, warm ? Velmar::Palette::amber : Velmar::Palette::knob, 60, 15);
        knob->setRange (0.0, 1.0, 0.01);
        // The row texts hold some characters as UTF-8 bytes, so they must be read as UTF-8; the
        // plain constructor expects ASCII.
        knob->setTooltip (juce::CharPointer_UTF8 (tailKnobRows[i].tooltip));
        const juce::String parameterId (tailKnobRows[i].parameterId);
        // The knob pointer and the id are copied into the handler, because both locals end with
        // this pass of the loop.
        knob->onValueChange = [this, knob, parameterId]
        { tesselProcessor.setParameterById (parameterId, (float) knob->getValue()); };
        // The knobs all run from 0 to 1. Level shows that as decibels and needs both directions,
        // so that a typed number is turned back into a position.
        if (parameterId == "swell_level")
        {
            knob->textFromValueFunction = swellLevelText;
            knob->valueFromTextFunction = swellLevelFromText;
        }
        else if (parameterId == "ringout")
        {
            knob->textFromValueFunction = ringoutText;
        }
        // The text is rebuilt once the formatter is in place, so a custom format shows before the
        // first change.
        knob->updateText();
        editorkit::addControl (*this, *knob, "tailKnob" + juce::String (i));

        auto* caption = tailKnobCaptions.add (new juce::Label ({}, tailKnobRows[i].caption));
        Velmar::styleLabel (*caption, warm ? Velmar::Palette::amber.withAlpha (0.9f) : Velmar::Palette::knob.withAlpha (0.85f),
                            10.0f);
        caption->setTooltip (knob->getTooltip());
        editorkit::addControl (*this, *caption, "tailKnobCaption" + juce::String (i));
    }

    // FILTER block.
    editorkit::styleText (filterCaption, juce::Colour (0xffc8a24a), 10.0f);
    editorkit::addControl (*this, filterCaption, "filterCaption");
    filterToggle.setColour (juce::ToggleButton::textColourId, Velmar::Palette::white.withAlpha (0.85f));
    filterToggle.setTooltip ("FINAL FILTER - a final high-pass/low-pass over the printed swell for powerful musical "
                             "shaping.");
    // The order matters: the new state is stored first, because updateFilterControls reads it back
    // to decide which filter controls are enabled.
    filterToggle.onClick = [this]
    {
        tesselProcessor.filterOn = filterToggle.getToggleState();
        markSettingsChanged();
        updateFilterControls();
    };
    editorkit::addControl (*this, filterToggle, "filterOn");
    motionToggle.setColour (juce::ToggleButton::textColourId, Velmar::Palette::white.withAlpha (0.85f));
    motionToggle.setTooltip ("Moves the filter cutoff from start to end across the printed swell.");
    motionToggle.onClick = [this]
    {
        tesselProcessor.filterMotion = motionToggle.getToggleState();
        markSettingsChanged();
        updateFilterControls();
    };
    editorkit::addControl (*this, motionToggle, "filterMotion");

    // The high-pass knobs rest at their lowest frequency and the low-pass knobs at their highest,
    // which is the widest setting of the pair.
    styleCutoffKnob (filterHpfKnob, lookAndFeel, 20.0, 8000.0, 20.0);
    styleCutoffKnob (filterHpfEndKnob, lookAndFeel, 20.0, 8000.0, 20.0);
    styleCutoffKnob (filterLpfKnob, lookAndFeel, 300.0, 20000.0, 20000.0);
    styleCutoffKnob (filterLpfEndKnob, lookAndFeel, 300.0, 20000.0, 20000.0);
    // Each knob is paired with the atomic it writes, so the four share one handler. The pointers
    // stay valid because they refer to members of the editor and the processor, not to this local
    // array.
    const std::pair<juce::Slider*, std::atomic<float>*> cutoffs[] {
        { &filterHpfKnob, &tesselProcessor.hpfStart },
        { &filterHpfEndKnob, &tesselProcessor.hpfEnd },
        { &filterLpfKnob, &tesselProcessor.lpfStart },
        { &filterLpfEndKnob, &tesselProcessor.lpfEnd },
    };
    for (const auto& [knob, member] : cutoffs)
    {
        // The names are captured as new copies, since C++17 does not let a lambda capture
        // structured bindings directly.
        knob->onValueChange = [this, knob = knob, member = member]
        {
            // The exchange stores the new cutoff; the value it returns is not needed.
            member->exchange ((float) knob->getValue());
            markSettingsChanged();
        };
    }
    editorkit::addControl (*this, filterHpfKnob, "filterHpf");
    editorkit::addControl (*this, filterHpfEndKnob, "filterHpfEnd");
    editorkit::addControl (*this, filterLpfKnob, "filterLpf");
    editorkit::addControl (*this, filterLpfEndKnob, "filterLpfEnd");
    for (auto* caption : { &filterHpfCaption, &filterHpfEndCaption, &filterLpfCaption, &filterLpfEndCaption })
        editorkit::styleText (*caption, Velmar::Palette::white.withAlpha (0.6f), 11.0f, juce::Justification::centred);
    editorkit::addControl (*this, filterHpfCaption, "filterHpfCaption");
    editorkit::addControl (*this, filterHpfEndCaption, "filterHpfEndCaption");
    editorkit::addControl (*this, filterLpfCaption, "filterLpfCaption");
    editorkit::addControl (*this, filterLpfEndCaption, "filterLpfEndCaption");

    slopeBox.addItemList ({ "12 dB", "24 dB" }, 1);
    slopeBox.setTooltip ("Filter slope: 12 or 24 dB/oct. 24 = stronger, more obvious.");
    slopeBox.onChange = [this]
    {
        if (slopeBox.getSelectedId() <= 0)
            return;
        // The stored slope is an index, 0 for 12 dB and 1 for 24 dB, not the decibel figure.
        tesselProcessor.filterSlope = slopeBox.getSelectedId() - 1;
        markSettingsChanged();
        refreshSwellView();
    };
    editorkit::addControl (*this, slopeBox, "slope");
    curveBox.addItemList ({ "Linear", "Exp", "Log", "S-Curve" }, 1);
    curveBox.setTooltip ("Motion time-curve (cutoff always sweeps in log-frequency space).");
    curveBox.onChange = [this]
    {
        if (curveBox.getSelectedId() <= 0)
            return;
        // Curve indices follow the order of the menu items, from 0 for Linear to 3 for S-Curve.
        // updateFilterControls adds the 1 back.
        tesselProcessor.filterCurve = curveBox.getSelectedId() - 1;
        markSettingsChanged();
        refreshSwellView();
    };
    editorkit::addControl (*this, curveBox, "curve");
    modeBox.addItemList ({ "Rise Only", "Rise+Fall", "Fall Only" }, 1);
    modeBox.setTooltip ("Motion Mode: Rise Only = open to Peak Land and hold.  Rise+Fall = open to Peak Land, then "
                        "close back down over the tail.  Fall Only = start open and close through the whole swell + "
                        "tail.");
    // An empty selection returns early. Without that test the limit below would turn -1 into 0 and
    // silently choose "Rise Only".
    modeBox.onChange = [this]
    {
        if (modeBox.getSelectedId() <= 0)
            return;
        tesselProcessor.filterMotionMode = juce::jlimit (0, 2, modeBox.getSelectedId() - 1);
        markSettingsChanged();
        refreshSwellView();
    };
    editorkit::addControl (*this, modeBox, "mode");

    editorkit::styleRotary (charKnob, lookAndFeel, filterBlue, 56, 15);
    charKnob.setRange (0.0, 1.0, 0.01);
    charKnob.setTooltip (juce::CharPointer_UTF8 ("Character / Edge \xe2\x80\x94 adds resonance near cutoff and gentle "
                                                 "analog drive."));
    charKnob.onValueChange = [this]
    {
        // The knob already runs from 0 to 1; the limit makes that range hold for the stored value
        // whatever the slider reports.
        tesselProcessor.filterDrive = juce::jlimit (0.0f, 1.0f, (float) charKnob.getValue());
        markSettingsChanged();
        refreshSwellView();
    };
    editorkit::addControl (*this, charKnob, "char");
    for (auto* caption : { &slopeCaption, &curveCaption, &charCaption })
        editorkit::styleText (*caption, Velmar::Palette::white.withAlpha (0.6f), 10.0f, juce::Justification::centred);
    editorkit::addControl (*this, slopeCaption, "slopeCaption");
    editorkit::addControl (*this, curveCaption, "curveCaption");
    editorkit::addControl (*this, charCaption, "charCaption");
}

void TesselEditor::updateTailTypeText()
{
    const auto text = tailTypeFlowText (tesselProcessor.tailType.load(), tesselProcessor.delayFlavor.load() != 0,
                                        tesselProcessor.reverbFlavor.load() != 0);
    // followProcessorValues calls this repeatedly, so the label is touched when the line has
    // really changed.
    if (flowText.getText() != text)
        flowText.setText (text, juce::dontSendNotification);
}

// Describes the path that will actually run, which can differ from the chosen type when an engine
// is Off. It uses its arguments alone, so the same three values always give the same text.
juce::String TesselEditor::tailTypeFlowText (int tailTypeIndex, bool delayOn, bool reverbOn)
{
    using namespace tessel::tail;
    // A type outside 0 to 5 is treated as a reverb swell, so an unexpected stored value still
    // gives a sensible line.
    const int type = juce::isPositiveAndBelow (tailTypeIndex, 6) ? tailTypeIndex : (int) reverbSwell;
    // With both engines Off the type no longer matters, so this is settled before the routing is
    // asked.
    if (! delayOn && ! reverbOn)
        return "src -> REVERSE -> swell (delay and reverb Off)";

    const bool delayRuns = routingRunsDelay (type, delayOn, reverbOn);
    const bool reverbRuns = routingRunsReverb (type, delayOn, reverbOn);
    if (delayRuns && reverbRuns)
    {
        // The two serial types name their order; any other type that runs both engines is shown as
        // parallel.
        switch (type)
        {
            case delayThenReverb: return "src -> delay -> reverb tail -> REVERSE -> swell";
            case reverbThenDelay: return "src -> reverb -> delay tail -> REVERSE -> swell";
            default: return "src -> [delay + reverb] tail -> REVERSE -> swell";
        }
    }

    // One engine runs: the type's own, or the other one standing in for an
    // engine that is Off (a delay swell with the delay Off is a reverb swell).
    if (delayRuns)
        return type == delaySwell ? "src -> delay tail -> REVERSE -> swell"
                                  : "src -> delay tail -> REVERSE -> swell (reverb Off)";
    if (type == postColor)
        return "src -> reverb tail -> REVERSE -> swell (+post colour)";
    return type == reverbSwell ? "src -> reverb tail -> REVERSE -> swell"
                               : "src -> reverb tail -> REVERSE -> swell (delay Off)";
}

void TesselEditor::updateFilterControls()
{
    // Values are written silently, because this also runs from the two toggles' own click handlers
    // and must not start further changes.
    auto& p = tesselProcessor;
    filterToggle.setToggleState (p.filterOn.load(), juce::dontSendNotification);
    motionToggle.setToggleState (p.filterMotion.load(), juce::dontSendNotification);
    filterHpfKnob.setValue (p.hpfStart.load(), juce::dontSendNotification);
    filterHpfEndKnob.setValue (p.hpfEnd.load(), juce::dontSendNotification);
    filterLpfKnob.setValue (p.lpfStart.load(), juce::dontSendNotification);
    filterLpfEndKnob.setValue (p.lpfEnd.load(), juce::dontSendNotification);
    slopeBox.setSelectedId (p.filterSlope.load() + 1, juce::dontSendNotification);
    curveBox.setSelectedId (p.filterCurve.load() + 1, juce::dontSendNotification);
    modeBox.setSelectedId (p.filterMotionMode.load() + 1, juce::dontSendNotification);
    charKnob.setValue (p.filterDrive.load(), juce::dontSendNotification);

    const bool on = p.filterOn.load();
    // A sweep needs both the filter and its motion on. With motion on but the filter off, the end
    // cutoffs, curve and mode stay disabled.
    const bool sweep = on && p.filterMotion.load();
    // The motion toggle depends on the filter alone; if it depended on the sweep, it could not be
    // switched on from here.
    for (auto* control : std::initializer_list<juce::Component*> { &filterHpfKnob, &filterLpfKnob, &slopeBox,
                                                                   &charKnob, &motionToggle })
        control->setEnabled (on);
    for (auto* control : std::initializer_list<juce::Component*> { &filterHpfEndKnob, &filterLpfEndKnob, &curveBox,
                                                                   &modeBox })
        control->setEnabled (sweep);
    // The end knobs and their captions are dimmed as well, so the captions fade with the knobs
    // they describe.
    for (auto* control : std::initializer_list<juce::Component*> { &filterHpfEndKnob, &filterLpfEndKnob,
                                                                   &filterHpfEndCaption, &filterLpfEndCaption })
        control->setAlpha (sweep ? 1.0f : 0.4f);
}

void TesselEditor::syncTailKnobs()
{
    auto& p = tesselProcessor;
    // Listed in the order of tailKnobRows, as the loop pairs value and knob by index. The loop
    // also stops at the number of knobs, so it does nothing before they are created.
    const float values[] { p.pull.load(), p.tail.load(), p.ghost.load(), p.damage.load(),
                           p.reveal.load(), p.width.load(), p.swellLevel.load(), p.ringout.load() };
    for (int i = 0; i < tailKnobs.size() && i < 8; ++i)
        tailKnobs[i]->setValue (values[i], juce::dontSendNotification);
}

juce::String TesselEditor::pitchText (double value)
{
    // Rounded first, so a value such as -0.3 reads "0 st" without a sign.
    const int n = juce::roundToInt (value);
    if (n == 0)
        return "0 st";
    // Whole octaves are shown as such: -24 gives "-2 OCT" and 12 gives "+1 OCT". The sign is added
    // by hand because the count is made positive.
    if (n % 12 == 0)
        return juce::String (n > 0 ? "+" : "-") + juce::String (std::abs (n) / 12) + " OCT";
    // A negative number brings its own minus, so a sign is added for positive values alone: 7
    // gives "+7 st" and -5 gives "-5 st".
    return (n > 0 ? "+" : "") + juce::String (n) + " st";
}

juce::String TesselEditor::swellLevelText (double value)
{
    // The range 0 to 1 maps to -24 to +6 dB, so 0.8 is 0 dB and one knob step of 0.01 is 0.3 dB.
    float decibels = juce::jlimit (0.0f, 1.0f, (float) value) * 30.0f - 24.0f;
    if (std::abs (decibels) < 0.05f)
        decibels = 0.0f; // never "-0.0 dB"
    return juce::String (decibels, 1) + " dB";
}

double TesselEditor::swellLevelFromText (const juce::String& text)
{
    const double decibels = text.trim().getDoubleValue(); // the leading number; " dB" and the like are ignored
    // The inverse of swellLevelText: "-9 dB" gives (-9 + 24) / 30 = 0.5. Entries beyond the range
    // stop at its ends, and text without a leading number counts as 0 dB, which is 0.8.
    return juce::jlimit (0.0, 1.0, (decibels + 24.0) / 30.0);
}

juce::String TesselEditor::ringoutText (double value)
{
    // The threshold lies below the knob's step of 0.01, so the first step up already reads "1%"
    // and the zero position reads "Off".
    if (value <= 0.001)
        return "Off";
    return juce::String (juce::roundToInt (value * 100.0)) + "%";
}
