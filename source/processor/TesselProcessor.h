#pragma once

#include "CaptureBuffer.h"
#include "CaptureTransport.h"
#include "ConvolutionSlot.h"
#include "FilterStage.h"
#include "PreviewWorker.h"
#include "ProgressiveTail.h"
#include "RaisedFlag.h"
#include "TailRouting.h"
#include "WidthStage.h"
#include "engines/ColdRack.h"
#include "engines/MagneticDrum.h"
#include "engines/ModernSpace.h"
#include "engines/PedalDigital.h"
#include "engines/PitchShifter.h"
#include "engines/PlateVerb.h"
#include "engines/ShimmerVerb.h"
#include "engines/SpringVerb.h"
#include "engines/TapeEcho.h"
#include "engines/TapeWitness.h"
#include "engines/VaultDelay.h"
#include "engines/VelvetHall.h"
#include "readers/DecodeBudget.h"
#include "vault/SlotRecord.h"
#include "vault/Presets.h"
#include "vault/VaultState.h"
#include "readers/DecodeBudget.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// Which audition the audio thread plays.
enum class PreviewKind : int
{
    none = 0,
    sourceRegion = 1,
    swell = 2,
    forwardTail = 3,
    livePreview = 4
};

// The plug-in's audio processor: host interface, real-time path, and owner of
// everything the plug-in holds (parameters, vault, buffers, render thread).
class TesselProcessor : public juce::AudioProcessor,
                        private juce::AudioProcessorValueTreeState::Listener
{
public:
    TesselProcessor();
    ~TesselProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int) override;
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // Parameters.
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
    void setParameterById (const juce::String& id, float plainValue);
    void pushParametersToHost();
    void setDelayEngineValue (int index, float value);
    void setReverbEngineValue (int index, float value);
    float getOutputDecibels() const;

    int getCaptureMode() const { return captureTransport.captureMode.load(); }
    int getCaptureBars() const { return captureTransport.captureBars.load(); }
    bool getLocatorLock() const { return captureTransport.locatorLock.load(); }
    bool getKeepPitch() const { return keepPitch.load(); }

    // Tempo and lengths.
    double getLiveSwellSeconds() const;
    int getLiveIRLengthSamples() const;
    bool isLiveSwellTooLong() const;
    int getBarLengthSamples() const;
    int getSourceRegionLength() const;
    int getDelayTailSamples() const;
    int getReverbTailSamples() const;
    int getRingoutSamples() const;
    float getSyncedDelayTimeMs() const;


    // Copies the output peak history oldest first (512 values).
    void copyScopeRing (float* destination) const;

    // Latency the live path needs with the current settings (0 with it off).
    int computeLatencySamples() const;
    void updateLatency();

    // Wakes the render thread (any thread).
    void wakeRenderThread();

    juce::AudioProcessorValueTreeState parameterState;

    //==========================================================================
    // Capture.
    CaptureBuffer captureBuffer;
    CaptureTransport captureTransport;

    // Vault.
    std::array<SlotRecord, 8> sourceSlots;
    std::array<SlotRecord, 8> printSlots;
    std::atomic<int> activeSource { 0 };
    std::atomic<int> activePrint { 0 };
    std::atomic<bool> viewingPrint { false };
    std::atomic<int> lastPrintedSlot { -1 };
    std::atomic<bool> slotsChanged { false };
    std::atomic<bool> vaultRestored { false };
    juce::var pendingVault;
    juce::CriticalSection vaultLock;
    std::atomic<bool> restoredTrimPending { false };
    std::atomic<int> restoredSwellTrimIn { 0 };
    std::atomic<int> restoredSwellTrimOut { 0 };
    std::atomic<int> restoredSwellLength { 0 };
    std::atomic<int> trimIn { 0 };
    std::atomic<int> trimOut { 0 };

    // Preview.
    juce::AudioBuffer<float> previewBuffer;
    std::atomic<bool> previewPlaying { false };
    std::atomic<bool> previewStopRequested { false };
    std::atomic<float> previewGain { 0.0f };
    std::atomic<int> previewPosition { 0 };
    std::atomic<int> previewEnd { 0 };
    std::atomic<int> previewKind { (int) PreviewKind::none };

    // Swell, print edit and tail shaping.
    std::atomic<bool> landAtSource { false };
    std::atomic<int> tailType { 0 };
    std::atomic<float> swellLengthBars { 2.0f };
    std::atomic<bool> keepPitch { true };
    std::atomic<float> pull { 0.5f };
    std::atomic<float> tail { 0.35f };
    std::atomic<float> ghost { 0.0f };
    std::atomic<float> damage { 0.0f };
    std::atomic<float> reveal { 1.0f };
    std::atomic<float> width { 0.7f };
    std::atomic<float> ringout { 0.35f };
    std::atomic<float> swellLevel { 0.8f };
    WidthStage widthStage;
    juce::AudioBuffer<float> swellBuffer;
    juce::AudioBuffer<float> rawSwellBuffer;
    juce::AudioBuffer<float> tailBuffer;
    // The swell render stops each tail pass once it holds what the swell and
    // the decay search read, and runs the decay-independent delay once per
    // render. Off, every pass renders the whole tail length: the same swell,
    // only slower (what the render benchmark and tests compare against).
    std::atomic<bool> renderShortcuts { true };
    // With the shortcuts, a render that feeds the delay into the reverb or
    // runs the two side by side runs the delay on a second core, a few
    // thousand frames ahead of the reverb. The same swell either way.
    std::atomic<bool> renderOnSecondCore { true };
    // Tail frames the last swell render ran the engines over, all passes together.
    std::atomic<juce::int64> lastTailFramesRendered { 0 };
    std::atomic<int> swellLength { 0 };
    // Raised under slotMutex whenever the audio in swellBuffer changes (a
    // render, a print loaded for viewing, a pull reshape, a failed build).
    std::atomic<juce::uint64> swellSerial { 0 };
    // What made the swell in swellBuffer (slotMutex): taken from the settings
    // as the render starts, or a viewed print's own recipe.
    tessel::sidecar::Recipe swellRecipe;
    // The audio a swell is made from: a source slot's audio and region, or a
    // viewed print. Equal origins mean the same audio went in; a new source,
    // another slot or region, or another print is another origin.
    struct SwellOrigin
    {
        bool viewedPrint = false;
        int slot = -1;
        juce::uint64 audio = 0;      // the slot's audio generation
        int trimIn = 0, trimOut = 0; // the source region (0 for a print)
        bool operator== (const SwellOrigin& other) const noexcept;
        bool operator!= (const SwellOrigin& other) const noexcept { return ! (*this == other); }
    };
    // What a swell built now would be made from (atomics only: any thread).
    SwellOrigin currentSwellOrigin() const noexcept;
    // The origin, the host's session (hostSessionGeneration) and the
    // settings' session (sessionGeneration) of the swell in swellBuffer
    // (slotMutex), set by the build that made it.
    SwellOrigin swellOrigin;
    juce::uint64 swellHostSession = 0;
    juce::uint64 swellSettingsSession = 0;
    // Where the swell in swellBuffer stands against what is selected now.
    enum class SwellStanding
    {
        current,        // a swell of what is selected, made in this session
        none,           // no swell
        otherSelection, // a swell of another source, region or print
        otherPreset,    // made before a preset replaced the settings
        otherSession    // made before the host replaced the session
    };
    // Callers hold slotMutex.
    SwellStanding swellStanding() const noexcept;
    // Whether a swell of this origin and these sessions would still be
    // current (atomics only: any thread), for a copy taken earlier.
    bool swellStillCurrent (const SwellOrigin& origin, juce::uint64 hostSession, juce::uint64 settingsSession) const noexcept;
    // The last build came out silent (nothing above tessel::swell::silentPeak):
    // it is not kept as a swell.
    std::atomic<bool> lastSwellSilent { false };
    std::atomic<double> swellSampleRate { 44100.0 };
    std::atomic<bool> pullReshapePending { false };
    std::atomic<bool> swellReady { false };
    // Raised by every change that makes the swell stale; a render lowers it
    // only when nothing raised it while the render ran.
    RaisedFlag swellDirty { true };
    std::atomic<bool> swellChanged { false };
    std::atomic<int> tailStart { -1 };
    std::atomic<int> swellLandingSample { 0 };
    std::atomic<int> swellTrimIn { 0 };
    std::atomic<int> swellTrimOut { 0 };
    std::atomic<int> fadeInSamples { 0 };
    std::atomic<int> fadeOutSamples { 0 };
    std::atomic<int> fadeInCurve { 1 };
    std::atomic<int> fadeOutCurve { 0 };
    std::atomic<bool> filterOn { false };
    std::atomic<bool> filterMotion { false };
    std::atomic<float> hpfStart { 20.0f };
    std::atomic<float> hpfEnd { 20.0f };
    std::atomic<float> lpfStart { 20000.0f };
    std::atomic<float> lpfEnd { 20000.0f };
    std::atomic<int> filterSlope { 1 };
    std::atomic<int> filterCurve { 0 };
    std::atomic<int> filterMotionMode { 0 };
    std::atomic<float> filterDrive { 0.25f };
    std::atomic<float> pitchSemis { 0.0f };
    PitchShifter renderShifter;

    // Effect engine selection and knobs.
    std::atomic<int> delayFlavor { 0 };
    std::array<std::atomic<float>, 8> delayValues {};
    std::atomic<bool> delaySync { false };
    std::atomic<int> delayDivision { 3 };
    std::atomic<float> syncedDelayTimeMs { -1.0f };
    TapeEcho tapeEcho;
    PedalDigital pedalDigital;
    MagneticDrum magneticDrum;
    TapeWitness tapeWitness;
    ColdRack coldRack;
    VaultDelay vaultDelay;
    std::atomic<int> reverbFlavor { 0 };
    std::array<std::atomic<float>, 10> reverbValues {};
    VelvetHall velvetHall;
    ModernSpace modernSpace;
    ShimmerVerb shimmerVerb;
    PlateVerb plateVerb;
    SpringVerb springVerb;

    // Live preverb.
    std::atomic<int> activeConvolutionSlot { 0 };
    std::atomic<bool> newIRPending { false };
    std::atomic<int> crossfadePosition { -1 };
    int swapCountdown = -1;
    std::atomic<int> loadedIRLength { -1 };
    int driftCounter = 0;
    juce::AudioBuffer<float> liveScratchA, liveScratchB, pitchedInput;
    PitchShifter liveShifter;
    std::atomic<bool> liveMode { false };
    std::atomic<float> liveWet { 1.0f };
    std::atomic<float> liveDry { 1.0f };
    std::atomic<float> livePitchBlend { 1.0f };
    std::atomic<float> mix { 0.25f };
    std::atomic<int> liveTime { 3 };
    std::atomic<int> liveFeel { 0 };
    std::atomic<float> liveShape { 0.5f };
    std::atomic<float> delayBlend { 0.0f };
    std::atomic<float> reverbBlend { 1.0f };
    std::atomic<float> delaySwellPos { 0.5f };
    std::atomic<float> delayDecay { 0.4f };
    std::atomic<int> delayStereo { 0 };
    juce::AudioBuffer<float> blendBuffer;

    // Output stage.
    std::atomic<float> outHpf { 20.0f };
    std::atomic<float> outLpf { 20000.0f };
    std::atomic<bool> outFilterWet { false };
    OutputFilterStage outputFilters;
    std::atomic<bool> liveIRRebuildRequested { false };
    std::atomic<int> reportedLatency { -1 };
    std::atomic<bool> isPrepared { false };
    std::mutex slotMutex;
    std::array<std::atomic<float>, 512> scopeRing {};
    std::atomic<int> scopeWriteIndex { 0 };
    int scopeSampleCounter = 0;
    float scopePeak = 0.0f;

    // Presets.
    std::atomic<int> currentPreset { 0 };
    std::atomic<bool> presetDirty { false };
    std::atomic<bool> applyingState { false };
    std::atomic<bool> stateApplied { false };

    // Render handshake.
    std::atomic<bool> renderBusy { false };
    std::atomic<bool> printRendering { false };
    std::atomic<bool> printRequested { false };
    std::atomic<bool> printDone { false };
    std::atomic<bool> playWhenRendered { false };

    // The render thread's stop request: every pass of a swell render, a live
    // rebuild and a preview that renders looks at it at least every few
    // milliseconds of its work. Raised for good by the destructor, and by
    // prepare-to-play from before it takes slotMutex until it is done, so
    // neither waits for a render.
    std::atomic<bool> renderCancel { false };
    // Raised once, by the destructor: every job of the render thread and the
    // preview worker (restore, decode, render, preview, print) stops at its
    // next look, so the destructor can wait for them without a time limit.
    std::atomic<bool> closing { false };

    // What stopped the last swell render before its end: none when it ran to
    // its end (or was refused). A stopped render keeps nothing it made: the
    // swell is gone until it is built again, its print-lane markers wait for
    // that build, and no print is reported done. A prepare asks for the render
    // it stopped again once it is done, with the same playback wish.
    enum class RenderStop : int
    {
        none,
        closing,
        prepare
    };
    std::atomic<RenderStop> lastRenderStop { RenderStop::none };

    // Raised before and after the host or a preset replaces the session's
    // settings (applyState, a host restore): a swell render that saw it move
    // keeps nothing it made, so it cannot write into the session that
    // replaced the one it started from.
    std::atomic<juce::uint64> sessionGeneration { 0 };
    // Raised with it only when the host replaces the session (a state it
    // sets): a swell made before belongs to the session that went, and is
    // never written into this one. A preset is no new session: the swell
    // made before it is made again with the preset's settings before it is
    // written, as one of another source is.
    std::atomic<juce::uint64> hostSessionGeneration { 0 };
    // The last swell render was dropped because the session was replaced
    // while it ran (or a vault restore was still waiting).
    std::atomic<bool> lastRenderSuperseded { false };

    // The rate of the last prepare-to-play; every render, slot and preview uses it.
    std::atomic<double> sampleRate { 44100.0 };

    // Makes a print request: the one shape every caller uses.
    void requestPrintRender (bool playWhenDone);

    // Work the window hands to the render thread so that the message thread
    // never waits on slotMutex or a render: writing files, previews that
    // render, slot changes. Jobs run one at a time in the order given, after a
    // waiting print request and before a live rebuild; a job reports back by
    // itself (for example through MessageManager::callAsync holding a weak
    // reference). Jobs still waiting when the processor goes are dropped.
    void runOnRenderThread (std::function<void()> job);
    // Jobs asked for and not yet finished (the window shows them as busy).
    int getPendingWindowJobs() const noexcept { return pendingWindowJobs.load(); }

    //==========================================================================
    // Tail stages, swell render and previews (TesselProcessorRender.cpp,
    // TesselProcessorPreview.cpp).
    // <renders>
    // The processor's engine of a type, nullptr for Off (or unknown).
    DelayMachine* getDelayEngine (int type) noexcept;
    ReverbSpace* getReverbEngine (int type) noexcept;
    // The selected engines with their stored knobs, and the controls the
    // tail stages read, as a render would take them now.
    tessel::tail::StageEngines getSelectedEngines() noexcept;
    tessel::tail::StageControls getStageControls() const;
    // The Time knob shows the synced time the delay stage last ran with.
    void publishSyncedTime (const tessel::tail::StageControls& controls, bool delayRuns) noexcept;

    // Offline tail stages over the selected engines (callers hold slotMutex).
    void applyTailRouting (juce::AudioBuffer<float>& buffer, int numSamples, int tailTypeIndex, double seconds,
                           float decayOverride, float diffuseBoost);
    void applyDelayStage (juce::AudioBuffer<float>& buffer, int numSamples, double seconds, float maxTimeMs,
                          float feedbackBoost);
    void applyReverbStage (juce::AudioBuffer<float>& buffer, int numSamples, double seconds, float decayOverride,
                           float diffuseBoost, float shimmerScale, float preDelayScale);

    // Transposes the first numSamples samples of a one- or two-channel buffer
    // in place with renderShifter, at one constant ratio and with the
    // shifter's delay removed (callers hold slotMutex).
    // stop, when given, ends it early (false).
    bool pitchShiftBuffer (juce::AudioBuffer<float>& buffer, int numSamples, float semitones,
                           const std::atomic<bool>* stop = nullptr);

    // Swell render. renderSwell, copySourceRegion and applyPullShape expect
    // slotMutex to be held by the caller.
    int renderSwell (juce::AudioBuffer<float>& dest, int length);
    // The forward tail a swell render keeps after its landing. The region
    // before it is a slot's at most 60 s, so a tail-sized buffer holds at most
    // 90 s: 90 s x 192000 x 2 channels x 4 bytes = 138,240,000 bytes at 192 kHz.
    static constexpr double maxTailAfterLandingSeconds = 30.0;
    int copySourceRegion (juce::AudioBuffer<float>& dest);
    // Clears dest and copies [start, end) of audio's first audioLength samples
    // to its start (a mono source on every channel); the samples copied.
    static int copyRegion (const juce::AudioBuffer<float>& audio, int audioLength, int start, int end,
                           juce::AudioBuffer<float>& dest);
    void applyPullShape();
    void applyPendingPullShape();
    // Builds the swell on the calling thread; true when a swell is ready after it.
    bool buildSwellNow();
    // Copies the swell under the lock (other threads never read swellBuffer
    // directly); returns its length, 0 when there is none.
    int copySwell (juce::AudioBuffer<float>& dest);

    // Previews. Every start fills previewBuffer under previewFillMutex, which
    // nothing holds for longer than a copy; renders fill buffers of their own
    // first. Lock order: slotMutex, then previewFillMutex.
    void playSourcePreview();
    void playSwellPreview();
    void playForwardPreview();

    // A source region as the window holds it (its own copy of the slot), for
    // the previews that must not wait for slotMutex while a render holds it.
    struct SourceCopy
    {
        std::shared_ptr<const juce::AudioBuffer<float>> audio;
        int length = 0;    // samples of audio that belong to the source
        int start = 0, end = 0; // the region [start, end)
    };
    // Plays the copy's region at once as preview kind 1 (any thread, no slotMutex).
    void playSourcePreview (const SourceCopy& source);
    // Renders the copy's forward tail on the preview worker, with engines of
    // its own, and plays it as kind 3 when done: it never waits for the render
    // thread or slotMutex. A newer start replaces one still rendering; a
    // prepare-to-play meanwhile drops it.
    void startForwardPreview (SourceCopy source);
    bool isForwardPreviewRendering() const noexcept { return previewWorker.isBusy(); }
    std::mutex previewFillMutex;
    // Renders the live preverb over the source region and plays it as preview
    // kind 4. Runs on the render thread; livePreviewCancel (or the processor's
    // own render cancel) stops it between steps without starting anything.
    void previewLiveSwell();
    std::atomic<bool> livePreviewCancel { false };
    int renderForwardPreview (juce::AudioBuffer<float>& dest);
    // What a file written from the swell was made of: its key (see
    // swellFileKey) and the recipe of the swell it came from.
    struct SwellFileFacts
    {
        juce::uint64 key = 0;
        tessel::sidecar::Recipe recipe;
        // The host's session the swell was made in (hostSessionGeneration),
        // and where it stood as it was read.
        juce::uint64 hostSession = 0;
        SwellStanding standing = SwellStanding::none;
        // The prepare-to-play the audio belongs to (livePrepareGeneration)
        // and the rate the swell was made at.
        int prepareGeneration = 0;
        double rate = 0.0;
    };
    // The swell as it is heard and written (trim, fades, filter motion,
    // reveal, damage, width, level); facts, when given, are taken under the
    // same lock as the audio.
    int renderPlaybackBuffer (juce::AudioBuffer<float>& dest, SwellFileFacts* facts = nullptr);
    // Identifies a swell file written now: the swell (swellSerial) and every
    // setting the writer applies to it or names the file after. Equal keys
    // mean equal files; any thread.
    juce::uint64 swellFileKey() const;
    // The current settings as a recipe (what a render started now would use).
    tessel::sidecar::Recipe currentRecipe() const;
    // How much louder the written file's peak is than the kept part of the
    // swell normalised and levelled (what width, fades, reveal, damage, the
    // filters and the soft clip add), measured as each swell is built so the
    // window can draw the swell at the level it is written at. 1 without one.
    std::atomic<float> swellWrittenLift { 1.0f };
    // Measures it for the swell now (callers hold slotMutex); false when stop
    // ended it first (the lift is then left at 1).
    bool measureWrittenLift (const std::atomic<bool>* stop = nullptr);
    bool applyFilterMotion (juce::AudioBuffer<float>& buffer, int numSamples, const std::atomic<bool>* stop = nullptr);
    // Asks the audio thread for its 15 ms fade-out.
    void stopPreview();
    // Kind of the preview playing now, none when silent.
    PreviewKind getPlayingPreviewKind() const;

    // Set by the audio thread while it reads previewBuffer; a preview start
    // waits for it to clear before refilling the buffer.
    std::atomic<bool> previewMixing { false };
    juce::AudioBuffer<float> parallelScratch, stretchScratch;
    // The transposed region the shortcut render's passes start from, and its stages.
    juce::AudioBuffer<float> tailSource;
    tessel::tail::ProgressiveTail progressiveTail;
    // </renders>

    //==========================================================================
    // Vault slots, audio files, user folders, print and export
    // (TesselProcessorVault.cpp).
    // <vault>
    // Slot selection and clearing (message thread; each locks slotMutex).
    // Indexes outside 0..7 are ignored.
    void selectSourceSlot (int index);
    void selectPrintSlot (int index);
    void clearSourceSlot (int index);
    void clearPrintSlot (int index);
    // A slot's name from the published copy of the slots: safe on any thread
    // and never waits for a render (the slots change on the render thread).
    juce::String getSourceSlotName (int index) const;
    juce::String getPrintSlotName (int index) const;
    // The first slot not in use, or -1 (caller holds slotMutex).
    int findFreeSourceSlot() const;
    int findFreePrintSlot() const;
    // The editor's rename: trimmed text into the slot of the given bank.
    // Locks slotMutex (the window calls it from the render thread).
    void renameSlot (bool isPrint, int index, const juce::String& newName);

    // Arms a capture for the source slot active now (message thread): the
    // capture lands there even when another slot is selected while it runs.
    void armCapture();
    // The source slot the armed capture goes to; -1 means the active one.
    std::atomic<int> captureTargetSlot { -1 };

    // What storing a capture did: the slot it went into (-1: nothing was
    // captured, nothing stored) and the WAV written (empty when writing failed;
    // the audio is in the slot all the same).
    struct CaptureStoreResult
    {
        int slot = -1;
        juce::String filePath;
        // Not stored: it started before a host restore replaced the session.
        bool endedByRestore = false;
        bool stored() const { return slot >= 0; }
    };
    // Stores a finished capture in the slot it was armed for (else the active
    // source slot), selects that slot and writes it to the Captures folder.
    CaptureStoreResult captureToSourceSlot();

    // Files decoded since construction: a session costs one decode per slot.
    std::atomic<int> audioFilesDecoded { 0 };
    // Why the last decode of a file ended early: cancelled when its stop
    // request (the processor closing, a newer vault replacing the one being
    // read) ended it; none when it read what it was asked for.
    std::atomic<tessel::DecodeBudget::Stop> lastDecodeStop { tessel::DecodeBudget::Stop::none };
    // Loads a file region into a source slot and selects it; its full path, or
    // empty on failure. The file is decoded before slotMutex is taken, so a
    // slow file holds up neither a render nor the host's prepare-to-play.
    // When the decode budget stopped the load, failureReason (if given)
    // receives the user's words for why; cutAtLimit (if given) tells whether
    // the region was longer than the 60 s a slot keeps; endedEarly (if given)
    // receives the user's words when the file ended before its headers say
    // (empty when it did not).
    // While a session's vault waits to be read back nothing is loaded (its
    // restore would replace it): failureReason receives restoringRefusal.
    juce::String loadSourceFile (int index, const juce::File& file, juce::int64 start, juce::int64 len,
                                 juce::String* failureReason = nullptr, bool* cutAtLimit = nullptr,
                                 juce::String* endedEarly = nullptr);
    static constexpr const char* restoringRefusal = "the session's vault is still being restored";

    // A file decoded at the processor's rate of that moment, not yet in a slot.
    struct DecodedAudio
    {
        juce::AudioBuffer<float> audio;
        int numSamples = 0;
        double rate = 0.0;
        FileFacts facts; // the file as a whole
        juce::String earlyEnd {}; // the user's words when the file ended before its headers say
    };
    // What every decode of a file may spend (its cancel flag is set per
    // decode); tests stand in a slow drive or tighten the allowances, before
    // any file is read (the render thread copies it for each decode).
    tessel::DecodeBudget::Limits decodeLimits;
    // Decodes without any lock; false when the file cannot be read.
    // cancel, when given, stops the decode besides the processor closing.
    bool decodeAudioFile (const juce::File& file, juce::int64 start, juce::int64 len, DecodedAudio& decoded,
                          juce::String* failureReason = nullptr, bool* cutAtLimit = nullptr,
                          const std::atomic<bool>* cancel = nullptr);
    // Puts decoded audio into slot with its file and region (caller holds
    // slotMutex), converting it when the rate changed since it was decoded.
    void storeDecodedAudio (SlotRecord& slot, DecodedAudio&& decoded, const juce::File& file, juce::int64 start,
                            juce::int64 len);
    // Converts decoded audio to rate (no lock needed; nothing when it is at that rate already).
    static void convertDecodedToRate (DecodedAudio& decoded, double rate);
    // Takes slotMutex once convert (rate) has brought what is about to be
    // stored to the rate the lock then finds. The conversion (a long resample
    // of a minute of audio per slot) runs without the lock, so it never holds
    // up the host's prepare-to-play; should a prepare change the rate
    // meanwhile, it runs again at the new one. convert returns false to give
    // up (a stop request): nothing is locked then.
    std::unique_lock<std::mutex> lockSlotsAtCurrentRate (const std::function<bool (double)>& convert);

    // Every store into a slot (load, capture, print, restore, clear, rename,
    // resample) raises its generation, so a file written from a slot can be
    // told from its present content by value, whatever its name and length.
    juce::uint64 getSlotGeneration (bool isPrint, int index) const noexcept;
    // The same for the slot's audio alone: every store but a rename raises it.
    juce::uint64 getSlotAudioGeneration (bool isPrint, int index) const noexcept;

    // Writes audio as a new 24-bit stereo WAV (never over an existing file);
    // the full path, or empty when nothing was written.
    juce::String writeWavFile (const juce::AudioBuffer<float>& audio, int numSamples, double audioRate,
                               const juce::File& folder, const juce::String& baseName);
    // writtenGeneration, when given, receives the slot generation the file holds.
    juce::String exportSlotToWav (int index, bool isPrint, const juce::File& folder,
                                  juce::uint64* writtenGeneration = nullptr);

    // Result of a print: the file, the print slot it went into, and whether
    // that slot held an earlier print (all eight were in use).
    struct PrintResult
    {
        juce::String path;
        int slot = -1;
        bool replacedEarlierPrint = false;
        // Why nothing was written (none when a file was).
        enum class Refusal
        {
            none,
            noSwell,        // no swell could be made, or the file not written
            silent,         // the swell (or what the writer made of it) is silent
            vaultRestoring, // a session's vault waits to be read back
            sessionReplaced, // the session was replaced since the swell was made
            hostPrepared    // the host prepared the plug-in again while the file was made
        };
        Refusal refusal = Refusal::none;
        // swellFileKey of what the file holds.
        juce::uint64 swellKey = 0;
        bool succeeded() const { return path.isNotEmpty(); }
    };
    // Print, Export and Drag write the swell of what is selected now: a swell
    // of another source, region or print is built again first, as when there
    // is none. While a session's vault waits to be read back, or once the
    // session was replaced since the swell was made, nothing is written and
    // the result says why; the session is looked at again under the lock
    // before anything is stored or reported.
    PrintResult printSwellToSlot();
    juce::String exportSwellToCaptures();
    juce::String exportSwellToLibrary();
    // Writes the swell into folder, not into a print slot.
    PrintResult exportSwellTo (const juce::File& folder);
    juce::String renderSwellToFile (const juce::File& folder, const juce::String& baseName, bool storeInPrintSlot);
    // The print slot a new print goes into: the lowest empty one, else the
    // active print (replacing it).
    static int choosePrintSlot (const std::array<SlotRecord, 8>& bank, int activePrintIndex);

    juce::String makeSwellFileName() const;
    juce::String makePrintSlotName() const;

    // The ".tsmeta.json" file beside a written WAV. Failures are silent.
    // The three-argument form describes the current settings (captures); the
    // recipe form the settings that made the audio (prints and exports).
    void writeSidecarMetadata (const juce::File& wavFile, int numSamples, bool isPrint);
    void writeSidecarMetadata (const juce::File& wavFile, int numSamples, bool isPrint,
                               const tessel::sidecar::Recipe& recipe);

private:
    // audioChanged false: only the name changed.
    void noteSlotStored (bool isPrint, int index, bool audioChanged = true) noexcept;
    std::array<std::atomic<juce::uint64>, 16> slotGenerations {};
    std::array<std::atomic<juce::uint64>, 16> slotAudioGenerations {};
    std::atomic<juce::uint64> slotStoreCounter { 0 };
    PrintResult renderSwellToFileInternal (const juce::File& folder, const juce::String& baseName, bool storeInPrintSlot);
    juce::String presetNameForFiles() const;

public:
    // </vault>

    //==========================================================================
    // Live preverb (TesselProcessorLive.cpp).
    // <live>
    // The two convolution stages: one heard, one taking the next response.
    std::array<ConvolutionSlot, 2> convolutionSlots;

    // Swap handshake between the render and audio threads, one word: bit 0 is
    // the active stage, the bits above it the phase. Only the render thread
    // leaves "loading"; only the audio thread starts or ends a crossfade.
    enum LiveSwapPhase : int
    {
        swapIdle = 0,
        swapLoading = 1,     // the render thread owns the idle stage
        swapPending = 2,     // the idle stage holds a new response
        swapCrossfading = 3
    };
    static constexpr int makeSwapState (int phase, int active) noexcept { return phase * 2 + (active & 1); }
    std::atomic<int> liveSwapState { 0 };
    // Bumped by every prepare, so a render finished across one is dropped.
    std::atomic<int> livePrepareGeneration { 0 };
    // Feeds the idle stage every block instead of only while it takes a new
    // response (the output is the same; benchmarks compare the two).
    std::atomic<bool> feedIdleStageAlways { false };

    void prepareLiveStages (double rate, int blockSize);
    // Audio thread: the live path is skipped this block (live off or a preview).
    void pauseLivePath() noexcept;
    // Fills ir (2 channels, the live length) with the live impulse response;
    // callers hold slotMutex.
    void renderLiveImpulse (juce::AudioBuffer<float>& ir);
    // The response's mono-bass step: the side of a stereo ir (first numSamples)
    // loses what lies below liveMonoBassHz (a one-pole high-pass); mono is left alone.
    static constexpr double liveMonoBassHz = 240.0;
    static void makeLiveBassMono (juce::AudioBuffer<float>& ir, int numSamples, double sampleRate) noexcept;
    // Render thread: loads a rendered response into the idle stage (same
    // length) or both stages (new length) and posts the latency update.
    void installLiveImpulse (const juce::AudioBuffer<float>& response, int renderedForGeneration);
    // Asks the message thread to run updateLatency, if the processor still lives then.
    void postLatencyUpdate();

    // Safe to copy from any thread, unlike aliveToken, which the destructor resets.
    std::weak_ptr<int> aliveWeak;

private:
    void resumeLivePath (float ratio) noexcept;
    void publishSwapState (int state) noexcept;
    void runStages (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples, float wet, float dry) noexcept;

    bool livePathRunning = false;
    // The plain part of the pitch blend, delayed like the shifter's output.
    juce::AudioBuffer<float> plainDelayLine;
    int plainDelayWrite = 0;

public:
    // </live>

    //==========================================================================
    // State document, vault state and presets (TesselProcessorState.cpp,
    // TesselProcessorPresets.cpp).
    // <state>
    // The state document (host chunk with the vault; user presets without).
    juce::var buildState (bool includeVault);
    // Reads a state object into the members and pushes every parameter to the
    // host. A var without an object changes nothing.
    void applyState (const juce::var& state);

    // The vault object of the host chunk: the waiting restore when one waits,
    // else built from a copy of the slots (never from the slots themselves
    // off the message thread).
    juce::var saveVaultState();
    juce::var saveSlotsToVar (bool printBank, bool withRouting);
    // Parks the vault in pendingVault and, once the processor is prepared,
    // hands its restore to the render thread: no thread of the host waits for
    // the files to be read, however slow or hostile they are. Until the
    // restore is done a host save returns the parked vault unchanged, and a
    // newer vault scheduled meanwhile replaces it (the older restore stops).
    void scheduleVaultRestore (const juce::var& vault);
    // Restores the parked vault on the calling thread (the render thread's job).
    void applyPendingVaultState();
    // True from a scheduled restore until it is done.
    bool isRestoringVault() const;
    // Slots whose file was missing at the last restore (or since), from the
    // published copy of the slots: safe on any thread while the render
    // thread restores or imports. A file that is there but could not be
    // read is not missing: those slots are described instead, one line each
    // ("Source Slot 2 - \"take.wav\": its drive is too slow").
    int countMissingFileSlots() const;
    juce::StringArray describeUnreadFileSlots() const;
    // The restore itself: every slot's file is decoded first without any
    // lock, then the slots are filled under slotMutex. Any thread but the
    // audio thread, slotMutex not held.
    void restoreVaultState (const juce::var& vault);
    // Refreshes the copy of the slots a host save reads. Call after changing a
    // slot's name, file or region, on the message thread or under slotMutex.
    void publishVaultStateCopy();
    // Queues applyPendingVaultState on the render thread, once.
    void startPendingVaultRestore();
    // What the last restore found, for the window's report: a bit per slot
    // whose file was replaced by another of the same name since the session
    // was saved (sources bits 0-7, prints bits 8-15). Set before vaultRestored.
    std::atomic<int> changedFileSlots { 0 };
    // Raised when a host restore ended a capture that was armed, running or
    // waiting to be stored: it is not stored over the restored vault.
    std::atomic<bool> captureEndedByRestore { false };
    // The user picked another source slot: a region held for a missing file
    // is the session's no longer.
    void releaseHeldRegion();

    // Presets: built-in ones first, then the user's files.
    std::vector<PresetEntry> presetList;
    void rebuildPresetList();
    void rescanUserPresets();
    void loadPreset (int index);
    // Writes the current settings as a user preset and selects it. Returns the
    // file written; an empty File when it could not be written (the preset
    // stays modified and an existing file of that name is left untouched).
    juce::File saveUserPreset (const juce::String& name, const juce::String& category);
    // The file a user preset of this name is saved to (it may exist already).
    juce::File getUserPresetFile (const juce::String& name) const;
    // Deletes a user preset's file. On success the list is rescanned; on
    // failure the list and the current preset stay exactly as they were.
    bool deleteUserPreset (int index);
    void applyDefaultState();
    juce::String getPresetName (int index) const;
    juce::String getPresetCategory (int index) const;
    int getNumPresets() const { return (int) presetList.size(); }
    // Construction: the preset list, then preset 0 applied.
    void initialisePresets();

private:
    void refreshVaultCopyIfIdle();
    // The rename's share of publishVaultStateCopy: only the name changes.
    void publishSlotNameCopy (bool isPrint, int index, const juce::String& name);
    void publishPresetNames();
    juce::String getCurrentPresetNameForSave() const;

    // One bank's slots as a restore reads them back, decoded but not yet stored.
    using RestoredBank = std::array<std::optional<SlotRecord>, 8>;
    // changedFiles receives a bit per slot whose file is no longer the one the
    // session was saved with.
    RestoredBank readSlotsFromVar (const juce::var& items, bool isPrint, int generation, int& changedFiles);
    void restoreVaultState (const juce::var& vault, int generation);
    // Whether a restore of the given generation has been replaced by a newer one.
    bool isRestoreSuperseded (int generation) const noexcept;
    std::atomic<int> vaultRestoreGeneration { 0 };
    std::atomic<bool> vaultRestoreQueued { false };
    // Stops the running restore's decodes: raised (under vaultLock) when a
    // newer vault is scheduled or the processor closes, lowered when a
    // restore takes the vault that waits.
    std::atomic<bool> restoreCancel { false };
    // A render's result and a state application exchange the session under
    // this short lock (never held while rendering or reading files).
    std::mutex sessionMutex;
    void bumpSessionGeneration (bool byHost = false);

    // The region a restored session gave a source whose file is missing, in
    // seconds as the session has it (slot -1: none).
    struct HeldRegion
    {
        int slot = -1;
        double trimInSec = 0.0, trimOutSec = 0.0, tailStartSec = -1.0;
    };
    // The held region while its slot is the active source and still missing;
    // slot -1 otherwise.
    HeldRegion heldRegionOfActiveSource() const;

    // What a host save reads, guarded by its own short lock.
    mutable std::mutex stateCopyMutex;
    HeldRegion heldRegion;
    tessel::vaultstate::BankCopy sourceBankCopy, printBankCopy;
    juce::StringArray presetNamesCopy;


public:
    // </state>

private:
    class RenderThread;
    friend class RenderThread;

    void parameterChanged (const juce::String& parameterID, float newValue) override;
    // Render-thread work.
    void checkTempoDrift();
    void buildPrintSwell();
    // The same for a request taken while the session was the given one (see
    // sessionGeneration): a render of an older session keeps nothing.
    void buildPrintSwell (juce::uint64 session);
    void rebuildLiveIR();
    void raiseFollowUp (int followUp);
    // A swell render that saw renderCancel: it keeps nothing (slotMutex held).
    void dropStoppedRender();
    // The pull shape over the first n samples of the raw swell; false when
    // stop ended it first.
    bool shapePull (int n, const std::atomic<bool>* stop);
    // A prepare raises renderCancel before it takes slotMutex and lowers it
    // before it lets go (unless the processor is closing or another prepare
    // waits), so a render that takes the lock after it runs unstopped.
    void raiseRenderStopForPrepare();
    void lowerRenderStopAfterPrepare();
    std::mutex renderStopMutex; // guards preparesStopping and the raising and lowering of renderCancel
    int preparesStopping = 0;
    // A print render a prepare stopped, and its playback wish: the prepare
    // asks for it again (written under slotMutex).
    std::atomic<bool> printStoppedByPrepare { false };
    std::atomic<bool> stoppedPrintPlayWish { false };
    void markDirty();
    void requestLiveRebuild();
    void resampleVaultForRateChange (double previousRate, double newRate);
    void applyOutputFilters (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;
    void mixPreview (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept;
    void runLivePath (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept;
    void feedScope (const juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept;

    // One mirrored parameter: exactly one of the three pointers is set.
    struct Mirror
    {
        const char* id;
        std::atomic<float>* asFloat = nullptr;
        std::atomic<int>* asInt = nullptr;
        std::atomic<bool>* asBool = nullptr;

        float read() const noexcept;
        void store (float value) const noexcept;
    };
    const Mirror* findMirror (const juce::String& id) const noexcept;
    std::vector<Mirror> mirrors;

    // Render thread: runs the oldest waiting window job; false when none waits.
    bool runNextWindowJob();
    std::mutex windowJobMutex; // guards windowJobs only, never held while a job runs
    std::deque<std::function<void()>> windowJobs;
    std::atomic<int> pendingWindowJobs { 0 };

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> outputGain;
    PreviewWorker previewWorker;
    std::unique_ptr<RenderThread> renderThread;
    std::shared_ptr<int> aliveToken;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TesselProcessor)
};
