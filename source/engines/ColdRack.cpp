/*
 * Runs a stereo feedback delay with modulated read points. Each sample is read from both lines,
 * diffused, then split: one branch is crushed, band-limited and saturated before returning to the
 * lines, the other is tilted in tone and mixed out. Coefficients derived from the controls are
 * shared by both channels, while filter and allpass state is kept per channel.
 */
#include "engines/ColdRack.h"

#include <cmath>

ColdRack::ColdRack()
{
    prepareAtDefaults();
}

void ColdRack::prepareEngine()
{
    for (Channel* channel : { &left, &right })
    {
        // Sizes follow the sample rate: 0.0123 s at 48000 Hz is 590.4, floored to 590 samples.
        channel->firstAllpass.resizeToSeconds (0.0123, sampleRate);
        channel->secondAllpass.resizeToSeconds (0.019, sampleRate);
    }
}

void ColdRack::clearEngine()
{
    for (Channel* channel : { &left, &right })
    {
        channel->firstAllpass.clear();
        channel->secondAllpass.clear();
        channel->loopLow = channel->loopHigh = channel->outLow = 0.0f;
    }
    lfo.setPhase (0, 0.0f);
}

void ColdRack::deriveEngineCoefficients()
{
    const auto sr = static_cast<float> (sampleRate);
    diffusion = dsp::clampFinite (0.9f * character, 0.0f, 0.95f);
    crusher.setBits (dsp::crusherBitsFor (character, 3.5f));

    const float darkness = dsp::clamp01 ((1.0f - tone) * 0.8f);
    // Tone 1 gives a 14000 Hz cutoff; tone 0 gives darkness 0.8 and so 4800 Hz.
    loopLowCoeff = dsp::onePoleCoefficient (14000.0f - 11500.0f * darkness, sampleRate);
    loopHighCoeff = dsp::onePoleCoefficient (120.0, sampleRate);
    outLowCoeff = dsp::onePoleCoefficient (2800.0, sampleRate);

    lfoRate = 3.5f * movement + 0.2f;
    lfo.setRates ({ lfoRate }, sr);
    modDepth = 0.003f * sr * movement;
    rightPhaseOffset = 0.25f * width;
    // In samples: at 48000 Hz and width 1 this is 528.
    stereoOffset = 0.011f * sr * width;
    crossFeed = 0.45f * width;
}

float ColdRack::diffuse (Channel& channel, float x)
{
    // The allpasses run even without diffusion so their state stays continuous.
    const float a1 = channel.firstAllpass.process (x);
    const float a2 = channel.secondAllpass.process (a1);
    return (1.0f - diffusion) * x + diffusion * a2;
}

float ColdRack::feedbackPath (Channel& channel, float x)
{
    const float crushed = crusher.process (x);
    channel.loopLow += (crushed - channel.loopLow) * loopLowCoeff;
    channel.loopHigh += (channel.loopLow - channel.loopHigh) * loopHighCoeff;
    // Subtracting the slower follower removes the lows, so DC cannot build up around the loop.
    return dsp::tanhFast (channel.loopLow - channel.loopHigh);
}

void ColdRack::processSample (float inL, float inR, float* outL, float* outR)
{
    std::array<float, 1> sine {};
    lfo.step (sine);
    const float sL = sine[0];
    // At width 1 the right sweep sits a quarter cycle from the left; at width 0 there is no
    // offset.
    const float sR = std::sin (dsp::twoPi * (lfo.phase[0] + rightPhaseOffset));

    const float wetGain = duckGain (inL, inR);

    // The full offset goes left and comes off the right; at short times the
    // right read is held a sample behind the write head rather than wrapping.
    const float wetL = diffuse (left, lineL.readBehind (stereoOffset + delay + sL * modDepth));
    const float wetR = diffuse (right, lineR.readBehind (delay - stereoOffset + sR * modDepth));

    const float fbL = feedbackPath (left, wetL);
    const float fbR = feedbackPath (right, wetR);
    // The two weights sum to 1, so width moves repeats across channels without raising loop gain.
    // Both feedback values are computed before either write.
    lineL.write (((1.0f - crossFeed) * fbL + crossFeed * fbR) * feedback + inL);
    lineR.write (((1.0f - crossFeed) * fbR + crossFeed * fbL) * feedback + inR);

    left.outLow += (wetL - left.outLow) * outLowCoeff;
    right.outLow += (wetR - right.outLow) * outLowCoeff;
    // Scales only the highs: tone 0.625 gives gain 1 and leaves the wet signal unchanged, while 0
    // leaves just the low band.
    const float toneGain = tone * 1.6f;
    const float yL = (wetL - left.outLow) * toneGain + left.outLow;
    const float yR = (wetR - right.outLow) * toneGain + right.outLow;

    widthAndMix (yL, yR, inL, inR, wetGain, outL, outR);
}
