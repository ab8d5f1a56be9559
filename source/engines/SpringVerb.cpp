/*
 * Imitates a pair of springs. Each spring is a loop of a modulated delay line, a long chain of
 * first-order all-passes, a band filter and a soft saturator, whose output re-enters the line on
 * the next sample. runAfterPreDelay turns the input into modulation and an attack kick, runLoop
 * runs both springs, and shapeOutputTaps colours their outputs outside the loop. SpringDispersion
 * computes both chains four stages at a time, with one history array per chain serving as previous
 * input and previous output of neighbouring stages. A new stage count breaks that sharing for one
 * sample, which the parked copies bridge.
 */
#include "engines/SpringVerb.h"

#include "engines/ReverbFrameImpl.h"

#include <cmath>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
 #include <emmintrin.h>
 #define TESSEL_SPRING_DISPERSION_SSE 1
#else
 #define TESSEL_SPRING_DISPERSION_SSE 0
#endif

namespace
{
// Each stage computes out = a * in + previous in - a * previous out with this as a. Its magnitude
// must stay below 1 for the stages to be stable.
constexpr float dispersionCoefficient = 0.62f;
} // namespace

//==============================================================================
void SpringDispersion::clear()
{
    for (auto& chain : chains)
        chain = Chain {};
    // Zeroed history agrees between neighbouring stages, so the next sample needs no parked
    // values. The stage count is kept.
    reloadParked = false;
}

void SpringDispersion::setStageCount (int numStages)
{
    const int n = numStages < 0 ? 0 : (numStages > maxStages ? maxStages : numStages);
    if (n == stages)
        return;

    // Slot lead + k is stage k's previous input and the slot after it that stage's previous
    // output, so they are copied while the old count still applies. A second change before any
    // sample must not copy again: going from 60 to 90 to 120, history holds nothing current for
    // stages 60 to 89 and would overwrite their parked state.
    if (! reloadParked)
        for (auto& chain : chains)
            for (int k = 0; k < stages; ++k)
            {
                chain.parkedInput[static_cast<size_t> (k)] = chain.history[static_cast<size_t> (lead + k)];
                chain.parkedOutput[static_cast<size_t> (k)] = chain.history[static_cast<size_t> (lead + k + 1)];
            }
    stages = n;
    reloadParked = true;
}

// Builds S_j = g_j + a g_{j-1} + a^2 g_{j-2} + a^3 g_{j-3} for one chain, using separately parked
// inputs and outputs after a count change. The value leaving stage j - 1 is then h_j = S_j + a^4
// h_{j-4}, which lets process advance four stages at once.
void SpringDispersion::prepareTerms (Chain& chain, int blockedCount, float a, float input) const
{
    const float* const history = chain.history.data() + lead;
    float* const terms = chain.terms.data() + lead;
    float* const pairs = chain.pairs.data() + lead;

    // g_0 is the chain input, g_{k+1} = prevIn_k - a prevOut_k; beyond the
    // last stage only zeros, so whole blocks can run.
    terms[0] = input;
    if (reloadParked)
        for (int k = 0; k < stages; ++k)
            terms[1 + k] = chain.parkedInput[static_cast<size_t> (k)] - a * chain.parkedOutput[static_cast<size_t> (k)];
    else
        for (int k = 0; k < stages; ++k)
            terms[1 + k] = history[k] - a * history[k + 1];
    for (int j = stages + 1; j < blockedCount; ++j)
        terms[j] = 0.0f;

    // Four-term look-back sums in two doubling steps (the lead is all zeros).
    for (int j = 0; j < blockedCount; ++j)
        pairs[j] = terms[j] + a * terms[j - 1];
    // For j = 5, pairs[5] holds g_5 + a g_4 and pairs[3] holds g_3 + a g_2; a2 times the latter
    // supplies the two older terms.
    const float a2 = a * a;
    for (int j = 0; j < blockedCount; ++j)
        terms[j] = pairs[j] + a2 * pairs[j - 2];
}

void SpringDispersion::prepareSteadyTerms (Chain& chain, int blockedCount, float a, float input) const
{
    const float* __restrict const history = chain.history.data() + lead;
    float* __restrict const sums = chain.terms.data() + lead;

    // With every stage's previous input equal to the previous stage's previous
    // output, the four-term sums of g_j = h_{j-1} - a h_j (h: last sample's
    // values) are one five-tap filter over h from j = 4 on.
    const float a2 = a * a;
    const float a3 = a2 * a;
    // Obtained by collecting each h across the four terms: h_{j-1} gets 1 from g_j and -a2 from a
    // g_{j-1}, hence c1. For a = 0.62 the taps are about -0.62, 0.616, 0.382, 0.237 and 0.238.
    const float c0 = -a, c1 = 1.0f - a2, c2 = a - a3, c3 = a2 - a2 * a2, c4 = a3;
    for (int j = 4; j < blockedCount; ++j)
        sums[j] = c0 * history[j] + c1 * history[j - 1] + c2 * history[j - 2] + c3 * history[j - 3] + c4 * history[j - 4];

    // The first block starts from the chain input.
    float g[4] { input, 0.0f, 0.0f, 0.0f };
    // g_0 is the current input and not a difference of history values, so the four sums that
    // contain it are written out. The test against stages gives zeros when the chain has fewer
    // than three stages.
    for (int j = 1; j < 4; ++j)
        g[j] = j <= stages ? history[j - 1] - a * history[j] : 0.0f;
    sums[0] = g[0];
    sums[1] = g[1] + a * g[0];
    sums[2] = g[2] + a * g[1] + a2 * g[0];
    sums[3] = g[3] + a * g[2] + a2 * g[1] + a3 * g[0];
}

void SpringDispersion::process (float coefficient, float& input0, float& input1)
{
    // The chain input plus one output per stage, rounded up to whole blocks: 60 stages need 61
    // values and use 64, 120 need 121 and use 124.
    const int blockedCount = (stages + 1 + 3) / 4 * 4;
    const float a = coefficient;
    const float a4 = (a * a) * (a * a);
#if TESSEL_SPRING_DISPERSION_SSE
    // With SSE, the code after this branch runs just for the first sample after a stage-count
    // change.
    if (! reloadParked)
    {
        processSteady (blockedCount, a, a4, input0, input1);
        return;
    }
#endif

    for (size_t c = 0; c < chains.size(); ++c)
    {
        float& input = c == 0 ? input0 : input1;
        if (reloadParked)
            prepareTerms (chains[c], blockedCount, a, input);
        else
            prepareSteadyTerms (chains[c], blockedCount, a, input);
    }
    // Cleared after the loop because both chains test it. The history written below is contiguous
    // again, so the next sample can take the steady path.
    reloadParked = false;

    float* const out0 = chains[0].history.data() + lead;
    float* const out1 = chains[1].history.data() + lead;
    const float* const sums0 = chains[0].terms.data() + lead;
    const float* const sums1 = chains[1].terms.data() + lead;

    // The only serial part: one block of four per step, both chains side by
    // side, each carried in registers from block to block.
    float carry0[4] {};
    float carry1[4] {};
    // Each lane depends on its own value four stages back, not on its neighbours. The carries
    // start at zero because the first block's sums already include every term back to g_0.
    for (int j = 0; j < blockedCount; j += 4)
    {
        for (int lane = 0; lane < 4; ++lane)
            carry0[lane] = a4 * carry0[lane] + sums0[j + lane];
        for (int lane = 0; lane < 4; ++lane)
            carry1[lane] = a4 * carry1[lane] + sums1[j + lane];
        for (int lane = 0; lane < 4; ++lane)
            out0[j + lane] = carry0[lane];
        for (int lane = 0; lane < 4; ++lane)
            out1[j + lane] = carry1[lane];
    }

    // Past the last stage only scratch; keep it from drifting.
    for (int j = stages + 1; j < blockedCount; ++j)
        out0[j] = out1[j] = 0.0f;

    // Slot stages holds the last stage's output; with no stages it is slot 0, the input unchanged.
    input0 = out0[stages];
    input1 = out1[stages];
}

void SpringDispersion::processSteady (int blockedCount, float a, float a4, float& input0, float& input1)
{
#if TESSEL_SPRING_DISPERSION_SSE
    // The same sums as prepareSteadyTerms and the same carry as process, each
    // lane with the same operations in the same order; only the passes are
    // merged. A block's outputs are held back one step, because the next
    // block's sums still need the values they overwrite.
    float* const history0 = chains[0].history.data() + lead;
    float* const history1 = chains[1].history.data() + lead;

    const float a2 = a * a;
    const float a3 = a2 * a;
    const __m128 c0 = _mm_set1_ps (-a), c1 = _mm_set1_ps (1.0f - a2), c2 = _mm_set1_ps (a - a3);
    const __m128 c3 = _mm_set1_ps (a2 - a2 * a2), c4 = _mm_set1_ps (a3);
    const __m128 a4v = _mm_set1_ps (a4);

    // The first block starts from the chain input.
    const auto firstSums = [this, a, a2, a3] (const float* history, float input)
    {
        float g[4] { input, 0.0f, 0.0f, 0.0f };
        for (int j = 1; j < 4; ++j)
            g[j] = j <= stages ? history[j - 1] - a * history[j] : 0.0f;
        return _mm_setr_ps (g[0], g[1] + a * g[0], g[2] + a * g[1] + a2 * g[0], g[3] + a * g[2] + a2 * g[1] + a3 * g[0]);
    };
    const auto steadySums = [c0, c1, c2, c3, c4] (const float* history)
    {
        __m128 sum = _mm_add_ps (_mm_mul_ps (c0, _mm_loadu_ps (history)), _mm_mul_ps (c1, _mm_loadu_ps (history - 1)));
        sum = _mm_add_ps (sum, _mm_mul_ps (c2, _mm_loadu_ps (history - 2)));
        sum = _mm_add_ps (sum, _mm_mul_ps (c3, _mm_loadu_ps (history - 3)));
        return _mm_add_ps (sum, _mm_mul_ps (c4, _mm_loadu_ps (history - 4)));
    };

    __m128 carry0 = _mm_add_ps (_mm_mul_ps (a4v, _mm_setzero_ps()), firstSums (history0, input0));
    __m128 carry1 = _mm_add_ps (_mm_mul_ps (a4v, _mm_setzero_ps()), firstSums (history1, input1));
    for (int j = 4; j < blockedCount; j += 4)
    {
        // Block j reads slots j - 4 to j + 3, so at j = 8 it needs slots 4 to 11 from the last
        // sample. The waiting carry belongs in slots 4 to 7, so it may be stored only after these
        // sums are taken.
        const __m128 sums0 = steadySums (history0 + j);
        const __m128 sums1 = steadySums (history1 + j);
        _mm_storeu_ps (history0 + j - 4, carry0);
        _mm_storeu_ps (history1 + j - 4, carry1);
        carry0 = _mm_add_ps (_mm_mul_ps (a4v, carry0), sums0);
        carry1 = _mm_add_ps (_mm_mul_ps (a4v, carry1), sums1);
    }
    // The last block has no successor to store it. With a blockedCount of 4 the loop does not run
    // and this writes the only block.
    _mm_storeu_ps (history0 + blockedCount - 4, carry0);
    _mm_storeu_ps (history1 + blockedCount - 4, carry1);

    // Past the last stage only scratch; keep it from drifting.
    for (int j = stages + 1; j < blockedCount; ++j)
        history0[j] = history1[j] = 0.0f;

    input0 = history0[stages];
    input1 = history1[stages];
#else
    (void) blockedCount; (void) a; (void) a4; (void) input0; (void) input1;
#endif
}

//==============================================================================
SpringVerb::SpringVerb()
{
    prepareAtDefaults();
}

void SpringVerb::prepareEngine()
{
    // Adds four spare samples: 0.0047 s at 48 kHz is 225.6, giving 229. The 120 ms spring lines
    // cover the longest use, 80 ms x 1.08 plus 1 ms of modulation, or 87.4 ms.
    const auto samplesAtLeastTwo = [this] (double seconds)
    {
        return std::max (4 + static_cast<int> (std::floor (seconds * sampleRate)), 2);
    };

    sizePreDelay (0.09);
    for (auto& spring : springs)
        spring.line.resize (samplesAtLeastTwo (0.12));
    for (auto& channel : channels)
    {
        channel.first.resize (samplesAtLeastTwo (0.0047));
        channel.second.resize (samplesAtLeastTwo (0.0061));
    }

    // The LFO steps depend on the sample rate, so they are refreshed here as well as on knob
    // changes.
    updateLfoRates();
}

void SpringVerb::clearEngine()
{
    for (auto& spring : springs)
    {
        spring.line.clear();
        spring.lowPassState = spring.highPassState = spring.lastOutput = 0.0f;
    }
    dispersion.clear();
    for (auto& channel : channels)
    {
        channel.first.clear();
        channel.second.clear();
        channel.twangUpperState = channel.twangLowerState = 0.0f;
    }

    fastFollower = slowFollower = 0.0f;
    lfos.setPhase (0, 0.0f);
    lfos.setPhase (1, 0.0f);
}

void SpringVerb::setEngineKnobs (const ReverbParameters& v)
{
    const double sr = sampleRate;
    const float size = dsp::clamp01 (v[0]);

    // Ranges from 20 to 80 ms. At Size 0.5 and 48 kHz the springs are 2400 and 2592 samples long,
    // so their echoes do not coincide.
    const float springMs = 60.0f * size + 20.0f;
    const float springScale[2] = { 1.0f, 1.08f };
    for (size_t s = 0; s < springs.size(); ++s)
    {
        const float wanted = static_cast<float> (springScale[s] * springMs * 0.001 * sr);
        const float longest = static_cast<float> (springs[s].line.size() - 2);
        springs[s].delaySamples = dsp::clampFinite (wanted, 1.0f, std::max (1.0f, longest));
    }

    diffusionBlend = 0.7f * dsp::clamp01 (v[4]);
    dispersionStages = 60 + static_cast<int> (std::floor (60.0f * size));
    dispersion.setStageCount (dispersionStages);
    for (auto& channel : channels)
        channel.first.coefficient = channel.second.coefficient = 0.6f;

    // Each dispersion stage counts as 4 samples of loop time.
    const float rt60 = dsp::rt60Seconds (dsp::rt60::springVerb, v[1]);
    // At Size 0.5 and 48 kHz, 90 stages add 7.5 ms to the 50 ms line, giving 57.5 ms. Both springs
    // share the resulting feedback, which is worked out from the unscaled spring length.
    const float loopSeconds = static_cast<float> (dispersionStages * 4 / sr + springMs * 0.001);
    springFeedback = dsp::loopGainForRt60 (dsp::rt60::springVerb, loopSeconds, rt60);

    const float tone = dsp::clamp01 (v[3]);
    // Raising Tone widens the loop's band at both ends: the upper corner goes from 3.5 to 10 kHz
    // and the lower from 180 down to 120 Hz.
    springLowPassCoefficient = dsp::onePoleCoefficient (3500.0 + 6500.0 * tone, sr);
    springHighPassCoefficient = dsp::onePoleCoefficient (180.0 - 60.0 * tone, sr);
    twangUpperCoefficient = dsp::onePoleCoefficient (3800.0, sr);
    twangLowerCoefficient = dsp::onePoleCoefficient (1300.0, sr);

    transientAmount = 0.6f;
    // The factor runs from 0.4 to 2, and must be set before updateLfoRates reads it. The depth
    // runs from 0.2 to 1 ms, or 9.6 to 48 samples at 48 kHz.
    modulationRateFactor = 1.6f * mod + 0.4f;
    updateLfoRates();
    modulationDepth = static_cast<float> ((0.8f * mod + 0.2f) * 0.001 * sr);
}

// Subtracting a slow follower of the low-passed signal removes its lows before saturation. The
// stored lastOutput is what runLoop feeds back into the line one sample later.
float SpringVerb::finishSpring (Spring& spring, float dispersed) const
{
    spring.lowPassState += (dispersed - spring.lowPassState) * springLowPassCoefficient;
    spring.highPassState += (spring.lowPassState - spring.highPassState) * springHighPassCoefficient;
    spring.lastOutput = dsp::tanhFast ((spring.lowPassState - spring.highPassState) * 1.2f) * 0.85f;
    return spring.lastOutput;
}

void SpringVerb::updateLfoRates()
{
    lfos.setRates ({ 0.17f * modulationRateFactor, 0.31f * modulationRateFactor }, static_cast<float> (sampleRate));
}

void SpringVerb::runAfterPreDelay (float preDelayed, SideFrame& toLoop)
{
    std::array<float, 2> sines {};
    lfos.step (sines);
    const float s1 = sines[0], s2 = sines[1];
    // Reuses the first LFO 0.4 of a cycle ahead, so the second spring is modulated differently
    // from the first.
    const float s3 = std::sin (dsp::twoPi * (lfos.phase[0] + 0.4f));

    const float magnitude = std::fabs (preDelayed);
    fastFollower += (magnitude - fastFollower) * 0.3f;
    slowFollower += (magnitude - slowFollower) * 0.002f;
    // The fast follower outruns the slow one on attacks; on steady or falling levels the
    // difference shrinks or is held at zero. A jump from silence to 0.5 gives 0.15 - 0.001 =
    // 0.149, times 4 is 0.596, capped at 0.5, so the kick is 0.3, its maximum.
    const float kick = std::min (std::max (fastFollower - slowFollower, 0.0f) * 4.0f, 0.5f) * transientAmount;

    toLoop.values[0] = preDelayed;
    toLoop.values[1] = kick;
    toLoop.values[2] = (0.7f * s1 + 0.3f * s2) * modulationDepth;
    toLoop.values[3] = s3 * modulationDepth;
}

void SpringVerb::runLoop (const SideFrame& fromInput, float& loopL, float& loopR)
{
    const float p = fromInput.values[0];
    const float kick = fromInput.values[1];

    // Spring lines: read before writing, feedback from each spring's last output.
    const float modulation[2] = { fromInput.values[2], fromInput.values[3] };
    const float kicks[2] = { kick, 0.9f * kick };
    float chainInput[2] {};
    for (size_t s = 0; s < springs.size(); ++s)
    {
        auto& spring = springs[s];
        const float read = spring.line.readBehind (modulation[s] + spring.delaySamples);
        spring.line.write (p + springFeedback * spring.lastOutput);
        // The kick joins after the delay line, so an attack reaches the dispersion at once, while
        // the input itself waits for the spring's delay.
        chainInput[s] = read + kicks[s];
    }

    dispersion.process (dispersionCoefficient, chainInput[0], chainInput[1]);
    loopL = finishSpring (springs[0], chainInput[0]);
    loopR = finishSpring (springs[1], chainInput[1]);
}

void SpringVerb::shapeOutputTaps (float& left, float& right)
{
    float* const taps[2] = { &left, &right };
    for (size_t c = 0; c < channels.size(); ++c)
    {
        auto& channel = channels[c];
        const float springOut = *taps[c];
        // lastOutput was stored before this point, so the diffusion and the added band do not
        // build up in the feedback loop. At most 0.7 of the diffused signal is blended in, leaving
        // at least 0.3 of the spring's own output.
        const float diffused = channel.second.process (channel.first.process (springOut));
        const float side = (1.0f - diffusionBlend) * springOut + diffusionBlend * diffused;
        // The difference between the 3.8 kHz and 1.3 kHz low-passes is the band between them, and
        // 0.3 of it is added on top of the blend.
        channel.twangUpperState += (side - channel.twangUpperState) * twangUpperCoefficient;
        channel.twangLowerState += (side - channel.twangLowerState) * twangLowerCoefficient;
        *taps[c] = (channel.twangUpperState - channel.twangLowerState) * 0.3f + side;
    }
}

template class ReverbFrame<SpringVerb>;
