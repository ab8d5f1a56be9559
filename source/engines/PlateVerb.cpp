/*
 * Smears the input through four allpasses in series, then circulates it through two tank halves
 * that feed each other, tapping the delays for the stereo pair. Preparing fixes buffer lengths and
 * output taps for the rate; the knobs then set the read distances, gains and modulation inside
 * those buffers. Per sample, the diffused value reaches the loop through the SideFrame, and
 * crossFeed carries the right half's output into the next sample's left half.
 */
#include "engines/PlateVerb.h"

#include "engines/ReverbFrameImpl.h"

#include <cmath>

namespace
{
constexpr std::array<float, 4> diffuserBase { 142.0f, 107.0f, 379.0f, 277.0f };
constexpr float baseA1 = 672.0f, baseA2 = 1800.0f, baseB1 = 908.0f, baseB2 = 2656.0f;
constexpr float baseL1 = 4453.0f, baseL2 = 3720.0f, baseR1 = 4217.0f, baseR2 = 3163.0f;
constexpr float tankBaseTotal = 21589.0f; // the eight tank lengths together

int atLeastTwo (int length) { return length < 2 ? 2 : length; }
} // namespace

//==============================================================================
void PlateVerb::Element::resize (int newLength)
{
    // A length of at least 1 keeps the write position valid, since each step stores a sample
    // before it wraps.
    length = std::max (1, newLength);
    buffer.assign (static_cast<size_t> (length), 0.0f);
    position = 0;
}

void PlateVerb::Element::clear()
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);
    position = 0;
}

//==============================================================================
PlateVerb::PlateVerb()
{
    prepareAtDefaults();
}

void PlateVerb::prepareEngine()
{
    const double k = sampleRate / referenceRate;
    const auto scaled = [k] (double samples) { return static_cast<int> (std::floor (samples * k)); };

    sizePreDelay (0.13);

    for (size_t i = 0; i < diffusers.size(); ++i)
    {
        diffusers[i].resize (atLeastTwo (4 + scaled (diffuserBase[i])));
        // The delay keeps its fraction while the buffer is rounded down with 4 samples to spare:
        // at 44100 Hz the first diffuser reads about 210.42 samples back in a buffer of 214.
        diffusers[i].delay = static_cast<float> (diffuserBase[i] * k);
    }

    // Tank buffers hold 1.8 x their base length (the largest Size is 1.5 x);
    // the modulated allpasses also hold 3 ms of modulation margin.
    const int margin = 4 + static_cast<int> (std::floor (0.003 * sampleRate));
    leftModulatedAllpass.resize (atLeastTwo (margin + scaled (1.8 * baseA1)));
    rightModulatedAllpass.resize (atLeastTwo (margin + scaled (1.8 * baseB1)));
    leftAllpass.resize (atLeastTwo (4 + scaled (1.8 * baseA2)));
    rightAllpass.resize (atLeastTwo (4 + scaled (1.8 * baseB2)));
    leftDelay1.resize (atLeastTwo (4 + scaled (1.8 * baseL1)));
    leftDelay2.resize (atLeastTwo (4 + scaled (1.8 * baseL2)));
    rightDelay1.resize (atLeastTwo (4 + scaled (1.8 * baseR1)));
    rightDelay2.resize (atLeastTwo (4 + scaled (1.8 * baseR2)));

    // Distances come from the buffer lengths, so this must follow the resizing. They do not move
    // with Size: 0.55 of a buffer 1.8 bases long is about 0.99 of the base length, and 0.2 is
    // about 0.36.
    const auto back = [] (const Element& e, double fraction) { return static_cast<int> (std::floor (fraction * e.length)); };
    tapRight1Far = back (rightDelay1, 0.55);
    tapLeft2Near = back (leftDelay2, 0.2);
    tapLeft1Far = back (leftDelay1, 0.55);
    tapRight2Near = back (rightDelay2, 0.2);

    updateLfoRate();
}

void PlateVerb::clearEngine()
{
    for (auto& d : diffusers)
        d.clear();
    for (auto* e : { &leftModulatedAllpass, &leftAllpass, &rightModulatedAllpass, &rightAllpass,
                     &leftDelay1, &leftDelay2, &rightDelay1, &rightDelay2 })
        e->clear();

    // The damping states and crossFeed hold sound outside the buffers; left in place, they would
    // feed the old tail back into the cleared tank.
    leftDampingState = rightDampingState = 0.0f;
    crossFeed = 0.0f;
    lfo.setPhase (0, 0.0f);
}

void PlateVerb::setEngineKnobs (const ReverbParameters& v)
{
    const double sr = sampleRate;
    const double k = sr / referenceRate;

    // Size scales the tank from 0.7 to 1.5 times its base lengths, on top of the rate conversion.
    const float tankScale = static_cast<float> (k * (0.8f * dsp::clamp01 (v[0]) + 0.7f));
    const auto setTankDelay = [tankScale] (Element& e, float base)
    {
        // The upper limit keeps the read inside the buffer with room for interpolation; the inner
        // maximum keeps the range valid for a very short buffer.
        e.delay = dsp::clampFinite (base * tankScale, 1.0f, std::max (1.0f, static_cast<float> (e.length - 2)));
    };
    setTankDelay (leftModulatedAllpass, baseA1);
    setTankDelay (leftAllpass, baseA2);
    setTankDelay (rightModulatedAllpass, baseB1);
    setTankDelay (rightAllpass, baseB2);
    setTankDelay (leftDelay1, baseL1);
    setTankDelay (leftDelay2, baseL2);
    setTankDelay (rightDelay1, baseR1);
    setTankDelay (rightDelay2, baseR2);

    leftModulatedAllpass.coefficient = rightModulatedAllpass.coefficient = 0.7f;
    leftAllpass.coefficient = rightAllpass.coefficient = 0.5f;
    // The first pair runs from 0.55 to 0.75 and the second from 0.43 to 0.63, all below 1, as an
    // allpass needs to stay stable.
    const float g = 0.55f + 0.2f * dsp::clamp01 (v[4]);
    diffusers[0].coefficient = diffusers[1].coefficient = g;
    diffusers[2].coefficient = diffusers[3].coefficient = g - 0.12f;

    const float rt60 = dsp::rt60Seconds (dsp::rt60::plateVerb, v[1]);
    // The rate cancels out, so the decay gain sees the same tank time at any rate: with the first
    // knob at 0.375 the scale is 1.0 and the time is 21589 / 29761, about 0.725 s.
    const float tankSeconds = static_cast<float> (tankBaseTotal * tankScale / sr);
    decayGain = dsp::loopGainForRt60 (dsp::rt60::plateVerb, tankSeconds, rt60, -1.5f);

    dampingCoefficient = dsp::onePoleCoefficient (3500.0 + 9500.0 * dsp::clamp01 (v[3]), sr);

    // The factor must be set before updateLfoRate reads it. As mod goes from 0 to 1 the LFO rises
    // from 0.09 to 0.39 Hz and the depth from 0.4 to 1.2 ms, within the 3 ms buffer margin.
    modulationRateFactor = mod + 0.3f;
    updateLfoRate();
    modulationDepth = static_cast<float> ((0.8f * mod + 0.4f) * 0.001 * sr);
}

void PlateVerb::updateLfoRate()
{
    lfo.setRates ({ 0.3f * modulationRateFactor }, static_cast<float> (sampleRate));
}

void PlateVerb::runAfterPreDelay (float preDelayed, SideFrame& toLoop)
{
    float d = preDelayed;
    for (auto& diffuser : diffusers)
        d = diffuser.allpass (d, 0.0f);
    toLoop.values[0] = d;
}

void PlateVerb::runLoop (const SideFrame& fromInput, float& loopL, float& loopR)
{
    const float d = fromInput.values[0];

    std::array<float, 1> sine {};
    lfo.step (sine);
    const float modA = sine[0] * modulationDepth;
    // The right half takes the same LFO about a quarter turn away, so the two allpasses do not
    // sweep together.
    const float modB = std::sin (dsp::twoPi * (lfo.phase[0] + 0.27f)) * modulationDepth;

    // crossFeed still holds the right half's output from the previous sample, which lets the left
    // half run first without waiting for a value not yet computed.
    const float a1 = leftModulatedAllpass.allpass (d + crossFeed, modA);
    const float l1 = leftDelay1.delayStep (a1);
    leftDampingState += (l1 - leftDampingState) * dampingCoefficient;
    // Decay is applied here and again in the right half, so a full trip round the tank is scaled
    // twice.
    const float a2 = leftAllpass.allpass (leftDampingState * decayGain, 0.0f);
    const float l2 = leftDelay2.delayStep (a2);

    // The right half gets the left half's output from this same sample, and only half of the new
    // input.
    const float b1 = rightModulatedAllpass.allpass (0.5f * d + l2, modB);
    const float r1 = rightDelay1.delayStep (b1);
    rightDampingState += (r1 - rightDampingState) * dampingCoefficient;
    const float b2 = rightAllpass.allpass (rightDampingState * decayGain, 0.0f);
    crossFeed = rightDelay2.delayStep (b2);

    // Taps count back from the newest sample, so they are read after all four delays have stepped.
    // Each output draws on both halves.
    loopL = 0.8f * rightDelay1.tap (tapRight1Far) + leftDelay2.tap (tapLeft2Near);
    loopR = 0.8f * leftDelay1.tap (tapLeft1Far) + rightDelay2.tap (tapRight2Near);
}

template class ReverbFrame<PlateVerb>;
