/*
 * The input is driven and low-passed once on its way into the line, and a single modulated read
 * per channel supplies both the output and the feedback. The output takes the read before the loop
 * filters, so the loop's saturation and darkening are heard only from the second echo on. A
 * countdown starts bursts whose smoothed level lengthens the delay and lowers the gain together.
 * Bursts and hiss draw from one noise generator, so each burst also shifts the hiss sequence.
 */
#include "engines/TapeWitness.h"

#include <cmath>

namespace
{
constexpr std::uint32_t noiseSeed = 0x1F123BB5u;
constexpr int firstBurstAfterReset = 2000;
// A burst moves the head over a few milliseconds, not in one sample: a jump
// of 20-30 samples in the read distance is an audible click.
constexpr double burstGlideSeconds = 0.003;
} // namespace

TapeWitness::TapeWitness()
{
    prepareAtDefaults();
}

void TapeWitness::prepareEngine()
{
    lfos.setRates ({ 0.5f, 6.0f }, static_cast<float> (sampleRate));
}

void TapeWitness::clearEngine()
{
    inputLowL = inputLowR = loopLowL = loopLowR = 0.0f;
    loopHighL = loopHighR = outLowL = outLowR = 0.0f;
    lfos.setPhase (0, 0.0f);
    lfos.setPhase (1, 0.0f);
    burstLevel = 0.0f;
    burstGlide = 0.0f;
    burstCountdown = firstBurstAfterReset;
    noise.seed (noiseSeed);
}

void TapeWitness::deriveEngineCoefficients()
{
    const auto sr = static_cast<float> (sampleRate);
    inputGain = 1.0f + 1.8f * character;
    inputDrive = 0.55f * character + 0.3f;
    loopDrive = 0.65f * character + 0.3f;
    inputSaturator.set (inputDrive, 0.7f * character);
    loopSaturator.set (loopDrive, 0.8f * character);
    hissLevel = 0.0009f * character;

    inputLowCoeff = dsp::onePoleCoefficient (5200.0, sampleRate);
    // With tone 0 and character 1 the sum is 1.05, clamped to 1, which puts the lowest loop cutoff
    // at 1700 Hz.
    const float darkness = dsp::clamp01 ((1.0f - tone) * 0.6f + character * 0.45f);
    loopLowCoeff = dsp::onePoleCoefficient (10000.0f - 8300.0f * darkness, sampleRate);
    loopHighCoeff = dsp::onePoleCoefficient (100.0, sampleRate);
    outLowCoeff = dsp::onePoleCoefficient (3400.0, sampleRate);

    wowDepth = 0.003f * sr * movement;
    flutterDepth = 0.0009f * sr * movement;
    // The constant 0.4 keeps bursts audible with movement at 0: about 17 samples at 48 kHz with
    // character 0, against about 65 with both at 1.
    burstDepth = (0.6f * movement + 0.4f + 0.5f * character) * 0.0009f * sr;
    crossFeed = 0.22f * width;
    stereoOffset = 0.008f * sr * width;
    // At 48 kHz the glide spans 144 samples, giving a coefficient near 0.0069.
    burstGlideCoeff = static_cast<float> (1.0 - std::exp (-1.0 / (burstGlideSeconds * sampleRate)));
}

float TapeWitness::inputStage (float in, float& inputLow)
{
    const float x = inputSaturator.process (inputGain * in);
    inputLow += (x - inputLow) * inputLowCoeff;
    return inputLow;
}

float TapeWitness::feedbackPath (float read, float& loopLow, float& loopHigh)
{
    const float x = loopSaturator.process (read);
    loopLow += (x - loopLow) * loopLowCoeff;
    loopHigh += (loopLow - loopHigh) * loopHighCoeff;
    return dsp::tanhFast (loopLow - loopHigh);
}

void TapeWitness::processSample (float inL, float inR, float* outL, float* outR)
{
    const auto sr = static_cast<float> (sampleRate);
    std::array<float, 2> sines {};
    lfos.step (sines);
    const float wowValue = sines[0], flutterValue = sines[1];

    // The next burst is due in (1.6 - g) seconds: 1 s with both knobs at 0, 0.5 s at the cap.
    // Without the cap, both knobs at 1 would give g = 2.6 and a negative countdown, starting a
    // burst on every sample.
    if (--burstCountdown <= 0)
    {
        burstLevel = std::fabs (noise.next()) * 0.4f + 0.6f;
        const float g = std::min (1.2f * movement + 0.6f + 0.8f * character, 1.1f);
        burstCountdown = static_cast<int> ((1.4f - g) * sr + 0.2f * sr);
    }
    // The target fades over about 1000 samples while the glide chases it, so the head moves away
    // quickly and drifts back more slowly.
    burstLevel *= 0.999f;
    burstGlide += (burstLevel - burstGlide) * burstGlideCoeff;

    const float wetGain = duckGain (inL, inR);

    const float inputL = inputStage (inL, inputLowL);
    const float inputR = inputStage (inR, inputLowR);

    const float m = flutterValue * flutterDepth + wowValue * wowDepth + burstGlide * burstDepth + delay;
    const float h = stereoOffset * 0.5f;
    // Held at least a sample behind the write head (see DelayLine::readBehind).
    const float readL = lineL.readBehind (m + h);
    const float readR = lineR.readBehind (m - h);

    const float pathL = feedbackPath (readL, loopLowL, loopHighL);
    const float pathR = feedbackPath (readR, loopLowR, loopHighR);
    // The input is added already shaped, while the recirculated part passes the loop filters again
    // on every repeat and grows darker.
    lineL.write (((1.0f - crossFeed) * pathL + crossFeed * pathR) * feedback + inputL);
    lineR.write (((1.0f - crossFeed) * pathR + crossFeed * pathL) * feedback + inputR);

    outLowL += (readL - outLowL) * outLowCoeff;
    outLowR += (readR - outLowR) * outLowCoeff;
    const float toneGain = tone * 1.2f;
    const float tonedL = (readL - outLowL) * toneGain + outLowL;
    const float tonedR = (readR - outLowR) * toneGain + outLowR;

    const float hissL = noise.next();
    const float hissR = noise.next();
    // Using the glide rather than the raw level keeps the dip in step with the pitch bend; at a
    // glide of 1 the gain is 0.82.
    const float g = 1.0f - 0.18f * burstGlide;
    const float yL = (hissL * hissLevel + tonedL) * g;
    const float yR = (hissR * hissLevel + tonedR) * g;

    widthAndMix (yL, yR, inL, inR, wetGain, outL, outR);
}
