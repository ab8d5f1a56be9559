/*
 * Simulates a multi-head echo: each channel's delay line is read at three distances, and only the
 * main read goes back into the loop, through saturation, allpass smear and band limiting.
 * Coefficients are derived from the knobs in a separate step, and processSample then uses them for
 * each sample. Within a sample both channels are read before either line is written.
 */
#include "engines/MagneticDrum.h"

#include <cmath>

MagneticDrum::MagneticDrum()
{
    prepareAtDefaults();
}

void MagneticDrum::prepareEngine()
{
    for (Channel* channel : { &left, &right })
    {
        // Unequal lengths, about 247 and 410 samples at 44.1 kHz, keep the two allpasses' repeats
        // from coinciding.
        channel->firstAllpass.resizeToSeconds (0.0056, sampleRate);
        channel->secondAllpass.resizeToSeconds (0.0093, sampleRate);
    }
    // processSample unpacks the LFOs in this order: two wow rates, swing, then 60 Hz hum.
    lfos.setRates ({ 0.3f, 0.077f, 0.15f, 60.0f }, static_cast<float> (sampleRate));
}

void MagneticDrum::clearEngine()
{
    for (Channel* channel : { &left, &right })
    {
        channel->firstAllpass.clear();
        channel->secondAllpass.clear();
        channel->loopLow = channel->loopHigh = channel->outLow = 0.0f;
        channel->lastMainRead = 0.0f;
    }
    for (size_t i = 0; i < 4; ++i)
        lfos.setPhase (i, 0.0f);
}

void MagneticDrum::deriveEngineCoefficients()
{
    const auto sr = static_cast<float> (sampleRate);
    inputDrive = 0.45f * character + 0.1f;
    inputSaturator.set (inputDrive, 0.5f * character);
    loopDrive = 0.55f * character + 0.2f;
    humLevel = 0.0007f * character;
    // With feedback 0.32 and character 0.4 this is 0.08 + 0.18 + 0.2 = 0.46.
    allpassBlend = dsp::clampFinite (0.25f * feedback + 0.45f * character + 0.2f, 0.0f, 0.9f);

    const float allpassCoeff = 0.5f + 0.18f * character;
    for (Channel* channel : { &left, &right })
        channel->firstAllpass.coefficient = channel->secondAllpass.coefficient = allpassCoeff;

    // Tone 0.5 and character 0.4 give 0.485, a loop corner near 5314 Hz; the clamp keeps the
    // corner from falling below 1400 Hz.
    const float darkness = dsp::clamp01 ((1.0f - tone) * 0.65f + character * 0.4f);
    loopLowCoeff = dsp::onePoleCoefficient (9000.0f - 7600.0f * darkness, sampleRate);
    loopHighCoeff = dsp::onePoleCoefficient (110.0, sampleRate);
    outLowCoeff = dsp::onePoleCoefficient (3000.0, sampleRate);

    // Depth and offset are in samples, hence the factor sr: at most 4.5 ms of wow and 12 ms
    // between channels.
    wowDepth = 0.0045f * sr * movement;
    stereoOffset = 0.012f * sr * width;
    swingDepth = 0.3f * width;
    crossFeed = 0.28f * width;
}

float MagneticDrum::headRead (Channel& channel, const DelayLine& line, float modulation, float offset)
{
    // The near head sits 7 samples inside half the delay: at short times its
    // distance would drop below zero, so every head is held a sample behind
    // the write position instead of wrapping to the far end of the drum.
    const float main = line.readBehind (modulation + delay + offset);
    // Kept for feedbackPath, so the two nearer heads are heard but never recirculate.
    channel.lastMainRead = main;
    const float second = line.readBehind (0.6f * modulation + 0.5f * delay + offset - 7.0f);
    const float third = line.readBehind (0.8f * modulation + 0.75f * delay + offset + 13.0f);
    return third * 0.65f + main + second * 0.45f;
}

float MagneticDrum::feedbackPath (Channel& channel, float x)
{
    const float b = dsp::tanhFast ((loopDrive + 1.0f) * x) / (0.7f * loopDrive + 1.0f);
    const float a1 = channel.firstAllpass.process (b);
    const float a2 = channel.secondAllpass.process (a1);
    const float mixed = (1.0f - allpassBlend) * b + allpassBlend * a2;
    channel.loopLow += (mixed - channel.loopLow) * loopLowCoeff;
    // loopHigh follows the content below 110 Hz; subtracting it in the return makes a high-pass
    // that stops lows and DC building up in the loop.
    channel.loopHigh += (channel.loopLow - channel.loopHigh) * loopHighCoeff;
    return dsp::tanhFast (channel.loopLow - channel.loopHigh);
}

void MagneticDrum::processSample (float inL, float inR, float* outL, float* outR)
{
    std::array<float, 4> sines {};
    lfos.step (sines);
    const float wowAValue = sines[0], wowBValue = sines[1], swingValue = sines[2], humValue = sines[3];

    const float wetGain = duckGain (inL, inR);

    const float m = (0.6f * wowAValue + 0.4f * wowBValue) * wowDepth;
    const float headsL = headRead (left, lineL, m, stereoOffset * 0.5f);
    const float headsR = headRead (right, lineR, m, -stereoOffset * 0.5f);

    // Needs the headRead calls above, which refresh lastMainRead.
    const float fbL = feedbackPath (left, left.lastMainRead);
    const float fbR = feedbackPath (right, right.lastMainRead);

    // The weights sum to one, so width moves feedback across channels without raising its total:
    // at width 1 they are 0.72 and 0.28.
    lineL.write (inputSaturator.process (inL)
                 + ((1.0f - crossFeed) * fbL + crossFeed * fbR) * feedback);
    lineR.write (inputSaturator.process (inR)
                 + ((1.0f - crossFeed) * fbR + crossFeed * fbL) * feedback);

    left.outLow += (headsL - left.outLow) * outLowCoeff;
    right.outLow += (headsR - right.outLow) * outLowCoeff;
    // Scales only the part above the 3 kHz split; tone 0.5 gives 0.7, and about 0.71 leaves the
    // sound flat.
    const float toneGain = tone * 1.4f;
    const float tonedL = (headsL - left.outLow) * toneGain + left.outLow;
    const float tonedR = (headsR - right.outLow) * toneGain + right.outLow;

    const float humSample = humValue * humLevel;
    const float swingAmount = swingValue * swingDepth;
    // Opposite signs pan the wet signal: at full width the gains swing between 1.3 and 0.7.
    const float yL = (1.0f + swingAmount) * (tonedL + humSample);
    const float yR = (tonedR + humSample) * (1.0f - swingAmount);

    widthAndMix (yL, yR, inL, inR, wetGain, outL, outR);
}
