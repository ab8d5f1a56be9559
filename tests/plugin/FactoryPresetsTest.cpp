// The 58 built-in presets: their order, names, categories and knob values,
// what loading them does, and that every one renders a sane swell.
#include "engines/EngineTypes.h"
#include "TemporaryMusicFolder.h"
#include "processor/TesselProcessor.h"
#include "vault/FactoryPresets.h"
#include "vault/PluginState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace
{
using tessel::presets::FactoryPreset;

// addFactoryPresets appends to the list it is given, so each call starts from an empty one and
// returns an independent copy of the table.
std::vector<FactoryPreset> makeFactoryList()
{
    std::vector<FactoryPreset> list;
    tessel::presets::addFactoryPresets (list);
    return list;
}

// The position in this array is the index that loadPreset and getPresetName take, so moving a name
// changes which preset an index means.
const char* const expectedNames[] = {
    "INIT - Clean Tessel", "Vocal Lift", "Guitar Swell", "Snare Halo", "808 Sub Bloom", "Big Riser",
    "Tight Transition", "Cathedral Rise", "Dotted Pulse", "Micro Shimmer", "Plate Vocal Air", "Ghost Vocal Rise",
    "Dirty Vocal Throw", "Cold Rack Wide Throw", "Tape Witness Slapback", "Velvet Hall Vocal Bloom",
    "Magnetic Noir Vocal", "Reverse Tail Vocal Pull", "Reel Echo Reverse", "Velvet Hall Reverse Bloom",
    "Reverse Tail Pull", "Full Reverse Evidence", "Parallel Dream Throw", "Modern Space Reverse Pull",
    "Ghost Shimmer Lift", "Snare Suckback", "Reverse Crash Builder", "Dirty Drum Pull", "Crushed Ping-Pong",
    "Room Hit Reverse", "Rust Spring Snare Throw", "Psychedelic Guitar Pull", "Tape Witness Guitar Swell",
    "Magnetic Drum Ghost Lead", "Reel Echo Guitar Bloom", "Phantom Plate Guitar Wash", "Cinematic Tessel",
    "Dark Chamber Pull", "Deep Space Rise", "Ghost Shimmer Pad", "Modern Space Trailer Pull", "Wide Ghost Hall",
    "Vault Delay Broken Clock", "Fennick Loop Transition", "8-Bit Evidence", "Haunted Buffer",
    "Dirty Reverse Artifact", "Broken Converter Throw", "Cold Rack Clean Throw", "Modern Space Vocal Depth",
    "Velvet Hall Studio Throw", "Phantom Plate Vocal Sheen", "Parallel Clean Bloom", "Feedback Evidence Loop",
    "Full Reverse Mutation", "Redacted Memory", "Pitch Drop Witness", "Wide Reverse Glitch",
};

// Returns the property names in the order they were added, which lets callers compare order as
// well as content. Anything that is not an object gives an empty list, so a missing object and an
// empty one look the same.
juce::StringArray keysOf (const juce::var& object)
{
    juce::StringArray keys;
    if (auto* dynamicObject = object.getDynamicObject())
        for (const auto& property : dynamicObject->getProperties())
            keys.add (property.name.toString());
    return keys;
}

TEST (FactoryPresetTable, FiftyEightPresetsInTableOrderAndTenConsecutiveCategories)
{
    const auto list = makeFactoryList();
    // Fatal, because the loops below index both lists by position and would run past the end of
    // the shorter one.
    ASSERT_EQ (list.size(), std::size (expectedNames));
    for (size_t i = 0; i < list.size(); ++i)
        EXPECT_EQ (list[i].name, expectedNames[i]) << i;

    const std::pair<const char*, int> categories[] = {
        { "Utility / Init", 1 }, { "Live Preverb", 10 }, { "Vocal Throws", 7 }, { "Reverse Blooms", 7 },
        { "Drum FX", 6 }, { "Guitar Swells", 5 }, { "Synth / Cinematic", 6 }, { "Dirty Vault", 6 },
        { "Clean Studio", 5 }, { "Experimental", 5 },
    };
    // Runs on across the categories and is never reset, so each must occupy one unbroken stretch:
    // index 0 is the utility preset, 1 to 10 are Live Preverb, and Experimental ends the table at
    // 53 to 57. The counts add up to 58.
    size_t index = 0;
    for (const auto& [category, count] : categories)
        for (int n = 0; n < count; ++n, ++index)
            EXPECT_EQ (list[index].category, category) << list[index].name;
}

// Reads each preset's stored state directly, without a processor, and holds both of its engines
// against the knob specs of the flavor they name.
TEST (FactoryPresetTable, EveryKnobKeyBelongsToItsEngineAndEveryValueIsInRange)
{
    for (const auto& preset : makeFactoryList())
    {
        SCOPED_TRACE (preset.name);
        for (const bool isDelay : { true, false })
        {
            const auto engine = preset.state.getProperty (isDelay ? "delay" : "reverb", {});
            const auto flavor = engine.getProperty ("flavor", {}).toString();
            const int type = isDelay ? tessel::state::delayFlavorToType (flavor) : tessel::state::reverbFlavorToType (flavor);
            // Turning the flavor into a type and back must give the same text. A misspelt flavor
            // that mapped to some other type would be caught here, before its knobs are compared
            // with the wrong specs.
            ASSERT_EQ (flavor, juce::String (isDelay ? getDelayTypeId (type) : getReverbTypeId (type)));
            const auto knobList = isDelay ? getDelayParameterSpecs (type) : getReverbParameterSpecs (type);

            // The params list every named knob, in knob order, and nothing else.
            juce::StringArray expectedKeys;
            for (const auto& knobInfo : knobList)
                if (! knobInfo.name.empty())
                    expectedKeys.add (juce::String (knobInfo.name).toLowerCase());
            const auto params = engine.getProperty ("params", {});
            EXPECT_EQ (keysOf (params), expectedKeys);
            for (const auto& knobInfo : knobList)
                if (! knobInfo.name.empty())
                {
                    // A missing key would read as 0 here and could pass as in range, which is why
                    // the key lists are compared first.
                    const double value = params.getProperty (juce::String (knobInfo.name).toLowerCase(), {});
                    EXPECT_GE (value, knobInfo.minValue) << knobInfo.name;
                    EXPECT_LE (value, knobInfo.maxValue) << knobInfo.name;
                }
        }
    }
}

TEST (FactoryPresetTable, BuilderShapesAndValues)
{
    const auto list = makeFactoryList();

    // Preset 15: all eight tape witness knobs, three of them set.
    const auto slapback = list[14].state.getProperty ("delay", {});
    EXPECT_EQ (slapback.getProperty ("flavor", {}).toString(), "tape_witness");
    const auto params = slapback.getProperty ("params", {});
    // Joining the keys checks their order too, not just that all eight are there.
    EXPECT_EQ (keysOf (params).joinIntoString (","), "time,feedback,tone,character,movement,width,duck,mix");
    // 140 is exact in 32 bits and needs no cast, unlike fractions such as 0.18, whose float and
    // double values differ.
    EXPECT_EQ ((double) params["time"], 140.0);
    EXPECT_EQ ((double) params["feedback"], (double) 0.18f); // the 32-bit value, widened
    EXPECT_EQ ((double) params["mix"], (double) 0.35f);
    EXPECT_EQ ((double) params["tone"], (double) 0.5f);
    EXPECT_EQ ((double) params["duck"], (double) 0.12f);

    // Delay off: flavor "off" and no params.
    const auto off = list[0].state.getProperty ("delay", {});
    EXPECT_EQ (off.getProperty ("flavor", {}).toString(), "off");
    // keysOf also returns an empty list when params is absent, so this holds for either form.
    EXPECT_TRUE (keysOf (off.getProperty ("params", {})).isEmpty());

    // Index 1 is a live preset and carries six more keys than index 11, which is not. Those absent
    // keys are why loading a preset that isn't live can leave the live settings alone.
    EXPECT_EQ (keysOf (list[1].state).joinIntoString (","),
               "schema,plugin,output,pitch,land,routing,liveMode,delay,reverb,liveTime,liveFeel,liveShape,liveMix,"
               "liveWet,liveDry");
    EXPECT_EQ (keysOf (list[11].state).joinIntoString (","), "schema,plugin,output,pitch,land,routing,liveMode,delay,reverb");

    // The first preset is the default state.
    EXPECT_EQ (juce::JSON::toString (list[0].state), juce::JSON::toString (tessel::presets::buildDefaultState()));
}

class FactoryPresetLoading : public ::testing::Test
{
protected:
    // Being a fixture member, the folder is made before the test body runs and outlives the
    // processor, which is a local of each test.
    TemporaryMusicFolder temporaryMusic { "factory-presets" };
};

TEST_F (FactoryPresetLoading, RoutingsGiveTheirTailTypes)
{
    // One processor serves all the cases, so each load must overwrite the tail type left by the
    // one before: preset 14 leaves 4, then 54 must give 3, and preset 1 must bring it back from 2
    // to 0.
    TesselProcessor processor;
    const std::pair<int, int> cases[] = { // (preset number, tail type)
        { 18, 0 }, { 20, 0 }, { 37, 0 }, { 14, 4 }, { 54, 3 }, { 47, 1 }, { 13, 2 }, { 19, 2 }, { 1, 0 },
    };
    for (const auto& [number, tailType] : cases)
    {
        // The table counts presets from 1 and loadPreset from 0, so preset 18 is index 17,
        // "Reverse Tail Vocal Pull".
        processor.loadPreset (number - 1);
        EXPECT_EQ (processor.tailType.load(), tailType) << processor.getPresetName (number - 1);
    }
}

TEST_F (FactoryPresetLoading, ALivePresetSetsTheLiveSettingsAndKeepsEditSettings)
{
    TesselProcessor processor;
    // These values are set before loading so that the checks can tell what a preset replaces from
    // what it leaves. The fades and the delay division must survive, while delay sync and the
    // output high-pass must be overwritten.
    processor.fadeInSamples = 1234;
    processor.fadeOutSamples = 777;
    processor.setParameterById ("delay_division", 6.0f);
    processor.setParameterById ("delay_sync", 1.0f);
    processor.setParameterById ("out_hpf", 300.0f);

    processor.loadPreset (5); // "Big Riser"
    EXPECT_TRUE (processor.liveMode.load());
    EXPECT_EQ (processor.liveTime.load(), 5);
    EXPECT_FLOAT_EQ (processor.liveShape.load(), 0.82f);
    EXPECT_FLOAT_EQ (processor.mix.load(), 0.5f);
    EXPECT_FLOAT_EQ (processor.liveWet.load(), 1.0f);
    EXPECT_FLOAT_EQ (processor.liveDry.load(), 1.0f);
    EXPECT_FLOAT_EQ (processor.pitchSemis.load(), 12.0f);
    EXPECT_EQ (processor.reverbFlavor.load(), ReverbType::shimmerVerb);
    const auto defaults = makeDefaultReverbParameters (ReverbType::shimmerVerb);
    // Every knob must equal the shimmer default, so values from the previously selected reverb
    // cannot linger.
    for (int k = 0; k < kReverbKnobCount; ++k)
        EXPECT_EQ (processor.reverbValues[(size_t) k].load(), defaults[k]) << k;
    // This preset has no delay: the flavor goes to 0 and sync is switched off, yet the division
    // set to 6 above is kept.
    EXPECT_EQ (processor.delayFlavor.load(), 0);
    EXPECT_FALSE (processor.delaySync.load());
    EXPECT_EQ (processor.delayDivision.load(), 6); // left as it was
    // The preset's output settings replace the 300 set above with 20.
    EXPECT_FLOAT_EQ (processor.outHpf.load(), 20.0f);
    EXPECT_EQ (processor.fadeInSamples.load(), 1234);
    EXPECT_EQ (processor.fadeOutSamples.load(), 777);

    // The same processor is used, so live mode is on from "Big Riser" and this load has to clear
    // it.
    processor.loadPreset (11); // "Ghost Vocal Rise" turns live mode off again
    EXPECT_FALSE (processor.liveMode.load());
    EXPECT_FLOAT_EQ (processor.mix.load(), 0.5f); // not a live preset: the live mix stays
    EXPECT_FLOAT_EQ (processor.pitchSemis.load(), 7.0f);
}

// Last: needs the whole render chain. A short plucked tone through every preset.
TEST_F (FactoryPresetLoading, EveryPresetRendersAFiniteSwellOfSaneLevel)
{
    const auto sourceFile = temporaryMusic.folder().getChildFile ("pluck.wav");
    {
        const double rate = 44100.0;
        const int n = 11025;
        juce::AudioBuffer<float> audio (2, n);
        for (int i = 0; i < n; ++i)
        {
            // A quarter second of 330 Hz that starts at 0.5 and decays by a factor of e to the
            // power -6, to about 0.0012, so the source has a clear attack and almost no step at
            // its end.
            const float value = 0.5f * std::exp (-6.0f * (float) i / (float) n)
                                * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 330.0 * i / rate);
            audio.setSample (0, i, value);
            audio.setSample (1, i, value);
        }
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::OutputStream> stream = sourceFile.createOutputStream();
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 2, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        // On success the writer owns the stream, so the unique_ptr must let go or it would be
        // deleted twice. Releasing only after the check means that a failed writer leaves the
        // stream with its first owner. The writer itself goes at the end of this block, which
        // completes the WAV header before the file is loaded.
        stream.release();
        writer->writeFromAudioSampleBuffer (audio, 0, n);
    }

    TesselProcessor processor;
    processor.prepareToPlay (22050.0, 512); // a low rate keeps 58 renders quick
    // A non-empty string is the sign of success here. Without a source none of the renders below
    // could work, so the check is fatal.
    ASSERT_TRUE (processor.loadSourceFile (0, sourceFile, 0, 0).isNotEmpty());
    processor.swellLengthBars = 0.5f; // one second at the fallback tempo

    juce::AudioBuffer<float> swell;
    for (int index = 0; index < 58; ++index)
    {
        SCOPED_TRACE (processor.getPresetName (index).toStdString());
        // The presets are loaded in turn into the same processor, so each render also shows that
        // the previous preset, live or not, leaves nothing behind that spoils it.
        processor.loadPreset (index);
        ASSERT_TRUE (processor.buildSwellNow());
        // The returned count, not the buffer's own size, bounds the scan below, as the same buffer
        // is passed for every preset.
        const int n = processor.copySwell (swell);
        ASSERT_GT (n, 0);
        float peak = 0.0f;
        bool finite = true;
        for (int c = 0; c < swell.getNumChannels(); ++c)
            for (int i = 0; i < n; ++i)
            {
                const float value = swell.getSample (c, i);
                // Tracked apart from the peak because std::max keeps its first argument when the
                // second is NaN, so a NaN would leave the peak looking normal.
                finite = finite && std::isfinite (value);
                peak = std::max (peak, std::abs (value));
            }
        EXPECT_TRUE (finite);
        // Silence becomes the -200 dB floor instead of minus infinity and so fails the lower
        // limit. The limits equal peaks of 0.001 and about 1.41, which lets a swell go slightly
        // over full scale.
        const float peakDb = juce::Decibels::gainToDecibels (peak, -200.0f);
        EXPECT_GT (peakDb, -60.0f);
        EXPECT_LT (peakDb, 3.0f);
    }
}
} // namespace
