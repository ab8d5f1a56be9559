// The state document: what the host stores, how it is read back, and how
// untrusted chunks are refused.
#include "TemporaryMusicFolder.h"
#include "processor/TesselProcessor.h"
#include "vault/PluginState.h"

#include <gtest/gtest.h>

#include <string>

#include <cstring>
#include <functional>
#include <limits>
#include <thread>

namespace
{
// Saves as a host would. Each call makes a new document, so comparing two results also shows
// whether anything changed in between.
juce::MemoryBlock stateBytes (TesselProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

// Goes in by the host's door, as raw bytes with a length that leaves out the terminating zero.
// Tests of refused chunks use this, since the text itself is checked on that way in.
void setStateText (TesselProcessor& processor, const juce::String& text)
{
    processor.setStateInformation (text.toRawUTF8(), (int) text.getNumBytesAsUTF8());
}

// Skips the byte stage and hands over a value that is already parsed, so the tests that use it
// look only at how keys are read.
void applyJson (TesselProcessor& processor, const juce::String& json)
{
    processor.applyState (juce::JSON::parse (json));
}

// Every test gets an empty Music folder, so no user preset of the machine leaks in.
class PluginStateDocument : public ::testing::Test
{
protected:
    // As a member of the fixture it exists before the test body makes its first processor and
    // outlives every processor made there.
    TemporaryMusicFolder temporaryMusic { "state-doc" };
};

// Moves every member the document holds away from its default.
void setEverythingAwayFromDefaults (TesselProcessor& p)
{
    // Whatever has a parameter is set through its id, the way that also moves the value the host
    // sees. The members further down are assigned directly.
    p.setParameterById ("output", -7.5f);
    p.setParameterById ("mix", 0.61f);
    p.setParameterById ("live_mode", 1.0f);
    p.setParameterById ("live_wet", 1.3f);
    p.setParameterById ("live_dry", 0.2f);
    p.setParameterById ("live_pitch_blend", 0.4f);
    p.setParameterById ("live_time", 6.0f);
    p.setParameterById ("live_feel", 2.0f);
    p.setParameterById ("live_shape", 0.9f);
    p.setParameterById ("pitch_semis", -5.5f);
    p.setParameterById ("tail_type", 5.0f);
    p.setParameterById ("delay_flavor", 6.0f);
    p.setParameterById ("delay_sync", 1.0f);
    p.setParameterById ("delay_division", 7.0f);
    p.setParameterById ("delay_blend", 0.3f);
    p.setParameterById ("reverb_flavor", 4.0f);
    p.setParameterById ("reverb_blend", 0.45f);
    p.setParameterById ("delay_swell_pos", 0.15f);
    p.setParameterById ("delay_decay", 0.85f);
    p.setParameterById ("delay_stereo", 2.0f);
    // These eight share one value, so a mix-up among them would go unseen in a round trip; what it
    // shows is that each is stored at full precision.
    for (const auto* id : { "pull", "tail", "ghost", "damage", "reveal", "width", "ringout", "swell_level" })
        p.setParameterById (id, 0.123f);
    p.setParameterById ("out_hpf", 150.0f);
    p.setParameterById ("out_lpf", 9000.0f);
    // Knob 0 gets a value of another size than the rest, which run from 0.1 for knob 1 to 0.4 for
    // knob 7. No two are equal, so swapped knobs show.
    for (int k = 0; k < 8; ++k)
        p.setDelayEngineValue (k, k == 0 ? 777.0f : 0.05f * (float) (k + 1));
    // The same idea for ten knobs: 33.3 and -3.25 for knobs 2 and 9, and 0.07 to 0.63 for the
    // others, all different.
    for (int k = 0; k < 10; ++k)
        p.setReverbEngineValue (k, k == 2 ? 33.3f : (k == 9 ? -3.25f : 0.07f * (float) (k + 1)));
    p.landAtSource = true;
    p.swellLengthBars = 4.5f;
    p.keepPitch = false;
    // The document stores fades in seconds. 441 samples are 0.01 s at 44100 Hz, while the 12345
    // below are 0.27993... s, with no short decimal form, so the way back has to round to the
    // right sample.
    p.fadeInSamples = 441;
    p.fadeOutSamples = 12345;
    p.fadeInCurve = 3;
    p.fadeOutCurve = 4;
    p.filterOn = true;
    p.filterMotion = true;
    p.hpfStart = 80.0f;
    p.hpfEnd = 900.0f;
    p.lpfStart = 15000.0f;
    p.lpfEnd = 3000.5f;
    p.filterSlope = 0;
    p.filterCurve = 2;
    p.filterMotionMode = 1;
    p.filterDrive = 0.66f;
    p.outFilterWet = true;
}

TEST_F (PluginStateDocument, EveryMemberSurvivesARoundTripAndTheBytesAreStable)
{
    TesselProcessor first;
    setEverythingAwayFromDefaults (first);
    const auto saved = stateBytes (first);
    // Saving twice must give the same bytes: a save may neither change the processor nor write
    // anything that differs from one call to the next.
    EXPECT_EQ (saved, stateBytes (first));

    TesselProcessor second;
    second.setStateInformation (saved.getData(), (int) saved.getSize());

    // The output level is compared through its decibel getter with a small tolerance, whereas the
    // floats in the table below have to match to the bit.
    EXPECT_FLOAT_EQ (second.getOutputDecibels(), first.getOutputDecibels());
    // Pointers to members let one loop compare the two processors, and the name beside each says
    // which one differed. A new member that is saved needs a row here as well as a value in
    // setEverythingAwayFromDefaults.
    const std::pair<std::atomic<float> TesselProcessor::*, const char*> floats[] = {
        { &TesselProcessor::mix, "mix" }, { &TesselProcessor::liveWet, "liveWet" }, { &TesselProcessor::liveDry, "liveDry" },
        { &TesselProcessor::livePitchBlend, "livePitchBlend" }, { &TesselProcessor::liveShape, "liveShape" },
        { &TesselProcessor::pitchSemis, "pitch" }, { &TesselProcessor::delayBlend, "delayBlend" },
        { &TesselProcessor::reverbBlend, "reverbBlend" }, { &TesselProcessor::delaySwellPos, "delaySwell" },
        { &TesselProcessor::delayDecay, "delayDecay" }, { &TesselProcessor::pull, "pull" }, { &TesselProcessor::tail, "tail" },
        { &TesselProcessor::ghost, "ghost" }, { &TesselProcessor::damage, "damage" }, { &TesselProcessor::reveal, "reveal" },
        { &TesselProcessor::width, "width" }, { &TesselProcessor::ringout, "ringout" },
        { &TesselProcessor::swellLevel, "swellLevel" }, { &TesselProcessor::outHpf, "outHpf" },
        { &TesselProcessor::outLpf, "outLpf" }, { &TesselProcessor::swellLengthBars, "swellLengthBars" },
        { &TesselProcessor::hpfStart, "hpfStart" }, { &TesselProcessor::hpfEnd, "hpfEnd" },
        { &TesselProcessor::lpfStart, "lpfStart" }, { &TesselProcessor::lpfEnd, "lpfEnd" },
        { &TesselProcessor::filterDrive, "filterDrive" },
    };
    for (const auto& [member, name] : floats)
        EXPECT_EQ ((second.*member).load(), (first.*member).load()) << name; // bit-exact
    // Choices and sample counts, kept apart from the floats because a pointer to member carries
    // the type of the member.
    const std::pair<std::atomic<int> TesselProcessor::*, const char*> ints[] = {
        { &TesselProcessor::liveTime, "liveTime" }, { &TesselProcessor::liveFeel, "liveFeel" },
        { &TesselProcessor::tailType, "tailType" }, { &TesselProcessor::delayFlavor, "delayFlavor" },
        { &TesselProcessor::delayDivision, "delayDivision" }, { &TesselProcessor::reverbFlavor, "reverbFlavor" },
        { &TesselProcessor::delayStereo, "delayStereo" }, { &TesselProcessor::fadeInSamples, "fadeInSamples" },
        { &TesselProcessor::fadeOutSamples, "fadeOutSamples" }, { &TesselProcessor::fadeInCurve, "fadeInCurve" },
        { &TesselProcessor::fadeOutCurve, "fadeOutCurve" }, { &TesselProcessor::filterSlope, "filterSlope" },
        { &TesselProcessor::filterCurve, "filterCurve" }, { &TesselProcessor::filterMotionMode, "filterMotionMode" },
    };
    for (const auto& [member, name] : ints)
        EXPECT_EQ ((second.*member).load(), (first.*member).load()) << name;
    // A switch left at its default in both processors would pass without being stored, so each of
    // these has to be flipped by setEverythingAwayFromDefaults.
    const std::pair<std::atomic<bool> TesselProcessor::*, const char*> bools[] = {
        { &TesselProcessor::liveMode, "liveMode" }, { &TesselProcessor::delaySync, "delaySync" },
        { &TesselProcessor::landAtSource, "landAtSource" }, { &TesselProcessor::keepPitch, "keepPitch" },
        { &TesselProcessor::filterOn, "filterOn" }, { &TesselProcessor::filterMotion, "filterMotion" },
        { &TesselProcessor::outFilterWet, "outFilterWet" },
    };
    for (const auto& [member, name] : bools)
        EXPECT_EQ ((second.*member).load(), (first.*member).load()) << name;
    // The knob arrays are compared by index, which shows that the named parameters in the document
    // find their way back to the same knobs.
    for (size_t k = 0; k < 8; ++k)
        EXPECT_EQ (second.delayValues[k].load(), first.delayValues[k].load()) << "delay knob " << k;
    for (size_t k = 0; k < 10; ++k)
        EXPECT_EQ (second.reverbValues[k].load(), first.reverbValues[k].load()) << "reverb knob " << k;
    EXPECT_EQ (second.fadeInSamples.load(), 441); // seconds do not lose a sample on the way

    // The host compares bytes: set then get gives what it set.
    EXPECT_EQ (stateBytes (second), saved);
    // And the parameters the host sees agree with the processor.
    EXPECT_FLOAT_EQ (second.parameterState.getRawParameterValue ("mix")->load(), second.mix.load());
}

TEST_F (PluginStateDocument, TheChunkIsUtf8JsonWithKeysInOrderAndNoZeroByte)
{
    TesselProcessor processor;
    const auto bytes = stateBytes (processor);
    const auto* data = static_cast<const char*> (bytes.getData());
    // The search covers the full size of the block, so a terminating zero counted into the chunk
    // would fail as well.
    EXPECT_EQ (std::memchr (data, 0, bytes.getSize()), nullptr);
    // The line breaks are part of the bytes a host compares, so they are held to carriage return
    // and line feed.
    EXPECT_TRUE (bytes.toString().contains ("\r\n"));

    const auto state = juce::JSON::parse (bytes.toString());
    ASSERT_TRUE (state.isObject());
    juce::StringArray keys;
    // A JUCE object keeps its properties in the order they were added, so this walk gives the
    // order in which the text has them.
    for (const auto& property : state.getDynamicObject()->getProperties())
        keys.add (property.name.toString());
    // The whole list is compared as one string: a key that is added, dropped or moved fails here,
    // even if every value still reads back.
    EXPECT_EQ (keys.joinIntoString (","),
               "schema,plugin,stateVersion,vault,output,pitch,land,routing,liveMode,liveWet,liveDry,livePitchBlend,"
               "liveMix,liveTime,liveFeel,liveShape,delayBlend,reverbBlend,delaySwell,delayDecay,delayStereo,outHpf,"
               "outLpf,outFilterWet,preset,macros,delay,reverb,edit");
    EXPECT_EQ (state.getProperty ("preset", {}).toString(), "INIT - Clean Tessel");
    // A missing key anywhere along this path gives a void value, which reads as 0 and not 0.3, so
    // the nesting is checked too.
    EXPECT_FLOAT_EQ ((float) (double) state.getProperty ("reverb", {}).getProperty ("params", {}).getProperty ("mix", {}), 0.3f);
}

// One key of a state and what reading it does.
struct ReadingCase
{
    const char* json;
    // The check gets the processor after the reading, so one row can look at several members,
    // including ones its JSON does not name.
    std::function<void (TesselProcessor&)> check;
};

TEST_F (PluginStateDocument, ReadingRules)
{
    using P = TesselProcessor;
    // Each row starts from a fresh processor, so a value the JSON leaves alone shows its default.
    // Integers are cut and then held in range: liveTime 2.9 gives 2, 9.7 gives 7 and -3 gives 0.
    // Size alone does not make an integer fall back, so 1e300 gives 7, but for liveWet the same
    // number is infinite as a float and gives 1.0, while a plain 9 stops at 1.5.
    const ReadingCase cases[] = {
        { R"({"liveTime": 9.7})", [] (P& p) { EXPECT_EQ (p.liveTime.load(), 7); } },
        { R"({"liveTime": 2.9})", [] (P& p) { EXPECT_EQ (p.liveTime.load(), 2); } },
        { R"({"liveTime": -3})", [] (P& p) { EXPECT_EQ (p.liveTime.load(), 0); } },
        { R"({"liveTime": 1e300})", [] (P& p) { EXPECT_EQ (p.liveTime.load(), 7); } },
        { R"({"liveTime": -1e300})", [] (P& p) { EXPECT_EQ (p.liveTime.load(), 0); } },
        { R"({"liveTime": "5"})", [] (P& p) { EXPECT_EQ (p.liveTime.load(), 5); } },
        { R"({"liveTime": "1e999"})", [] (P& p) { EXPECT_EQ (p.liveTime.load(), 3); } }, // non-finite keeps
        { R"({"liveTime": [4]})", [] (P& p) { EXPECT_EQ (p.liveTime.load(), 0); } },      // arrays read as 0
        { R"({"delayStereo": 8})", [] (P& p) { EXPECT_EQ (p.delayStereo.load(), 3); } },
        { R"({"edit": {"fadeInCurve": 6}})", [] (P& p) { EXPECT_EQ (p.fadeInCurve.load(), 4); } },
        { R"({"edit": {"fadeInSec": 1e300}})", [] (P& p) { EXPECT_EQ (p.fadeInSamples.load(), 60 * 44100); } },
        { R"({"edit": {"swellBars": 100}})", [] (P& p) { EXPECT_EQ (p.swellLengthBars.load(), 32.0f); } },
        { R"({"edit": {"swellBars": -3}})", [] (P& p) { EXPECT_EQ (p.swellLengthBars.load(), 0.03125f); } },
        { R"({"liveWet": 0.1})", [] (P& p) { EXPECT_EQ (p.liveWet.load(), 0.1f); } },
        { R"({"liveWet": 9})", [] (P& p) { EXPECT_EQ (p.liveWet.load(), 1.5f); } },
        { R"({"liveWet": 1e300})", [] (P& p) { EXPECT_EQ (p.liveWet.load(), 1.0f); } }, // not finite as a float
        { R"({"outHpf": true})", [] (P& p) { EXPECT_EQ (p.outHpf.load(), 20.0f); } },
        { R"({"pitch": "abc"})", [] (P& p) { EXPECT_EQ (p.pitchSemis.load(), 0.0f); } },
        { R"({"pitch": 30})", [] (P& p) { EXPECT_EQ (p.pitchSemis.load(), 24.0f); } },
        { R"({"routing": "parallel"})", [] (P& p) { EXPECT_EQ (p.tailType.load(), 4); } },
        { R"({"routing": "feedback_verb_to_delay"})", [] (P& p) { EXPECT_EQ (p.tailType.load(), 3); } },
        { R"({"routing": "post_color"})", [] (P& p) { EXPECT_EQ (p.tailType.load(), 5); } },
        { R"({"routing": "Parallel"})", [] (P& p) { EXPECT_EQ (p.tailType.load(), 0); } },
        { R"({"routing": "reverse_tail"})", [] (P& p) { EXPECT_EQ (p.tailType.load(), 0); } },
        { R"({"routing": 4})", [] (P& p) { EXPECT_EQ (p.tailType.load(), 0); } },
        { R"({"macros": {"swell": 7, "tail": -1, "ghost": "x"}})",
          [] (P& p) { EXPECT_EQ (p.pull.load(), 1.0f); EXPECT_EQ (p.tail.load(), 0.0f); EXPECT_EQ (p.ghost.load(), 0.0f);
                      // The row does not name reveal, which comes out at 1.0. The named ones are
                      // held between 0 and 1, so 7 gives 1 and -1 gives 0, and text that is no
                      // number reads as 0.
                      EXPECT_EQ (p.reveal.load(), 1.0f); } },
        { R"({"macros": [1, 2]})", [] (P& p) { EXPECT_EQ (p.pull.load(), 0.5f); EXPECT_EQ (p.swellLevel.load(), 0.8f); } },
        { R"({"reverb": {"flavor": "626_spring"}})", [] (P& p) { EXPECT_EQ (p.reverbFlavor.load(), 5); } },
        { R"({"reverb": {"flavor": "Shimmer"}})", [] (P& p) { EXPECT_EQ (p.reverbFlavor.load(), 0); } },
        { R"({"reverb": []})", [] (P& p) { EXPECT_EQ (p.reverbFlavor.load(), 1); } }, // not an object: skipped
        { R"({"delay": {"flavor": "tape_witness"}})",
          [] (P& p) { EXPECT_EQ (p.delayFlavor.load(), 4); EXPECT_EQ (p.delayValues[0].load(), 300.0f);
                      // Naming a flavor is enough to fill its knobs, and the values depend on the
                      // flavor: the first knob is 300 here, but 500 for reel_echo in the row below
                      // whose keys match no knob.
                      EXPECT_EQ (p.delayValues[1].load(), 0.3f); EXPECT_FALSE (p.delaySync.load());
                      EXPECT_EQ (p.delayDivision.load(), 3); } },
        { R"({"delay": {"flavor": "reel_echo", "params": {"time": 5000}}})", [] (P& p) { EXPECT_EQ (p.delayValues[0].load(), 2000.0f); } },
        { R"({"delay": {"flavor": "reel_echo", "params": {"time": -10}}})", [] (P& p) { EXPECT_EQ (p.delayValues[0].load(), 1.0f); } },
        { R"({"delay": {"flavor": "reel_echo", "params": {"time": null}}})", [] (P& p) { EXPECT_EQ (p.delayValues[0].load(), 1.0f); } },
        { R"({"delay": {"flavor": "reel_echo", "params": {"Time": 900, "predly": 3}}})", [] (P& p) { EXPECT_EQ (p.delayValues[0].load(), 500.0f); } },
        { R"({"delay": {"flavor": "off", "division": 1e300}})", [] (P& p) { EXPECT_EQ (p.delayDivision.load(), 8); } },
        { R"({"delay": {"flavor": "off", "division": -4}})", [] (P& p) { EXPECT_EQ (p.delayDivision.load(), 0); } },
        { R"({"delay": {"flavor": "nonsense", "sync": true}})", [] (P& p) { EXPECT_EQ (p.delayFlavor.load(), 0); EXPECT_TRUE (p.delaySync.load()); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.json);
        // A new processor for each row keeps one row's values from passing for the result of the
        // next.
        TesselProcessor processor;
        // The outer braces are part of each row, so what is parsed here is a small but complete
        // document.
        applyJson (processor, c.json);
        c.check (processor);
        // The host's parameter agrees with the mirror after every read.
        EXPECT_FLOAT_EQ (processor.parameterState.getRawParameterValue ("delay_division")->load(),
                         (float) processor.delayDivision.load());
    }
}

TEST_F (PluginStateDocument, AnEmptyObjectResetsSomeKeysAndKeepsTheRest)
{
    TesselProcessor processor;
    setEverythingAwayFromDefaults (processor);
    // Both flags are lowered first, because moving the parameters may have raised them. What they
    // say at the end is then the work of applying the state alone.
    processor.swellDirty = false;
    processor.presetDirty = false;
    // These three are read back from the processor and not written out as numbers, since only
    // their staying the same matters.
    const int delayType = processor.delayFlavor.load();
    const float firstDelayKnob = processor.delayValues[0].load();
    const int fadeIn = processor.fadeInSamples.load();

    // An object without keys is still a valid state, unlike an empty text, which is refused and
    // changes nothing.
    applyJson (processor, "{}");

    // From here to swellLevel come the keys whose absence means the default. The pitch, for
    // example, was -5.5 and has to be 0 again.
    EXPECT_FLOAT_EQ (processor.getOutputDecibels(), 0.0f);
    EXPECT_EQ (processor.pitchSemis.load(), 0.0f);
    EXPECT_FALSE (processor.landAtSource.load());
    EXPECT_EQ (processor.tailType.load(), 0);
    EXPECT_EQ (processor.livePitchBlend.load(), 1.0f);
    EXPECT_EQ (processor.delayBlend.load(), 0.0f);
    EXPECT_EQ (processor.reverbBlend.load(), 1.0f);
    EXPECT_EQ (processor.delaySwellPos.load(), 0.5f);
    EXPECT_FLOAT_EQ (processor.delayDecay.load(), 0.4f);
    EXPECT_EQ (processor.delayStereo.load(), 0);
    EXPECT_EQ (processor.outHpf.load(), 20.0f);
    EXPECT_EQ (processor.outLpf.load(), 20000.0f);
    EXPECT_FALSE (processor.outFilterWet.load());
    // The macros return to their defaults although the document has no macros object at all, so a
    // missing object counts here like an object without keys.
    EXPECT_FLOAT_EQ (processor.pull.load(), 0.5f);
    EXPECT_FLOAT_EQ (processor.ringout.load(), 0.35f);
    EXPECT_FLOAT_EQ (processor.swellLevel.load(), 0.8f);

    // From here on the values must be the ones set above: without its key, each of these is left
    // as it is.
    EXPECT_TRUE (processor.liveMode.load());
    EXPECT_FLOAT_EQ (processor.liveWet.load(), 1.3f);
    EXPECT_FLOAT_EQ (processor.mix.load(), 0.61f);
    EXPECT_EQ (processor.liveTime.load(), 6);
    // The flavor and its knobs stay together: without a delay object neither is touched.
    EXPECT_EQ (processor.delayFlavor.load(), delayType);
    EXPECT_EQ (processor.delayValues[0].load(), firstDelayKnob);
    EXPECT_EQ (processor.fadeInSamples.load(), fadeIn);
    EXPECT_FALSE (processor.keepPitch.load());
    // Applying has to ask for a new swell even when the document is empty, since the keys that
    // went back to default may have changed the sound.
    EXPECT_TRUE (processor.swellDirty.load());
    EXPECT_TRUE (processor.stateApplied.load());
    // This flag has to be down again once applying is over, while stateApplied stays up to show
    // that it happened.
    EXPECT_FALSE (processor.applyingState.load());
    EXPECT_FALSE (processor.presetDirty.load()); // applying raised nothing
}

TEST_F (PluginStateDocument, MalformedChunksChangeNothingAndCrashNothing)
{
    // Brackets that open and never close: a parser that calls itself for every level would need
    // 100000 nested calls and could run out of stack.
    std::string arrays (100000, '[');
    std::string objects;
    // Each piece, {"a": , is five characters long, which is where the factor comes from.
    objects.reserve (100000 * 5);
    for (int i = 0; i < 100000; ++i)
        objects += "{\"a\":";
    const juce::String deepArrays (arrays), deepObjects (objects);
    // This is well-formed JSON with a pitch in it, so it can be refused only for its size, a
    // little over 5 MiB.
    const juce::String huge ("{\"pitch\": 3, \"pad\": \"" + std::string (5 * 1024 * 1024, 'x') + "\"}");
    // The counterpart to the deep documents: 1000 brackets, but all within one string. It has to
    // be accepted, and is tried after all the refusals.
    juce::String nestedInString = "{\"pitch\": 3, \"name\": \"" + juce::String::repeatedString ("[", 1000) + "\"}";

    // Many of these begin with a pitch of 3. If one were read up to the place where it goes wrong,
    // the pitch would move from -5.5 to 3 and the saved bytes would differ.
    const juce::String documents[] = {
        "not json at all", "[1, 2, 3]", "", "{\"pitch\": 3, \"liveTime\": ", "\"text\"", "42",
        deepArrays, deepObjects, "{\"pitch\": 3, \"x\": " + deepArrays, huge,
        "{\"pitch\": 3, \"slot\": 99999999999999999999999999}", // overflows the parser's integer
        "{\"pitch\": 3, \"slot\": 9999999999999999999}",        // 19 digits: the first that can overflow it
        // A sign without a digit sums the digits after it; exponents overflow an int.
        "{\"pitch\": 3, \"a\":-.0000000000000000000}", "{\"pitch\": 3, \"a\": -e0000000000000000000000}",
        "{\"pitch\": 3, \"a\": 1e9999999999}", "{\"pitch\": 3, \"a\": [2.5E-99999999999]}",
    };

    TesselProcessor processor;
    // Starting away from the defaults matters: on a fresh processor, a bad chunk that reset
    // everything would look just like one that was ignored.
    setEverythingAwayFromDefaults (processor);
    const auto before = stateBytes (processor);
    for (const auto& text : documents)
    {
        SCOPED_TRACE (text.substring (0, 40));
        setStateText (processor, text);
        // Comparing the whole saved document catches a change to any stored value, and because the
        // processor is shared, a change would show in the rows after it too.
        EXPECT_EQ (stateBytes (processor), before);
    }
    // A lone UTF-8 continuation byte decodes as its low seven bits, so 0xb6
    // reads as '6' and 0xb9 as '9': the guard has to see the decoded digits.
    const std::string malformed[] = {
        "{\"pitch\": 1" + std::string (30, '\xb6') + "}",
        "{\"pitch\": 1e" + std::string (12, '\xb9') + "}",
    };
    for (const auto& bytes : malformed)
    {
        // Handed over directly and not through setStateText, which would turn the bytes into a
        // juce::String first.
        processor.setStateInformation (bytes.data(), (int) bytes.size());
        EXPECT_EQ (stateBytes (processor), before);
    }
    // A null pointer has to be refused even with a length beside it, and a good pointer with
    // length 0 must count as no state and not as an empty one.
    processor.setStateInformation (nullptr, 10);
    processor.setStateInformation (before.getData(), 0);
    EXPECT_EQ (stateBytes (processor), before);

    // Brackets inside strings do not count as nesting.
    setStateText (processor, nestedInString);
    // The pitch was still -5.5 after all the refusals, so 3 shows that this document was really
    // applied.
    EXPECT_EQ (processor.pitchSemis.load(), 3.0f);

    // Every number form that is safe still reads; text read as a number
    // overflows to what it means (non-finite gives the default).
    struct NumberCase { const char* document; float pitch; };
    // Quoting makes the difference for huge exponents. Unquoted, 1e9999999999 has the whole
    // document refused above; in quotes it is only text for the parser, is read as infinite later
    // and gives the default pitch of 0.
    const NumberCase numbers[] = {
        { R"({"pitch": 1.5e1})", 15.0f },
        { R"({"pitch": 3, "slot": 999999999999999999})", 3.0f }, // 18 digits still fit the parser's integer
        { R"({"pitch": -0.000000000000000000000000000001})", 0.0f },
        { R"({"pitch": "2.5e+0"})", 2.5f },
        { R"({"pitch": "1e9999999999"})", 0.0f },
        { R"({"pitch": "-7e-99999999999"})", 0.0f },
        { R"({"pitch": "  -4.0000000000000000000000001e000000000000000"})", -4.0f },
    };
    for (const auto& number : numbers)
    {
        SCOPED_TRACE (number.document);
        // No row expects 9, so a document that was refused, or a pitch that was not read, cannot
        // pass as a result of 0.
        processor.pitchSemis = 9.0f;
        setStateText (processor, number.document);
        EXPECT_EQ (processor.pitchSemis.load(), number.pitch);
    }
}

TEST_F (PluginStateDocument, TheHostRestoreSelectsThePresetByNameAndMarksItModifiedWhenTheSettingsDiffer)
{
    TesselProcessor saved, restored;
    // Carries the state from one processor to the other as a host does when it reopens a session.
    // Both live through the whole test, so each restore lands on what the one before left.
    const auto restore = [&]
    {
        juce::MemoryBlock chunk;
        saved.getStateInformation (chunk);
        restored.setStateInformation (chunk.getData(), (int) chunk.getSize());
    };

    // Every built-in preset saved as loaded reads as itself; with one knob
    // moved, as modified.
    for (int i = 0; i < saved.getNumPresets(); ++i)
    {
        // The name goes into the trace because an index alone would not tell which preset failed.
        SCOPED_TRACE (saved.getPresetName (i));
        saved.loadPreset (i);
        restore();
        // The document stores the preset by name, so the same index means that the name led back
        // to the same entry.
        EXPECT_EQ (restored.currentPreset.load(), i);
        // Comes out true if even one setting of the preset does not survive the trip closely
        // enough to count as equal, so every built-in preset has to be stored without loss that
        // matters.
        EXPECT_FALSE (restored.presetDirty.load());

        // The knob goes to the far side of 0.5, so it moves by at least 0.4 whatever the preset
        // had: 0.3 becomes 0.9 and 0.5 becomes 0.1. A fixed value could happen to be the preset's
        // own.
        saved.setParameterById ("ghost", saved.ghost.load() < 0.5f ? 0.9f : 0.1f);
        restore();
        // A changed knob must not lose the selection; only the mark is added.
        EXPECT_EQ (restored.currentPreset.load(), i);
        EXPECT_TRUE (restored.presetDirty.load());
    }

    // A document that only names a preset differs from it where the preset
    // sets what the document leaves at its default; none selected, none marked.
    setStateText (restored, R"({"preset": "Big Riser"})");
    EXPECT_EQ (restored.currentPreset.load(), 5);
    EXPECT_TRUE (restored.presetDirty.load()); // its pitch is 12, the document's 0
    // Raised by hand, so that the false at the end is surely the work of reading a document with
    // an unknown name.
    restored.presetDirty = true;
    setStateText (restored, R"({"preset": "No Such Preset"})");
    // -1 stands for no preset. With nothing selected there is nothing to differ from, so the mark
    // has to go as well.
    EXPECT_EQ (restored.currentPreset.load(), -1);
    EXPECT_FALSE (restored.presetDirty.load());
}

TEST_F (PluginStateDocument, AHostSaveOnAnotherThreadReadsNoStringTheWindowIsChanging)
{
    TesselProcessor processor;
    processor.prepareToPlay (44100.0, 512);
    // Set by the host thread after its last save, and what ends the loop on this thread.
    std::atomic<bool> done { false };
    std::thread host ([&]
    {
        // Two hundred saves in a row, each into its own block, give the two threads many chances
        // to meet.
        for (int i = 0; i < 200; ++i)
        {
            juce::MemoryBlock block;
            processor.getStateInformation (block);
            // Text taken from a string in the middle of a change could break the JSON, so each
            // save has to parse as an object.
            EXPECT_TRUE (juce::JSON::parse (block.toString()).isObject());
        }
        done = true;
    });
    // This loop has no count of its own: it keeps changing things until the host thread has
    // finished, so that no save runs without changes going on beside it.
    for (int i = 0; ! done.load(); ++i)
    {
        // i % 8 goes round the slots 0 to 7, and the number at the end makes every name new, so
        // each pass really replaces a string.
        processor.renameSlot (false, i % 8, "A long enough slot name to be allocated " + juce::String (i));
        processor.rescanUserPresets();
        processor.currentPreset = i % 60;
        // Called on one pass in sixteen only, so saves also fall into stretches where the names
        // have changed several times since the last call.
        if (i % 16 == 0)
            processor.publishVaultStateCopy();
    }
    // The thread holds the processor and the flag by reference, so it has to end before they go
    // out of scope. Destroying a std::thread that was not joined would also end the program.
    host.join();
}
} // namespace
