#include "RenderThread.h"

TesselProcessor::RenderThread::RenderThread (TesselProcessor& owner)
    : juce::Thread ("TesselRender"), processor (owner)
{
}

void TesselProcessor::RenderThread::run()
{
    auto& p = processor;

    while (! threadShouldExit())
    {
        wait (p.liveMode.load() ? 250 : -1);
        if (threadShouldExit())
            break;

        p.checkTempoDrift();

        bool didPrint = false;
        // Nothing new starts once the processor closes: what still waits is dropped.
        while (! threadShouldExit() && ! p.closing.load())
        {
            if (p.printRequested.load())
            {
                p.renderBusy = true;
                p.printRendering = true;
                // The session the request was made in, taken before the
                // request is, so a state that arrives from here on replaces it.
                const auto session = p.sessionGeneration.load();
                p.printRequested = false;
                p.buildPrintSwell (session);
                // A stopped render is no print done: the prepare that
                // stopped it asks for it again.
                didPrint = didPrint || p.lastRenderStop.load() == RenderStop::none;
            }
            else if (p.runNextWindowJob())
            {
                // A window job ran; look again for prints first.
            }
            else if (p.liveIRRebuildRequested.load() && p.isPrepared.load())
            {
                // A rebuild asked for before the first prepare waits for it
                // (prepare-to-play wakes this thread) instead of spinning busy.
                p.renderBusy = true;
                sleep (100); // gather further changes into this one rebuild
                if (threadShouldExit())
                    break;
                p.liveIRRebuildRequested = false;
                p.rebuildLiveIR();
            }
            else
            {
                break;
            }
        }

        if (! p.printRequested.load() && ! (p.liveIRRebuildRequested.load() && p.isPrepared.load())
            && ! p.printStoppedByPrepare.load())
        {
            p.renderBusy = false;
            p.printRendering = false;
        }
        if (didPrint)
            p.printDone = true;
    }

    p.renderBusy = false;
    p.printRendering = false;
}
