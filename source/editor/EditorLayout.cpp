/*
 * Places the controls of both editor pages in fixed design-size coordinates. resized() sets the
 * scale, gives the two pages the same full-size rectangle, fills sectionBounds and then calls one
 * layout method per page. sectionBounds must be filled before layoutVaultPage() runs, because that
 * method takes its left column's edges from entry 5. Each page method places nothing while its
 * control lists are too short for its loops, so resized() has to run again once they are filled.
 */
#include "TesselEditor.h"

// Everything is laid out once at the design size; the content component is
// scaled as a whole, so resizing never moves a control within its page.
void TesselEditor::resized()
{
    // A zero size would give a scale of 0 and a transform that cannot be inverted, so the previous
    // layout stays in place.
    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    // The smaller ratio wins, so the whole design fits in proportion: half the design width at
    // full height gives 0.5, with the spare room left at the bottom. Without the casts, integer
    // division would give 0 for a window smaller than the design.
    const auto scale = juce::jmin ((float) getWidth() / (float) designWidth, (float) getHeight() / (float) designHeight);
    contentComponent.setBounds (0, 0, designWidth, designHeight);
    contentComponent.setTransform (juce::AffineTransform::scale (scale));

    frontPage.setBounds (0, 0, designWidth, designHeight);
    vaultPage.setBounds (0, 0, designWidth, designHeight);

    // The first five boxes belong to the front page and the last three are the vault page's
    // columns. Controls below carry their own numbers, so moving a box here does not move its
    // contents, apart from the x and width taken from entry 5.
    sectionBounds = { juce::Rectangle<int> (10, 8, 1300, 100),
                      juce::Rectangle<int> (10, 114, 1300, 224),
                      juce::Rectangle<int> (10, 344, 600, 280),
                      juce::Rectangle<int> (618, 344, 692, 280),
                      juce::Rectangle<int> (10, 630, 1300, 112),
                      juce::Rectangle<int> (10, 56, 300, 686),
                      juce::Rectangle<int> (318, 56, 660, 686),
                      juce::Rectangle<int> (986, 56, 324, 686) };

    layoutFrontPage();
    layoutVaultPage();
}

void TesselEditor::layoutFrontPage()
{
    // The minimums match the highest indexes used below: 7 for the tail and delay lists, 9 for the
    // reverb lists. One short list leaves the whole page unplaced, including controls that are not
    // in a list.
    if (tailKnobs.size() < 8 || delayKnobs.size() < 8 || reverbKnobs.size() < 10
        || tailKnobCaptions.size() < 8 || delayKnobCaptions.size() < 8 || reverbKnobCaptions.size() < 10)
        return;

    presetNameLine.setJustificationType (juce::Justification::centredRight);
    liveFeelCaption.setJustificationType (juce::Justification::centredLeft);
    reverbFlavourCaption.setJustificationType (juce::Justification::centredLeft);
    reverbBlendCaption.setJustificationType (juce::Justification::centredLeft);

    // Preset bar.
    previousPresetButton.setBounds (838, 18, 24, 27);
    presetBox.setBounds (866, 18, 378, 27);
    nextPresetButton.setBounds (1248, 18, 24, 27);
    hamburgerButton.setBounds (1278, 18, 32, 27);
    presetNameLine.setBounds (838, 51, 286, 24);
    savePresetButton.setBounds (1134, 51, 66, 24);
    deletePresetButton.setBounds (1205, 51, 44, 24);
    resetPresetButton.setBounds (1254, 51, 56, 24);

    // Live preverb column and scope.
    liveTimeCaption.setBounds (22, 150, 152, 13);
    liveTimeKnob.setBounds (42, 163, 112, 84);
    liveFeelCaption.setBounds (22, 251, 42, 22);
    liveFeelBox.setBounds (66, 251, 108, 22);
    previewLiveButton.setBounds (22, 277, 152, 23);
    livePreverbToggle.setBounds (22, 303, 152, 22);
    liveViewButton.setBounds (1198, 126, 100, 20);
    evidenceScope.setBounds (186, 150, 1112, 100);
    liveStatusLine.setBounds (186, 280, 540, 16);
    frontStatusLine.setBounds (186, 300, 584, 16);
    liveWetCaption.setBounds (778, 254, 130, 13);
    liveWetKnob.setBounds (800, 267, 86, 59);
    liveShapeCaption.setBounds (908, 254, 130, 13);
    liveShapeKnob.setBounds (930, 267, 86, 59);
    // The pitch knob has a step button against each side: 22 + 86 + 22 fills the 130 pixels of its
    // caption, so widening one part means changing the others.
    pitchCaption.setBounds (1038, 254, 130, 13);
    pitchKnob.setBounds (1060, 267, 86, 59);
    pitchDownButton.setBounds (1038, 284, 22, 18);
    pitchUpButton.setBounds (1146, 284, 22, 18);
    pitchBlendCaption.setBounds (1168, 254, 130, 13);
    pitchBlendKnob.setBounds (1190, 267, 86, 59);

    // Reverb space.
    reverbFlavourCaption.setBounds (196, 356, 48, 26);
    reverbFlavourBox.setBounds (244, 358, 130, 22);
    reverbBlendCaption.setBounds (382, 356, 44, 26);
    reverbBlendSlider.setBounds (426, 358, 172, 22);
    // Ten knobs fill two rows of five. For k = 7 the column is 2 and the row 1, which puts the
    // caption at (252, 505) and the knob at (260, 519).
    for (int k = 0; k < 10; ++k)
    {
        const int column = k % 5, row = k / 5;
        reverbKnobCaptions[k]->setBounds (22 + 115 * column, 393 + 112 * row, 115, 14);
        reverbKnobs[k]->setBounds (30 + 115 * column, 407 + 112 * row, 98, 88);
    }

    // Delay machine.
    delayFlavourCaption.setBounds (630, 384, 110, 12);
    delayFlavourBox.setBounds (630, 396, 110, 22);
    delaySyncCaption.setBounds (748, 384, 42, 12);
    delaySyncToggle.setBounds (748, 398, 42, 20);
    delayDivisionCaption.setBounds (796, 384, 86, 12);
    delayDivisionBox.setBounds (796, 396, 86, 22);
    delayBlendCaption.setBounds (890, 384, 64, 12);
    delayBlendKnob.setBounds (892, 396, 60, 44);
    delaySwellCaption.setBounds (958, 384, 64, 12);
    delaySwellKnob.setBounds (960, 396, 60, 44);
    delayDecayCaption.setBounds (1026, 384, 64, 12);
    delayDecayKnob.setBounds (1028, 396, 60, 44);
    delayStereoCaption.setBounds (1098, 384, 200, 12);
    delayStereoBox.setBounds (1098, 396, 200, 22);
    // Four columns this time: k = 6 gives column 2, row 1, so the caption is at (964, 533) and the
    // knob at (1004, 546). The 40-pixel offset centres the 86-pixel knob in its 167-pixel column
    // to within a pixel.
    for (int k = 0; k < 8; ++k)
    {
        const int column = k % 4, row = k / 4;
        delayKnobCaptions[k]->setBounds (630 + 167 * column, 450 + 83 * row, 167, 13);
        delayKnobs[k]->setBounds (670 + 167 * column, 463 + 83 * row, 86, 62);
    }

    openVaultButton.setBounds (1146, 656, 152, 70);

    // Bottom row: the eight tail knobs, then global HPF, LPF and MIX, with a
    // wider gap after the fifth.
    juce::Label* rowCaptions[11] {};
    juce::Slider* rowKnobs[11] {};
    for (int j = 0; j < 8; ++j)
    {
        rowCaptions[j] = tailKnobCaptions[j];
        rowKnobs[j] = tailKnobs[j];
    }
    rowCaptions[8] = &globalHpfCaption;
    rowKnobs[8] = &globalHpfKnob;
    rowCaptions[9] = &globalLpfCaption;
    rowKnobs[9] = &globalLpfKnob;
    rowCaptions[10] = &mixCaption;
    rowKnobs[10] = &mixKnob;
    for (int j = 0; j < 11; ++j)
    {
        // Entry 4 ends at x 502 and entry 5 starts at 508. Entry 10 ends at 1084, which leaves 4
        // pixels before allWetButton at 1088.
        const int gap = j < 5 ? 0 : 6;
        rowCaptions[j]->setBounds (96 * j + 22 + gap, 660, 96, 12);
        rowKnobs[j]->setBounds (96 * j + 32 + gap, 672, 76, 58);
    }
    allWetButton.setBounds (1088, 678, 44, 22);
}

void TesselEditor::layoutVaultPage()
{
    if (slotButtons.size() < 8 || captureModeButtons.size() < 3 || fallbackBarButtons.size() < 4)
        return;

    statusLine.setJustificationType (juce::Justification::centredRight);

    closeVaultButton.setBounds (1180, 12, 130, 28);

    // Banks box: rows cut from the top of the box, 12 in from each side and
    // below its 18-pixel title.
    auto banks = sectionBounds[5].reduced (12);
    banks.removeFromTop (18);
    // Only the left edge and width are read from the trimmed box. The y values below are
    // constants, with 86 matching 56 + 12 + 18, so moving the box vertically means changing them
    // by hand.
    const int bx = banks.getX(), bw = banks.getWidth(); // 22, 276

    importAudioButton.setBounds (bx, 86, bw, 28);
    sourceSlotsTab.setBounds (bx, 120, 137, 24);
    printedSwellsTab.setBounds (bx + 139, 120, 137, 24);
    for (int i = 0; i < 8; ++i)
        slotButtons[i]->setBounds (bx, 150 + 27 * i, bw, 25);
    discardEvidenceButton.setBounds (bx, 371, 150, 26);
    renameButton.setBounds (bx + 154, 371, 122, 26);
    advancedCaptureCaption.setBounds (bx, 413, bw, 14);
    for (int i = 0; i < 3; ++i)
        captureModeButtons[i]->setBounds (bx + 92 * i, 430, 90, 23);
    captureButton.setBounds (bx, 459, 140, 24);
    locatorLockToggle.setBounds (bx + 146, 459, 130, 24);
    transportLine.setBounds (bx, 488, bw, 16);
    locatorLine.setBounds (bx, 504, bw, 16);
    fallbackCaption.setBounds (bx, 524, 58, 22);
    for (int i = 0; i < 4; ++i)
        fallbackBarButtons[i]->setBounds (80 + 54 * i, 524, 51, 22);

    // Source and swell box.
    sourceLaneCaption.setBounds (330, 86, 636, 14);
    // Both views get the same rectangle, so swapping one for the other does not shift the lane;
    // keep the two lines in step.
    sourceLane.setBounds (330, 100, 636, 200);
    liveScope.setBounds (330, 100, 636, 200);
    playSourceButton.setBounds (330, 304, 112, 22);
    selectionLine.setBounds (450, 304, 516, 22);
    printLaneCaption.setBounds (330, 330, 636, 14);
    printLane.setBounds (330, 344, 636, 196);
    printStatusLine.setBounds (330, 540, 528, 16);

    fadeInCaption.setBounds (330, 560, 50, 22);
    fadeInField.setBounds (380, 560, 52, 22);
    fadeInCurveBox.setBounds (435, 560, 84, 22);
    fadeOutCaption.setBounds (529, 560, 30, 22);
    fadeOutField.setBounds (559, 560, 52, 22);
    fadeOutCurveBox.setBounds (614, 560, 84, 22);
    fadeResetButton.setBounds (706, 560, 56, 22);

    swellLengthCaption.setBounds (330, 586, 78, 22);
    swellLengthBox.setBounds (408, 586, 88, 22);
    keepPitchToggle.setBounds (504, 586, 126, 22);
    snapCaption.setBounds (770, 586, 36, 22);
    snapBox.setBounds (806, 586, 64, 22);
    zoomOutButton.setBounds (878, 586, 24, 22);
    zoomInButton.setBounds (905, 586, 24, 22);
    fitButton.setBounds (932, 586, 34, 22);

    // Two rows of three commands share columns at x 332, 544 and 756, each 208 wide with 4
    // between, which centres the group under the 636-pixel lanes.
    createSwellButton.setBounds (332, 614, 208, 26);
    playSwellButton.setBounds (544, 614, 208, 26);
    printButton.setBounds (756, 614, 208, 26);
    dragOutZone.setBounds (332, 644, 208, 26);
    exportWavButton.setBounds (544, 644, 208, 26);
    revealButton.setBounds (756, 644, 208, 26);
    landAtSourceToggle.setBounds (330, 674, 180, 20);
    flowText.setBounds (510, 674, 456, 20);
    // The status line takes the whole free row under the commands, so what
    // the window reports reads whole at the design size.
    statusLine.setBounds (330, 700, 636, 18);

    // Tail and filter box.
    tailTypeCaption.setBounds (998, 86, 300, 14);
    tailTypeBox.setBounds (998, 102, 300, 26);
    auditionTailButton.setBounds (998, 133, 300, 26);
    filterCaption.setBounds (998, 175, 300, 14);
    filterToggle.setBounds (998, 192, 146, 24);
    motionToggle.setBounds (1152, 192, 146, 24);
    slopeCaption.setBounds (998, 222, 44, 22);
    slopeBox.setBounds (1042, 222, 74, 22);
    curveCaption.setBounds (1126, 222, 46, 22);
    curveBox.setBounds (1172, 222, 126, 22);
    modeBox.setBounds (998, 249, 300, 24);
    // Knob cells repeat every 76 pixels: a 13-pixel caption, then a 63-pixel knob. Each row ends
    // where the next begins, as in 294 + 63 = 357, so a taller knob would overlap the row below.
    filterHpfCaption.setBounds (998, 281, 150, 13);
    filterHpfKnob.setBounds (1029, 294, 88, 63);
    filterHpfEndCaption.setBounds (1148, 281, 150, 13);
    filterHpfEndKnob.setBounds (1179, 294, 88, 63);
    filterLpfCaption.setBounds (998, 357, 150, 13);
    filterLpfKnob.setBounds (1029, 370, 88, 63);
    filterLpfEndCaption.setBounds (1148, 357, 150, 13);
    filterLpfEndKnob.setBounds (1179, 370, 88, 63);
    charCaption.setBounds (998, 433, 150, 13);
    charKnob.setBounds (1029, 446, 88, 63);
}
