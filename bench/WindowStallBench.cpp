// How long the window's message thread stops answering while Create Swell
// renders a swell from a long region: the window open on a 60 s stereo source
// with the whole of it selected, an audio thread calling processBlock as a
// host does, and Create Swell clicked. A probe thread posts a message every
// millisecond; the longest time one waited to be delivered is the longest
// stall. Also shown: how long after the click "Rendering swell..." was on the
// status line, and when the swell was ready.
// Goal: the longest stall under 50 ms. Run it under Xvfb where there is no
// display (xvfb-run -a build/bench/TesselWindowStallBench); an argument gives
// the number of runs (3 by default), a second the region's length in seconds
// (60 by default; a short one shows what grows with the region).

#include "editor/TesselEditor.h"
#include "processor/TesselProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX
 #include <dlfcn.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <thread>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
int sourceSeconds = 60;
constexpr double stallGoalMs = 50.0;

using Clock = std::chrono::steady_clock;

double msSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

void loadLongSource (TesselProcessor& p)
{
    const int n = (int) sampleRate * sourceSeconds;
    juce::Random random (7);
    std::lock_guard<std::mutex> lock (p.slotMutex);
    auto& slot = p.sourceSlots[0];
    slot.audio.setSize (2, n);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < n; ++i)
        {
            const float envelope = std::exp (-(float) (i % 24000) / 4000.0f);
            slot.audio.setSample (c, i, 0.5f * envelope * (random.nextFloat() * 2.0f - 1.0f));
        }
    slot.numSamples = n;
    slot.sampleRate = sampleRate;
    slot.status = SlotStatus::loadedSource;
    slot.name = "Long";
    p.activeSource = 0;
    p.trimIn = 0;
    p.trimOut = n;
    p.tailStart = -1;
}

// Posts a message every millisecond and keeps the longest wait for delivery.
class StallProbe
{
public:
    StallProbe()
        : thread ([this]
                  {
                      while (running.load())
                      {
                          if (! inFlight.exchange (true))
                          {
                              const auto posted = Clock::now();
                              juce::MessageManager::callAsync ([this, posted, alive = aliveFlag]
                              {
                                  if (! alive->load())
                                      return;
                                  const double waited = std::chrono::duration<double, std::milli> (Clock::now() - posted).count();
                                  double seen = longest.load();
                                  while (waited > seen && ! longest.compare_exchange_weak (seen, waited)) {}
                                  inFlight = false;
                              });
                          }
                          std::this_thread::sleep_for (std::chrono::milliseconds (1));
                      }
                  })
    {
    }

    ~StallProbe()
    {
        running = false;
        thread.join();
        aliveFlag->store (false);
    }

    void reset() { longest = 0.0; }
    double longestMs() const { return longest.load(); }

private:
    std::atomic<bool> running { true };
    std::atomic<bool> inFlight { false };
    std::atomic<double> longest { 0.0 };
    std::shared_ptr<std::atomic<bool>> aliveFlag = std::make_shared<std::atomic<bool>> (true);
    std::thread thread;
};

juce::Component* findControl (juce::Component& root, const juce::String& id)
{
    for (auto* child : root.getChildren())
    {
        if (child->getComponentID() == id)
            return child;
        if (auto* found = findControl (*child, id))
            return found;
    }
    return nullptr;
}

// Runs the message loop until done() holds or the time runs out.
template <typename Condition>
bool runLoopUntil (Condition done, double timeoutMs)
{
    const auto start = Clock::now();
    while (! done())
    {
        if (msSince (start) > timeoutMs)
            return false;
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            std::this_thread::sleep_for (std::chrono::microseconds (200));
    }
    return true;
}

struct RunResult
{
    double longestStallMs = -1.0;
    double renderingShownMs = -1.0;
    double swellReadyMs = -1.0;
};

RunResult runOnce()
{
    RunResult result;
    auto processor = std::make_unique<TesselProcessor>();
    processor->prepareToPlay (sampleRate, blockSize);
    processor->setParameterById ("reverb_flavor", 1.0f);
    loadLongSource (*processor);

    std::atomic<bool> audioRunning { true };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        const auto period = std::chrono::microseconds ((int) (1.0e6 * blockSize / sampleRate));
        auto next = Clock::now();
        while (audioRunning.load())
        {
            block.clear();
            processor->processBlock (block, midi);
            next += period;
            std::this_thread::sleep_until (next);
        }
    });

    {
        auto editor = std::make_unique<TesselEditor> (*processor);
        // On screen, so that it paints as a user's window does.
        editor->setVisible (true);
        editor->addToDesktop (0);
        editor->refreshWaveform();
        auto* status = dynamic_cast<juce::Label*> (findControl (*editor, "status"));
        auto* create = dynamic_cast<juce::Button*> (findControl (*editor, "createSwell"));
        if (status == nullptr || create == nullptr)
            return result;

        // The window settles first: its copy of the source is in, nothing is busy.
        runLoopUntil ([&] { return ! editor->isWindowBusy(); }, 30000.0);
        runLoopUntil ([] { return false; }, 500.0);

        StallProbe probe;
        runLoopUntil ([] { return false; }, 100.0);
        probe.reset();

        const auto clicked = Clock::now();
        create->triggerClick();
        runLoopUntil ([&]
        {
            if (result.renderingShownMs < 0.0 && status->getText() == "Rendering swell...")
                result.renderingShownMs = msSince (clicked);
            return processor->swellReady.load() && ! editor->isWindowBusy()
                   && status->getText().startsWith ("Swell created");
        }, 120000.0);
        result.swellReadyMs = msSince (clicked);
        // The audition that follows starts on the render thread; a moment more.
        runLoopUntil ([] { return false; }, 300.0);
        result.longestStallMs = probe.longestMs();
    }

    audioRunning = false;
    audio.join();
    return result;
}
} // namespace

// Xvfb runs no window manager: the framework's requests for one fail harmlessly.
void tolerateMissingWindowManager()
{
   #if JUCE_LINUX
    using ErrorHandler = int (*) (void*, void*);
    using SetErrorHandler = ErrorHandler (*) (ErrorHandler);
    if (auto* library = dlopen ("libX11.so.6", RTLD_LAZY))
        if (auto setHandler = reinterpret_cast<SetErrorHandler> (dlsym (library, "XSetErrorHandler")))
            setHandler ([] (void*, void*) { return 0; });
   #endif
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;
    tolerateMissingWindowManager();
    const int runs = argc > 1 ? juce::jmax (1, std::atoi (argv[1])) : 3;
    if (argc > 2)
        sourceSeconds = juce::jlimit (1, 60, std::atoi (argv[2]));

    std::printf ("Create Swell on a %d s stereo region at %.0f Hz, window open, audio thread running\n",
                 sourceSeconds, sampleRate);
    std::printf ("%-6s %20s %24s %18s\n", "run", "longest stall (ms)", "\"Rendering swell...\" (ms)", "swell ready (ms)");
    double worst = 0.0;
    for (int run = 1; run <= runs; ++run)
    {
        const auto r = runOnce();
        worst = std::max (worst, r.longestStallMs);
        std::printf ("%-6d %20.1f %24.1f %18.1f\n", run, r.longestStallMs, r.renderingShownMs, r.swellReadyMs);
        std::fflush (stdout);
    }
    std::printf ("longest message-thread stall: %.1f ms (goal < %.0f ms): %s\n", worst, stallGoalMs,
                 worst < stallGoalMs ? "met" : "NOT met");
    return 0;
}
