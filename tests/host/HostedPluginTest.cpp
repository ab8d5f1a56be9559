// Loads the built VST3 bundle through the framework's VST3 hosting, headless,
// and checks what a DAW sees.
#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

namespace juce
{
// The framework's Linux message loop step; declared here because its header
// keeps it internal. Lets the test pump messages without a modal loop.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
// One row of the table that the parameter test walks, checked against what the hosted instance
// reports.
struct ExpectedParameter
{
    // The plug-in's own string ID. The host never sees it directly, so it goes through
    // hostParameterIdFor before any lookup.
    const char* id;
    const char* name;
    // On the host's 0 to 1 scale. For a choice this is index / (count - 1), so 3 / 7 is the fourth
    // of eight.
    float defaultNormalised;
};

// Defaults as the host sees them (normalised).
const ExpectedParameter expectedParameters[] = {
    { "output", "Output", 0.5f },            { "mix", "Mix", 0.25f },
    { "live_mode", "Live Preverb", 0.0f },   { "live_wet", "Live Wet", 1.0f / 1.5f },
    { "live_dry", "Dry Amount", 1.0f },      { "live_pitch_blend", "Pitch Blend", 1.0f },
    { "live_time", "Time", 3.0f / 7.0f },    { "live_feel", "Feel", 0.0f },
    { "live_shape", "Shape", 0.5f },         { "pitch_semis", "Pitch", 0.5f },
    { "tail_type", "Tail Type", 0.0f },      { "delay_flavor", "Delay Flavor", 0.0f },
    { "delay_sync", "Delay Sync", 0.0f },    { "delay_division", "Delay Division", 3.0f / 8.0f },
    { "delay_blend", "Delay Blend", 0.0f },  { "reverb_flavor", "Reverb Flavor", 0.0f },
    { "reverb_blend", "Reverb Blend", 1.0f },{ "delay_swell_pos", "Delay Bloom", 0.5f },
    { "delay_decay", "Delay Decay", 0.4f },  { "delay_stereo", "Delay Stereo", 0.0f },
    { "pull", "Pull", 0.5f },                { "tail", "Tail", 0.35f },
    { "ghost", "Ghost", 0.0f },              { "damage", "Damage", 0.0f },
    { "reveal", "Reveal", 1.0f },            { "width", "Width", 0.7f },
    { "ringout", "Ringout", 0.35f },         { "swell_level", "Swell Level", 0.8f },
    { "out_hpf", "Out HPF", 0.0f },          { "out_lpf", "Out LPF", 1.0f },
};

// The bundle folder: the binary lives in <bundle>/Contents/<architecture>/.
juce::String bundlePath()
{
    // The first step up goes from the architecture folder to Contents and the second to the
    // bundle, which is what the VST3 format scans.
    return juce::File (TESSEL_VST3_BINARY_DIR).getParentDirectory().getParentDirectory().getFullPathName();
}

// The mask clears the sign bit and the detour through int64 prints the rest as a plain positive
// decimal. A hash of -1, for example, becomes 0x7fffffff and is looked up as "2147483647".
juce::String hostParameterIdFor (const char* id)
{
    // The VST3 wrapper numbers parameters by a positive hash of their string ID.
    return juce::String ((juce::int64) ((juce::uint32) juce::String (id).hashCode() & 0x7fffffffu));
}

// The bundle is scanned once for the whole suite, and the description found is shared. Each test
// makes its own instance from it, so parameter changes in one test do not reach the next.
class HostedPlugin : public ::testing::Test
{
protected:
    // The framework has to be up before the format loads the bundle. A failed assertion here
    // returns early and leaves the description empty.
    static void SetUpTestSuite()
    {
        initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        juce::OwnedArray<juce::PluginDescription> found;
        juce::VST3PluginFormat format;
        format.findAllTypesForFile (found, bundlePath());
        ASSERT_EQ (found.size(), 1) << "bundle: " << bundlePath();
        description = *found[0];
    }

    // Takes the framework down while the process is still running normally, instead of leaving it
    // to the destruction of statics at exit. The tests' instances are locals, so they are gone by
    // then.
    static void TearDownTestSuite() { initialiser.reset(); }

    // Returns null after recording a failure, because EXPECT does not stop the test. Callers
    // therefore assert on the result before they use it.
    std::unique_ptr<juce::AudioPluginInstance> createInstance (double rate = 48000.0, int block = 512)
    {
        juce::VST3PluginFormat format;
        juce::String error;
        auto instance = format.createInstanceFromDescription (description, rate, block, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    static inline std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;
    static inline juce::PluginDescription description;
};

TEST_F (HostedPlugin, DescribesItselfAsTheDawExpects)
{
    EXPECT_EQ (description.name, "Ostrels Tessel");
    EXPECT_EQ (description.manufacturerName, "Sound Ostrel");
    EXPECT_EQ (description.version, "1.1.1");
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_FALSE (description.isInstrument);
    // The category arrives as one joined string, so each word is searched for in it without
    // relying on their order.
    EXPECT_TRUE (description.category.contains ("Fx"));
    EXPECT_TRUE (description.category.contains ("Delay"));
    EXPECT_TRUE (description.category.contains ("Reverb"));
    EXPECT_EQ (description.numInputChannels, 2);
    EXPECT_EQ (description.numOutputChannels, 2);
}

TEST_F (HostedPlugin, ExposesThirtyParametersPlusBypassOneProgramNoMidiInfiniteTail)
{
    auto plugin = createInstance();
    ASSERT_NE (plugin, nullptr);

    // Keyed by the hashed ID the host sees, so the table can be checked whatever order the plug-in
    // publishes its parameters in.
    std::map<juce::String, juce::AudioProcessorParameter*> byId;
    for (auto* parameter : plugin->getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            byId[hosted->getParameterID()] = parameter;

    for (const auto& expected : expectedParameters)
    {
        // Adds the string ID to any failure in this pass; the hashed number alone would not tell
        // which row broke.
        SCOPED_TRACE (expected.id);
        auto it = byId.find (hostParameterIdFor (expected.id));
        ASSERT_NE (it, byId.end());
        EXPECT_EQ (it->second->getName (64), expected.name);
        EXPECT_NEAR (it->second->getDefaultValue(), expected.defaultNormalised, 1.0e-3);
        // A new instance starts on the first built-in preset, which selects Velvet Hall.
        const bool setByFirstPreset = juce::String (expected.id) == "reverb_flavor";
        // The default and the current value are separate checks. For reverb_flavor the default
        // stays 0 while the current value is 1 / 5, the second of six choices.
        EXPECT_NEAR (it->second->getValue(), setByFirstPreset ? 1.0f / 5.0f : expected.defaultNormalised, 1.0e-3);
    }
    // The loop has found all 30 rows of the table, so together with the bypass this total leaves
    // no room for a parameter the table does not know.
    EXPECT_EQ (plugin->getParameters().size(), 31); // ours plus the host's bypass
    EXPECT_NE (plugin->getBypassParameter(), nullptr);

    // A single program is not published as a program list, so the host sees
    // at most one program and no program-change parameter.
    EXPECT_LE (plugin->getNumPrograms(), 1);
    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_TRUE (std::isinf (plugin->getTailLengthSeconds()));
}

TEST_F (HostedPlugin, AcceptsOnlyMatchingMonoOrStereoLayouts)
{
    auto plugin = createInstance();
    ASSERT_NE (plugin, nullptr);

    // Builds a layout with exactly one input bus and one output bus, so a refusal can come from
    // the channel sets alone.
    auto layoutOf = [] (juce::AudioChannelSet in, juce::AudioChannelSet out)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (in);
        layout.outputBuses.add (out);
        return layout;
    };
    using Set = juce::AudioChannelSet;
    EXPECT_TRUE (plugin->checkBusesLayoutSupported (layoutOf (Set::stereo(), Set::stereo())));
    EXPECT_TRUE (plugin->checkBusesLayoutSupported (layoutOf (Set::mono(), Set::mono())));
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (layoutOf (Set::mono(), Set::stereo())));
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (layoutOf (Set::stereo(), Set::mono())));
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (layoutOf (Set::create5point1(), Set::create5point1())));
}

// The two channels carry different levels and frequencies, so swapped, summed or duplicated
// channels would fail the comparison.
TEST_F (HostedPlugin, PassesAudioAtUnityWithDefaultsAndReportsNoLatency)
{
    auto plugin = createInstance (48000.0, 256);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 256);
    EXPECT_EQ (plugin->getLatencySamples(), 0);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    for (int block = 0; block < 8; ++block)
    {
        for (int i = 0; i < 256; ++i)
        {
            // Time runs on across blocks, block 1 starting at t = 256, so the sine has no jump at
            // a block edge.
            const float t = (float) (block * 256 + i);
            buffer.setSample (0, i, 0.5f * std::sin (t * 0.05f));
            buffer.setSample (1, i, -0.25f * std::sin (t * 0.031f));
        }
        // processBlock overwrites its buffer in place, so the input has to be copied first to have
        // something to compare with.
        juce::AudioBuffer<float> input (buffer);
        plugin->processBlock (buffer, midi);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < 256; ++i)
                ASSERT_NEAR (buffer.getSample (channel, i), input.getSample (channel, i), 1.0e-6f)
                    << "block " << block << " channel " << channel << " sample " << i;
    }
    plugin->releaseResources();
}

// Waits for the plug-in's own message thread and the host's to settle a change.
template <typename Condition>
bool waitFor (Condition condition, int timeoutMs = 8000)
{
    // The deadline is in wall-clock time. The condition is polled between message dispatches and
    // must be cheap and free of side effects, since it may run many times.
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (juce::Time::getMillisecondCounter() < end)
    {
        // Passing true makes the call return at once when the queue is empty. The loop thus drains
        // what is pending before the condition is looked at.
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }
        if (condition())
            return true;
        juce::Thread::sleep (5);
    }
    // One last look after the deadline, so a change that arrived during the final sleep still
    // counts.
    return condition();
}

// Looks a parameter up by the plug-in's string ID and returns null if the host has none. The
// pointer belongs to the plug-in instance and must not outlive it.
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const char* id)
{
    for (auto* parameter : plugin.getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            if (hosted->getParameterID() == hostParameterIdFor (id))
                return parameter;
    return nullptr;
}

// Follows one impulse through live mode. The wet swell has to come before the dry impulse, and the
// dry impulse has to land exactly where the reported latency says.
TEST_F (HostedPlugin, LivePreverbReportsItsLatencyAndSwellsIntoTheDrySignal)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    auto plugin = createInstance (rate, block);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (rate, block);
    EXPECT_EQ (plugin->getLatencySamples(), 0);

    auto* liveTime = findParameter (*plugin, "live_time");
    auto* liveMode = findParameter (*plugin, "live_mode");
    auto* reverb = findParameter (*plugin, "reverb_flavor");
    ASSERT_TRUE (liveTime != nullptr && liveMode != nullptr && reverb != nullptr);
    // Index 1 of 0 to 7. At 120 BPM a quarter note lasts 0.5 s, so a sixteenth is 0.125 s, or 6000
    // samples at 48 kHz, which is the response length used below.
    liveTime->setValueNotifyingHost (1.0f / 7.0f); // "1/16": 0.125 s at 120 BPM
    reverb->setValueNotifyingHost (1.0f / 5.0f);   // "Velvet Hall"
    liveMode->setValueNotifyingHost (1.0f);

    // The shifter's delay at 48 kHz, the response length minus one, and the
    // convolution's fixed head.
    const int responseLength = 6000;
    // 1204 + 5999 + 2048 = 9251 samples.
    const int expectedLatency = 1204 + responseLength - 1 + 2048;
    // The new latency reaches the host through messages, so it is waited for rather than read
    // straight after the parameter changes.
    ASSERT_TRUE (waitFor ([&] { return plugin->getLatencySamples() == expectedLatency; }))
        << "latency seen by the host: " << plugin->getLatencySamples();

    // Silence while the response is installed in the background.
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    // The sleeps matter as much as the blocks: they give the background work at least 300 ms of
    // real time, which the processing loop alone would rush through.
    for (int b = 0; b < 300; ++b)
    {
        buffer.clear();
        plugin->processBlock (buffer, midi);
        juce::Thread::sleep (1);
    }

    // Sample 1636, which is offset 100 of the fourth block, so the impulse is not aligned with a
    // block edge. It should land at 1636 + 9251 = 10887.
    const int at = 3 * block + 100;
    const int landing = at + expectedLatency;
    std::vector<float> left;
    // Runs four blocks past the landing point, so every index read below lies inside the collected
    // output.
    for (int start = 0; start < landing + 4 * block; start += block)
    {
        buffer.clear();
        if (at >= start && at < start + block)
            for (int c = 0; c < 2; ++c)
                buffer.setSample (c, at - start, 0.5f);
        plugin->processBlock (buffer, midi);
        left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
    }
    for (float x : left)
        ASSERT_TRUE (std::isfinite (x));

    // Sum of squares over the half-open range from `from` up to but not including `to`.
    auto energy = [&] (int from, int to)
    {
        double sum = 0.0;
        for (int i = from; i < to; ++i)
            sum += (double) left[(size_t) i] * left[(size_t) i];
        return sum;
    };
    // With the numbers above the swell is expected from 2839 to 8839. Its last 1500 samples must
    // hold more than four times the energy of its first 1500.
    const int swellEnd = landing - 2048;
    const int swellStart = swellEnd - responseLength;
    EXPECT_LT (energy (0, swellStart - 16), 1.0e-9);                 // nothing before the swell
    EXPECT_GT (energy (swellEnd - responseLength / 4, swellEnd),     // it rises into its end
               4.0 * energy (swellStart, swellStart + responseLength / 4));
    EXPECT_GT (std::abs (left[(size_t) landing]), 0.05f);            // the dry impulse, on time
    // The sample just before must be under half as large, so an impulse that arrives early or is
    // smeared over its neighbours fails.
    EXPECT_LT (std::abs (left[(size_t) landing - 1]), 0.5f * std::abs (left[(size_t) landing]));

    // Switching the mode off must bring the latency back to zero, again by way of messages.
    liveMode->setValueNotifyingHost (0.0f);
    EXPECT_TRUE (waitFor ([&] { return plugin->getLatencySamples() == 0; }));
    plugin->releaseResources();
}

TEST_F (HostedPlugin, StateRoundTripsToIdenticalBytes)
{
    auto first = createInstance();
    ASSERT_NE (first, nullptr);
    // Moves every parameter but the bypass to one value, so a second instance that ignored the
    // state would save different bytes.
    for (auto* parameter : first->getParameters())
        if (parameter != first->getBypassParameter())
            parameter->setValueNotifyingHost (0.37f);

    juce::MemoryBlock saved;
    first->getStateInformation (saved);
    ASSERT_GT (saved.getSize(), 0u);

    auto second = createInstance();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (saved.getData(), (int) saved.getSize());
    juce::MemoryBlock again;
    second->getStateInformation (again);
    EXPECT_EQ (saved, again);

    // Saving twice with no change in between must give the same bytes, so saving may not alter
    // what it saves.
    juce::MemoryBlock third;
    second->getStateInformation (third);
    EXPECT_EQ (again, third);
}
} // namespace

// The framework is not started here but in the suite's setup, after GoogleTest has taken its own
// flags out of the arguments.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
