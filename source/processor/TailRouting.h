#pragma once

#include "engines/DelayMachine.h"
#include "engines/ReverbSpace.h"
#include "engines/StopRequest.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

// The offline tail stages: knob adjustment, the sample loop over one engine,
// and the order of the stages per tail type. They work on engine references,
// so the processor passes its own engines and tests pass recording fakes.
namespace tessel::tail
{
// Engine frames between two looks at the cancel flag.
constexpr int cancelCheckInterval = dsp::stopCheckInterval;

// Tail type indexes ("tail_type").
enum TailType : int
{
    reverbSwell = 0,
    delaySwell = 1,
    delayThenReverb = 2,
    reverbThenDelay = 3,
    parallel = 4,
    postColor = 5
};

// What the stages read besides the engines: the swell controls and the sync.
struct StageControls
{
    float tail = 0.0f;  // "tail"
    float ghost = 0.0f; // "ghost"
    bool delaySync = false;
    float syncedDelayTimeMs = 500.0f; // used when delaySync is set
    const std::atomic<bool>* cancel = nullptr;
};

// The selected engines with their type numbers and stored knobs; a null engine
// (or type 0) is Off.
struct StageEngines
{
    DelayMachine* delay = nullptr;
    int delayType = 0;
    DelayParameters delayKnobs {};
    ReverbSpace* reverb = nullptr;
    int reverbType = 0;
    ReverbParameters reverbKnobs {};

    bool delayOn() const { return delay != nullptr && delayType > 0; }
    bool reverbOn() const { return reverb != nullptr && reverbType > 0; }
};

// Copies of the knobs as the stages hand them to the engines.
DelayParameters adjustDelayKnobs (int delayType, DelayParameters knobs, const StageControls& controls,
                                  double seconds, float maxTimeMs, float feedbackBoost);
ReverbParameters adjustReverbKnobs (int reverbType, ReverbParameters knobs, const StageControls& controls,
                                    double seconds, float decayOverride, float diffuseBoost, float shimmerScale,
                                    float preDelayScale);

// reset, setParameters, then one processSample per frame over the first
// numSamples samples (channel 0 left, channel 1 right when present). The
// cancel flag is read at every multiple of cancelCheckInterval; a cancelled
// loop leaves the remaining samples as they were. Returns the frames processed.
int runDelayEngine (DelayMachine& engine, const DelayParameters& knobs, juce::AudioBuffer<float>& buffer,
                    int numSamples, const std::atomic<bool>* cancel);
int runReverbEngine (ReverbSpace& engine, const ReverbParameters& knobs, juce::AudioBuffer<float>& buffer,
                     int numSamples, const std::atomic<bool>* cancel);

// The two stages: adjust a copy of the knobs and run the engine in place.
// Off engines leave the buffer alone.
void applyDelayStage (const StageEngines& engines, const StageControls& controls, juce::AudioBuffer<float>& buffer,
                      int numSamples, double seconds, float maxTimeMs, float feedbackBoost);
void applyReverbStage (const StageEngines& engines, const StageControls& controls, juce::AudioBuffer<float>& buffer,
                       int numSamples, double seconds, float decayOverride, float diffuseBoost, float shimmerScale,
                       float preDelayScale);

// True when the routing of this tail type runs the delay (or the reverb)
// stage at all, fallbacks for an Off engine included.
bool routingRunsDelay (int tailType, bool delayOn, bool reverbOn);
bool routingRunsReverb (int tailType, bool delayOn, bool reverbOn);

// Runs the stages in the order of the tail type, with the Off fallbacks and
// the Parallel average. parallelScratch is grown for the Parallel copy.
void applyTailRouting (const StageEngines& engines, const StageControls& controls, juce::AudioBuffer<float>& buffer,
                       int numSamples, int tailType, double seconds, float decayOverride, float diffuseBoost,
                       juce::AudioBuffer<float>& parallelScratch);

// Last step of every offline render: one-pole DC blocker (0.9995) and a tanh
// knee above 0.9, fresh state per channel. Output never exceeds 1. stop, when
// given, ends it early (false; the rest is left as it was).
bool dcBlockAndSoftClip (juce::AudioBuffer<float>& buffer, int numSamples, const std::atomic<bool>* stop = nullptr);
} // namespace tessel::tail
