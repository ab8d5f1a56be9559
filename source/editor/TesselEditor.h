#pragma once

#include "ControlFollower.h"
#include "EditorKit.h"
#include "ui/DragOutZone.h"
#include "ui/EvidenceScope.h"
#include "ui/LiveScope.h"
#include "ui/SlotButton.h"
#include "ui/SwellCanvas.h"
#include "ui/VelmarLNF.h"
#include "ui/WaveformCanvas.h"
#include "platform/FileManagerReveal.h"
#include "processor/TesselProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>


// The plug-in window. Every control lives on one of two pages (the front
// panel and the vault page) inside a content component laid out at the design
// size 1320 x 752 and scaled to the window as a whole.
//
// The implementation is split by concern; each block of declarations below
// names the file that holds its bodies.
class TesselEditor : public juce::AudioProcessorEditor,
                     public juce::DragAndDropContainer,
                     public juce::FileDragAndDropTarget,
                     public juce::TextDragAndDropTarget,
                     public juce::Timer
{
public:
    explicit TesselEditor (TesselProcessor& owner);
    ~TesselEditor() override;

    static constexpr int designWidth = 1320;
    static constexpr int designHeight = 752;

    // The capture mode names and fallback bar counts the capture block offers.
    static const juce::StringArray CaptureModeNames;
    static const juce::Array<int> FallbackBarCounts;

    // A page of the window: draws what its painter function draws.
    class PagePanel : public juce::Component
    {
    public:
        PagePanel() = default;
        std::function<void (juce::Graphics&)> onPaint;
        void paint (juce::Graphics& g) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PagePanel)
    };

    // The header's menu button: three amber bars on the ordinary background.
    class HamburgerButton : public juce::TextButton
    {
    public:
        HamburgerButton() : juce::TextButton (juce::String()) {}
        void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HamburgerButton)
    };

    //==========================================================================
    // Window, pages and construction (TesselEditor.cpp)
    void showPage (int page);
    int getShownPage() const noexcept { return (int) shownPage; }
    // (more window members below)

    //==========================================================================
    // Layout (EditorLayout.cpp)
    void resized() override;
    // (more layout members below)

    //==========================================================================
    // Painting (EditorPainting.cpp)
    void paint (juce::Graphics& g) override;
    // (more painting members below)

    //==========================================================================
    // Utility menu (EditorUtilityMenu.cpp)
    void showUtilityMenu();
    // The menu showUtilityMenu shows; each item carries its own action.
    juce::PopupMenu createUtilityMenu();
    // (more utility menu members below)

    //==========================================================================
    // Delay machine and reverb space controls (EditorEngineControls.cpp)
    void configureDelayKnobs (int flavour, bool applyDefaults);
    void configureReverbKnobs (int flavour, bool applyDefaults);
    // Value text of the delay SWELL knob: "Ride", "Early", "Mid" or "Bloom".
    static juce::String swellPositionText (double value);
    // The division index (0..8) whose note at this tempo lies nearest to a
    // time in ms; the longer note wins a tie; current when nothing is finite.
    static int nearestDelayDivision (double timeMs, double bpm, int current);
    // (more engine control members below)

    //==========================================================================
    // Live preverb, global filters and mix (EditorLiveControls.cpp)
    // PREVIEW LIVE: stops a playing live preview, cancels one that renders, or
    // hands a new render to the render thread.
    void togglePreviewLive();
    bool isLivePreviewRendering() const noexcept { return livePreviewRendering; }
    static juce::String liveTimeText (double value);
    static juce::String liveShapeText (double value);
    static juce::String frequencyText (double value);
    // (more live control members below)

    //==========================================================================
    // Tail knobs, pitch, tail type and the FILTER block (EditorTailControls.cpp)
    void updateTailTypeText();
    void updateFilterControls();
    void syncTailKnobs();
    static juce::String pitchText (double value);
    static juce::String swellLevelText (double value);
    static double swellLevelFromText (const juce::String& text);
    static juce::String ringoutText (double value);
    // The flow line: what the swell runs through for this tail type with
    // these engines on (an Off engine's fallback said so).
    static juce::String tailTypeFlowText (int tailTypeIndex, bool delayOn, bool reverbOn);
    // (more tail control members below)

    //==========================================================================
    // Preset bar and the whole-editor refresh (EditorPresets.cpp)
    void rebuildPresetMenu();
    void syncControlsFromProcessor();
    void updatePresetName();
    void onSavePresetResult (int result);
    // Moves every control that shows a host parameter or a capture setting to
    // the processor's value where that changed behind the control's back,
    // without notification and never marking the preset changed; a control the
    // user is working, or whose own change is still on its way, is left alone.
    // The refresh timer calls it every tick.
    void followProcessorValues();
    void stepPreset (int direction);
    void resetToDefaultSound();
    void deleteCurrentPreset();
    void showSavePresetDialog();
    // Asks one question with a confirming and a "Cancel" button in the
    // editor's dialog holder, shown inside the window; onConfirm runs only on
    // the confirming button (Return), never after the editor has gone.
    void askToConfirm (const juce::String& title, const juce::String& question, const juce::String& confirmText,
                       std::function<void()> onConfirm);
    // Asks for a name in the editor's dialog holder: the field starts with
    // initialName selected and holds the keyboard focus; Return confirms
    // (result 1), Escape cancels (0). onResult never runs after the editor has gone.
    void showNameDialog (const juce::String& title, const juce::String& message, const juce::String& initialName,
                         const juce::String& confirmText, std::function<void (TesselEditor&, int)> onResult);
    // (more preset members below)

    //==========================================================================
    // Source and print lanes, scopes, fades (EditorLanes.cpp)
    void refreshSourceView();
    void refreshWaveform();
    void setSelection (int a, int b);
    void updateSelectionLabel (int a, int b);
    juce::String formatPosition (int sample) const;
    void refreshSwellView();
    void refreshPrintStatus();
    void refreshFadeControls();
    void resetFades (bool resetIn, bool resetOut);
    // A fade field's text became fadeIn's (or fade-out's) length.
    void applyFadeTextEdit (bool fadeIn);
    void showFadeMenu (int which);
    void updateHint();
    void updateEvidenceScope();
    void markSettingsChanged();
    void markSourceEdited();
    // The print lane forgets its swell (the stored swell is untouched).
    void clearPrintView();

    // Work for the render thread: it may take slotMutex, render or write
    // files there, and returns what the window does with the result; that runs
    // on the message thread, and only while the editor still exists.
    using WindowJob = std::function<std::function<void (TesselEditor&)> (TesselProcessor&)>;
    void runWindowJob (WindowJob work);
    // Runs `take` with slotMutex held: at once when the lock is free, else on
    // the render thread. The message thread never waits for the lock.
    void readUnderSlotLock (WindowJob take);
    // (more lane members below)

    //==========================================================================
    // Render, audition, print and export commands (EditorCommands.cpp)
    void createSwell();
    void playSwell();
    void playSource();
    void auditionTail();
    void swellLengthChanged();
    void keepPitchChanged();
    void landAtSourceChanged();
    void printSwell();
    void exportWav();
    void revealLastFile();
    // The drag-out file of the current swell: the one written last while it is
    // still current, else none (a write starts, and the drag can start once it lands).
    juce::File provideDragFile();
    void prepareDragFile();
    // Starts showing a file or folder in the desktop's file manager; tests replace it.
    std::function<std::unique_ptr<tessel::platform::FolderReveal> (const juce::File&)> revealFile;
    // Reveals through revealFile and, when nothing can show it, says so with
    // the folder's path (on the next refresh tick when the answer takes time).
    void revealInFileManager (const juce::File& fileOrFolder);
    // (more command members below)

    //==========================================================================
    // Vault slots, banks and slot menus (EditorVaultSlots.cpp)
    void refreshSlotList();
    void selectSlot (int slot);
    void clearSlot (int slot, bool isPrint);
    void showSlotMenu (int slot);
    // The slot menu's items, each carrying its action.
    juce::PopupMenu buildSlotMenu (int slot);
    void onRenameSlotResult (int result);
    void setBank (int bank);
    void showRenameDialog();
    // (more vault slot members below)

    //==========================================================================
    // Refresh timer (EditorTimer.cpp)
    void timerCallback() override;
    // What the status line says when a host restore ended a capture.
    static constexpr const char* captureEndedByRestoreText =
        "Capture stopped - the host loaded a session; nothing was stored";
    bool isDelayAudible() const;
    bool isReverbAudible() const;
    static juce::String formatBarBeat (double positionInQuarterNotes, int numerator, int denominator);
    // Whether the window shows work in progress: a swell render, or work it
    // handed to the render thread.
    bool isWindowBusy() const;
    // A swell render is asked for or runs (a live response render is not one).
    bool isSwellRendering() const;
    // (more timer members below)

    //==========================================================================
    // Capture controls (EditorCapture.cpp)
    void onCaptureModeClicked (int buttonIndex);
    void onFallbackBarsClicked (int buttonIndex);
    void onCaptureButtonClicked();
    // The mode and fallback buttons that show a capture mode and bar count.
    static int captureModeButtonFor (int captureMode);
    static int fallbackBarButtonFor (int captureBars);
    // (more capture members below)

    //==========================================================================
    // Import and drop (EditorImport.cpp)
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;
    bool isInterestedInTextDrag (const juce::String& text) override;
    void textDropped (const juce::String& text, int x, int y) override;
    void importFiles (const juce::StringArray& files, int targetSlot);
    void importOneFile (const juce::File& file);
    static juce::StringArray extractDroppedAudioPaths (const juce::String& text);
    int importHostClipXml (const juce::String& text);
    static juce::String findXmlTagValue (const juce::String& text, const juce::String& tag);
    static juce::String decodeXmlEntities (const juce::String& text);
    // The Import Audio chooser's completion: the file chosen (empty: cancelled).
    void importChosenFile (const juce::File& file);
    // Where the Import Audio chooser opens.
    juce::File getImportStartFolder() const;
    // The longest dropped text looked at; anything longer is refused unread.
    static constexpr int maxDroppedTextLength = 1 << 20;
    // At most this many paths or clip elements are taken from one text drop.
    static constexpr int maxDroppedEntries = 64;
    // (more import members below)

private:
    //==========================================================================
    // Window, pages and construction (TesselEditor.cpp)
    void setUpWindowControls();
    void setUpKnobDefaults();
    void assignComponentsToPages();
    // (more private window members below)

    //==========================================================================
    // Layout (EditorLayout.cpp)
    void layoutFrontPage();
    void layoutVaultPage();
    // (more private layout members below)

    //==========================================================================
    // Painting (EditorPainting.cpp)
    void paintFrontPage (juce::Graphics& g);
    void paintVaultPage (juce::Graphics& g);
    void drawSectionTag (juce::Graphics& g, juce::Rectangle<int> captionArea, const juce::String& caption,
                         const juce::Component& control, const juce::Component& controlCaption,
                         const juce::String& tag, int tagWidth);
    // (more private painting members below)

    //==========================================================================
    // Utility menu (EditorUtilityMenu.cpp)
    void setUpUtilityControls();
    // (more private utility menu members below)

    //==========================================================================
    // Delay machine and reverb space controls (EditorEngineControls.cpp)
    void setUpEngineControls();
    void onDelayKnobChanged (int index);
    // (more private engine control members below)

    //==========================================================================
    // Live preverb, global filters and mix (EditorLiveControls.cpp)
    void setUpLiveControls();
    void onLivePreviewFinished (bool cancelled);
    void showAllWetCaption (bool wetOnly);
    // A live preview render waits or runs on the render thread.
    bool livePreviewRendering = false;
    // (more private live control members below)

    //==========================================================================
    // Tail knobs, pitch, tail type and the FILTER block (EditorTailControls.cpp)
    void setUpTailControls();
    // (more private tail control members below)

    //==========================================================================
    // Preset bar (EditorPresets.cpp)
    void setUpPresetControls();
    void savePresetNamed (const juce::String& name);
    // Tells the user about a preset action (or anything else the front page
    // must say) in the status line and, for a few seconds, in the preset name line.
    void showPresetNotice (const juce::String& text);
    juce::String presetNotice;
    juce::uint32 presetNoticeUntil = 0;
    // Registers the controls followProcessorValues keeps in step.
    void setUpFollowedControls();
    // (more private preset members below)

    //==========================================================================
    // Source and print lanes, scopes, fades (EditorLanes.cpp)
    void setUpLaneControls();

public:
    // Take the window's copies into the lanes (message thread).
    void installSourceCopy (std::shared_ptr<const juce::AudioBuffer<float>> audio, int slot, int count, double rate,
                            bool selectWholeSource);
    void installSwellCopy (std::shared_ptr<const juce::AudioBuffer<float>> audio, int length, double rate);

private:
    void applyCurveBoxes();
    double swellRateOrDefault() const;
    // The gain the writer gives the swell shown (its normalising and Level),
    // and the print lane drawn at it.
    float writtenSwellGain() const;
    void showSwellAtWrittenLevel();

    // The window's own copies of what the lanes and scopes draw, taken under
    // slotMutex, so no render rewrites a buffer while it is drawn.
    std::shared_ptr<const juce::AudioBuffer<float>> sourceCopy;
    int sourceCopySlot = -1;
    int sourceCopyLength = 0;
    double sourceCopyRate = 0.0;
    std::shared_ptr<const juce::AudioBuffer<float>> swellCopy;
    int swellCopyLength = 0;
    double swellCopyRate = 44100.0;
    // (more private lane members below)

    //==========================================================================
    // Render, audition, print and export commands (EditorCommands.cpp)
    void setUpCommandControls();
    TesselProcessor::SourceCopy sourceRegionCopy() const;
    void applyLengthOrPitchChange (bool changed);

    // The drag-out file written last and the processor's key of what it holds.
    juce::File readyDragFile;
    juce::uint64 readyDragFileKey = 0;
    bool dragFileWriting = false;
    // The reveal whose answer the refresh timer waits for.
    std::unique_ptr<tessel::platform::FolderReveal> pendingReveal;
    void showRevealOutcome();
    // A press on the drag-out strip or the print lane starts the file early.
    std::unique_ptr<juce::MouseListener> dragPressListener, printPressListener;
    // A text longer than the status lines (a long file name) shrinks to fit and
    // shows whole as the line's tooltip.
    std::unique_ptr<editorkit::FitTextToLine> statusLineFit, frontStatusLineFit;
    // (more private command members below)

    //==========================================================================
    // Vault slots, banks and slot menus (EditorVaultSlots.cpp)
    void setUpVaultSlotControls();

public:
    // What the slot list shows of one slot, copied under slotMutex.
    struct SlotSummary
    {
        juce::String name;
        int status = 0;
        int numSamples = 0;
        double sampleRate = 0.0;
        bool fileUnread = false; // status 4 for a file that is there but could not be read
    };
    std::array<SlotSummary, 8> sourceSummaries, printSummaries;

private:
    void showSlotList();
    // The slot the open rename dialog was opened for.
    int renameTargetBank = 0;
    int renameTargetIndex = -1;
    // Slot files written for dragging, by bank * 8 + slot, with the slot
    // generation each holds (a file is offered only while its slot still has it).
    std::array<juce::File, 16> readySlotFiles;
    std::array<juce::uint64, 16> readySlotGenerations {};
    std::array<bool, 16> slotFileWriting {};
    juce::File provideSlotDragFile (int slot);
    // (more private vault slot members below)

    //==========================================================================
    // Refresh timer (EditorTimer.cpp)
    void showTransport();
    void showLiveView();
    void showSectionState();
    void showLiveStatus();
    void followSyncedDelayTime();
    void showCaptureState();
    void showPreviewState();
    void showFilterSweep (int previewKindShown);
    // The lane and Create Swell show a stale swell; the status line says so
    // too unless it holds a newer report (an import's), which stays.
    void showSettingsChanged (bool sayOnStatusLine = true);
    void takeStateApplied();
    void takeVaultRestored();
    // The status text of a finished restore: the missing files, then any file
    // replaced since the session was saved and a capture the restore ended.
    juce::String describeVaultRestore() const;
    void takeCaptureEndedByRestore();
    void showBusyState();
    void takePrintDone();
    void showPrintDone();
    // What a restore found that needs saying while the print it asked to view
    // is still loading; said again with that print's own text.
    juce::String restoreReportForPrint;
    bool captureEndedByRestoreShown = false;
    void queuePullReshape();
    void takeCapture();
    void finishSwellAudition (bool started, const juce::String& made);
    // A status text true only while a preview of one kind plays, and the one
    // it gives way to when that preview ends (checked every tick).
    void showWhilePreviewPlays (PreviewKind kind, const juce::String& text, const juce::String& afterwards);
    void showWhileSwellPlays (const juce::String& text, const juce::String& afterwards);
    void showPreviewEnded();
    juce::String statusWhilePreviewPlays, statusAfterPreviewPlayed;
    PreviewKind statusPreviewKind = PreviewKind::none;
    // Set while a pull reshape waits on the render thread (shared with the job,
    // which may outlive the window).
    std::shared_ptr<std::atomic<bool>> pullReshapeQueued = std::make_shared<std::atomic<bool>> (false);
    // (more private timer members below)

    //==========================================================================
    // Capture controls (EditorCapture.cpp)
    void setUpCaptureControls();
    void finishCaptureStore (int storedSlot, const juce::String& writtenFile, bool reachedLimit,
                             bool endedByRestore = false);
    // A finished capture is being stored; a new one must not overwrite the
    // capture record before it is.
    bool captureStorePending = false;
    // (more private capture members below)

    //==========================================================================
    // Import and drop (EditorImport.cpp)
    void setUpImportControls();
    void connectImportDropTargets();
    void launchImportChooser();

    // One file (or a region of it) to load into a source slot.
    struct ImportItem
    {
        juce::File file;
        juce::int64 start = 0, length = 0;
    };
    // Where the loads go and how the result is worded.
    enum class ImportRoute
    {
        chosenFile, // the chooser: the active slot when empty, else a free one
        freeSlots,  // fill free source slots in order
        oneSlot,    // the first file into one given source slot
        hostClip    // free slots with regions; the fallback paths when none loads
    };
    struct ImportPlan
    {
        ImportRoute route = ImportRoute::freeSlots;
        std::vector<ImportItem> items;
        std::vector<ImportItem> fallback;
        int targetSlot = -1;
    };
    struct ImportOutcome
    {
        ImportRoute route = ImportRoute::freeSlots;
        int loaded = 0, skipped = 0;
        int firstSlot = -1;
        juce::File firstFile;
        int replacedSlot = -1; // a slot whose earlier audio the import replaced
        int cutAtLimit = 0;    // files of which only the first 60 s were kept
        int endedEarly = 0;    // files that ended before their headers say
        juce::String earlyEnd; // the loader's words for the first of them
        juce::String failure;  // why the first failed load was stopped, when the decoder's budget did it
    };
    // Hands the loads to the render thread; the outcome comes back to finishImport.
    void startImport (ImportPlan plan);
    static ImportOutcome runImportPlan (TesselProcessor& processor, const ImportPlan& plan);
    void finishImport (const ImportOutcome& outcome);
    // The paths a dropped text names; with mustExist false only the text is
    // read (no file system access), for deciding interest while hovering.
    static juce::StringArray collectDroppedAudioPaths (const juce::String& text, bool mustExist);
    static std::vector<ImportItem> collectHostClipItems (const juce::String& text);
    // (more private import members below)

    //==========================================================================
    // Members, in construction order. Tests reach the controls through their
    // component IDs, never through these names.
public:
    TesselProcessor& tesselProcessor;

    juce::Component contentComponent;
    PagePanel frontPage;
    PagePanel vaultPage;

    Velmar::VelmarLNF lookAndFeel;
    juce::Image headerImage;

    juce::uint8 shownPage = 0; // 0 front panel, 1 vault page
    int sectionStateCache = -1;

    // Front: 0 header, 1 scope, 2 reverb, 3 delay, 4 output; vault: 5 banks,
    // 6 source and swell, 7 tail and filter.
    std::array<juce::Rectangle<int>, 8> sectionBounds;

    EvidenceScope evidenceScope;

    juce::TextButton openVaultButton { "OPEN\nFENNICK VAULT" };
    juce::TextButton closeVaultButton { "CLOSE VAULT" };
    HamburgerButton hamburgerButton;

    // Capture.
    juce::OwnedArray<juce::TextButton> captureModeButtons;
    juce::OwnedArray<juce::TextButton> fallbackBarButtons;
    juce::Label transportLine;
    juce::Label locatorLine;
    juce::Label fallbackCaption { {}, "fallback" };
    juce::TextButton captureButton { "Capture" };
    juce::ToggleButton locatorLockToggle { "Locator Lock" };

    // Commands.
    juce::TextButton printButton { "Print" };
    juce::TextButton playSwellButton { "Play Swell" };
    juce::TextButton playSourceButton { "Play Source" };
    juce::TextButton revealButton { "Reveal" };
    juce::ToggleButton landAtSourceToggle { "Land at Source" };
    juce::File lastRevealFile;
    juce::File lastImportFolder;
    juce::Label swellLengthCaption { {}, "Swell" };
    juce::ComboBox swellLengthBox;
    juce::ToggleButton keepPitchToggle { "Keep Pitch" };
    juce::TextButton createSwellButton { "Create Swell" };

    bool settingsChangedShown = false;
    bool filterSweepShown = false;
    bool busyShown = false;

    juce::Label tailTypeCaption { {}, "TAIL TYPE" };
    juce::ComboBox tailTypeBox;
    juce::Label flowText;
    juce::TextButton auditionTailButton { "Audition Tail" };
    juce::TextButton exportWavButton { "Export WAV" };
    juce::TextButton importAudioButton { "Import Audio" };
    juce::Label advancedCaptureCaption { {}, "ADVANCED CAPTURE  (DAW)" };
    DragOutZone dragOutZone;
    std::unique_ptr<juce::FileChooser> importChooser;

    // Pitch.
    juce::Label pitchCaption { {}, "PITCH" };
    juce::Slider pitchKnob;
    juce::TextButton pitchDownButton { "-" };
    juce::TextButton pitchUpButton { "+" };
    juce::Label pitchBlendCaption { {}, "BLEND" };
    juce::Slider pitchBlendKnob;

    // Delay machine.
    juce::Label delayFlavourCaption { {}, "FLAVOR" };
    juce::ComboBox delayFlavourBox;
    juce::Label delaySyncCaption { {}, "SYNC" };
    juce::ToggleButton delaySyncToggle { juce::String() };
    juce::Label delayDivisionCaption { {}, "DIVISION" };
    juce::ComboBox delayDivisionBox;
    juce::Label delayStereoCaption { {}, "STEREO" };
    juce::ComboBox delayStereoBox;
    juce::Label delayBlendCaption { {}, "BLEND" };
    juce::Slider delayBlendKnob;
    juce::Label delaySwellCaption { {}, "SWELL" };
    juce::Slider delaySwellKnob;
    juce::Label delayDecayCaption { {}, "DECAY" };
    juce::Slider delayDecayKnob;
    juce::OwnedArray<juce::Slider> delayKnobs;
    juce::OwnedArray<juce::Label> delayKnobCaptions;

    // Live preverb, global filters and mix.
    juce::ToggleButton livePreverbToggle { "LIVE PREVERB" };
    juce::Label liveWetCaption { {}, "WET" };
    juce::Slider liveWetKnob;
    juce::Label liveStatusLine;
    juce::TextButton previewLiveButton { "PREVIEW LIVE" };
    juce::Label liveTimeCaption { {}, "TIME" };
    juce::Slider liveTimeKnob;
    juce::Label liveFeelCaption { {}, "FEEL" };
    juce::ComboBox liveFeelBox;
    juce::Label liveShapeCaption { {}, "SHAPE" };
    juce::Slider liveShapeKnob;
    juce::Label globalHpfCaption { {}, "HPF" };
    juce::Slider globalHpfKnob;
    juce::Label globalLpfCaption { {}, "LPF" };
    juce::Slider globalLpfKnob;
    juce::TextButton allWetButton { "ALL" };
    juce::Label mixCaption { {}, "MIX" };
    juce::Slider mixKnob;

    // Reverb space.
    juce::Label reverbFlavourCaption { {}, "FLAVOR" };
    juce::ComboBox reverbFlavourBox;
    juce::Label reverbBlendCaption { {}, "BLEND" };
    juce::Slider reverbBlendSlider;
    juce::OwnedArray<juce::Slider> reverbKnobs;
    juce::OwnedArray<juce::Label> reverbKnobCaptions;

    // Vault banks and slots.
    int currentBank = 0; // 0 source slots, 1 print slots
    juce::TextButton sourceSlotsTab { "Source Slots" };
    juce::TextButton printedSwellsTab { "Printed Swells" };
    juce::OwnedArray<SlotButton> slotButtons;
    juce::TextButton discardEvidenceButton { "Discard Evidence" };
    juce::TextButton renameButton { "Rename" };

    juce::TooltipWindow tooltipWindow { this, 700 };

    // Tail-shaping knobs: Pull, Tail, Ghost, Damage, Reveal, Width, Level, Ringout.
    juce::OwnedArray<juce::Slider> tailKnobs;
    juce::OwnedArray<juce::Label> tailKnobCaptions;

    // Preset bar.
    juce::ComboBox presetBox;
    juce::TextButton previousPresetButton { "<" };
    juce::TextButton nextPresetButton { ">" };
    juce::TextButton savePresetButton { "Save As" };
    juce::TextButton deletePresetButton { "Del" };
    juce::TextButton resetPresetButton { "Reset" };
    juce::Label presetNameLine;
    std::unique_ptr<juce::AlertWindow> dialog;

    juce::Label statusLine { {}, "Ready" };
    // The status line's text, shown on the front panel as well.
    juce::Label frontStatusLine;

    // Lanes, scopes and the print edit row.
    juce::Label selectionLine;
    WaveformCanvas sourceLane;
    LiveScope liveScope;
    bool liveViewEnabled = false;
    juce::TextButton liveViewButton { "LIVE VIEW" };
    juce::Label sourceLaneCaption { {}, "1  SOURCE   (DRAG AUDIO IN)" };
    juce::Label printLaneCaption { {}, "2  PRINTED SWELL   (3  DRAG TO DAW)" };
    SwellCanvas printLane;
    juce::Label printStatusLine;
    juce::Label snapCaption { {}, "Snap" };
    juce::ComboBox snapBox;
    juce::TextButton zoomOutButton { "-" };
    juce::TextButton zoomInButton { "+" };
    juce::TextButton fitButton { "Fit" };
    juce::Label fadeInCaption { {}, "Fade In" };
    juce::Label fadeInField;
    juce::ComboBox fadeInCurveBox;
    juce::Label fadeOutCaption { {}, "Out" };
    juce::Label fadeOutField;
    juce::ComboBox fadeOutCurveBox;
    juce::TextButton fadeResetButton { "Reset" };

    // FILTER block of the vault page.
    juce::Label filterCaption { {}, "FILTER" };
    juce::ToggleButton filterToggle { "Filter" };
    juce::ToggleButton motionToggle { "Motion" };
    juce::Label slopeCaption { {}, "Slope" };
    juce::ComboBox slopeBox;
    juce::Label curveCaption { {}, "Curve" };
    juce::ComboBox curveBox;
    juce::ComboBox modeBox;
    juce::Label filterHpfCaption { {}, "HPF" };
    juce::Slider filterHpfKnob;
    juce::Label filterHpfEndCaption { {}, "HPF End" };
    juce::Slider filterHpfEndKnob;
    juce::Label filterLpfCaption { {}, "LPF" };
    juce::Slider filterLpfKnob;
    juce::Label filterLpfEndCaption { {}, "LPF End" };
    juce::Slider filterLpfEndKnob;
    juce::Label charCaption { {}, "Char" };
    juce::Slider charKnob;

    // Keeps the controls above in step with the processor (set up last, gone first).
    ControlFollower controlFollower;

private:
    // Every slider that carries the editor's look-and-feel explicitly.
    std::vector<juce::Slider*> allSliders();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TesselEditor)
};
