/*
 * Wires the buttons that make, play, print, export, reveal and drag a swell, and carries out their
 * presses. Small changes go straight into the processor's atomics. Slow work goes through
 * runWindowJob: the first function gets the processor on the render thread and returns a second
 * one, which gets the editor and reports the result. Drag-out needs a finished file before it can
 * start, so a press begins the write and a later request for the file picks it up. lastRevealFile,
 * readyDragFile with its key, and dragFileWriting carry the state from one press to the next.
 */
#include "TesselEditor.h"

#include "EditorKit.h"
#include "processor/TesselProcessor.h"
#include "platform/FileManagerReveal.h"
#include "ui/VelmarKit.h"
#include "vault/UserFolders.h"

#include <cmath>

namespace
{
// Calls back on a press, before any drag (the drag-out file gets a head start).
class PressListener : public juce::MouseListener
{
public:
    explicit PressListener (std::function<void()> onPressToCall) : onPress (std::move (onPressToCall)) {}
    void mouseDown (const juce::MouseEvent&) override
    {
        // An empty function is allowed and makes the press do nothing.
        if (onPress)
            onPress();
    }

private:
    std::function<void()> onPress;
};

// Slot indices read from the processor are tested with this before they subscript an array of
// eight, because the stored value may name no slot.
bool isSlotIndex (int index) noexcept { return index >= 0 && index < 8; }

// The status text of a Print, Export or Drag that wrote nothing: its true cause.
juce::String nothingWrittenText (const juce::String& command, TesselProcessor::PrintResult::Refusal why,
                                 const juce::String& otherwise)
{
    using Refusal = TesselProcessor::PrintResult::Refusal;
    // Four refusals share one wording with the command put in, so Print, Export and Drag give the
    // same cause in the same words. For none and noSwell the caller's own text is used, which lets
    // Drag advise creating a swell first where Print just says there is nothing to print.
    switch (why)
    {
        case Refusal::silent: return "Nothing to " + command + " - the swell is silent";
        case Refusal::vaultRestoring: return "Nothing to " + command + " - " + TesselProcessor::restoringRefusal;
        case Refusal::sessionReplaced:
            return "Nothing to " + command + " - the session was replaced since the swell was made; press Create Swell";
        case Refusal::hostPrepared:
            return "Nothing to " + command + " - the host restarted the audio while it was written; try again";
        case Refusal::none:
        case Refusal::noSwell:
        default: return otherwise;
    }
}
} // namespace

// Start values are set before the handlers are attached, and without notification, so opening the
// window does not count as a change of length or pitch and asks for no render. A control added
// here needs the same order.
void TesselEditor::setUpCommandControls()
{
    const auto white = Velmar::Palette::white;

    createSwellButton.setTooltip ("Render the reverse swell from the current source + settings and play it. Do this "
                                  "after changing any tail setting (delay, reverb, tail type, length, pitch).");
    editorkit::addControl (*this, createSwellButton, "createSwell");
    playSwellButton.setTooltip ("Play the swell with the CURRENT settings - rebuilds automatically if a setting "
                                "changed since the last render. Hear = print, always.");
    editorkit::addControl (*this, playSwellButton, "playSwell");
    editorkit::addControl (*this, playSourceButton, "playSource");
    auditionTailButton.setTooltip ("Hear the forward wet reverb/delay tail before it is reversed. If the tail is weak, "
                                   "the reverse swell will be weak.");
    editorkit::addControl (*this, auditionTailButton, "auditionTail");

    swellLengthCaption.setText ("Swell Length", juce::dontSendNotification);
    editorkit::styleText (swellLengthCaption, white.withAlpha (0.7f), 12.0f);
    editorkit::addControl (*this, swellLengthCaption, "swellLengthCaption");
    // Ids start at 1 in list order and swellLengthChanged switches on them, so a new entry has to
    // be added in both places. Id 5 is 2 Bars, which is also what that switch falls back to.
    swellLengthBox.addItemList ({ "1/8 note", "1/4 note", "1/2 note", "1 Bar", "2 Bars", "4 Bars", "8 Bars" }, 1);
    swellLengthBox.setSelectedId (5, juce::dontSendNotification);
    editorkit::addControl (*this, swellLengthBox, "swellLength");

    keepPitchToggle.setColour (juce::ToggleButton::textColourId, white.withAlpha (0.8f));
    keepPitchToggle.setToggleState (tesselProcessor.getKeepPitch(), juce::dontSendNotification);
    keepPitchToggle.setTooltip ("Stretch the swell to the chosen length while keeping the source pitch. Off = creative "
                                "pitch drop.");
    editorkit::addControl (*this, keepPitchToggle, "keepPitch");
    landAtSourceToggle.setColour (juce::ToggleButton::textColourId, white.withAlpha (0.8f));
    editorkit::addControl (*this, landAtSourceToggle, "landAtSource");

    editorkit::addControl (*this, printButton, "print");
    editorkit::addControl (*this, exportWavButton, "exportWav");
    editorkit::addControl (*this, revealButton, "reveal");
    editorkit::addControl (*this, dragOutZone, "dragOut");

    createSwellButton.onClick = [this] { createSwell(); };
    playSwellButton.onClick = [this] { playSwell(); };
    playSourceButton.onClick = [this] { playSource(); };
    auditionTailButton.onClick = [this] { auditionTail(); };
    swellLengthBox.onChange = [this] { swellLengthChanged(); };
    keepPitchToggle.onClick = [this] { keepPitchChanged(); };
    landAtSourceToggle.onClick = [this] { landAtSourceChanged(); };
    printButton.onClick = [this] { printSwell(); };
    exportWavButton.onClick = [this] { exportWav(); };
    revealButton.onClick = [this] { revealLastFile(); };
    // Kept as a replaceable function: revealInFileManager goes through it and treats an empty one
    // as a reveal with nothing to wait for.
    revealFile = [] (const juce::File& file) { return tessel::platform::FolderReveal::start (file); };
    statusLineFit = std::make_unique<editorkit::FitTextToLine> (statusLine, 10.5f, 0.75f);
    frontStatusLineFit = std::make_unique<editorkit::FitTextToLine> (frontStatusLine, 10.5f, 0.75f);

    dragOutZone.getDragFile = [this] { return provideDragFile(); };
    dragPressListener = std::make_unique<PressListener> ([this] { prepareDragFile(); });
    // The component stores a bare pointer and does not own the listener, so dragPressListener has
    // to stay alive for as long as the zone can receive mouse events. The same holds for
    // printPressListener and the lane.
    dragOutZone.addMouseListener (dragPressListener.get(), false);
    // The lane arms its drag-out in its own mouseDown, which runs before listeners hear of the press.
    printPressListener = std::make_unique<PressListener> ([this]
    {
        if (printLane.dragOutArmed)
            prepareDragFile();
    });
    printLane.addMouseListener (printPressListener.get(), false);
}

//==============================================================================
namespace
{
void setStatus (juce::Label& statusLine, const juce::String& text)
{
    statusLine.setText (text, juce::dontSendNotification);
}
} // namespace

void TesselEditor::createSwell()
{
    auto& p = tesselProcessor;
    // A swell render waits or runs: this press would ask for it again. (The
    // render thread rebuilding the live response is no reason to drop it:
    // the request is served first.)
    if (isSwellRendering())
        return;

    const int active = p.activeSource.load();
    // The slot index is tested first because the next term subscripts with it. After that either
    // source of knowledge is enough: the slot's summary, or the window's own copy when it belongs
    // to the active slot.
    const bool hasAudio = isSlotIndex (active)
                          && (sourceSummaries[(size_t) active].numSamples > 0
                              || (sourceCopySlot == active && sourceCopyLength > 0));
    if (! hasAudio)
    {
        setStatus (statusLine, "Load a source first (drag audio in)");
        return;
    }
    // Whatever preview is sounding is told to stop before the new swell is asked for. Create and
    // Play pass true to requestPrintRender, while the length and pitch handlers pass false.
    p.previewStopRequested.exchange (true);
    p.requestPrintRender (true);
    setStatus (statusLine, "Rendering swell...");
}

// One button with four outcomes, tested in this order: stop a swell that is playing, play a
// finished swell whose settings are unchanged, render a new one when a region is selected, or ask
// for a source. The stop test has to come first, or a second press would start the swell again
// instead of ending it.
void TesselEditor::playSwell()
{
    auto& p = tesselProcessor;
    if (p.previewPlaying.load() && p.previewKind.load() == (int) PreviewKind::swell)
    {
        p.previewStopRequested.exchange (true);
        return;
    }
    if (p.swellReady.load() && ! p.swellDirty.load())
    {
        // The playback render takes slotMutex: it runs on the render thread.
        runWindowJob ([] (TesselProcessor& owner) -> std::function<void (TesselEditor&)>
        {
            owner.playSwellPreview();
            // Whether playback began is read back from the processor here, straight after the
            // call, and carried over as a plain bool. The editor's part runs later, when the
            // playing state may have changed again.
            const bool started = owner.getPlayingPreviewKind() == PreviewKind::swell;
            return [started] (TesselEditor& editor)
            {
                if (started)
                    editor.showWhileSwellPlays ("Playing swell", "Swell ready. Print / Export / Drag to use it.");
                else
                    setStatus (editor.statusLine, "Nothing to play - the kept part of the swell is empty");
            };
        });
        return;
    }
    // An empty region means there is nothing to render: with trimIn and trimOut both 0 the
    // difference is 0 and the press ends at the message below.
    if (p.trimOut.load() - p.trimIn.load() > 0)
    {
        p.requestPrintRender (true);
        setStatus (statusLine, "Rendering swell with current settings...");
        return;
    }
    setStatus (statusLine, "Load a source first (drag audio in)");
}

// The selected region of the window's own copy of the active source, when
// that copy is the slot's audio as it is now; no audio otherwise.
TesselProcessor::SourceCopy TesselEditor::sourceRegionCopy() const
{
    const auto& p = tesselProcessor;
    const int start = p.trimIn.load(), end = p.trimOut.load();
    // The copy can lag behind the processor, so the slot, the rate and the region are all checked
    // against its present state. Rates are doubles and count as equal within half a hertz: a copy
    // at 44100 is refused once the processor runs at 48000. The region's end is exclusive, so for
    // a copy of 48000 samples an end of 48000 passes and 48001 does not.
    const bool current = sourceCopy != nullptr && sourceCopySlot == p.activeSource.load()
                         && std::abs (sourceCopyRate - p.sampleRate.load()) < 0.5 && start >= 0 && start < end
                         && end <= sourceCopyLength;
    if (! current)
        return {};
    return { sourceCopy, sourceCopyLength, start, end };
}

void TesselEditor::playSource()
{
    auto& p = tesselProcessor;
    if (p.previewPlaying.load() && p.previewKind.load() == (int) PreviewKind::sourceRegion)
    {
        p.previewStopRequested.exchange (true);
        return;
    }
    // From the window's copy it starts at once, even while a render holds the slots.
    if (const auto region = sourceRegionCopy(); region.audio != nullptr)
    {
        p.playSourcePreview (region);
        return;
    }
    // Without a usable copy the processor has to read the slot itself, which can wait for a render
    // that holds it. That wait belongs on the render thread and not in the button press. The null
    // return means there is nothing to report to the editor.
    runWindowJob ([] (TesselProcessor& owner) -> std::function<void (TesselEditor&)>
    {
        owner.playSourcePreview();
        return nullptr;
    });
}

void TesselEditor::auditionTail()
{
    auto& p = tesselProcessor;
    if (p.previewPlaying.load() && p.previewKind.load() == (int) PreviewKind::forwardTail)
    {
        p.previewStopRequested.exchange (true);
        return;
    }
    // Rendered beside any swell render, from the window's copy, with engines of its own.
    if (auto region = sourceRegionCopy(); region.audio != nullptr)
    {
        // The region takes its share of the audio along, so this preview does not depend on the
        // window still holding the same copy when it is rendered.
        p.startForwardPreview (std::move (region));
        return;
    }
    runWindowJob ([] (TesselProcessor& owner) -> std::function<void (TesselEditor&)>
    {
        owner.playForwardPreview();
        return nullptr;
    });
}

void TesselEditor::applyLengthOrPitchChange (bool changed)
{
    if (changed)
        markSourceEdited();
}

void TesselEditor::swellLengthChanged()
{
    auto& p = tesselProcessor;
    const int numeratorValue = p.captureTransport.timeSigNumerator.load();
    // A numerator below 2 counts as 1, which also keeps a zero or negative value out of the
    // divisions below.
    const double n = numeratorValue < 2 ? 1.0 : (double) numeratorValue;
    double bars = 2.0;
    // Note lengths become fractions of a bar through the number of beats in it. With a numerator
    // of 4, an eighth is 0.5 / 4 = 0.125 bars, a quarter 0.25 and a half 0.5. The bar entries do
    // not depend on the time signature. The default also serves id 5 and an empty selection.
    switch (swellLengthBox.getSelectedId())
    {
        case 1: bars = 0.5 / n; break;
        case 2: bars = 1.0 / n; break;
        case 3: bars = 2.0 / n; break;
        case 4: bars = 1.0; break;
        case 6: bars = 4.0; break;
        case 7: bars = 8.0; break;
        default: bars = 2.0; break;
    }
    // The lower limit matters for long bars: with a numerator of 32 an eighth gives 1/64 of a bar
    // and is raised to 1/32.
    bars = std::isfinite (bars) ? juce::jlimit (1.0 / 32.0, 32.0, bars) : 2.0;

    const float stored = p.swellLengthBars.load();
    // Narrowed to float before the comparison because the stored value is a float. A double such
    // as 1/3 would differ from its own stored copy, and choosing the same length again would look
    // like an edit.
    const auto value = (float) bars;
    if (value != stored || std::isnan (stored))
        markSourceEdited();
    p.swellLengthBars.exchange (value);

    // Before the first swell exists there is nothing to render again, so just the view is brought
    // up to date. With a swell in place the new length calls for a fresh render.
    if (! p.swellReady.load())
        refreshSwellView();
    else
        p.requestPrintRender (false);
}

void TesselEditor::keepPitchChanged()
{
    auto& p = tesselProcessor;
    const bool state = keepPitchToggle.getToggleState();
    // Compared before the exchange below overwrites the old state, so setting the toggle to the
    // value already held does not mark the source as edited.
    if (state != p.keepPitch.load())
        markSourceEdited();
    p.keepPitch.exchange (state);

    if (! p.swellReady.load())
        refreshSwellView();
    else
        p.requestPrintRender (false);
}

void TesselEditor::landAtSourceChanged()
{
    // Unlike length and pitch, this setting asks for no render of its own; the change is stored
    // and then announced through markSettingsChanged.
    tesselProcessor.landAtSource.exchange (landAtSourceToggle.getToggleState());
    markSettingsChanged();
}

//==============================================================================
void TesselEditor::printSwell()
{
    setStatus (statusLine, "Printing...");
    runWindowJob ([] (TesselProcessor& owner) -> std::function<void (TesselEditor&)>
    {
        const auto result = owner.printSwellToSlot();
        return [result] (TesselEditor& editor)
        {
            const juce::File file (result.path);
            // Success alone is not enough: the file is looked for on disk too, so a print that has
            // vanished by now is not offered for dragging or revealing.
            if (! result.succeeded() || ! file.existsAsFile())
            {
                setStatus (editor.statusLine, nothingWrittenText ("print", result.refusal, "Nothing to print"));
                return;
            }
            editor.lastRevealFile = file;
            juce::String text ("Printed - drag it to your DAW");
            // A negative slot means the print was written without landing in a print slot, and the
            // general text stands. Slots count from 0 and are shown from 1, so slot 2 reads as
            // Print Slot 3.
            if (result.slot >= 0)
            {
                text = "Printed to Print Slot " + juce::String (result.slot + 1);
                // A full bank gives up its active print; never without saying so.
                if (result.replacedEarlierPrint)
                    text << " (replaced the print that was there)";
                text << " - drag it to your DAW";
            }
            setStatus (editor.statusLine, text);
            editor.setBank (1);
        };
    });
}

void TesselEditor::exportWav()
{
    setStatus (statusLine, "Exporting...");
    runWindowJob ([] (TesselProcessor& owner) -> std::function<void (TesselEditor&)>
    {
        // Export writes to the library folder, which is also where Reveal goes when it has no
        // file. A file written for dragging goes to the captures folder instead and leaves
        // lastRevealFile alone, so Reveal keeps pointing at the latest print or export.
        const auto result = owner.exportSwellTo (tessel::getLibraryFolder());
        return [result] (TesselEditor& editor)
        {
            const juce::File file (result.path);
            if (! result.succeeded() || ! file.existsAsFile())
            {
                setStatus (editor.statusLine, nothingWrittenText ("export", result.refusal, "Nothing to export"));
                return;
            }
            editor.lastRevealFile = file;
            setStatus (editor.statusLine, "Exported: " + file.getFileName());
        };
    });
}

void TesselEditor::revealLastFile()
{
    // The remembered file may have been moved or deleted since it was written, so it is looked for
    // again at each press.
    const auto target = lastRevealFile != juce::File() && lastRevealFile.existsAsFile() ? lastRevealFile
                                                                                          : tessel::getLibraryFolder();
    revealInFileManager (target);
}

void TesselEditor::revealInFileManager (const juce::File& fileOrFolder)
{
    // A newer reveal replaces one still trying (its helper is stopped; what it started carries on).
    pendingReveal = revealFile ? revealFile (fileOrFolder) : nullptr;
    // Polled once straight away, so a reveal that has already finished or failed is dealt with in
    // the same press.
    showRevealOutcome();
}

void TesselEditor::showRevealOutcome()
{
    if (pendingReveal == nullptr)
        return;
    // The poll does not wait. While the answer is running, pendingReveal is kept and this method
    // has to be called again later. Any other answer ends the reveal, and the folder's name is
    // read before the object is released.
    const auto outcome = pendingReveal->poll();
    if (outcome == tessel::platform::FolderReveal::Outcome::running)
        return;
    if (outcome == tessel::platform::FolderReveal::Outcome::nothingShowsIt)
        // Said on either page: the front page shows it in the preset name line.
        showPresetNotice ("No file manager could show the folder " + pendingReveal->getFolder().getFullPathName());
    pendingReveal.reset();
}

//==============================================================================
juce::File TesselEditor::provideDragFile()
{
    // The file is current while it holds what Print or Export would write now:
    // the same swell (the processor's identity of it, not this window's view
    // of it) with the same edits, filters, level and name.
    if (readyDragFile != juce::File() && readyDragFileKey == tesselProcessor.swellFileKey()
        && readyDragFile.existsAsFile())
        return readyDragFile;

    // Nothing current is written yet: start writing it (once, however often
    // the pointer moves); the drag starts on a move after it lands.
    prepareDragFile();
    // An empty file tells the drag source that there is nothing to drag yet.
    return {};
}

// Reached from the press listeners and from provideDragFile, so it has to put up with being called
// many times during one gesture. It returns at once while a write is under way or when the ready
// file still matches the processor's key.
void TesselEditor::prepareDragFile()
{
    if (dragFileWriting
        || (readyDragFile != juce::File() && readyDragFileKey == tesselProcessor.swellFileKey()
            && readyDragFile.existsAsFile()))
        return;

    // Set before the job is handed over, so that pointer moves arriving in the meantime do not
    // queue further writes.
    dragFileWriting = true;
    setStatus (statusLine, "Writing the swell for dragging...");
    runWindowJob ([] (TesselProcessor& owner) -> std::function<void (TesselEditor&)>
    {
        // The key comes back with the file: it names what the file holds,
        // whatever changed while the write waited for the render thread.
        const auto result = owner.exportSwellTo (tessel::getCapturesFolder());
        return [result] (TesselEditor& editor)
        {
            // Cleared before the result is examined, since a refused write would otherwise block
            // every later attempt.
            editor.dragFileWriting = false;
            if (! result.succeeded())
            {
                editor.readyDragFile = juce::File();
                setStatus (editor.statusLine,
                           nothingWrittenText ("drag", result.refusal, "Nothing to drag - create a swell first"));
                return;
            }
            editor.readyDragFile = juce::File (result.path);
            // File and key are stored together and describe the same write. If a setting changed
            // while the file was being written, this key no longer equals swellFileKey(), and the
            // next request writes a new file instead of handing out the old one.
            editor.readyDragFileKey = result.swellKey;
            setStatus (editor.statusLine, "Swell ready to drag to your DAW");
        };
    });
}
