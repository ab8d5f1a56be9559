#pragma once

#include "TesselProcessor.h"

// The processor's background thread "TesselRender": serves print renders and
// live impulse-response rebuilds off the audio and message threads.
class TesselProcessor::RenderThread : public juce::Thread
{
public:
    explicit RenderThread (TesselProcessor& owner);
    ~RenderThread() override = default;

    void run() override;

private:
    TesselProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE (RenderThread)
};
