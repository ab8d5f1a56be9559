#include "TesselProcessor.h"

void TesselProcessor::runLivePath (juce::AudioBuffer<float>&, int, int) noexcept
{
    // The live preverb's convolution stages are not part of this build yet:
    // the signal passes unchanged.
}

void TesselProcessor::rebuildLiveIR()
{
    if (! isPrepared.load())
        liveIRRebuildRequested = true;
}
