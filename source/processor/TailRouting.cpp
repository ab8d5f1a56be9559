/*
 * Turns the stored delay and reverb knobs into the values one offline render uses, then runs the
 * engines over a buffer in place. applyTailRouting picks the stages for a tail type; each stage
 * adjusts a copy of its knobs and hands it to the shared sample loop, so the stored knobs stay as
 * they were. Because the engines overwrite their input, the order of the calls decides what the
 * second engine hears. A cancel request cuts a sample loop short without an error, so callers of
 * the stages must look at the flag themselves. dcBlockAndSoftClip stands apart and is called
 * separately from the routing.
 */
#include "TailRouting.h"

#include <cmath>
#include <string>

namespace tessel::tail
{
namespace
{
// Compares the whole name without regard to case: "mix" matches "Mix", "Mix 2" does not.
bool sameName (const std::string& a, const char* b)
{
    return juce::String (a).equalsIgnoreCase (b);
}

bool cancelled (const std::atomic<bool>* cancel)
{
    return cancel != nullptr && cancel->load();
}

// One loop for both engine types, which need only share reset, setParameters and processSample.
// The length is cut to the buffer, and an empty buffer returns 0 before the engine is touched.
template <typename Engine, typename Knobs>
int runEngine (Engine& engine, const Knobs& knobs, juce::AudioBuffer<float>& buffer, int numSamples,
               const std::atomic<bool>* cancel)
{
    const int channels = buffer.getNumChannels();
    numSamples = juce::jmin (numSamples, buffer.getNumSamples());
    if (channels < 1 || numSamples < 1)
        return 0;

    engine.reset();
    engine.setParameters (knobs);

    float* left = buffer.getWritePointer (0);
    float* right = channels > 1 ? buffer.getWritePointer (1) : nullptr;
    for (int i = 0; i < numSamples; ++i)
    {
        // Frame 0 is a check too, so a flag that is already set returns 0 with the audio
        // unchanged.
        if (i % cancelCheckInterval == 0 && cancelled (cancel))
            return i;
        // The outputs land in locals first, so neither channel is overwritten before both inputs
        // are read. A mono buffer feeds its one channel to both inputs and drops the right output.
        float outL = 0.0f, outR = 0.0f;
        engine.processSample (left[i], right != nullptr ? right[i] : left[i], &outL, &outR);
        left[i] = outL;
        if (right != nullptr)
            right[i] = outR;
    }
    return numSamples;
}
} // namespace

// Slot 0 is handled by position as the time in milliseconds; the other adjustments go by name, so
// a delay type without a "Feedback" knob simply skips that rule.
DelayParameters adjustDelayKnobs (int delayType, DelayParameters knobs, const StageControls& controls,
                                  double seconds, float maxTimeMs, float feedbackBoost)
{
    if (controls.delaySync)
        knobs[0] = controls.syncedDelayTimeMs;
    // Applied after the sync so the limit holds for synced times as well: 500 ms synced with a
    // limit of 200 gives 200. Zero or a negative limit means none.
    if (maxTimeMs > 0.0f)
        knobs[0] = juce::jmin (maxTimeMs, knobs[0]);

    const auto knobList = getDelayParameterSpecs (delayType);
    // Bounded by both the spec list and the knob array, as the same index reads one and writes the
    // other.
    const int count = juce::jmin ((int) knobList.size(), kDelayKnobCount);
    for (int i = 0; i < count; ++i)
    {
        const auto& name = knobList[(size_t) i].name;
        float& knob = knobs[i];
        if (sameName (name, "Mix"))
        {
            knob = 1.0f; // the stage wants the wet signal alone
        }
        else if (sameName (name, "Feedback"))
        {
            // Longer swells raise the least feedback: 4 s gives 0.55 + 0.12 = 0.67, so a knob at
            // 0.4 becomes 0.67, and a tail of 0.35 then adds 0.105 for 0.775. A knob already above
            // the floor is kept.
            if (seconds > 0.0)
                knob = juce::jmax (juce::jlimit (0.0f, 0.92f, (float) (0.55 + 0.03 * seconds)), knob);
            // Feedback stays below 1 whatever is added; only a boost above 0.001 opens the range
            // from 0.92 to 0.98.
            const float cap = feedbackBoost > 0.001f ? 0.98f : 0.92f;
            knob = juce::jlimit (0.0f, cap, knob + 0.3f * controls.tail + 0.3f * feedbackBoost);
        }
        else if (sameName (name, "Movement"))
        {
            knob = juce::jlimit (0.0f, 1.0f, knob + 0.4f * controls.ghost);
        }
        else if (sameName (name, "Character"))
        {
            knob = juce::jlimit (0.0f, 1.0f, knob + 0.25f * controls.ghost);
        }
    }
    return knobs;
}

// Matches knobs by name, slot 0 included. Ghost raises several knobs at once, each with its own
// weight, while tail touches only the decay.
ReverbParameters adjustReverbKnobs (int reverbType, ReverbParameters knobs, const StageControls& controls,
                                    double seconds, float decayOverride, float diffuseBoost, float shimmerScale,
                                    float preDelayScale)
{
    const auto knobList = getReverbParameterSpecs (reverbType);
    const int count = juce::jmin ((int) knobList.size(), kReverbKnobCount);
    for (int i = 0; i < count; ++i)
    {
        const auto& name = knobList[(size_t) i].name;
        float& knob = knobs[i];
        if (sameName (name, "Mix"))
        {
            knob = 1.0f;
        }
        else if (sameName (name, "Decay"))
        {
            float base = knob;
            if (decayOverride >= 0.0f)
                base = decayOverride; // 0 is a real override; only negative means none
            else if (seconds > 0.0)
                base = juce::jmax ((float) (0.5 + 0.05 * seconds), knob);
            // Tail is added on top of an override too, so an override of 0.5 with tail 0.35 runs
            // at 0.605. The clamp also catches the length-based floor, which passes 1 for swells
            // over 10 s.
            knob = juce::jlimit (0.0f, 1.0f, base + 0.3f * controls.tail);
        }
        else if (sameName (name, "Diffuse"))
        {
            knob = juce::jlimit (0.0f, 1.0f, knob + 0.45f * controls.ghost + 0.3f * diffuseBoost);
        }
        else if (sameName (name, "Shimmer"))
        {
            // The scale covers the ghost share as well as the knob: 0.4 with ghost 1 and scale 0.5
            // gives 0.425, and a scale of 0 removes the shimmer entirely.
            knob = juce::jlimit (0.0f, 1.0f, (knob + 0.45f * controls.ghost) * shimmerScale);
        }
        else if (name.find ("PreD") != std::string::npos)
        {
            knob *= preDelayScale; // milliseconds: the one adjustment left unclamped
        }
        else if (sameName (name, "Mod"))
        {
            knob = juce::jlimit (0.0f, 1.0f, knob + 0.35f * controls.ghost);
        }
        else if (sameName (name, "Width"))
        {
            knob = juce::jlimit (0.0f, 1.0f, knob + 0.2f * controls.ghost);
        }
    }
    return knobs;
}

int runDelayEngine (DelayMachine& engine, const DelayParameters& knobs, juce::AudioBuffer<float>& buffer,
                    int numSamples, const std::atomic<bool>* cancel)
{
    return runEngine (engine, knobs, buffer, numSamples, cancel);
}

int runReverbEngine (ReverbSpace& engine, const ReverbParameters& knobs, juce::AudioBuffer<float>& buffer,
                     int numSamples, const std::atomic<bool>* cancel)
{
    return runEngine (engine, knobs, buffer, numSamples, cancel);
}

void applyDelayStage (const StageEngines& engines, const StageControls& controls, juce::AudioBuffer<float>& buffer,
                      int numSamples, double seconds, float maxTimeMs, float feedbackBoost)
{
    if (! engines.delayOn())
        return;
    const auto knobs = adjustDelayKnobs (engines.delayType, engines.delayKnobs, controls, seconds, maxTimeMs, feedbackBoost);
    runDelayEngine (*engines.delay, knobs, buffer, numSamples, controls.cancel);
}

void applyReverbStage (const StageEngines& engines, const StageControls& controls, juce::AudioBuffer<float>& buffer,
                       int numSamples, double seconds, float decayOverride, float diffuseBoost, float shimmerScale,
                       float preDelayScale)
{
    if (! engines.reverbOn())
        return;
    const auto knobs = adjustReverbKnobs (engines.reverbType, engines.reverbKnobs, controls, seconds, decayOverride,
                                          diffuseBoost, shimmerScale, preDelayScale);
    runReverbEngine (*engines.reverb, knobs, buffer, numSamples, controls.cancel);
}

// Has to agree with the switch in applyTailRouting: a change to a fallback there needs the same
// change here and in routingRunsReverb.
bool routingRunsDelay (int tailType, bool delayOn, bool reverbOn)
{
    if (! delayOn)
        return false;
    switch (tailType)
    {
        case delaySwell:
        case delayThenReverb:
        case reverbThenDelay:
        case parallel:
            return true;
        default:
            return ! reverbOn; // the reverb types fall back to the delay only when the reverb is Off
    }
}

bool routingRunsReverb (int tailType, bool delayOn, bool reverbOn)
{
    if (! reverbOn)
        return false;
    // Only the delay swell leaves the reverb out, and only while the delay is on.
    return tailType != delaySwell || ! delayOn;
}

void applyTailRouting (const StageEngines& engines, const StageControls& controls, juce::AudioBuffer<float>& buffer,
                       int numSamples, int tailType, double seconds, float decayOverride, float diffuseBoost,
                       juce::AudioBuffer<float>& parallelScratch)
{
    // Cut once here, since the Parallel copy and average below use this length directly on the
    // buffer.
    numSamples = juce::jmin (numSamples, buffer.getNumSamples());
    const bool delayOn = engines.delayOn();
    const bool reverbOn = engines.reverbOn();
    if (numSamples < 1 || (! delayOn && ! reverbOn))
        return;

    // The routing sets no time limit and no feedback boost, and leaves shimmer and pre-delay at
    // their adjusted values with a scale of 1.
    auto delay = [&] (juce::AudioBuffer<float>& target)
    { applyDelayStage (engines, controls, target, numSamples, seconds, -1.0f, 0.0f); };
    auto reverb = [&] (juce::AudioBuffer<float>& target)
    { applyReverbStage (engines, controls, target, numSamples, seconds, decayOverride, diffuseBoost, 1.0f, 1.0f); };

    switch (tailType)
    {
        case delaySwell:
            if (delayOn)
                delay (buffer);
            else
                reverb (buffer);
            break;

        // No fallback is needed in the serial orders: a stage whose engine is Off returns at once
        // and the other runs alone.
        case delayThenReverb:
            delay (buffer);
            reverb (buffer);
            break;

        case reverbThenDelay:
            reverb (buffer);
            delay (buffer);
            break;

        case parallel:
            if (delayOn && reverbOn)
            {
                const int channels = buffer.getNumChannels();
                // A scratch that is already long enough is kept. Its old contents don't matter,
                // because the used range is overwritten by the copy.
                if (parallelScratch.getNumChannels() != channels || parallelScratch.getNumSamples() < numSamples)
                    parallelScratch.setSize (channels, numSamples, false, false, true);
                // The dry input must be copied before the delay runs, or the reverb would hear the
                // delay's output.
                for (int c = 0; c < channels; ++c)
                    parallelScratch.copyFrom (c, 0, buffer, c, 0, numSamples);

                delay (buffer);
                reverb (parallelScratch);
                for (int c = 0; c < channels; ++c)
                {
                    buffer.addFrom (c, 0, parallelScratch, c, 0, numSamples);
                    // Halving the sum gives the average: 0.6 from the delay and 0.2 from the
                    // reverb make 0.4. With a single engine on, the branches below apply no such
                    // gain.
                    buffer.applyGain (c, 0, numSamples, 0.5f);
                }
            }
            else if (delayOn)
            {
                delay (buffer);
            }
            else
            {
                reverb (buffer);
            }
            break;

        // Unknown tail type numbers land here too and are treated as a reverb swell.
        case reverbSwell:
        case postColor:
        default:
            if (reverbOn)
                reverb (buffer);
            else
                delay (buffer);
            break;
    }
}

// Works channel by channel, so a stop leaves earlier channels finished, the current one partly
// done and later ones untouched.
bool dcBlockAndSoftClip (juce::AudioBuffer<float>& buffer, int numSamples, const std::atomic<bool>* stop)
{
    numSamples = juce::jmin (numSamples, buffer.getNumSamples());
    constexpr float threshold = 0.9f;
    constexpr float knee = 1.0f - threshold;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        float* data = buffer.getWritePointer (c);
        // Declared outside the stretch callback so the filter state carries from one stretch to
        // the next; resetting it per stretch would put a step in the audio.
        float x1 = 0.0f, y1 = 0.0f;
        const bool finished = dsp::forEachStretch (numSamples, stop, [&] (int from, int to)
        {
            for (int i = from; i < to; ++i)
            {
                const float x = data[i];
                const float y = x - x1 + 0.9995f * y1;
                x1 = x;
                y1 = y; // the blocker keeps the unclipped value
                const float magnitude = std::abs (y);
                // The knee meets the straight part at 0.9 with the same slope, so there is no
                // corner. A magnitude of 1.0 becomes 0.9 + 0.1 * tanh(1), about 0.976, and the
                // sign is put back afterwards.
                data[i] = magnitude <= threshold ? y : std::copysign (threshold + knee * std::tanh ((magnitude - threshold) / knee), y);
            }
        });
        if (! finished)
            return false;
    }
    return true;
}
} // namespace tessel::tail
