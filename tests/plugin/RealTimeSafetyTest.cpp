// The audio thread must not allocate; latency must be reported with no lock
// held, since a host may re-prepare from inside its latency callback.
#include "processor/TesselProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
// Thread-local, so only the thread inside a CountingScope is counted; allocations made meanwhile
// by the processor's render thread don't disturb the result.
thread_local bool countAllocations = false;
std::atomic<int> allocationsSeen { 0 };
} // namespace

// Replaces the global allocator for the whole test program, so allocations deep inside the
// processor pass through here too. Outside a CountingScope it only forwards to malloc.
void* operator new (std::size_t size)
{
    if (countAllocations)
        ++allocationsSeen;
    // malloc (0) may return null, which would be taken for exhaustion and throw; asking for one
    // byte gives a zero-size request a real pointer.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void operator delete (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }

namespace
{
struct CountingScope
{
    // Scopes must not nest: the destructor clears the flag rather than restoring its earlier
    // value, so an inner scope would end the outer one's counting.
    CountingScope() { countAllocations = true; }
    ~CountingScope() { countAllocations = false; }
};

void runBlocks (TesselProcessor& processor, int channels, int blockSize, int blocks)
{
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (c, i, 0.3f * std::sin (0.01f * (float) (b * blockSize + i + c)));
        // Opened after the buffer is built and filled and closed at the end of each pass, so the
        // test's own allocations stay out of the count.
        CountingScope scope;
        processor.processBlock (buffer, midi);
    }
}

TEST (RealTimeSafety, ProcessBlockAllocatesNothing)
{
    TesselProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    allocationsSeen = 0;
    runBlocks (processor, 2, 256, 4);

    processor.setParameterById ("output", 6.0f);
    processor.setParameterById ("out_hpf", 300.0f);
    processor.setParameterById ("out_lpf", 3000.0f);
    processor.captureTransport.captureMode = CaptureTransport::manual;
    processor.captureTransport.armRequested = true;
    runBlocks (processor, 2, 256, 20);
    EXPECT_EQ (allocationsSeen.load(), 0);

    processor.setParameterById ("live_mode", 1.0f);
    runBlocks (processor, 2, 256, 20);
    runBlocks (processor, 1, 256, 4);
    runBlocks (processor, 2, 1024, 4); // larger than prepared
    EXPECT_EQ (allocationsSeen.load(), 0);
}

// Tries the slot lock from inside the host's latency callback.
struct LockProbe : juce::AudioProcessorListener
{
    explicit LockProbe (TesselProcessor& p) : processor (p) {}

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (! details.latencyChanged)
            return;
        ++latencyCallbacks;
        if (processor.slotMutex.try_lock())
            processor.slotMutex.unlock();
        else
            lockWasHeld = true;
    }

    TesselProcessor& processor;
    int latencyCallbacks = 0;
    bool lockWasHeld = false;
};

TEST (RealTimeSafety, LatencyIsReportedWithoutTheSlotLockHeld)
{
    TesselProcessor processor;
    processor.setParameterById ("live_mode", 1.0f);
    LockProbe probe (processor);
    // Attached only around prepareToPlay, so the callbacks counted are not those of the live_mode
    // change above.
    processor.addListener (&probe);
    processor.prepareToPlay (44100.0, 512);
    processor.removeListener (&probe);

    EXPECT_GE (probe.latencyCallbacks, 1);
    EXPECT_FALSE (probe.lockWasHeld);
    EXPECT_GT (processor.getLatencySamples(), 2048);
    // The processor's own atomic copy must agree with the value the host reads.
    EXPECT_EQ (processor.reportedLatency.load(), processor.getLatencySamples());
}
} // namespace
