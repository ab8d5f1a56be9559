#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>

// One live-preverb convolution stage: a zero-latency partitioned convolution,
// a dry path delayed by exactly the latency the plug-in reports, wet and dry
// gains that glide across each block, and a soft clip of the sum.
//
// The response is played in two parts: its start through the framework's
// zero-latency non-uniform convolution, the rest through a uniform one with
// long partitions (far fewer spectra to multiply per sample), whose latency is
// made up by leading zeros in its part so that it sounds exactly in place.
//
// Threads: prepare runs while the host is not processing; loadImpulseResponse
// on the render thread; everything else on the audio thread. The framework's
// loader may not be called while another thread processes, so a response is
// parked here and handed to the framework by the next process call.
class ConvolutionSlot
{
public:
    ConvolutionSlot();
    ~ConvolutionSlot();

    void prepare (double sampleRate, int blockSize, int channels, int shifterDelay, int expectedIRLength);

    // Render thread. A response that was parked but not yet taken is replaced.
    void loadImpulseResponse (const juce::AudioBuffer<float>& ir, double irSampleRate);

    // Audio thread: io in place; convolutionInput is the signal to convolve
    // (io itself when it does not cover the block).
    void process (juce::AudioBuffer<float>& io, float wetGain, float dryGain,
                  const juce::AudioBuffer<float>* convolutionInput) noexcept;

    // Audio thread: keeps only the dry line in step with io while the
    // convolution rests (the stage is not heard), so its dry path is coherent
    // whenever it is heard again.
    void advanceDryLine (const juce::AudioBuffer<float>& io, int numSamples, float wetGain, float dryGain) noexcept;

    // Audio thread: forgets all history (dry line and convolution), keeping the
    // loaded response.
    void reset() noexcept;

    // Audio thread: true while a parked or freshly handed response still has to
    // reach the framework, which happens only while the stage is processed.
    bool needsFeeding() const noexcept;

    // True once both parts of the framework play the latest response handed
    // to this stage.
    bool hasInstalledLatestResponse() const noexcept
    {
        return latestInstalled.load() && responsesTaken.load() == responsesPosted.load();
    }

    int getDryDelaySamples() const noexcept { return dryDelaySamples.load(); }
    int getDryLineLength() const noexcept { return dryDelay.getNumSamples(); }
    bool isReady() const noexcept { return ready.load(); }

    // Wet path kept silent after the first response arrives while the framework
    // still crossfades from its placeholder unit impulse, then faded in.
    int getWetMuteSamples() const noexcept { return wetMuteSamples; }
    static constexpr int wetFadeInSamples = 256;
    // The framework's own crossfade when it switches responses.
    static constexpr double frameworkCrossfadeSeconds = 0.05;
    static constexpr int headSize = 2048;
    // Partition of the long-block part (its latency, rounded as the framework
    // does), and where the response is split at the least.
    static constexpr int tailBlockSize = 16384;
    static constexpr int minimumSplit = 16384;
    int getSplitPoint() const noexcept { return splitPoint; }

private:
    enum Handoff : int
    {
        handoffEmpty,
        handoffWriting, // render thread fills incomingResponse
        handoffParked,  // waiting for the audio thread
        handoffTaking   // audio thread moves it into the framework
    };

    // One framework convolution with its half of the hand-over: the buffer the
    // render thread fills and the lengths that tell when it plays.
    struct Part
    {
        template <typename Mode>
        Part (const Mode& mode, juce::dsp::ConvolutionMessageQueue& queue) : convolution (mode, queue)
        {
        }

        // Audio thread: hands `incoming` to the framework with 0..2 of its
        // spare trailing zeros, picking a length that neither the playing
        // response nor one still on its way has.
        void handOver (double rate, int numChannels) noexcept;
        bool playsExpected() const noexcept { return convolution.getCurrentIRSize() == expectedSize; }

        juce::dsp::Convolution convolution;
        juce::AudioBuffer<float> incoming; // two spare zero samples at the end
        int incomingLength = 0;
        int expectedSize = 0;
        int inFlightSize = -1;
    };

    void takeParkedResponse() noexcept;
    int clampedDelayFor (int irLength) const noexcept;
    void mixDryAndWet (juce::AudioBuffer<float>& io, int numChannelsToMix, int numSamples, int wetSamples,
                       float wetGain, float dryGain) noexcept;

    // Shared loader thread of both parts; declared first so it outlives them.
    juce::dsp::ConvolutionMessageQueue loaderQueue;
    Part head { juce::dsp::Convolution::NonUniform { headSize }, loaderQueue };
    Part tail { juce::dsp::Convolution::Latency { tailBlockSize }, loaderQueue };
    juce::AudioBuffer<float> wetBuffer;
    juce::AudioBuffer<float> tailWetBuffer;
    juce::AudioBuffer<float> dryDelay;
    double sampleRate = 44100.0;
    int numChannels = 2;
    int maxBlockSize = 512;
    int tailLatency = tailBlockSize;
    int splitPoint = minimumSplit;
    int delayWriteIndex = 0;
    int extraLatency = 0;
    float lastWetGain = 0.0f;
    float lastDryGain = 1.0f;
    std::atomic<int> dryDelaySamples { 0 };
    std::atomic<bool> ready { false };

    // Render thread -> audio thread hand-over of both parts at once.
    std::atomic<int> handoff { handoffEmpty };
    int incomingLength = 0; // whole response, at the processing rate
    std::atomic<int> responsesPosted { 0 };
    std::atomic<int> responsesTaken { 0 };

    // Audio thread: whether both parts play the latest response taken.
    bool responseTaken = false;
    std::atomic<bool> latestInstalled { false };
    bool wetOpen = false;
    int samplesSinceWetOpened = 0;
    int wetMuteSamples = 0;

    JUCE_DECLARE_NON_COPYABLE (ConvolutionSlot)
};
