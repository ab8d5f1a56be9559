/*
 * Runs the vault page's eight slot buttons over two banks: picking, discarding, renaming and
 * dragging out a slot's audio. Changes to a slot go through runWindowJob in two steps: the outer
 * function works on the processor from the render thread, and the function it returns updates the
 * window on the message thread. Those updates call refreshSlotList, which copies both banks into
 * summaries, and showSlotList then draws the buttons from them. Menus, the rename dialog and drags
 * also decide from the summaries and currentBank, so a changed slot counts here only once the list
 * has been refreshed.
 */
#include "TesselEditor.h"

#include "EditorKit.h"
#include "processor/TesselProcessor.h"
#include "ui/VelmarKit.h"
#include "vault/UserFolders.h"

namespace
{
// Slot numbers travel as plain ints and can be -1 (renameTargetIndex starts that way). Test before
// any cast to size_t, where -1 would turn into a huge array index.
bool isSlotIndex (int index) noexcept { return index >= 0 && index < 8; }
} // namespace

// Has to run before assignComponentsToPages, which moves whatever slotButtons holds onto the vault
// page.
void TesselEditor::setUpVaultSlotControls()
{
    for (auto* tab : { &sourceSlotsTab, &printedSwellsTab })
    {
        tab->setClickingTogglesState (true);
        // Tabs and slot buttons end up under the same parent, and JUCE switches off siblings that
        // share a group id. With the slots' 400 here, choosing a bank would put out the lit slot.
        tab->setRadioGroupId (410);
        tab->setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff2a5070));
    }
    sourceSlotsTab.setToggleState (true, juce::dontSendNotification);
    editorkit::addControl (*this, sourceSlotsTab, "sourceSlotsTab");
    editorkit::addControl (*this, printedSwellsTab, "printedSwellsTab");

    for (int i = 0; i < 8; ++i)
    {
        // The array owns the button, and its position is the slot number: the handlers below
        // capture i by copy, and showSlotList pairs slotButtons[i] with summary i.
        auto* button = slotButtons.add (new SlotButton());
        button->setClickingTogglesState (true);
        button->setRadioGroupId (400);
        button->setColour (juce::TextButton::buttonColourId, juce::Colour (0xff181b1f));
        button->setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff7a5e1e));
        button->setColour (juce::TextButton::textColourOnId, juce::Colour (0xfff2e6c8));
        button->setColour (juce::TextButton::textColourOffId, Velmar::Palette::white.withAlpha (0.55f));
        button->setTooltip (juce::CharPointer_UTF8 ("Click to select \xe2\x80\xa2 drag to export \xe2\x80\xa2 "
                                                    "right-click to Discard Evidence"));
        editorkit::addControl (*this, *button, "slot" + juce::String (i));

        button->onClick = [this, i] { selectSlot (i); };
        button->onSlotMenu = [this, i] (const juce::MouseEvent&) { showSlotMenu (i); };
        button->onFilesDropped = [this, i] (const juce::StringArray& paths) { importFiles (paths, i); };
        // An empty file means no drag yet; the first call only starts the writing, and a later one
        // gets the file.
        button->getDragFile = [this, i] { return provideSlotDragFile (i); };
    }
    sourceSlotsTab.onClick = [this] { setBank (0); };
    printedSwellsTab.onClick = [this] { setBank (1); };

    discardEvidenceButton.setTooltip ("Remove this audio from Tessel. Original files are not deleted.");
    editorkit::addControl (*this, discardEvidenceButton, "discardEvidence");
    editorkit::addControl (*this, renameButton, "rename");

    // Bank and active slot are read at the click and passed on by value, so switching tabs before
    // the job runs cannot redirect the discard to the other bank.
    discardEvidenceButton.onClick = [this]
    {
        const bool prints = currentBank == 1;
        clearSlot (currentBank != 0 ? tesselProcessor.activePrint.load() : tesselProcessor.activeSource.load(), prints);
    };
    renameButton.onClick = [this] { showRenameDialog(); };
}

//==============================================================================
void TesselEditor::setBank (int bank)
{
    // Stored as 0 or 1 whatever comes in: some code here tests for == 1 and some for != 0, and the
    // two agree only for these values.
    currentBank = bank == 1 ? 1 : 0;
    refreshSlotList();
}

// With slotMutex busy, the copy is made later on the render thread, so a caller must not count on
// fresh summaries when this returns.
void TesselEditor::refreshSlotList()
{
    // Names and lengths change on the render thread: read them under the lock.
    readUnderSlotLock ([] (TesselProcessor& p) -> std::function<void (TesselEditor&)>
    {
        std::array<SlotSummary, 8> sources, prints;
        const auto summarise = [] (const SlotRecord& slot)
        {
            // The status is kept as its number, and showSlotList compares it with 0 and 4, so
            // renumbering SlotStatus would change what the buttons say. An unread reason counts
            // only together with missingFile.
            return SlotSummary { slot.name, (int) slot.status, slot.numSamples, slot.sampleRate,
                                 slot.status == SlotStatus::missingFile && slot.unreadReason.isNotEmpty() };
        };
        for (size_t i = 0; i < 8; ++i)
        {
            sources[i] = summarise (p.sourceSlots[i]);
            prints[i] = summarise (p.printSlots[i]);
        }
        // Captured by value, as the local arrays are gone when this runs late. Both banks travel
        // together and showSlotList picks the bank at that moment, so a tab clicked in between is
        // respected.
        return [sources, prints] (TesselEditor& editor)
        {
            editor.sourceSummaries = sources;
            editor.printSummaries = prints;
            editor.showSlotList();
        };
    });
}

// Needs no lock: it reads the window's own summaries and the processor's atomic slot numbers.
void TesselEditor::showSlotList()
{
    auto& p = tesselProcessor;
    const int bank = currentBank;
    const int selected = bank == 1 ? p.activePrint.load() : p.activeSource.load();
    const auto& summaries = bank == 1 ? printSummaries : sourceSummaries;

    for (int i = 0; i < slotButtons.size() && i < 8; ++i)
    {
        const auto& slot = summaries[(size_t) i];
        juce::String text = juce::String (i + 1) + "  ";
        if (slot.status == 0)
            text << juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x94"));
        else if (slot.status == 4)
            text << slot.name << (slot.fileUnread ? "   FILE NOT READ" : "   MISSING FILE");
        else
        {
            // For example, 66150 samples at 44100 Hz give 1.5 and the text "1.5s". A rate of zero
            // shows 0.0s instead of dividing by it.
            const double seconds = slot.sampleRate > 0.0 ? slot.numSamples / slot.sampleRate : 0.0;
            text << slot.name << "   " << juce::String (seconds, 1) << "s  " << (bank == 1 ? "Print" : "Source");
        }

        auto* button = slotButtons[i];
        if (button->getButtonText() != text)
            button->setButtonText (text);
        // Without notification, since a click message would call selectSlot, whose job ends in
        // another refresh. A selected number outside 0 to 7 leaves all the buttons off.
        button->setToggleState (i == selected, juce::dontSendNotification);
        button->setMouseCursor (slot.status != 0 ? juce::MouseCursor::DraggingHandCursor
                                                 : juce::MouseCursor::NormalCursor);
    }

    // Only a slot that holds something can be discarded or named.
    const bool holdsSomething = isSlotIndex (selected) && summaries[(size_t) selected].status != 0;
    // The range test comes first in holdsSomething, so no summary is indexed when nothing is
    // selected. A slot whose file is missing (status 4) still counts as holding something.
    discardEvidenceButton.setEnabled (holdsSomething);
    renameButton.setEnabled (holdsSomething);
    sourceSlotsTab.setToggleState (bank == 0, juce::dontSendNotification);
    printedSwellsTab.setToggleState (bank == 1, juce::dontSendNotification);
    updateHint();
}

// The clicked button lights up at once through its radio group. The refresh at the end of each job
// sets it again from the processor's active slot, which has the last word.
void TesselEditor::selectSlot (int slot)
{
    liveViewEnabled = false;

    if (currentBank == 1)
    {
        // The print is loaded into the swell by the render thread (the print
        // request sees viewingPrint); nothing here waits on the slot lock.
        runWindowJob ([slot] (TesselProcessor& p) -> std::function<void (TesselEditor&)>
        {
            if (isSlotIndex (slot))
                p.selectPrintSlot (slot);
            // Read after selectPrintSlot, so it reflects the new selection. An invalid slot
            // selects nothing and counts as not viewing.
            const bool viewing = isSlotIndex (slot) && p.viewingPrint.load();
            // Without a print to view, a request makes sense only for a region with some length:
            // trimIn 500 and trimOut 500 asks for nothing and falls through to a plain refresh of
            // the views.
            if (viewing || p.trimIn.load() < p.trimOut.load())
            {
                p.requestPrintRender (false);
                return [] (TesselEditor& editor) { editor.refreshSlotList(); };
            }
            return [] (TesselEditor& editor)
            {
                editor.refreshSwellView();
                editor.refreshSlotList();
            };
        });
        return;
    }

    // The lanes are refreshed only after selectSourceSlot has returned, so they cannot copy the
    // slot just left. The print lane is emptied so that an earlier swell does not stay on show
    // beside the new source.
    runWindowJob ([slot] (TesselProcessor& p) -> std::function<void (TesselEditor&)>
    {
        p.selectSourceSlot (slot);
        return [] (TesselEditor& editor)
        {
            editor.syncControlsFromProcessor();
            editor.refreshWaveform();
            editor.clearPrintView();
            editor.refreshPrintStatus();
            editor.refreshSlotList();
        };
    });
}

void TesselEditor::clearSlot (int slot, bool isPrint)
{
    runWindowJob ([slot, isPrint] (TesselProcessor& p) -> std::function<void (TesselEditor&)>
    {
        if (isPrint)
            p.clearPrintSlot (slot);
        else
            p.clearSourceSlot (slot);
        return [isPrint, slot] (TesselEditor& editor)
        {
            // Discarding a print leaves the source audio as it was, so the source lane is redrawn
            // only for a source slot.
            if (! isPrint)
                editor.refreshWaveform();
            editor.clearPrintView();
            editor.refreshPrintStatus();
            editor.refreshSlotList();
            // Slots count from 0 in code and from 1 on screen: discarding print slot 0 reports
            // "Discarded Print Slot 1".
            if (isSlotIndex (slot))
                editor.statusLine.setText ((isPrint ? "Discarded Print Slot " : "Discarded Source Slot ")
                                               + juce::String (slot + 1) + " (its file stays on disk)",
                                           juce::dontSendNotification);
        };
    });
}

// The bank is fixed when the menu is built. The menu stays open asynchronously, so its discard
// still goes to the bank named in its header if the tab changes meanwhile.
juce::PopupMenu TesselEditor::buildSlotMenu (int slot)
{
    const bool prints = currentBank == 1;
    // A slot number out of range counts as empty, which greys out the single discard instead of
    // reading past the summaries.
    const int status = isSlotIndex (slot) ? (prints ? printSummaries : sourceSummaries)[(size_t) slot].status : 0;

    // Each bulk action runs on the render thread: the slot operations lock
    // slotMutex themselves, so none is called with it held.
    const auto discardAll = [this] (bool sources, bool printsToo)
    {
        // One job clears all the chosen slots, so the window refreshes once at the end and not
        // after each slot.
        runWindowJob ([sources, printsToo] (TesselProcessor& p) -> std::function<void (TesselEditor&)>
        {
            for (int i = 0; i < 8; ++i)
            {
                if (sources)
                    p.clearSourceSlot (i);
                if (printsToo)
                    p.clearPrintSlot (i);
            }
            return [sources] (TesselEditor& editor)
            {
                if (sources)
                    editor.refreshWaveform();
                editor.clearPrintView();
                editor.refreshPrintStatus();
                editor.refreshSlotList();
            };
        });
    };

    juce::PopupMenu menu;
    menu.addSectionHeader ((prints ? "Print Slot " : "Source Slot ") + juce::String (slot + 1));
    menu.addItem ("Discard Evidence", status != 0, false, [this, slot, prints] { clearSlot (slot, prints); });
    menu.addSeparator();
    // discardAll is copied into the item and again into the confirmation, because both run after
    // this function has returned; a reference to the local would dangle.
    menu.addItem ("Discard All Sources", [this, discardAll]
    {
        askToConfirm ("Discard Evidence", "Discard ALL Source slots from Tessel?\nOriginal files are not deleted.",
                      "Discard", [discardAll] { discardAll (true, false); });
    });
    menu.addItem ("Discard All Prints", [this, discardAll]
    {
        askToConfirm ("Discard Evidence", "Discard ALL Print slots from Tessel?\nOriginal files are not deleted.",
                      "Discard", [discardAll] { discardAll (false, true); });
    });
    menu.addItem ("Discard Entire Vault", [this, discardAll]
    {
        askToConfirm ("Discard Evidence",
                      "Discard the ENTIRE Vault (all sources and prints)?\nOriginal files are not deleted.", "Discard",
                      [discardAll] { discardAll (true, true); });
    });
    return menu;
}

void TesselEditor::showSlotMenu (int slot)
{
    auto menu = buildSlotMenu (slot);
    auto options = juce::PopupMenu::Options();
    // A slot without a button keeps the default options, with which JUCE opens the menu at the
    // mouse pointer.
    if (isSlotIndex (slot) && slot < slotButtons.size())
        options = options.withTargetComponent (slotButtons[slot]);
    menu.showMenuAsync (options);
}

void TesselEditor::showRenameDialog()
{
    const int index = currentBank != 0 ? tesselProcessor.activePrint.load() : tesselProcessor.activeSource.load();
    const auto& summaries = currentBank != 0 ? printSummaries : sourceSummaries;
    // An empty slot has nothing to name (its button shows no name).
    if (! isSlotIndex (index) || summaries[(size_t) index].status == 0)
        return;

    // The result goes to this slot, whichever bank is shown when it arrives.
    renameTargetBank = currentBank;
    renameTargetIndex = index;
    showNameDialog ("Rename slot", "New name:", summaries[(size_t) index].name, "OK",
                    [] (TesselEditor& editor, int result) { editor.onRenameSlotResult (result); });
}

// Handles both answers. Only result 1 renames, but the dialog is dropped either way.
void TesselEditor::onRenameSlotResult (int result)
{
    if (dialog == nullptr)
        return;

    if (result == 1 && isSlotIndex (renameTargetIndex))
    {
        const auto name = dialog->getTextEditorContents ("name").trim();
        const bool isPrint = renameTargetBank == 1;
        const int index = renameTargetIndex;
        // The name is written under the processor's lock, on the render thread.
        runWindowJob ([isPrint, index, name] (TesselProcessor& p) -> std::function<void (TesselEditor&)>
        {
            p.renameSlot (isPrint, index, name);
            return [] (TesselEditor& editor) { editor.refreshSlotList(); };
        });
    }
    // Last, because the name is read out of the dialog above. The job holds its own copy of the
    // text and does not need the dialog any more.
    dialog.reset();
}

// Called repeatedly while a drag is attempted: it hands over a finished file if there is a current
// one, otherwise starts writing one and returns an empty file.
juce::File TesselEditor::provideSlotDragFile (int slot)
{
    if (! isSlotIndex (slot))
        return {};
    const int bank = currentBank == 1 ? 1 : 0;
    // Source slots take keys 0 to 7 and print slots 8 to 15; print slot 2, for example, is 1 * 8 +
    // 2 = 10.
    const auto key = (size_t) (bank * 8 + slot);
    // Offered only while the slot still holds what was written: a re-print
    // into a full bank keeps the slot's name, status and length, not its audio.
    if (readySlotGenerations[key] == tesselProcessor.getSlotGeneration (bank == 1, slot)
        && readySlotFiles[key].existsAsFile())
        return readySlotFiles[key];
    // The writing flag keeps further pointer moves from queuing the same export again. It is set
    // and cleared on the message thread only, so a plain bool is enough.
    if ((bank == 1 ? printSummaries : sourceSummaries)[(size_t) slot].numSamples <= 0 || slotFileWriting[key])
        return {};

    // Writing takes the slot lock: on the render thread; the drag starts on a
    // pointer move after the file lands.
    slotFileWriting[key] = true;
    runWindowJob ([slot, bank, key] (TesselProcessor& p) -> std::function<void (TesselEditor&)>
    {
        juce::uint64 generation = 0;
        // The generation comes from the export itself and is not asked for afterwards. If the slot
        // changes before the result arrives, the stored number no longer matches and the file is
        // not offered.
        const auto path = p.exportSlotToWav (slot, bank == 1, tessel::getCapturesFolder(), &generation);
        return [path, key, generation] (TesselEditor& editor)
        {
            editor.slotFileWriting[key] = false;
            // A failed export stores an empty file, which never exists on disk, so the next
            // pointer move tries again.
            editor.readySlotFiles[key] = path.isNotEmpty() ? juce::File (path) : juce::File();
            editor.readySlotGenerations[key] = generation;
        };
    });
    return {};
}
