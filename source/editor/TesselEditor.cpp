/*
 * Builds the plug-in window, sorts its controls onto two pages, switches between the pages and
 * takes the window down. The constructor creates the controls group by group as children of the
 * editor, moves them to their pages, sets the size, then fills them from the processor and starts
 * the refresh timer. The page lists and allSliders are kept by hand, so a new control has to be
 * entered there or it misses its page or the slider handling. Later page changes go through
 * showPage, which shows one panel, brings its contents up to date and lays the window out again.
 */
#include "TesselEditor.h"

#include "EditorKit.h"
#include "processor/TesselProcessor.h"
#include "ui/VelmarKit.h"

#if __has_include("BinaryData.h")
 #include "BinaryData.h"
 #define TESSEL_HAS_HEADER_BANNER 1
#else
 // Without the generated header the build still succeeds, and headerImage stays a null image.
 #define TESSEL_HAS_HEADER_BANNER 0
#endif

const juce::StringArray TesselEditor::CaptureModeNames { "Manual", "DAW Loc", "Cycle" };
const juce::Array<int> TesselEditor::FallbackBarCounts { 1, 2, 4, 8 };

TesselEditor::TesselEditor (TesselProcessor& owner)
    : juce::AudioProcessorEditor (owner), tesselProcessor (owner)
{
    setUpWindowControls();
    setUpUtilityControls();
    setUpCaptureControls();
    setUpCommandControls();
    setUpImportControls();
    setUpTailControls();
    setUpEngineControls();
    setUpLiveControls();
    setUpVaultSlotControls();
    setUpPresetControls();
    setUpLaneControls();
    // Runs after the calls that create the knobs. Its loop stops at the size of tailKnobs, so with
    // that array still empty it would set no tail defaults and give no sign of it.
    setUpKnobDefaults();
    setUpFollowedControls();
    connectImportDropTargets();

    addAndMakeVisible (contentComponent);
    contentComponent.addAndMakeVisible (frontPage);
    contentComponent.addChildComponent (vaultPage);
    frontPage.onPaint = [this] (juce::Graphics& g) { paintFrontPage (g); };
    vaultPage.onPaint = [this] (juce::Graphics& g) { paintVaultPage (g); };
    // Has to follow the setup calls: the button, knob and caption arrays are walked as they are
    // now, and entries added later would stay outside the pages.
    assignComponentsToPages();
    // The pages' metal panels and the knobs are costly to draw and seldom
    // change: a control that repaints (greyed while a render runs, a caption
    // that changes) is drawn over their cached pictures instead of redrawing
    // everything its area touches.
    frontPage.setBufferedToImage (true);
    vaultPage.setBufferedToImage (true);
    for (auto* slider : allSliders())
        slider->setBufferedToImage (true);

    setLookAndFeel (&lookAndFeel);
    // JUCE calls resized() from inside setSize, so the controls must already be on their pages.
    setSize (designWidth, designHeight);
    setResizable (true, true);
    // Half to double the design size, 660 x 376 up to 2640 x 1504. The fixed ratio below keeps
    // width and height in step, as the content is scaled as a whole.
    setResizeLimits (designWidth / 2, designHeight / 2, designWidth * 2, designHeight * 2);
    if (auto* sizeConstrainer = getConstrainer())
        sizeConstrainer->setFixedAspectRatio ((double) designWidth / (double) designHeight);

    rebuildPresetMenu();
    refreshSlotList();
    // A state applied before the window opened is shown now, not again by the
    // first tick (which would undo a pick made before it).
    tesselProcessor.stateApplied.exchange (false);
    syncControlsFromProcessor();
    updateFilterControls();
    updatePresetName();
    // Comes after the size is set and the controls are filled, as it lays out and repaints the
    // page it shows.
    showPage (0);
    refreshSourceView();
    refreshSwellView();
    updateEvidenceScope();

    startTimerHz (30);
}

TesselEditor::~TesselEditor()
{
    // First, so that no tick works on controls that are being taken down.
    stopTimer();
    // The Component base of the editor outlives the lookAndFeel member, so its pointer has to be
    // cleared here, before the members are destroyed.
    setLookAndFeel (nullptr);

    // No slider may point at the look-and-feel once it is gone.
    for (auto* slider : allSliders())
        slider->setLookAndFeel (nullptr);
}

// Collects plain pointers without ownership, from the arrays as they stand at the call. The
// constructor uses the list to cache the sliders' pictures and the destructor to detach their
// look-and-feel.
std::vector<juce::Slider*> TesselEditor::allSliders()
{
    std::vector<juce::Slider*> sliders;
    for (auto* knob : tailKnobs)
        sliders.push_back (knob);
    for (auto* knob : delayKnobs)
        sliders.push_back (knob);
    for (auto* knob : reverbKnobs)
        sliders.push_back (knob);
    for (auto* slider : { &filterHpfKnob, &filterHpfEndKnob, &filterLpfKnob, &filterLpfEndKnob, &charKnob,
                          &globalHpfKnob, &globalLpfKnob, &mixKnob, &liveWetKnob, &liveShapeKnob, &liveTimeKnob,
                          &pitchKnob, &pitchBlendKnob, &delayBlendKnob, &delaySwellKnob, &delayDecayKnob,
                          &reverbBlendSlider })
        sliders.push_back (slider);
    return sliders;
}

// A double-click (or an alt-click) returns a knob to the value its setting
// starts with: a host parameter's own default; the engine knobs take theirs
// from the flavour (configureDelayKnobs, configureReverbKnobs).
void TesselEditor::setUpKnobDefaults()
{
    std::vector<std::pair<juce::Slider*, juce::String>> parameterKnobs {
        { &mixKnob, "mix" },
        { &liveWetKnob, "live_wet" },
        { &liveTimeKnob, "live_time" },
        { &liveShapeKnob, "live_shape" },
        { &pitchKnob, "pitch_semis" },
        { &pitchBlendKnob, "live_pitch_blend" },
        { &globalHpfKnob, "out_hpf" },
        { &globalLpfKnob, "out_lpf" },
        { &delayBlendKnob, "delay_blend" },
        { &delaySwellKnob, "delay_swell_pos" },
        { &delayDecayKnob, "delay_decay" },
        { &reverbBlendSlider, "reverb_blend" },
    };
    // Position is the only link to the knobs: tailKnobs[6] takes "swell_level", so a change of
    // order in one list has to be made in the other.
    const char* const tailParameters[] { "pull", "tail", "ghost", "damage", "reveal", "width", "swell_level", "ringout" };
    for (int i = 0; i < tailKnobs.size() && i < 8; ++i)
        parameterKnobs.emplace_back (tailKnobs[i], tailParameters[i]);

    // getDefaultValue is normalised to 0..1, while the slider works in real units, hence the
    // conversion: on a linear range of -12 to 12, for instance, 0.5 becomes 0. An id the processor
    // does not know leaves its knob without a return value.
    for (auto& [knob, id] : parameterKnobs)
        if (auto* parameter = tesselProcessor.parameterState.getParameter (id))
            knob->setDoubleClickReturnValue (true, parameter->convertFrom0to1 (parameter->getDefaultValue()));

    // The FILTER block starts wide open, with a little character.
    filterHpfKnob.setDoubleClickReturnValue (true, 20.0);
    // Given as numbers because these knobs are not in the parameter list above. Each end knob
    // returns to the same value as its start knob (20 and 20, 20000 and 20000), so a pair that has
    // been reset describes no movement.
    filterHpfEndKnob.setDoubleClickReturnValue (true, 20.0);
    filterLpfKnob.setDoubleClickReturnValue (true, 20000.0);
    filterLpfEndKnob.setDoubleClickReturnValue (true, 20000.0);
    charKnob.setDoubleClickReturnValue (true, 0.25);
}

void TesselEditor::setUpWindowControls()
{
   #if TESSEL_HAS_HEADER_BANNER
    // The image cache lets several open windows share one decoded picture.
    headerImage = juce::ImageCache::getFromMemory (BinaryData::tessel_header_png, BinaryData::tessel_header_pngSize);
   #endif

    openVaultButton.setTooltip ("Open the Fennick Vault: import, source slots, printed swells, capture, swell editing, "
                                "print, export and drag to DAW.");
    openVaultButton.onClick = [this] { showPage (1); };
    editorkit::addControl (*this, openVaultButton, "openVault");

    closeVaultButton.setTooltip ("Back to the front panel. The Vault keeps its state.");
    closeVaultButton.onClick = [this] { showPage (0); };
    editorkit::addControl (*this, closeVaultButton, "closeVault");

    editorkit::styleText (statusLine, Velmar::Palette::white.withAlpha (0.6f), 12.0f,
                          juce::Justification::centredRight);
    editorkit::addControl (*this, statusLine, "status");
    // The front panel shows the same report: what its own controls did (a
    // live preview, an audition, a preset) must not land only on a hidden page.
    editorkit::styleText (frontStatusLine, Velmar::Palette::white.withAlpha (0.6f), 12.0f,
                          juce::Justification::centredLeft);
    // Both labels now share one value, so setting the text of either changes both; code needs to
    // write to statusLine only.
    frontStatusLine.getTextValue().referTo (statusLine.getTextValue());
    editorkit::addControl (*this, frontStatusLine, "frontStatus");
}

// The pages are cached as images, so this runs when the page itself is repainted. A change in what
// the painter draws needs a repaint() of the page to show up.
void TesselEditor::PagePanel::paint (juce::Graphics& g)
{
    if (onPaint)
        onPaint (g);
}

void TesselEditor::HamburgerButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted,
                                                 bool shouldDrawButtonAsDown)
{
    getLookAndFeel().drawButtonBackground (g, *this, findColour (juce::TextButton::buttonColourId),
                                           shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);

    const auto lineLength = (float) juce::jmax (getWidth() - 18, 0);
    const auto spread = (float) juce::jmax (getHeight() - 16, 0);
    // The cast picks the overload that takes alpha as 0 to 255, making the bars about 90 percent
    // opaque.
    g.setColour (Velmar::Palette::amber.withAlpha ((juce::uint8) 230));
    for (const auto y : { 8.0f, 8.0f + spread / 2.0f, 8.0f + spread })
        g.drawLine (9.0f, y, 9.0f + lineLength, y, 1.6f);
}

void TesselEditor::showPage (int page)
{
    // Page 1 is the vault and any other number the front, so exactly one of the two panels is
    // visible afterwards.
    shownPage = (juce::uint8) (page == 1 ? 1 : 0);
    vaultPage.setVisible (shownPage == 1);
    frontPage.setVisible (shownPage == 0);

    if (shownPage == 0)
    {
        updateEvidenceScope();
    }
    else
    {
        // The peaks are rebuilt before the repaint, so the lane does not draw old ones.
        sourceLane.rebuildPeaks();
        sourceLane.repaint();
        refreshSwellView();
        refreshPrintStatus();
        refreshSlotList();
        // False leaves the keyboard focus where it is.
        vaultPage.toFront (false);
    }

    // Called by hand because changing pages does not change the window's size, so JUCE would not
    // lay it out.
    resized();
    repaint();
}

// The order in the lists is also the stacking order, since each added child goes on top of the
// earlier ones; liveScope, for example, comes after sourceLane and so lies above it.
void TesselEditor::assignComponentsToPages()
{
    std::vector<juce::Component*> front {
        &presetBox, &previousPresetButton, &nextPresetButton, &savePresetButton, &deletePresetButton,
        &resetPresetButton, &presetNameLine, &hamburgerButton,
        &liveTimeCaption, &liveTimeKnob, &liveFeelCaption, &liveFeelBox, &previewLiveButton, &liveViewButton,
        &livePreverbToggle, &liveStatusLine, &frontStatusLine, &liveWetCaption, &liveWetKnob, &liveShapeCaption, &liveShapeKnob,
        &pitchCaption, &pitchKnob, &pitchDownButton, &pitchUpButton, &pitchBlendCaption, &pitchBlendKnob,
        &evidenceScope,
        &reverbFlavourCaption, &reverbFlavourBox, &reverbBlendCaption, &reverbBlendSlider,
        &delayFlavourCaption, &delayFlavourBox, &delaySyncCaption, &delaySyncToggle, &delayDivisionCaption,
        &delayDivisionBox, &delayStereoCaption, &delayStereoBox, &delayBlendCaption, &delayBlendKnob,
        &delaySwellCaption, &delaySwellKnob, &delayDecayCaption, &delayDecayKnob,
        &globalHpfCaption, &globalHpfKnob, &globalLpfCaption, &globalLpfKnob, &allWetButton, &mixCaption, &mixKnob,
        &openVaultButton
    };
    // These controls live in arrays filled during setup, so they are appended by loop and need no
    // entry by name.
    for (auto* array : { &reverbKnobs, &delayKnobs, &tailKnobs })
        for (auto* knob : *array)
            front.push_back (knob);
    for (auto* array : { &reverbKnobCaptions, &delayKnobCaptions, &tailKnobCaptions })
        for (auto* caption : *array)
            front.push_back (caption);

    std::vector<juce::Component*> vault {
        &closeVaultButton, &importAudioButton, &sourceSlotsTab, &printedSwellsTab, &discardEvidenceButton,
        &renameButton, &advancedCaptureCaption, &captureButton, &locatorLockToggle, &transportLine, &locatorLine,
        &fallbackCaption,
        &sourceLaneCaption, &sourceLane, &liveScope, &printLaneCaption, &printLane, &playSourceButton,
        &selectionLine, &printStatusLine, &statusLine,
        &fadeInCaption, &fadeInField, &fadeInCurveBox, &fadeOutCaption, &fadeOutField, &fadeOutCurveBox,
        &fadeResetButton, &swellLengthCaption, &swellLengthBox, &keepPitchToggle, &landAtSourceToggle,
        &snapCaption, &snapBox, &zoomOutButton, &zoomInButton, &fitButton,
        &filterCaption, &filterToggle, &motionToggle, &slopeCaption, &slopeBox, &curveCaption, &curveBox, &modeBox,
        &filterHpfCaption, &filterHpfKnob, &filterHpfEndCaption, &filterHpfEndKnob, &filterLpfCaption,
        &filterLpfKnob, &filterLpfEndCaption, &filterLpfEndKnob, &charCaption, &charKnob,
        &createSwellButton, &playSwellButton, &printButton, &dragOutZone, &exportWavButton, &revealButton,
        &tailTypeCaption, &tailTypeBox, &flowText, &auditionTailButton
    };
    for (auto* array : { &captureModeButtons, &fallbackBarButtons })
        for (auto* button : *array)
            vault.push_back (button);
    for (auto* button : slotButtons)
        vault.push_back (button);

    // addChildComponent takes the control from the editor and keeps its visibility.
    for (auto* control : front)
        frontPage.addChildComponent (control);
    // The vault list is handled second, and a component has one parent, so a control named in both
    // lists would end up on the vault page only.
    for (auto* control : vault)
        vaultPage.addChildComponent (control);
}
