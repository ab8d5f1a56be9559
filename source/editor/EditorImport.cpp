/*
 * Brings audio into the source slots from the file chooser, from dropped files and from dropped
 * text. Each way in builds an ImportPlan, and startImport hands it to the render thread, where
 * runImportPlan loads the files and gathers an ImportOutcome. finishImport then refreshes the
 * window and words the report back on the message thread. Plan and outcome travel by value, and
 * the editor is reached through a SafePointer, so the window may close while files are loading.
 * Dropped text is read twice if need be: as a host's clip description first, then as a plain list
 * of paths.
 */
#include "TesselEditor.h"

#include "EditorKit.h"
#include "platform/KnownFolders.h"
#include "processor/TesselProcessor.h"
#include "ui/AudioFileTypes.h"

#include <limits>

namespace
{
const juce::String couldNotImport = "Could not import audio file";
// Ends without a full stop; addSentence in finishImport supplies one when more text follows.
const juce::String sourceLoaded = "Source loaded - Play Source or create a swell";

bool existsAsAudioFile (const juce::String& path)
{
    // The cheap tests come first and the disk is asked last. The test for an absolute path also
    // has to precede the juce::File, which expects a full path.
    return path.isNotEmpty() && juce::File::isAbsolutePath (path) && isSupportedAudioFile (path)
           && juce::File (path).existsAsFile();
}

// The leading decimal integer of a text (blanks and a sign allowed before the
// digits), 0 when there are no digits; saturates instead of overflowing.
juce::int64 leadingInteger (const juce::String& text)
{
    auto p = text.getCharPointer();
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
        ++p;
    bool negative = false;
    // Steps over one sign at most, so a second sign ends the number before it starts and gives 0.
    if (*p == '-' || *p == '+')
        negative = (*p++ == '-');

    constexpr auto limit = std::numeric_limits<juce::int64>::max();
    juce::int64 value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        const int digit = (int) (*p - '0');
        // Tests before multiplying, since signed overflow is undefined. The limit is
        // 9223372036854775807: after 922337203685477580 a digit 7 still fits exactly, while an 8
        // gives the limit. Once there, further digits leave the value at the limit.
        value = value > (limit - digit) / 10 ? limit : value * 10 + digit;
    }
    // The value is at most the positive limit, so its negative can be represented too.
    return negative ? -value : value;
}

// Calls visit (content, endOfClosingTag) for each <filename> element in order,
// stopping at an opening tag without a closing one or after maxElements.
template <typename Visitor>
void forEachFilenameElement (const juce::String& text, int maxElements, Visitor&& visit)
{
    static const juce::String open = "<filename>", close = "</filename>";
    int from = 0;
    // The count bounds the work on a long text, which matters because the search also runs while a
    // drag merely hovers.
    for (int count = 0; count < maxElements; ++count)
    {
        const int a = text.indexOf (from, open);
        if (a < 0)
            return;
        const int b = text.indexOf (a + open.length(), close);
        if (b < 0)
            return;
        // The next search starts behind the closing tag, so content is not scanned twice. The
        // visitor gets this position as well, which lets collectHostClipItems look for the data
        // that follows the element.
        from = b + close.length();
        visit (TesselEditor::decodeXmlEntities (text.substring (a + open.length(), b).trim()), from);
    }
}
} // namespace

void TesselEditor::setUpImportControls()
{
    importAudioButton.onClick = [this] { launchImportChooser(); };
    editorkit::addControl (*this, importAudioButton, "importAudio");
}

// Runs once every widget exists (the slot buttons are made after this file's
// set-up step).
void TesselEditor::connectImportDropTargets()
{
    // A slot of -1 spreads the files over the free slots, while a drop on a slot button aims at
    // that slot.
    sourceLane.onFilesDropped = [this] (const juce::StringArray& paths) { importFiles (paths, -1); };
    for (int i = 0; i < slotButtons.size(); ++i)
        slotButtons[i]->onFilesDropped = [this, i] (const juce::StringArray& paths) { importFiles (paths, i); };
}

//==============================================================================
juce::File TesselEditor::getImportStartFolder() const
{
    // False both before the first import and when the remembered folder has since disappeared.
    if (lastImportFolder.isDirectory())
        return lastImportFolder;
    return tessel::platform::getHomeFolder();
}

void TesselEditor::launchImportChooser()
{
    // Held in a member because the dialog is asynchronous: the chooser has to outlive this call,
    // or the dialog would go with it.
    importChooser = std::make_unique<juce::FileChooser> ("Import audio into Tessel", getImportStartFolder(),
                                                         "*.wav;*.aif;*.aiff;*.flac;*.mp3;*.m4a;*.ogg;*.caf");
    juce::Component::SafePointer<TesselEditor> editor (this);
    importChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                [editor] (const juce::FileChooser& chooser)
                                {
                                    if (editor != nullptr)
                                        editor->importChosenFile (chooser.getResult());
                                });
}

void TesselEditor::importChosenFile (const juce::File& file)
{
    // Cancelling the dialog gives an empty file and ends here without a message.
    if (file == juce::File() || ! file.existsAsFile())
        return;

    lastImportFolder = file.getParentDirectory();
    ImportPlan plan;
    plan.route = ImportRoute::chosenFile;
    // Start and length of 0 stand for a file without a chosen region.
    plan.items.push_back ({ file, 0, 0 });
    startImport (std::move (plan));
}

//==============================================================================
void TesselEditor::importFiles (const juce::StringArray& files, int targetSlot)
{
    ImportPlan plan;
    plan.route = targetSlot >= 0 ? ImportRoute::oneSlot : ImportRoute::freeSlots;
    plan.targetSlot = targetSlot;
    // Files that are missing or not audio are dropped silently as long as one good one remains.
    // When the target is a single slot, runImportPlan loads the first of those that are left and
    // ignores the others.
    for (const auto& path : files)
        if (existsAsAudioFile (path))
            plan.items.push_back ({ juce::File (path), 0, 0 });

    // runImportPlan takes the front item without a check on two of its routes, so an empty plan
    // must not get past this point.
    if (plan.items.empty() || targetSlot > 7)
    {
        statusLine.setText (couldNotImport, juce::dontSendNotification);
        return;
    }
    startImport (std::move (plan));
}

void TesselEditor::startImport (ImportPlan plan)
{
    // Decoding takes the slot lock for a whole file: the render thread does it.
    statusLine.setText ("Importing...", juce::dontSendNotification);
    juce::Component::SafePointer<TesselEditor> editor (this);
    // The job must not reach through this, as the editor may be gone by the time it runs. It gets
    // the processor directly and passes the SafePointer on unopened, to be tested on the message
    // thread where the window is destroyed.
    auto* proc = &tesselProcessor;
    tesselProcessor.runOnRenderThread ([editor, proc, plan = std::move (plan)]
    {
        const auto outcome = runImportPlan (*proc, plan);
        juce::MessageManager::callAsync ([editor, outcome]
        {
            if (editor != nullptr)
                editor->finishImport (outcome);
        });
    });
}

// Runs on the render thread and has no editor to touch. All that the window needs to know
// afterwards has to go into the outcome.
TesselEditor::ImportOutcome TesselEditor::runImportPlan (TesselProcessor& processor, const ImportPlan& plan)
{
    ImportOutcome outcome;
    outcome.route = plan.route;

    // A restore on the message thread may rewrite the slots meanwhile: read them under the lock.
    auto isEmpty = [&processor] (int slot)
    {
        // Held just for this one look. loadSourceFile takes the slot lock for itself, and
        // std::mutex cannot be locked twice by the same thread.
        const std::lock_guard<std::mutex> lock (processor.slotMutex);
        return processor.sourceSlots[(size_t) slot].status == SlotStatus::empty;
    };

    auto load = [&processor, &outcome, &isEmpty] (int slot, const ImportItem& item)
    {
        // Has to be read before the load, which fills the slot and would make it look occupied in
        // any case.
        const bool wasOccupied = ! isEmpty (slot);
        bool cut = false;
        juce::String failure, earlyEnd;
        const auto path = processor.loadSourceFile (slot, item.file, item.start, item.length, &failure, &cut, &earlyEnd);
        if (path.isEmpty() || ! juce::File (path).existsAsFile())
        {
            // The first failure is kept, so with several bad files the report names the one that
            // came first.
            if (outcome.failure.isEmpty())
                outcome.failure = failure;
            return false;
        }
        if (cut)
            ++outcome.cutAtLimit;
        // The count rises for each file that ended early, but the text is kept from the first one;
        // finishImport uses that text when a single file was loaded.
        if (earlyEnd.isNotEmpty() && ++outcome.endedEarly == 1)
            outcome.earlyEnd = earlyEnd;
        // The first file loaded stands for the whole import: its slot is selected by
        // fillFreeSlots, and its folder is where the chooser opens next.
        if (++outcome.loaded == 1)
        {
            outcome.firstSlot = slot;
            outcome.firstFile = juce::File (path);
            if (wasOccupied)
                outcome.replacedSlot = slot;
        }
        return true;
    };

    auto fillFreeSlots = [&processor, &outcome, &load] (const std::vector<ImportItem>& items)
    {
        for (const auto& item : items)
        {
            // Asked again for each file because the load before it may have taken the slot. With
            // three free slots and five readable files, three are loaded and two counted as
            // skipped.
            const int slot = processor.findFreeSourceSlot();
            if (slot < 0)
                ++outcome.skipped;
            else
                load (slot, item);
        }
        if (outcome.loaded > 0)
            processor.selectSourceSlot (outcome.firstSlot);
    };

    switch (plan.route)
    {
        case ImportRoute::chosenFile:
        {
            // The active slot only when it is empty; else a free one; with
            // every slot in use the active one is replaced (and the window says so).
            const int active = juce::jlimit (0, 7, processor.activeSource.load());
            const bool activeEmpty = isEmpty (active);
            const int free = processor.findFreeSourceSlot();
            load (activeEmpty || free < 0 ? active : free, plan.items.front());
            break;
        }

        case ImportRoute::oneSlot:
            load (plan.targetSlot, plan.items.front());
            break;

        case ImportRoute::freeSlots:
            fillFreeSlots (plan.items);
            break;

        case ImportRoute::hostClip:
            fillFreeSlots (plan.items);
            if (outcome.loaded == 0 && ! plan.fallback.empty())
            {
                // Nothing of the clip form loaded: the same text as paths.
                outcome = {};
                outcome.route = ImportRoute::freeSlots;
                fillFreeSlots (plan.fallback);
            }
            break;
    }
    return outcome;
}

void TesselEditor::finishImport (const ImportOutcome& outcome)
{
    if (outcome.loaded == 0)
    {
        // A file that was tried and refused is named, with why.
        statusLine.setText (outcome.failure.isEmpty() ? couldNotImport : couldNotImport + " " + outcome.failure,
                            juce::dontSendNotification);
        return;
    }

    // Comes before the reports because it writes its own success text to the status line. That
    // text stays when none of the cases below applies.
    importOneFile (outcome.firstFile);

    if (outcome.skipped > 0 && outcome.route == ImportRoute::freeSlots)
        statusLine.setText ("Imported " + juce::String (outcome.loaded) + " files. " + juce::String (outcome.skipped)
                                + " skipped (source slots full).",
                            juce::dontSendNotification);
    else if (outcome.skipped > 0 && outcome.route == ImportRoute::hostClip)
        statusLine.setText ("Imported " + juce::String (outcome.loaded) + ", " + juce::String (outcome.skipped)
                                + " skipped (source slots full)",
                            juce::dontSendNotification);
    else if (outcome.replacedSlot >= 0)
        statusLine.setText ("Source " + juce::String (outcome.replacedSlot + 1)
                                + " replaced - Play Source or create a swell",
                            juce::dontSendNotification);

    // What else the loads did follows the report, a sentence each.
    auto addSentence = [this] (const juce::String& sentence)
    {
        // Reads back what stands on the line, so several sentences can be added in turn. A report
        // ending in a bracket gets its full stop first, and one that already has it does not get a
        // second.
        auto text = statusLine.getText();
        if (! text.endsWithChar ('.'))
            text << ".";
        statusLine.setText (text + " " + sentence, juce::dontSendNotification);
    };

    // A slot holds 60 s: a longer file is never cut without a word.
    if (outcome.cutAtLimit > 0)
        addSentence (outcome.loaded == 1 ? juce::String ("Only the first 60 s of the file were kept.")
                                         : "Only the first 60 s of " + juce::String (outcome.cutAtLimit)
                                               + (outcome.cutAtLimit == 1 ? " file were kept." : " files were kept."));

    // A file that held less than its headers claim loaded what it held: the
    // line says so, with how much for a single file.
    if (outcome.endedEarly > 0)
        addSentence (outcome.loaded == 1 ? outcome.earlyEnd.substring (0, 1).toUpperCase() + outcome.earlyEnd.substring (1) + "."
                                         : juce::String (outcome.endedEarly) + (outcome.endedEarly == 1 ? " file" : " files")
                                               + " ended early.");

    // A swell made from the earlier source is now stale: the lane says so,
    // and the import's report stays on the status line.
    showSettingsChanged (false);
}

// Refreshes the window after an import, whatever number of files came in; the loading itself is
// already done.
void TesselEditor::importOneFile (const juce::File& file)
{
    const auto folder = file.getParentDirectory();
    if (folder.isDirectory())
        lastImportFolder = folder;

    liveViewEnabled = false;
    currentBank = 0;

    syncControlsFromProcessor();
    refreshWaveform();
    printLane.clearPrint();
    refreshPrintStatus();
    refreshSlotList();

    statusLine.setText (sourceLoaded, juce::dontSendNotification);
}

//==============================================================================
bool TesselEditor::isInterestedInFileDrag (const juce::StringArray& files)
{
    // One usable file is enough to accept the drag, and importFiles sorts out the rest after the
    // drop.
    for (const auto& path : files)
        if (isSupportedAudioFile (path))
            return true;
    return false;
}

void TesselEditor::filesDropped (const juce::StringArray& files, int, int)
{
    importFiles (files, -1);
}

bool TesselEditor::isInterestedInTextDrag (const juce::String& text)
{
    // Hovering must not touch the file system (a network path can stall).
    return ! collectDroppedAudioPaths (text, false).isEmpty();
}

void TesselEditor::textDropped (const juce::String& text, int, int)
{
    if (text.length() > maxDroppedTextLength)
    {
        statusLine.setText (couldNotImport, juce::dontSendNotification);
        return;
    }
    // A clip description with at least one existing file has started its import by now, and going
    // on would load the same files again. A result of 0 means that none was found, and the text is
    // then treated as a list of paths.
    if (text.contains ("<filename>") && importHostClipXml (text) > 0)
        return;
    // An empty list is passed on as well, since importFiles then reports that nothing could be
    // imported.
    importFiles (extractDroppedAudioPaths (text), -1);
}

juce::StringArray TesselEditor::extractDroppedAudioPaths (const juce::String& text)
{
    return collectDroppedAudioPaths (text, true);
}

// Works in two passes, first over the filename elements and then over the lines. With mustExist
// false it judges a path by its text alone, which is what hovering needs; a drop passes true and
// asks the disk.
juce::StringArray TesselEditor::collectDroppedAudioPaths (const juce::String& text, bool mustExist)
{
    juce::StringArray paths;
    if (text.length() > maxDroppedTextLength)
        return paths;

    auto usable = [mustExist] (const juce::String& path)
    {
        if (! mustExist)
            return path.isNotEmpty() && juce::File::isAbsolutePath (path) && isSupportedAudioFile (path);
        return existsAsAudioFile (path);
    };

    forEachFilenameElement (text, maxDroppedEntries, [&] (const juce::String& path, int)
    {
        if (usable (path))
            paths.add (path);
    });

    juce::StringArray lines;
    lines.addLines (text);
    int looked = 0;
    for (const auto& rawLine : lines)
    {
        const auto line = rawLine.trim().unquoted();
        // Lines of markup were dealt with in the first pass. Neither they nor blank lines count
        // towards the limit below.
        if (line.isEmpty() || line.startsWithChar ('<'))
            continue;
        if (++looked > maxDroppedEntries)
            break;

        juce::String path;
        // Goes through juce::URL so that escapes are undone, such as %20 for a space. A line that
        // is neither a file URL nor an absolute path leaves the path empty, and usable refuses it.
        if (line.startsWithIgnoreCase ("file://"))
            path = juce::URL (line).getLocalFile().getFullPathName();
        else if (juce::File::isAbsolutePath (line))
            path = line;

        // A path already found, in an element or on an earlier line, is not added a second time.
        if (usable (path) && ! paths.contains (path))
            paths.add (path);
    }
    return paths;
}

std::vector<TesselEditor::ImportItem> TesselEditor::collectHostClipItems (const juce::String& text)
{
    std::vector<ImportItem> items;
    if (text.length() > maxDroppedTextLength)
        return items;

    forEachFilenameElement (text, maxDroppedEntries, [&] (const juce::String& path, int afterElement)
    {
        if (! existsAsAudioFile (path))
            return;

        // The search for start and end is confined to the rest of the same region, so a clip
        // without them does not pick up those of the next one. If the region is never closed, the
        // rest of the text is used.
        const int regionEnd = text.indexOf (afterElement, "</region>");
        const auto block = text.substring (afterElement, regionEnd >= 0 ? regionEnd : text.length());
        const auto startText = findXmlTagValue (block, "start");
        const auto endText = findXmlTagValue (block, "end");

        ImportItem item { juce::File (path), 0, 0 };
        if (startText.isNotEmpty() && endText.isNotEmpty())
        {
            // 64-bit on purpose: the loader clamps the region to the file.
            const auto s = leadingInteger (startText), e = leadingInteger (endText);
            // A start of 1000 and an end of 5000 give a length of 4000. An end at or before the
            // start leaves both at 0, as when the values are missing, so the item is kept without
            // a region.
            if (s >= 0 && s < e)
            {
                item.start = s;
                item.length = e - s;
            }
        }
        items.push_back (item);
    });
    return items;
}

int TesselEditor::importHostClipXml (const juce::String& text)
{
    ImportPlan plan;
    plan.route = ImportRoute::hostClip;
    plan.items = collectHostClipItems (text);
    if (plan.items.empty())
        return 0;

    // The same text read as plain paths, to be tried if not one of the clip items can be loaded.
    // It is gathered now because the text does not travel with the plan.
    for (const auto& path : extractDroppedAudioPaths (text))
        plan.fallback.push_back ({ juce::File (path), 0, 0 });

    // Counted before the plan is moved away. The number says how many items were handed over and
    // not how many loaded, which is not known until the render thread has run.
    const auto handedOver = (int) plan.items.size();
    startImport (std::move (plan));
    return handedOver;
}

// Finds the first element of that name, written without attributes. A missing element, an unclosed
// one and an empty one all give an empty text, so callers cannot tell them apart.
juce::String TesselEditor::findXmlTagValue (const juce::String& text, const juce::String& tag)
{
    const auto open = "<" + tag + ">";
    const auto close = "</" + tag + ">";
    const int a = text.indexOf (open);
    if (a < 0)
        return {};
    const int b = text.indexOf (a + open.length(), close);
    if (b < 0)
        return {};
    return text.substring (a + open.length(), b).trim();
}

juce::String TesselEditor::decodeXmlEntities (const juce::String& text)
{
    return text.replace ("&amp;", "&")
        .replace ("&lt;", "<")
        .replace ("&gt;", ">")
        .replace ("&quot;", "\"")
        .replace ("&apos;", "'");
}
