#include "engines/PedalDigital.h"

#include <cmath>

PedalDigital::PedalDigital()
{
    prepareAtDefaults();
}

void PedalDigital::prepareEngine()
{
    dampingCoeff = static_cast<float> (std::exp (-2.0 * 3.14159265358979323846 * 3000.0 / sampleRate));
    lfo.setRates ({ 1.2f }, static_cast<float> (sampleRate));
}

void PedalDigital::clearEngine()
{
    dampL = dampR = 0.0f;
    lfo.setPhase (0, 0.0f);
}

void PedalDigital::deriveEngineCoefficients()
{
    crusher.setBits (dsp::crusherBitsFor (character, 10.0f));
}

float PedalDigital::channelStep (DelayLine& line, float& dampState, float input, float modulation)
{
    // Never closer than one sample: at short times the chorus would otherwise
    // swing the read past the write head into audio seconds old.
    const float x = line.readBehind (modulation + delay);
    dampState = dampingCoeff * dampState + (1.0f - dampingCoeff) * x;
    const float toneGain = tone * 1.8f;
    const float y = (x - dampState) * toneGain + dampState;
    // The loop keeps its gain below 1 at every level and frequency, so every
    // repeat fades while Feedback < 1. It takes the tilt at most flat: above
    // unity gain the tilt would lift the highs on every pass (1.8 x Tone x
    // Feedback is above 1 from Tone 0.6); the repeats still brighten through
    // the tilt they are heard with. And its crusher never rounds up.
    const float loop = toneGain > 1.0f ? x : y;
    if (character <= 0.001f)
    {
        line.write (dsp::tanhFast (loop) * feedback + input);
        return y;
    }
    line.write (dsp::tanhFast (crusher.processTowardZero (loop)) * feedback + input);
    return crusher.process (y);
}

void PedalDigital::processSample (float inL, float inR, float* outL, float* outR)
{
    const auto sr = static_cast<float> (sampleRate);
    std::array<float, 1> sine {};
    lfo.step (sine);
    const float modulation = sine[0] * movement * (0.004f * sr);
    const float wetGain = duckGain (inL, inR);

    const float wetL = channelStep (lineL, dampL, inL, modulation);
    const float wetR = channelStep (lineR, dampR, inR, modulation);

    widthAndMix (wetL, wetR, inL, inR, wetGain, outL, outR);
}
