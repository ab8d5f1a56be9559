#include "TesselEditor.h"

#include "EditorKit.h"
#include "processor/TesselProcessor.h"
#include "ui/VelmarKit.h"

#include <cmath>

namespace
{
const juce::Colour filterBlue { 0xff7ad1ff };

struct TailKnobRow
{
    const char* caption;
    const char* tooltip;
};

const TailKnobRow tailKnobRows[] {
    { "PULL", "PULL - the reverse-swell curve. 50% = natural reverse-reverb rise. Below = more even. Above = dramatic "
              "late pull/suck into the landing. The start stays quiet-but-present; the bloom lands at the hit." },
    { "TAIL", "Overall delay/reverb trail length and intensity. (Re-render: press Create Swell.)" },
    { "GHOST", "Adds blur, diffusion, modulation, shimmer influence and haunted atmosphere (not just more reverb). "
               "(Re-render: press Create Swell.)" },
    { "DAMAGE", "Adds Fennick Vault-style age, grit, saturation and degradation. Safely bounded." },
    { "REVEAL", "REVEAL - opens or hides the final swell through the final filter stage (low = dark/hidden, high = "
                "open/bright); it acts on top of the FINAL FILTER, and at 100% the HPF/LPF end points win." },
    { "WIDTH", "WIDTH - the global, mono-safe stereo width of the final printed swell. 0 = mono, 50 = natural, 70 = "
               "wide & safe, 100 = max wide." },
    { "LEVEL", "Swell Level \xe2\x80\x94 output trim on the finished swell (-24 to +6 dB). Tames hot sources like "
               "snares. Applies to Play / Print / Export / Drag." },
    { "RINGOUT", "Tail Ringout \xe2\x80\x94 natural FX decay printed AFTER the landing so the swell doesn't dead-stop. "
                 "Off = release fade only. (Re-render: press Create Swell.)" },
};

void styleCutoffKnob (juce::Slider& knob, juce::LookAndFeel& lookAndFeel, double minimum, double maximum, double initial)
{
    editorkit::styleRotary (knob, lookAndFeel, filterBlue, 56, 15);
    knob.setRange (minimum, maximum, 1.0);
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
    pitchKnob.setValue (0.0, juce::dontSendNotification);
    pitchKnob.setDoubleClickReturnValue (true, 0.0);
    pitchKnob.setTooltip ("PITCH - transposes the wet feed that builds the swell. Exact octaves read as OCT.");
    editorkit::addControl (*this, pitchKnob, "pitch");
    pitchDownButton.setTooltip ("Drop the pitch one octave.");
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
        knob->setTooltip (juce::CharPointer_UTF8 (tailKnobRows[i].tooltip));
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
    editorkit::addControl (*this, filterToggle, "filterOn");
    motionToggle.setColour (juce::ToggleButton::textColourId, Velmar::Palette::white.withAlpha (0.85f));
    motionToggle.setTooltip ("Moves the filter cutoff from start to end across the printed swell.");
    editorkit::addControl (*this, motionToggle, "filterMotion");

    styleCutoffKnob (filterHpfKnob, lookAndFeel, 20.0, 8000.0, 20.0);
    styleCutoffKnob (filterHpfEndKnob, lookAndFeel, 20.0, 8000.0, 20.0);
    styleCutoffKnob (filterLpfKnob, lookAndFeel, 300.0, 20000.0, 20000.0);
    styleCutoffKnob (filterLpfEndKnob, lookAndFeel, 300.0, 20000.0, 20000.0);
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
    editorkit::addControl (*this, slopeBox, "slope");
    curveBox.addItemList ({ "Linear", "Exp", "Log", "S-Curve" }, 1);
    curveBox.setTooltip ("Motion time-curve (cutoff always sweeps in log-frequency space).");
    editorkit::addControl (*this, curveBox, "curve");
    modeBox.addItemList ({ "Rise Only", "Rise+Fall", "Fall Only" }, 1);
    modeBox.setTooltip ("Motion Mode: Rise Only = open to Peak Land and hold.  Rise+Fall = open to Peak Land, then "
                        "close back down over the tail.  Fall Only = start open and close through the whole swell + "
                        "tail.");
    editorkit::addControl (*this, modeBox, "mode");

    editorkit::styleRotary (charKnob, lookAndFeel, filterBlue, 56, 15);
    charKnob.setRange (0.0, 1.0, 0.01);
    charKnob.setTooltip (juce::CharPointer_UTF8 ("Character / Edge \xe2\x80\x94 adds resonance near cutoff and gentle "
                                                 "analog drive."));
    editorkit::addControl (*this, charKnob, "char");
    for (auto* caption : { &slopeCaption, &curveCaption, &charCaption })
        editorkit::styleText (*caption, Velmar::Palette::white.withAlpha (0.6f), 10.0f, juce::Justification::centred);
    editorkit::addControl (*this, slopeCaption, "slopeCaption");
    editorkit::addControl (*this, curveCaption, "curveCaption");
    editorkit::addControl (*this, charCaption, "charCaption");
}

void TesselEditor::updateTailTypeText() {}
void TesselEditor::updateFilterControls() {}
void TesselEditor::syncTailKnobs() {}
