/*
 * Each sample reads two taps per channel, feeds the later one back through saturation and a band
 * limit, and sums both for the output with tone, hiss and dropout gain. Knob changes are turned
 * into coefficients beforehand, so the per-sample code mostly reads ready values. One noise
 * generator serves the dropout draw and then the left and right hiss, so adding or reordering
 * draws changes everything that follows.
 */
#include "engines/TapeEcho.h"

#include <cmath>

namespace
{
constexpr std::uint32_t noiseSeed = 0x2545F491u;
}

TapeEcho::TapeEcho()
{
    prepareAtDefaults();
}

void TapeEcho::prepareEngine()
{
    lfos.setRates ({ 0.7f, 0.13f, 7.0f, 0.07f }, static_cast<float> (sampleRate));
}

void TapeEcho::clearEngine()
{
    loopLowL = loopLowR = loopHighL = loopHighR = outLowL = outLowR = 0.0f;
    for (size_t i = 0; i < 4; ++i)
        lfos.setPhase (i, 0.0f);
    // The gain restarts at 1 even if dropoutLevel is still low, and then slides toward that level.
    smoothedGain = 1.0f;
    noise.seed (noiseSeed);
}

void TapeEcho::deriveEngineCoefficients()
{
    const auto sr = static_cast<float> (sampleRate);
    inputDrive = 0.55f * character + 0.15f;
    loopDrive = 0.6f * character + 0.25f;
    inputSaturator.set (inputDrive, character);
    loopSaturator.set (loopDrive, character);
    hissLevel = 0.0012f * character;
    dropoutChance = 4e-5f * character * character;

    // Tone 0 with character 1 gives 1.15, clamped to 1, so the cutoff stops at 1600 Hz; unclamped
    // it would fall to 190 Hz.
    const float darkness = dsp::clamp01 ((1.0f - tone) * 0.7f + character * 0.45f);
    loopLowCoeff = dsp::onePoleCoefficient (11000.0f - 9400.0f * darkness, sampleRate);
    loopHighCoeff = dsp::onePoleCoefficient (95.0, sampleRate);
    outLowCoeff = dsp::onePoleCoefficient (3200.0, sampleRate);

    // Depths are in samples: at 48 kHz and movement 1, wow is 168, flutter 28.8 and drift 240.
    wowDepth = 0.0035f * sr * movement;
    flutterDepth = 0.0006f * sr * movement;
    driftDepth = 0.005f * sr * movement;
    stereoOffset = 0.01f * sr * width;
    crossFeed = 0.3f * width;
}

// loopHigh trails the low-passed signal, so subtracting it removes DC and rumble that would
// otherwise build up over the repeats.
float TapeEcho::feedbackPath (float mainRead, float& loopLow, float& loopHigh)
{
    const float x = loopSaturator.process (mainRead);
    loopLow += (x - loopLow) * loopLowCoeff;
    loopHigh += (loopLow - loopHigh) * loopHighCoeff;
    return dsp::tanhFast (loopLow - loopHigh);
}

void TapeEcho::processSample (float inL, float inR, float* outL, float* outR)
{
    std::array<float, 4> sines {};
    lfos.step (sines);
    const float s1 = sines[0], s2 = sines[1], s3 = sines[2], s4 = sines[3];

    const float wetGain = duckGain (inL, inR);

    const float r = dsp::NoiseGenerator::unipolar (noise.next());
    if (dropoutChance > r)
        dropoutLevel = 0.35f;
    // The level recovers with a time constant of about 1100 samples, while the faster second
    // smoother turns the drop to 0.35 into a slope instead of a click.
    dropoutLevel += (1.0f - dropoutLevel) * 0.0009f;
    smoothedGain += (dropoutLevel - smoothedGain) * 0.01f;

    const float m = (0.7f * s1 + 0.3f * s2) * wowDepth + s3 * flutterDepth + s4 * driftDepth;
    const float h = stereoOffset * 0.5f;

    // readBehind keeps every tap at least a sample behind the write head, so
    // deep modulation at short times never reaches audio ~3 s old.
    const float mainL = lineL.readBehind (delay + m + h);
    const float secondL = lineL.readBehind (delay * 0.5f + 0.7f * m + h);
    const float mainR = lineR.readBehind (delay + m - h);
    const float secondR = lineR.readBehind (delay * 0.5f + 0.7f * m - h);

    const float pathL = feedbackPath (mainL, loopLowL, loopHighL);
    const float pathR = feedbackPath (mainR, loopLowR, loopHighR);

    // Each line takes both paths, so both must be computed before either write. The weights sum to
    // 1, so crossing adds no loop gain.
    lineL.write (inputSaturator.process (inL)
                 + ((1.0f - crossFeed) * pathL + crossFeed * pathR) * feedback);
    lineR.write (inputSaturator.process (inR)
                 + ((1.0f - crossFeed) * pathR + crossFeed * pathL) * feedback);

    const float tapL = secondL * 0.55f + mainL;
    const float tapR = secondR * 0.55f + mainR;
    outLowL += (tapL - outLowL) * outLowCoeff;
    outLowR += (tapR - outLowR) * outLowCoeff;
    // Only the part above the 3200 Hz split is scaled: tone 0 removes it, about 0.56 is flat and 1
    // boosts it 1.8 times.
    const float toneGain = tone * 1.8f;
    const float tonedL = (tapL - outLowL) * toneGain + outLowL;
    const float tonedR = (tapR - outLowR) * toneGain + outLowR;

    const float hissL = noise.next();
    const float hissR = noise.next();
    const float yL = smoothedGain * (hissL * hissLevel + tonedL);
    const float yR = smoothedGain * (hissR * hissLevel + tonedR);

    widthAndMix (yL, yR, inL, inR, wetGain, outL, outR);
}
