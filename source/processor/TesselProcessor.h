#pragma once

#include "CaptureBuffer.h"
#include "CaptureTransport.h"
#include "FilterStage.h"
#include "PitchShifter.h"
#include "WidthStage.h"
#include "engines/ColdRack.h"
#include "engines/MagneticDrum.h"
#include "engines/ModernSpace.h"
#include "engines/PedalDigital.h"
#include "engines/PlateVerb.h"
#include "engines/ShimmerVerb.h"
#include "engines/SpringVerb.h"
#include "engines/TapeEcho.h"
#include "engines/TapeWitness.h"
#include "engines/VaultDelay.h"
#include "engines/VelvetHall.h"
#include "vault/SlotRecord.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>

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
    std::atomic<int> swellLength { 0 };
    std::atomic<double> swellSampleRate { 44100.0 };
    std::atomic<bool> pullReshapePending { false };
    std::atomic<bool> swellReady { false };
    std::atomic<bool> swellDirty { true };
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

    std::atomic<bool> renderCancel { false };

    // The rate of the last prepare-to-play; every render, slot and preview uses it.
    std::atomic<double> sampleRate { 44100.0 };

    // Makes a print request: the one shape every caller uses.
    void requestPrintRender (bool playWhenDone);

    //==========================================================================
    // Tail stages, swell render and previews (TesselProcessorRender.cpp,
    // TesselProcessorPreview.cpp).
    // <renders>
    // </renders>

    //==========================================================================
    // Vault slots, audio files, user folders, print and export
    // (TesselProcessorVault.cpp).
    // <vault>
    // </vault>

    //==========================================================================
    // Live preverb (TesselProcessorLive.cpp).
    // <live>
    // </live>

    //==========================================================================
    // State document, vault state and presets (TesselProcessorState.cpp,
    // TesselProcessorPresets.cpp).
    // <state>
    // </state>

private:
    class RenderThread;
    friend class RenderThread;

    void parameterChanged (const juce::String& parameterID, float newValue) override;
    // Render-thread work.
    void checkTempoDrift();
    void buildPrintSwell();
    void rebuildLiveIR();
    void raiseFollowUp (int followUp);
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

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> outputGain;
    std::unique_ptr<RenderThread> renderThread;
    std::shared_ptr<int> aliveToken;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TesselProcessor)
};
