#include "TesselEditor.h"

#include "EditorKit.h"
#include "processor/TesselProcessor.h"
#include "ui/VelmarKit.h"

namespace
{
const juce::Colour delayColour { 0xff38c6e8 };
const juce::Colour reverbColour { 0xff8fb7ff };

const char* const delayFallbackCaptions[] { "TIME", "FEEDBACK", "TONE", "CHARACTER", "MOVEMENT", "WIDTH", "DUCK", "MIX" };
const char* const reverbFallbackCaptions[] { "SIZE", "DECAY", "PREDELAY", "TONE", "DIFFUSE",
                                             "MOD", "WIDTH", "MIX", "DUCK", "OUTPUT" };

void styleCaption (juce::Label& caption)
{
    Velmar::styleLabel (caption, Velmar::Palette::dimText, 10.0f);
}

// The shared look of the five percent knobs; their handlers are wired separately.
void stylePercentKnob (juce::Component& parent, juce::LookAndFeel& lookAndFeel, juce::Slider& knob,
                       juce::Label& caption, juce::Colour colour, const juce::String& tooltip, const juce::String& id)
{
    editorkit::styleRotary (knob, lookAndFeel, colour, 54, 15);
    knob.setRange (0.0, 1.0, 0.01);
    knob.setTooltip (tooltip);
    editorkit::addControl (parent, knob, id);
    styleCaption (caption);
    editorkit::addControl (parent, caption, id + "Caption");
}
} // namespace

void TesselEditor::setUpEngineControls()
{
    delayFlavourBox.addItemList ({ "Off", "Reel Echo", "Digital Pedal", "Magnetic Drum", "Tape Witness", "Cold Rack",
                                   "Vault Delay" },
                                 1);
    delayFlavourBox.setSelectedId (1, juce::dontSendNotification);
    delayFlavourBox.setTooltip ("FLAVOR is the Delay Machine's on/off. Off bypasses the delay entirely; pick any flavor "
                                "to arm the eight engine knobs.");
    editorkit::addControl (*this, delayFlavourBox, "delayFlavour");

    delaySyncToggle.setColour (juce::ToggleButton::textColourId, Velmar::Palette::white.withAlpha (0.8f));
    editorkit::addControl (*this, delaySyncToggle, "delaySync");

    stylePercentKnob (*this, lookAndFeel, delayBlendKnob, delayBlendCaption, delayColour,
                      "DELAY BLEND - how much of the delay layer joins the final swell. At 0% the Delay Machine is "
                      "armed but contributes NOTHING to the swell (classic reverb-only swell) - the module shows NO "
                      "BLEND when that is the case.",
                      "delayBlend");
    stylePercentKnob (*this, lookAndFeel, delaySwellKnob, delaySwellCaption, delayColour,
                      "DELAY SWELL - WHEN the delay blooms (envelope timing, not feedback). Low = enters early with "
                      "the reverb; high = arrives late and blooms right into the landing.",
                      "delaySwell");
    stylePercentKnob (*this, lookAndFeel, reverbBlendSlider, reverbBlendCaption, reverbColour,
                      "REVERB BLEND - the main reverb layer's share of the final swell.", "reverbBlend");
    reverbBlendSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    reverbBlendSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 48, 20);
    stylePercentKnob (*this, lookAndFeel, pitchBlendKnob, pitchBlendCaption, Velmar::Palette::knob,
                      "PITCH BLEND (Live Preverb) - how much of the wet feed carries the transpose. 0% = the pitch "
                      "knob has no audible effect (wet feed stays at the original pitch); 100% = fully transposed "
                      "(the old always-on behavior). Does not affect the dry signal.",
                      "pitchBlend");
    stylePercentKnob (*this, lookAndFeel, delayDecayKnob, delayDecayCaption, delayColour,
                      "DELAY DECAY (Live Preverb) - how long the echoes take to die inside the pre-swell window. "
                      "Low = tight, short repeats; high = a long sustained flutter that fills the whole window and "
                      "leads into the hit. Pairs with Delay Blend (how much) + Swell (when).",
                      "delayDecay");

    delayDivisionBox.addItemList ({ "1/1", "1/2", "1/4.", "1/4", "1/4T", "1/8.", "1/8", "1/8T", "1/16" }, 1);
    delayDivisionBox.setSelectedId (4, juce::dontSendNotification);
    editorkit::addControl (*this, delayDivisionBox, "delayDivision");

    delayStereoBox.addItemList ({ "Stereo", "Dual Mono", "Ping-Pong", "Orbit" }, 1);
    delayStereoBox.setSelectedId (1, juce::dontSendNotification);
    delayStereoBox.setTooltip ("Delay stereo image (Live Preverb): Stereo = the flavor's own width; Dual Mono = centred, "
                               "independent L/R; Ping-Pong = echoes bounce L<->R into the hit; Orbit = echoes rotate "
                               "smoothly across the field (tempo-synced). Mono-safe.");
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
        editorkit::addControl (*this, *knob, "delayKnob" + juce::String (i));
        auto* caption = delayKnobCaptions.add (new juce::Label ({}, delayFallbackCaptions[i]));
        styleCaption (*caption);
        editorkit::addControl (*this, *caption, "delayKnobCaption" + juce::String (i));
    }
    configureDelayKnobs (0, false);

    reverbFlavourBox.addItemList ({ "Off", "Velvet Hall", "Modern Space", "Ghost Shimmer", "Phantom Plate",
                                    "Rust Spring" },
                                  1);
    reverbFlavourBox.setSelectedId (1, juce::dontSendNotification);
    reverbFlavourBox.setTooltip ("FLAVOR is the Reverb Space's on/off. Off bypasses the reverb entirely; pick any "
                                 "flavor to arm the ten space knobs.");
    editorkit::addControl (*this, reverbFlavourBox, "reverbFlavour");
    editorkit::addControl (*this, reverbFlavourCaption, "reverbFlavourCaption");

    for (int i = 0; i < 10; ++i)
    {
        auto* knob = reverbKnobs.add (new juce::Slider());
        editorkit::styleRotary (*knob, lookAndFeel, reverbColour, 54, 15);
        editorkit::addControl (*this, *knob, "reverbKnob" + juce::String (i));
        auto* caption = reverbKnobCaptions.add (new juce::Label ({}, reverbFallbackCaptions[i]));
        styleCaption (*caption);
        editorkit::addControl (*this, *caption, "reverbKnobCaption" + juce::String (i));
    }
    configureReverbKnobs (0, false);
}

void TesselEditor::configureDelayKnobs (int, bool) {}
void TesselEditor::configureReverbKnobs (int, bool) {}
