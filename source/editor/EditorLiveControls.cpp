#include "TesselEditor.h"

#include "EditorKit.h"
#include "processor/TesselProcessor.h"
#include "ui/VelmarKit.h"

namespace
{
const juce::Colour liveBlue { 0xff7ad1ff };
}

void TesselEditor::setUpLiveControls()
{
    const auto dim = Velmar::Palette::dimText;
    const auto knobCaption = Velmar::Palette::knob.withAlpha (0.85f);

    livePreverbToggle.setColour (juce::ToggleButton::textColourId, liveBlue);
    livePreverbToggle.setTooltip (
        "LIVE PREVERB (Mode 2): a real-time, DAW-synced reverse-reverb swell that leads INTO the incoming audio while "
        "the song plays. Uses the Swell Length as the Pre-Swell Length and adds that much latency (a mix effect, not "
        "zero-latency). Capture/Print mode stays available when this is off.");
    editorkit::addControl (*this, livePreverbToggle, "livePreverb");

    liveViewButton.setTooltip ("Switch the top lane between LIVE VIEW (real-time signal) and CLIP VIEW (still waveform "
                               "with A/B locators for editing).");
    editorkit::addControl (*this, liveViewButton, "liveView", false);

    editorkit::styleRotary (liveWetKnob, lookAndFeel, Velmar::Palette::knob, 58, 15);
    liveWetKnob.setRange (0.0, 1.5, 0.01);
    liveWetKnob.setTooltip ("Live Preverb Wet Amount (the preverb swell level).");
    editorkit::addControl (*this, liveWetKnob, "liveWet");
    Velmar::styleLabel (liveWetCaption, dim, 10.0f);
    editorkit::addControl (*this, liveWetCaption, "liveWetCaption");

    editorkit::styleText (liveStatusLine, liveBlue.withAlpha (0.85f), 10.0f);
    editorkit::addControl (*this, liveStatusLine, "liveStatus");

    previewLiveButton.setColour (juce::TextButton::textColourOffId, liveBlue);
    previewLiveButton.setTooltip (juce::CharPointer_UTF8 (
        "Hear the LIVE PREVERB applied to the current source, rendered offline (the standalone mutes live input, so "
        "this is how you audition Live mode). Uses the current TIME/FEEL/Mix/Reverb/Octave \xe2\x80\x94 exactly what "
        "the DAW will play live."));
    editorkit::addControl (*this, previewLiveButton, "previewLive");

    editorkit::styleRotary (liveTimeKnob, lookAndFeel, Velmar::Palette::knob, 74, 18);
    liveTimeKnob.setRange (0.0, 7.0, 1.0);
    liveTimeKnob.setTooltip ("Pre-Swell TIME - tempo-synced like a delay. Base note value; the host tempo sets the "
                             "length (and the reported latency).");
    editorkit::addControl (*this, liveTimeKnob, "liveTime");
    Velmar::styleLabel (liveTimeCaption, dim, 11.0f);
    editorkit::addControl (*this, liveTimeCaption, "liveTimeCaption");

    liveFeelBox.addItemList ({ "Straight", "Dotted", "Triplet" }, 1);
    liveFeelBox.setTooltip ("FEEL: Straight, Dotted (x1.5), or Triplet (x2/3).");
    editorkit::addControl (*this, liveFeelBox, "liveFeel");
    Velmar::styleLabel (liveFeelCaption, dim, 10.0f);
    editorkit::addControl (*this, liveFeelCaption, "liveFeelCaption");

    editorkit::styleRotary (liveShapeKnob, lookAndFeel, Velmar::Palette::knob, 58, 15);
    liveShapeKnob.setRange (0.0, 1.0, 0.01);
    liveShapeKnob.setDoubleClickReturnValue (true, 0.5);
    liveShapeKnob.setTooltip ("SHAPE - the swell's build-up curve. Centre = the default rise; left = gentler, energy "
                              "earlier; right = silent-then-dramatic late bloom. Double-click to recentre.");
    editorkit::addControl (*this, liveShapeKnob, "liveShape");
    Velmar::styleLabel (liveShapeCaption, dim, 10.0f);
    editorkit::addControl (*this, liveShapeCaption, "liveShapeCaption");

    editorkit::styleRotary (mixKnob, lookAndFeel, Velmar::Palette::knob, 60, 15);
    mixKnob.setRange (0.0, 1.0, 0.01);
    mixKnob.setTooltip ("MIX - global dry/wet blend. 0% = dry source, 100% = full Tessel effect. Default 25%.");
    editorkit::addControl (*this, mixKnob, "mix");
    Velmar::styleLabel (mixCaption, knobCaption, 10.0f);
    editorkit::addControl (*this, mixCaption, "mixCaption");

    editorkit::styleRotary (globalHpfKnob, lookAndFeel, Velmar::Palette::knob, 60, 15);
    globalHpfKnob.setRange (20.0, 2000.0, 1.0);
    globalHpfKnob.setSkewFactorFromMidPoint (200.0);
    globalHpfKnob.setDoubleClickReturnValue (true, 20.0);
    globalHpfKnob.setTooltip ("GLOBAL HPF - final high-pass over everything (live, audition, print). 20 Hz = off. "
                              "Double-click to reset.");
    editorkit::addControl (*this, globalHpfKnob, "globalHpf");
    Velmar::styleLabel (globalHpfCaption, knobCaption, 10.0f);
    editorkit::addControl (*this, globalHpfCaption, "globalHpfCaption");

    editorkit::styleRotary (globalLpfKnob, lookAndFeel, Velmar::Palette::knob, 60, 15);
    globalLpfKnob.setRange (200.0, 20000.0, 1.0);
    globalLpfKnob.setSkewFactorFromMidPoint (2000.0);
    globalLpfKnob.setDoubleClickReturnValue (true, 20000.0);
    globalLpfKnob.setTooltip ("GLOBAL LPF - final low-pass over everything (live, audition, print). 20 kHz = off. "
                              "Double-click to reset.");
    editorkit::addControl (*this, globalLpfKnob, "globalLpf");
    Velmar::styleLabel (globalLpfCaption, knobCaption, 10.0f);
    editorkit::addControl (*this, globalLpfCaption, "globalLpfCaption");

    allWetButton.setClickingTogglesState (true);
    allWetButton.setTooltip ("Global filter target: ALL = everything including the dry blend (master-filter sweep). "
                             "WET = only the Tessel effect is filtered - your dry signal stays untouched.");
    editorkit::addControl (*this, allWetButton, "allWet");
}
