/*
 * Drives the plugin editor through its fixture and checks the window around the controls: layout,
 * scaling, page switching, the utility menu and teardown. Two tables hold design-size rectangles
 * by component ID, and the layout tests compare them with the live component tree in both
 * directions, so a control that is added, moved or removed needs a matching table change. Scaling
 * is expected to live in the content component's transform, which leaves child bounds in design
 * units whatever the window size. The menu tests run item actions directly instead of opening a
 * popup. The last test repeatedly destroys the editor while a second thread keeps calling the
 * processor.
 */
#include "EditorTestKit.h"

#include "vault/UserFolders.h"

#include <atomic>
#include <thread>
#include <vector>

using editortest::EditorFixture;

namespace
{
// Bounds are x, y, width, height relative to the control's parent page, in units of the 1320 x 752
// design, so they do not change with the window's scale.
struct ExpectedBounds
{
    juce::String id;
    juce::Rectangle<int> bounds;
};

// The design bounds of every control of the front panel.
std::vector<ExpectedBounds> frontPageTable()
{
    // Controls without a regular pitch are written out one by one; the loops below append the
    // repeating grids. The order of rows has no effect on the tests, which look controls up by ID.
    std::vector<ExpectedBounds> table {
        { "previousPreset", { 838, 18, 24, 27 } },       { "presetBox", { 866, 18, 378, 27 } },
        { "nextPreset", { 1248, 18, 24, 27 } },          { "hamburger", { 1278, 18, 32, 27 } },
        { "presetName", { 838, 51, 286, 24 } },          { "savePreset", { 1134, 51, 66, 24 } },
        { "deletePreset", { 1205, 51, 44, 24 } },        { "resetPreset", { 1254, 51, 56, 24 } },
        { "liveTimeCaption", { 22, 150, 152, 13 } },     { "liveTime", { 42, 163, 112, 84 } },
        { "liveFeelCaption", { 22, 251, 42, 22 } },      { "liveFeel", { 66, 251, 108, 22 } },
        { "previewLive", { 22, 277, 152, 23 } },         { "livePreverb", { 22, 303, 152, 22 } },
        { "liveView", { 1198, 126, 100, 20 } },          { "evidenceScope", { 186, 150, 1112, 100 } },
        { "liveStatus", { 186, 280, 540, 16 } },         { "frontStatus", { 186, 300, 584, 16 } },
        { "liveWetCaption", { 778, 254, 130, 13 } },
        { "liveWet", { 800, 267, 86, 59 } },             { "liveShapeCaption", { 908, 254, 130, 13 } },
        { "liveShape", { 930, 267, 86, 59 } },           { "pitchCaption", { 1038, 254, 130, 13 } },
        { "pitch", { 1060, 267, 86, 59 } },              { "pitchDown", { 1038, 284, 22, 18 } },
        { "pitchUp", { 1146, 284, 22, 18 } },            { "pitchBlendCaption", { 1168, 254, 130, 13 } },
        { "pitchBlend", { 1190, 267, 86, 59 } },         { "reverbFlavourCaption", { 196, 356, 48, 26 } },
        { "reverbFlavour", { 244, 358, 130, 22 } },      { "reverbBlendCaption", { 382, 356, 44, 26 } },
        { "reverbBlend", { 426, 358, 172, 22 } },        { "delayFlavourCaption", { 630, 384, 110, 12 } },
        { "delayFlavour", { 630, 396, 110, 22 } },       { "delaySyncCaption", { 748, 384, 42, 12 } },
        { "delaySync", { 748, 398, 42, 20 } },           { "delayDivisionCaption", { 796, 384, 86, 12 } },
        { "delayDivision", { 796, 396, 86, 22 } },       { "delayBlendCaption", { 890, 384, 64, 12 } },
        { "delayBlend", { 892, 396, 60, 44 } },          { "delaySwellCaption", { 958, 384, 64, 12 } },
        { "delaySwell", { 960, 396, 60, 44 } },          { "delayDecayCaption", { 1026, 384, 64, 12 } },
        { "delayDecay", { 1028, 396, 60, 44 } },         { "delayStereoCaption", { 1098, 384, 200, 12 } },
        { "delayStereo", { 1098, 396, 200, 22 } },       { "openVault", { 1146, 656, 152, 70 } },
        { "allWet", { 1088, 678, 44, 22 } },
    };
    // Ten knobs in two rows of five, 115 apart across and 112 down. For k = 7 the column is 2 and
    // the row 1, so the caption starts at (252, 505) and the knob at (260, 519), directly under
    // the caption's 14-pixel height.
    for (int k = 0; k < 10; ++k)
    {
        table.push_back ({ "reverbKnobCaption" + juce::String (k), { 22 + 115 * (k % 5), 393 + 112 * (k / 5), 115, 14 } });
        table.push_back ({ "reverbKnob" + juce::String (k), { 30 + 115 * (k % 5), 407 + 112 * (k / 5), 98, 88 } });
    }
    // Eight knobs in two rows of four, 167 apart across and 83 down. For k = 6 the column is 2 and
    // the row 1: caption at (964, 533), knob at (1004, 546). The knob is 86 wide in a 167 cell,
    // hence its 40-pixel inset.
    for (int k = 0; k < 8; ++k)
    {
        table.push_back ({ "delayKnobCaption" + juce::String (k), { 630 + 167 * (k % 4), 450 + 83 * (k / 4), 167, 13 } });
        table.push_back ({ "delayKnob" + juce::String (k), { 670 + 167 * (k % 4), 463 + 83 * (k / 4), 86, 62 } });
    }
    // Listed from left to right, because the index sets the x position. This list and the caption
    // list below are read in parallel, so an insertion in one needs the same insertion in the
    // other and a new loop limit.
    const juce::StringArray bottomRow { "tailKnob0", "tailKnob1", "tailKnob2", "tailKnob3", "tailKnob4", "tailKnob5",
                                        "tailKnob6", "tailKnob7", "globalHpf", "globalLpf", "mix" };
    const juce::StringArray bottomCaptions { "tailKnobCaption0", "tailKnobCaption1", "tailKnobCaption2",
                                             "tailKnobCaption3", "tailKnobCaption4", "tailKnobCaption5",
                                             "tailKnobCaption6", "tailKnobCaption7", "globalHpfCaption",
                                             "globalLpfCaption", "mixCaption" };
    // Cells are 96 wide, with 6 extra pixels between the fifth and sixth: cell 4 spans 406 to 502
    // and cell 5 starts at 508. Each knob is 76 wide and sits 10 pixels inside its cell, which
    // centres it under the caption.
    for (int j = 0; j < 11; ++j)
    {
        table.push_back ({ bottomCaptions[j], { 96 * j + (j < 5 ? 22 : 28), 660, 96, 12 } });
        table.push_back ({ bottomRow[j], { 96 * j + (j < 5 ? 32 : 38), 672, 76, 58 } });
    }
    return table;
}

// The design bounds of every control of the vault page.
std::vector<ExpectedBounds> vaultPageTable()
{
    // The source lane and the live scope share one rectangle on purpose of the table: it records
    // where a control is placed, not whether it is currently visible.
    std::vector<ExpectedBounds> table {
        { "closeVault", { 1180, 12, 130, 28 } },           { "importAudio", { 22, 86, 276, 28 } },
        { "sourceSlotsTab", { 22, 120, 137, 24 } },        { "printedSwellsTab", { 161, 120, 137, 24 } },
        { "discardEvidence", { 22, 371, 150, 26 } },       { "rename", { 176, 371, 122, 26 } },
        { "advancedCaptureCaption", { 22, 413, 276, 14 } }, { "capture", { 22, 459, 140, 24 } },
        { "locatorLock", { 168, 459, 130, 24 } },          { "transportLine", { 22, 488, 276, 16 } },
        { "locatorLine", { 22, 504, 276, 16 } },           { "fallbackCaption", { 22, 524, 58, 22 } },
        { "sourceLaneCaption", { 330, 86, 636, 14 } },     { "sourceLane", { 330, 100, 636, 200 } },
        { "liveScope", { 330, 100, 636, 200 } },           { "playSource", { 330, 304, 112, 22 } },
        { "selectionLine", { 450, 304, 516, 22 } },        { "printLaneCaption", { 330, 330, 636, 14 } },
        { "printLane", { 330, 344, 636, 196 } },           { "printStatus", { 330, 540, 528, 16 } },
        { "status", { 330, 700, 636, 18 } },               { "fadeInCaption", { 330, 560, 50, 22 } },
        { "fadeIn", { 380, 560, 52, 22 } },                { "fadeInCurve", { 435, 560, 84, 22 } },
        { "fadeOutCaption", { 529, 560, 30, 22 } },        { "fadeOut", { 559, 560, 52, 22 } },
        { "fadeOutCurve", { 614, 560, 84, 22 } },          { "fadeReset", { 706, 560, 56, 22 } },
        { "swellLengthCaption", { 330, 586, 78, 22 } },    { "swellLength", { 408, 586, 88, 22 } },
        { "keepPitch", { 504, 586, 126, 22 } },            { "snapCaption", { 770, 586, 36, 22 } },
        { "snap", { 806, 586, 64, 22 } },                  { "zoomOut", { 878, 586, 24, 22 } },
        { "zoomIn", { 905, 586, 24, 22 } },                { "fit", { 932, 586, 34, 22 } },
        { "createSwell", { 332, 614, 208, 26 } },          { "playSwell", { 544, 614, 208, 26 } },
        { "print", { 756, 614, 208, 26 } },                { "dragOut", { 332, 644, 208, 26 } },
        { "exportWav", { 544, 644, 208, 26 } },            { "reveal", { 756, 644, 208, 26 } },
        { "landAtSource", { 330, 674, 180, 20 } },         { "flowText", { 510, 674, 456, 20 } },
        { "tailTypeCaption", { 998, 86, 300, 14 } },       { "tailType", { 998, 102, 300, 26 } },
        { "auditionTail", { 998, 133, 300, 26 } },         { "filterCaption", { 998, 175, 300, 14 } },
        { "filterOn", { 998, 192, 146, 24 } },             { "filterMotion", { 1152, 192, 146, 24 } },
        { "slopeCaption", { 998, 222, 44, 22 } },          { "slope", { 1042, 222, 74, 22 } },
        { "curveCaption", { 1126, 222, 46, 22 } },         { "curve", { 1172, 222, 126, 22 } },
        { "mode", { 998, 249, 300, 24 } },                 { "filterHpfCaption", { 998, 281, 150, 13 } },
        { "filterHpf", { 1029, 294, 88, 63 } },            { "filterHpfEndCaption", { 1148, 281, 150, 13 } },
        { "filterHpfEnd", { 1179, 294, 88, 63 } },         { "filterLpfCaption", { 998, 357, 150, 13 } },
        { "filterLpf", { 1029, 370, 88, 63 } },            { "filterLpfEndCaption", { 1148, 357, 150, 13 } },
        { "filterLpfEnd", { 1179, 370, 88, 63 } },         { "charCaption", { 998, 433, 150, 13 } },
        { "char", { 1029, 446, 88, 63 } },
    };
    // Slots are 25 high at a pitch of 27, leaving 2 pixels between them. Slot 7 runs from y = 339
    // to 364, just above the discard and rename buttons at 371.
    for (int i = 0; i < 8; ++i)
        table.push_back ({ "slot" + juce::String (i), { 22, 150 + 27 * i, 276, 25 } });
    for (int i = 0; i < 3; ++i)
        table.push_back ({ "captureMode" + juce::String (i), { 22 + 92 * i, 430, 90, 23 } });
    // The last bar starts at 80 + 54 * 3 = 242 and ends at 293, inside the left column's right
    // edge at 298.
    for (int i = 0; i < 4; ++i)
        table.push_back ({ "fallbackBar" + juce::String (i), { 80 + 54 * i, 524, 51, 22 } });
    return table;
}

// Every control with an ID, wherever it sits below the root.
void collectIds (juce::Component& root, juce::StringArray& ids)
{
    for (auto* child : root.getChildren())
    {
        // The root's own ID is not collected, and a child without an ID is skipped but still
        // searched below, so named controls inside unnamed containers are found too.
        if (child->getComponentID().isNotEmpty())
            ids.add (child->getComponentID());
        collectIds (*child, ids);
    }
}
} // namespace

// Adds nothing to the fixture; it only gives these tests their own suite name.
class EditorShell : public EditorFixture
{
};

TEST_F (EditorShell, OpensAtDesignSizeOnTheFrontPanelWithStatusReady)
{
    EXPECT_EQ (editor->getWidth(), 1320);
    EXPECT_EQ (editor->getHeight(), 752);
    EXPECT_EQ (editor->getShownPage(), 0);
    EXPECT_TRUE (editor->frontPage.isVisible());
    EXPECT_FALSE (editor->vaultPage.isVisible());
    // The status label belongs to the vault page, so its text has to be set even while that page
    // is hidden.
    EXPECT_EQ (controlAs<juce::Label> ("status").getText(), "Ready");
    EXPECT_TRUE (editor->isTimerRunning());
}

// Both layout tables, control by control, at the design size; each control
// also has to sit on the page the table names.
TEST_F (EditorShell, EveryControlSitsAtItsDesignBoundsOnItsPage)
{
    // The braced list needs both pairs to have the same type, so the two pages must share a
    // component type. Each pair holds its own copy of the table, which stays alive for the whole
    // loop.
    for (const auto& [page, table] : { std::pair (&editor->frontPage, frontPageTable()),
                                       std::pair (&editor->vaultPage, vaultPageTable()) })
    {
        for (const auto& row : table)
        {
            auto* found = editortest::findControl (*editor, row.id);
            // Stops the test at the first missing control, because the checks below dereference
            // the pointer. Wrong parents or bounds only record a failure, so one run reports all
            // of those up to that point.
            ASSERT_NE (found, nullptr) << row.id;
            // The page must be the direct parent: bounds are relative to the parent, so an extra
            // container in between would change what the table's numbers mean.
            EXPECT_EQ (found->getParentComponent(), page) << row.id;
            EXPECT_EQ (found->getBoundsInParent(), row.bounds) << row.id;
        }
    }
}

// No control is left on the editor itself or laid out nowhere.
TEST_F (EditorShell, EveryNamedControlIsInOneOfTheTables)
{
    juce::StringArray inTables;
    for (const auto& row : frontPageTable())
        inTables.add (row.id);
    for (const auto& row : vaultPageTable())
        inTables.add (row.id);

    juce::StringArray named;
    collectIds (*editor, named);
    // A control that was built but never given a row fails here; a row whose control does not
    // exist fails in the loop after it.
    for (const auto& id : named)
        EXPECT_TRUE (inTables.contains (id)) << id << " has no place in the layout";
    for (const auto& id : inTables)
        EXPECT_TRUE (named.contains (id)) << id << " was never built";
}

TEST_F (EditorShell, HostSizeRequestsKeepTheAspectAndTheLimits)
{
    // The limits are twice and half the design size. A request of 3000 x 2000 is too large both
    // ways and ends at 2640 x 1504; 500 x 300 is too small and ends at 660 x 376; the design size
    // passes through unchanged.
    const struct
    {
        juce::Rectangle<int> request;
        int expectedWidth, expectedHeight;
    } cases[] {
        { { 0, 0, 3000, 2000 }, 2640, 1504 },
        { { 0, 0, 500, 300 }, 660, 376 },
        { { 0, 0, 1320, 752 }, 1320, 752 },
    };
    for (const auto& c : cases)
    {
        // Goes through the editor's constrainer, as a plain setSize would not, so this is the call
        // that exercises the limits and the aspect.
        editor->setBoundsConstrained (c.request);
        EXPECT_EQ (editor->getWidth(), c.expectedWidth) << c.request.toString();
        EXPECT_EQ (editor->getHeight(), c.expectedHeight) << c.request.toString();
    }

    // Any size in between keeps 1320:752 to within a pixel of rounding.
    editor->setBoundsConstrained ({ 0, 0, 1700, 900 });
    // Pixel sizes are whole numbers, so the ratio cannot be exact. At a height near 900, one pixel
    // of height moves it by about 0.002, which the tolerance of 0.003 admits.
    EXPECT_NEAR ((double) editor->getWidth() / editor->getHeight(), 1320.0 / 752.0, 0.003);
}

TEST_F (EditorShell, SmallestWindowDrawsTheDesignLayoutAtHalfScale)
{
    editor->setSize (660, 376);

    auto& openVault = control ("openVault");
    // The button's bounds in its page must still be the design values, since only an ancestor's
    // transform shrinks it.
    EXPECT_EQ (openVault.getBoundsInParent(), juce::Rectangle<int> (1146, 656, 152, 70));
    // On screen the button takes half its design size, at half its position.
    EXPECT_EQ (editor->getLocalArea (&openVault, openVault.getLocalBounds()), juce::Rectangle<int> (573, 328, 76, 35));
}

TEST_F (EditorShell, ResizeToZeroChangesNothing)
{
    // Starts at half scale so that a transform reset to full size would be noticed, not just one
    // that collapsed to zero.
    editor->setSize (660, 376);
    const auto transform = editor->contentComponent.getTransform();
    const auto presetBoxBounds = control ("presetBox").getBoundsInParent();

    // Zero width, zero height and both are applied in turn without restoring the size between
    // them. Each result is compared with the state saved before the first, so no step may disturb
    // the transform or the layout.
    for (const auto& size : { juce::Point<int> (0, 376), juce::Point<int> (660, 0), juce::Point<int> (0, 0) })
    {
        editor->setSize (size.x, size.y);
        EXPECT_TRUE (editor->contentComponent.getTransform() == transform);
        EXPECT_EQ (control ("presetBox").getBoundsInParent(), presetBoxBounds);
    }
}

TEST_F (EditorShell, VaultButtonsSwitchPages)
{
    // Clicks the real buttons instead of calling showPage, so their wiring is covered as well as
    // the page switch.
    ASSERT_TRUE (editortest::click (*editor, "openVault"));
    EXPECT_EQ (editor->getShownPage(), 1);
    EXPECT_TRUE (editor->vaultPage.isVisible());
    EXPECT_FALSE (editor->frontPage.isVisible());
    // The vault page's controls are now the ones a user can reach.
    EXPECT_TRUE (editortest::isReachable (control ("createSwell")));
    EXPECT_FALSE (editortest::isReachable (control ("openVault")));

    ASSERT_TRUE (editortest::click (*editor, "closeVault"));
    EXPECT_EQ (editor->getShownPage(), 0);
    EXPECT_FALSE (editor->vaultPage.isVisible());
    EXPECT_TRUE (editor->frontPage.isVisible());
}

TEST_F (EditorShell, ReopenedWindowStartsOnTheFrontPanel)
{
    // Leaves the first window on the vault page; without this, finding page 0 afterwards would not
    // show that the page choice is dropped.
    editor->showPage (1);
    openEditor();
    EXPECT_EQ (editor->getShownPage(), 0);
    EXPECT_TRUE (editor->frontPage.isVisible());
}

// Items, in order, with what each does.
TEST_F (EditorShell, UtilityMenuListsItsItemsAndOpensTheVault)
{
    auto menu = editor->createUtilityMenu();
    juce::StringArray shown;
    // These pointers refer to items stored inside the menu, so the menu must stay alive and
    // unchanged while they are used.
    std::vector<const juce::PopupMenu::Item*> items;
    // The iterator starts before the first item, so next() has to succeed before getItem() is
    // called. It does not enter submenus by default.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        shown.add (item.isSeparator ? "---" : (item.isSectionHeader ? "[" + item.text + "]" : item.text));
        items.push_back (&item);
    }
    EXPECT_EQ (shown.joinIntoString ("|"),
               "[Tessel  v1.1.1]|Open Fennick Vault|---|Audition Forward Tail|Reveal Library Folder");

    // Open Fennick Vault shows the vault page, and leaves it shown when it is already.
    for (int repeat = 0; repeat < 2; ++repeat)
    {
        // Index 1 because the section header takes index 0; separators count as well, so the
        // indices match the joined string above.
        ASSERT_TRUE (items[1]->action != nullptr);
        items[1]->action();
        EXPECT_EQ (editor->getShownPage(), 1);
        EXPECT_TRUE (editor->vaultPage.isVisible());
    }
}

// The audition item is a posted click on Audition Tail: it runs the button's
// own handler, and does nothing while the button is disabled.
TEST_F (EditorShell, UtilityMenuAuditionClicksTheAuditionTailButton)
{
    editor->showPage (1);
    auto& audition = controlAs<juce::TextButton> ("auditionTail");
    int clicks = 0;
    // Replaces the button's own handler with a counter, so the test sees the click without
    // starting an audition.
    audition.onClick = [&clicks] { ++clicks; };

    auto menu = editor->createUtilityMenu();
    std::function<void()> auditionAction;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == "Audition Forward Tail")
            auditionAction = it.getItem().action;
    ASSERT_TRUE (auditionAction != nullptr);

    auditionAction();
    // The click arrives as a message, so the count is only meaningful once the queue has been
    // pumped.
    editortest::pumpMessages();
    EXPECT_EQ (clicks, 1);

    audition.setEnabled (false);
    // Reuses the action taken while the button was enabled, which shows that the enabled state is
    // consulted when the action runs, not when the menu is built. The count therefore stays at 1.
    auditionAction();
    editortest::pumpMessages();
    EXPECT_EQ (clicks, 1);
}

// "Reveal Library Folder" reveals through the window's one reveal path; before
// the folder exists it says so instead of opening a folder above it.
TEST_F (EditorShell, UtilityMenuRevealsTheLibraryFolderOrSaysItIsNotThereYet)
{
    std::vector<juce::File> revealed;
    // Records the requested folder instead of opening a file browser. It returns null, so the
    // caller has to cope with having no reveal object to keep.
    editor->revealFile = [&revealed] (const juce::File& f) -> std::unique_ptr<tessel::platform::FolderReveal>
    {
        revealed.push_back (f);
        return nullptr;
    };
    const auto library = tessel::getLibraryFolder();
    // Guarantees the missing-folder case whatever ran before. This deletes the folder's whole
    // contents, so the library path has to resolve to a place the tests may wipe.
    library.deleteRecursively();

    ASSERT_TRUE (editortest::pickMenuItem (editor->createUtilityMenu(), "Reveal Library Folder"));
    EXPECT_TRUE (revealed.empty());
    // The message appears in the preset name label and must include the full path, so the user can
    // tell which folder is meant.
    EXPECT_TRUE (controlAs<juce::Label> ("presetName").getText().contains (library.getFullPathName()));

    library.createDirectory();
    ASSERT_TRUE (editortest::pickMenuItem (editor->createUtilityMenu(), "Reveal Library Folder"));
    // Exactly one entry, the library folder itself: a parent folder, or a second reveal, would
    // fail the comparison.
    EXPECT_EQ (revealed, std::vector<juce::File> { library });
}

// Closing the window while the render thread renders a swell, a preview plays
// and the audio thread runs: nothing may touch the editor after it is gone
// (checked under the sanitizers).
TEST_F (EditorShell, ClosesWhileRenderingAndPreviewing)
{
    // The slot and the two flavours are set before the audio thread starts, so this setup cannot
    // race with processBlock.
    fillSourceSlot (0, 44100 * 2);
    processor->delayFlavor = 2;
    processor->reverbFlavor = 1;

    // Must outlive the thread, which reads it by reference. The thread has to be joined before
    // this scope ends, since destroying a joinable std::thread terminates the program; for that
    // reason an ASSERT that returns early must not be placed before the join.
    std::atomic<bool> running { true };
    std::thread audioThread ([this, &running]
                             {
                                 juce::AudioBuffer<float> block (2, 256);
                                 juce::MidiBuffer midi;
                                 while (running.load())
                                 {
                                     // processBlock works in place, so the buffer holds the
                                     // previous output and is cleared to give silent input on each
                                     // pass.
                                     block.clear();
                                     processor->processBlock (block, midi);
                                     std::this_thread::sleep_for (std::chrono::milliseconds (1));
                                 }
                             });

    // The rounds show pages 0, 1 and 0, so the window is closed from both pages.
    for (int round = 0; round < 3; ++round)
    {
        editor->showPage (round % 2);
        processor->playSourcePreview();
        processor->requestPrintRender (true);
        // A few ticks of the window's timer and the posted messages.
        for (int i = 0; i < 5; ++i)
        {
            editortest::pumpMessages();
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
        // Destroys the editor while the audio thread is still running and a render may be in
        // progress. The pump that follows delivers messages posted before the close, which is when
        // a callback holding a stale editor pointer would show up.
        editor.reset();
        editortest::pumpMessages();
        openEditor();
    }

    // The audio thread is stopped and joined first, so it can no longer use the processor when the
    // fixture is torn down.
    running = false;
    audioThread.join();
    editor.reset();
    editortest::pumpMessages();
    // No values are compared; the test passes by getting this far without a crash or a sanitizer
    // report.
    SUCCEED();
}
