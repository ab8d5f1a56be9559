#pragma once

#include "AheadRunner.h"
#include "SplitReverbRunner.h"
#include "TailRouting.h"

#include <array>

// The tail stages of one routing, run a stretch at a time so the swell render
// can stop as soon as it holds what it needs. Extended to the end it gives the
// same samples as applyTailRouting over the whole buffer: every engine is reset
// and set once per pass and then fed frame by frame, in the same stage order.
//
// The delay-only output does not depend on the reverb's decay, so it is kept
// across the passes of one render: "Delay>Reverb" and "Parallel" run the delay
// once however often the decay search re-renders, and the delay blend reads the
// same samples instead of running the delay again.
namespace tessel::tail
{
class ProgressiveTail
{
public:
    // A new render: source holds the transposed region followed by silence
    // (numSamples frames, read only); the kept delay output is dropped.
    // seconds and diffuseBoost are those applyTailRouting receives.
    void beginRender (const StageEngines& engines, const StageControls& controls,
                      const juce::AudioBuffer<float>& source, int numSamples, int tailType, double seconds,
                      float diffuseBoost);

    // Whether the next renders may use a second core: the delay ahead of the
    // reverb for "Delay>Reverb" and "Parallel", the reverb ahead of the delay
    // for "Reverb>Delay", and for a reverb alone its input and output sides
    // around its loop. The same samples either way.
    void useSecondCore (bool shouldUse) noexcept { secondCore = shouldUse; }

    // How the second core gets its thread (startHelperThread unless set);
    // when it cannot start, the render keeps to one core.
    void setHelperThreadStarter (const HelperThreadStarter& starter)
    {
        ahead.setThreadStarter (starter);
        splitReverb.setThreadStarter (starter);
    }

    // Ends the render: the second core stops before the engines serve anyone
    // else. What was rendered stays readable.
    void finishRender();

    // A new pass of the routing with this decay override (-1 none); the output
    // starts empty again.
    void beginPass (float decayOverride);

    // Renders the routed tail into out up to frame end (exclusive, capped at
    // numSamples). out needs the source's channel count and numSamples frames.
    // Returns false when the render was cancelled.
    bool extendTo (juce::AudioBuffer<float>& out, int end);

    // The delay-only tail up to frame end, as applyDelayStage (seconds, no
    // time limit, no feedback boost) gives it; empty (nullptr) when the delay
    // is Off or the render was cancelled.
    const juce::AudioBuffer<float>* delayOnlyUpTo (int end);

    int renderedFrames() const noexcept { return rendered; }
    bool runsDelay() const noexcept;

    // The delay's time in ms as this render runs it (0 when the delay is Off):
    // the longest a tail can stay quiet between two echoes.
    float echoTimeMs() const noexcept;

private:
    enum class Plan
    {
        none,
        delayOnly,
        reverbOnly,
        delayThenReverb,
        reverbThenDelay,
        parallel
    };

    // Which stage the second core runs ahead, if any.
    enum class Ahead
    {
        none,
        delay,  // the delay-only tail, for the whole render
        reverb  // this pass's reverb, for "Reverb>Delay"
    };

    template <typename Engine, typename Knobs>
    struct Cursor
    {
        Engine* engine = nullptr;
        Knobs knobs {};
        int position = 0;

        void start();
        // In place over [position, end); false when cancelled.
        bool run (juce::AudioBuffer<float>& buffer, int end, const std::atomic<bool>* cancel);
        // The same over raw channels (right may be null), for buffers the
        // second core shares: their flags are never touched off this thread.
        bool run (float* left, float* right, int end, const std::atomic<bool>* cancel);
    };

    void copySource (juce::AudioBuffer<float>& dest, int from, int to) const;
    // The source into one of the shared buffers, by raw channel pointers.
    void copySource (const std::array<float*, 2>& dest, int from, int to) const;
    void copyShared (juce::AudioBuffer<float>& out, const std::array<float*, 2>& shared, int from, int to) const;
    // One stretch of extendTo: [from, end) through the routing.
    bool extendStretch (juce::AudioBuffer<float>& out, int from, int end);
    // Starts the second core on `stage`; with no thread to start, none runs.
    void startAhead (Ahead stage, AheadRunner::Produce produce);
    void stopAhead();
    bool extendDelayOnly (int end);
    // True when the routing feeds the delay the dry source, so its output is
    // the delay-only tail.
    bool sharesDelay() const noexcept;

    const juce::AudioBuffer<float>* source = nullptr;
    StageControls stageControls;
    StageEngines stageEngines;
    Plan plan = Plan::none;
    int length = 0;
    int tailTypeIndex = 0;
    double renderSeconds = 0.0;
    float boost = 0.0f;
    int rendered = 0;
    int delayOnlyFrames = 0;
    bool cancelled = false;
    bool sharedDelayStarted = false;
    bool blendDelayStarted = false;

    Cursor<DelayMachine, DelayParameters> delayCursor;
    Cursor<ReverbSpace, ReverbParameters> reverbCursor;
    // parallelCopy: the reverb's own output for "Parallel", and the reverb
    // run ahead for "Reverb>Delay".
    juce::AudioBuffer<float> delayOnly, parallelCopy;
    // Their channels, taken once per render before a second core starts.
    std::array<float*, 2> delayOnlyChannels {}, parallelChannels {};

    bool secondCore = false;
    Ahead aheadStage = Ahead::none;
    // Last, so they stop before the buffers and engines they fill go.
    AheadRunner ahead;
    // A reverb alone that splits runs its input and output sides on a second
    // core, its loop here.
    SplitReverbRunner splitReverb;
};
} // namespace tessel::tail
