/*
 * Works the front panel's knobs, boxes and buttons through their own widgets and compares them
 * with the processor in both directions: a user's edit has to reach the stored value, and a value
 * the host stores has to appear after a refresh. The tests are largely tables of cases run in
 * loops on one processor and window, so a row starts from what the row before it left unless it
 * sets its own start. They call the refresh methods themselves, which lets them put a tick before
 * or after the delivery of a posted change message. That order is what the later tests are about,
 * since a tick that runs too early could undo an edit still waiting in the queue.
 */
#include "EditorTestKit.h"

#include "engines/EngineTypes.h"

#include <cmath>
#include <functional>
#include <optional>

using editortest::EditorFixture;

namespace
{
using Reader = std::function<double (TesselProcessor&)>;
using Writer = std::function<void (TesselProcessor&, double)>;

// Carries a value as a double whatever the member's own type is, so that float, integer and switch
// members fit in one table. A switch reads as 0 or 1, and a box reads as its zero-based index.
struct Binding
{
    Reader read;
    Writer write;
};

// A host parameter: read through its mirror, written as the host would.
template <typename AtomicType>
Binding parameter (const char* id, AtomicType TesselProcessor::*member)
{
    // The lambdas keep the member pointer and the id pointer, not a copy of the text, so the id
    // has to outlive the binding; the string literals used in the tables do. Reading goes straight
    // to the mirror, while writing goes through the parameter, so a write followed by a read also
    // covers the path between the two.
    return { [member] (TesselProcessor& p) { return (double) (p.*member).load(); },
             [id] (TesselProcessor& p, double v) { p.setParameterById (id, (float) v); } };
}

// A processor member that is not a host parameter (the FILTER block, ALL/WET).
template <typename AtomicType>
Binding member (AtomicType TesselProcessor::*field)
{
    // The decltype yields the type that load() returns, so one template casts the double to float,
    // int or bool as the member needs: 2.0 becomes index 2, and anything but 0.0 becomes true. The
    // store bypasses setParameterById, so the window learns of it only through a sync or a tick.
    return { [field] (TesselProcessor& p) { return (double) (p.*field).load(); },
             [field] (TesselProcessor& p, double v) { (p.*field) = (decltype ((p.*field).load())) v; } };
}

// Queues a refresh tick the moment a button is clicked, ahead of any message
// the button's own handler posts.
struct TickOnClick : private juce::Button::Listener
{
    TickOnClick (juce::Button& buttonToWatch, TesselEditor& editorToTick) : button (buttonToWatch), editor (&editorToTick)
    {
        // JUCE calls a button's listeners before its onClick, so what buttonClicked queues stands
        // ahead of the messages that onClick posts later.
        button.addListener (this);
    }
    // The button belongs to the window and lives longer than this object, so it must not keep a
    // pointer to it.
    ~TickOnClick() override { button.removeListener (this); }

    void buttonClicked (juce::Button*) override
    {
        ticked = true;
        // The message takes its own copy of the safe pointer and does not touch this object, which
        // may be gone by the time it runs. If the window has been closed by then, the pointer
        // reads null and the tick is dropped.
        juce::MessageManager::callAsync ([window = editor] { if (window != nullptr) window->timerCallback(); });
    }

    juce::Button& button;
    juce::Component::SafePointer<TesselEditor> editor;
    // Stays false when no click arrives, as with a disabled button, so the caller can tell a
    // gesture that never happened from one that was lost later.
    bool ticked = false;
};

// Position and press point are the same, so the event does not count as a drag. For a control of
// 40 by 20 pixels both are (20, 10), in the control's own coordinates.
juce::MouseEvent eventOn (juce::Component& c)
{
    const auto centre = c.getLocalBounds().getCentre().toFloat();
    return editortest::mouseEventAt (c, centre, centre);
}
} // namespace

class FrontPanelControls : public EditorFixture
{
protected:
    // The base has to run first, because it creates the processor and the window that the
    // remaining steps use.
    void SetUp() override
    {
        EditorFixture::SetUp();
        // The FILTER block's knobs only take input with Filter and Motion on.
        processor->filterOn = true;
        processor->filterMotion = true;
        // The two switches were stored directly in the processor, so the window has to read them
        // before its knobs follow. A knob still disabled would make typeValue return false and
        // fail the slider table.
        editor->syncControlsFromProcessor();
    }

    // Reads the labels prefix0 up to prefix(count - 1) in order. A missing label reports a failure
    // and adds the text of the fallback label, so the list keeps its length and the comparison
    // still shows which position is off.
    std::vector<juce::String> captionsOf (const juce::String& prefix, int count)
    {
        std::vector<juce::String> texts;
        for (int i = 0; i < count; ++i)
            texts.push_back (controlAs<juce::Label> (prefix + juce::String (i)).getText());
        return texts;
    }
};

//==============================================================================
TEST_F (FrontPanelControls, EverySliderWritesItsValueShowsTheProcessorsAndADoubleClickReturnsItToItsDefault)
{
    struct Case
    {
        const char* id;
        Binding binding;
        double userValue;     // set through the widget
        double storedValue;   // what the processor then holds
        double processorValue; // set in the processor, then shown after a sync
        // When empty, the double-click has to leave the slider at the value the sync gave it.
        std::optional<double> doubleClickValue;
    };

    // In each row the typed value, the processor's value and the double-click value differ, so a
    // sync or a double-click that did nothing would be noticed. liveWet, for example, goes from
    // 1.2 to 0.3 and then to 1.0.
    const Case cases[] {
        { "liveWet", parameter ("live_wet", &TesselProcessor::liveWet), 1.2, 1.2, 0.3, 1.0 },
        { "liveTime", parameter ("live_time", &TesselProcessor::liveTime), 5.0, 5.0, 1.0, 3.0 },
        { "liveShape", parameter ("live_shape", &TesselProcessor::liveShape), 0.7, 0.7, 0.2, 0.5 },
        { "mix", parameter ("mix", &TesselProcessor::mix), 0.6, 0.6, 0.1, 0.25 },
        { "globalHpf", parameter ("out_hpf", &TesselProcessor::outHpf), 500.0, 500.0, 150.0, 20.0 },
        { "globalLpf", parameter ("out_lpf", &TesselProcessor::outLpf), 5000.0, 5000.0, 800.0, 20000.0 },
        { "pitch", parameter ("pitch_semis", &TesselProcessor::pitchSemis), 7.0, 7.0, -5.0, 0.0 },
        { "pitchBlend", parameter ("live_pitch_blend", &TesselProcessor::livePitchBlend), 0.3, 0.3, 0.8, 1.0 },
        { "delayBlend", parameter ("delay_blend", &TesselProcessor::delayBlend), 0.4, 0.4, 0.9, 0.0 },
        { "delaySwell", parameter ("delay_swell_pos", &TesselProcessor::delaySwellPos), 0.8, 0.8, 0.1, 0.5 },
        { "delayDecay", parameter ("delay_decay", &TesselProcessor::delayDecay), 0.7, 0.7, 0.2, 0.4 },
        { "reverbBlend", parameter ("reverb_blend", &TesselProcessor::reverbBlend), 0.2, 0.2, 0.6, 1.0 },
        { "tailKnob0", parameter ("pull", &TesselProcessor::pull), 0.9, 0.9, 0.1, 0.5 },
        { "tailKnob1", parameter ("tail", &TesselProcessor::tail), 0.6, 0.6, 0.2, 0.35 },
        { "tailKnob2", parameter ("ghost", &TesselProcessor::ghost), 0.5, 0.5, 0.3, 0.0 },
        { "tailKnob3", parameter ("damage", &TesselProcessor::damage), 0.4, 0.4, 0.7, 0.0 },
        { "tailKnob4", parameter ("reveal", &TesselProcessor::reveal), 0.3, 0.3, 0.8, 1.0 },
        { "tailKnob5", parameter ("width", &TesselProcessor::width), 0.2, 0.2, 0.9, 0.7 },
        { "tailKnob6", parameter ("swell_level", &TesselProcessor::swellLevel), 0.6, 0.6, 0.1, 0.8 },
        { "tailKnob7", parameter ("ringout", &TesselProcessor::ringout), 0.0, 0.0, 0.5, 0.35 },
        { "filterHpf", member (&TesselProcessor::hpfStart), 300.0, 300.0, 90.0, 20.0 },
        { "filterHpfEnd", member (&TesselProcessor::hpfEnd), 2000.0, 2000.0, 40.0, 20.0 },
        { "filterLpf", member (&TesselProcessor::lpfStart), 4000.0, 4000.0, 12000.0, 20000.0 },
        { "filterLpfEnd", member (&TesselProcessor::lpfEnd), 900.0, 900.0, 7000.0, 20000.0 },
        { "char", member (&TesselProcessor::filterDrive), 0.75, 0.75, 0.1, 0.25 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto& slider = controlAs<juce::Slider> (c.id);
        ASSERT_TRUE (editortest::typeValue (slider, c.userValue));
        // typeValue notifies synchronously, so the processor can be read at once, without pumping
        // messages.
        EXPECT_NEAR (c.binding.read (*processor), c.storedValue, 1.0e-3);

        // From here the value travels the other way: the processor changes first and the slider
        // has to follow. The slider still shows the typed value until the sync.
        c.binding.write (*processor, c.processorValue);
        editor->syncControlsFromProcessor();
        EXPECT_NEAR (slider.getValue(), c.processorValue, 1.0e-3);

        // The double-click starts from the processor's value, so reaching the default takes a real
        // change, and that change has to be written back as well as shown.
        slider.mouseDoubleClick (eventOn (slider));
        if (c.doubleClickValue.has_value())
        {
            EXPECT_NEAR (slider.getValue(), *c.doubleClickValue, 1.0e-6);
            // The processor gets a wider tolerance than the slider because its members may hold a
            // float, where a default such as 0.35 is not exact, while the slider holds a double.
            EXPECT_NEAR (c.binding.read (*processor), *c.doubleClickValue, 1.0e-3);
        }
        else
        {
            EXPECT_NEAR (slider.getValue(), c.processorValue, 1.0e-3) << "no double-click value expected";
        }
    }
}

TEST_F (FrontPanelControls, EveryBoxAndToggleWritesItsChoiceAndShowsTheProcessors)
{
    struct BoxCase
    {
        const char* id;
        Binding binding;
        // JUCE reserves item id 0 for no selection, so ids start at 1 and the stored index is one
        // less.
        int userItem;       // chosen in the box; the processor then holds item - 1
        int processorIndex; // set in the processor, shown as item index + 1 after a sync
    };
    // The index written by the processor differs in each row from the one the pick stored, so the
    // sync has something to show. For liveFeel, item 3 stores index 2; the processor then holds 1
    // and the box has to show item 2.
    const BoxCase boxes[] {
        { "liveFeel", parameter ("live_feel", &TesselProcessor::liveFeel), 3, 1 },
        { "delayDivision", parameter ("delay_division", &TesselProcessor::delayDivision), 7, 2 },
        { "delayStereo", parameter ("delay_stereo", &TesselProcessor::delayStereo), 3, 1 },
        { "tailType", parameter ("tail_type", &TesselProcessor::tailType), 5, 2 },
        { "slope", member (&TesselProcessor::filterSlope), 1, 1 },
        { "curve", member (&TesselProcessor::filterCurve), 4, 2 },
        { "mode", member (&TesselProcessor::filterMotionMode), 2, 2 },
    };
    for (const auto& c : boxes)
    {
        SCOPED_TRACE (c.id);
        auto& box = controlAs<juce::ComboBox> (c.id);
        ASSERT_TRUE (editortest::choose (box, c.userItem));
        EXPECT_EQ ((int) c.binding.read (*processor), c.userItem - 1);
        c.binding.write (*processor, c.processorIndex);
        editor->syncControlsFromProcessor();
        EXPECT_EQ (box.getSelectedId(), c.processorIndex + 1);
    }

    struct ToggleCase
    {
        const char* id;
        Binding binding;
    };
    // The row for filterMotion needs the Filter to be on, since its switch is disabled otherwise.
    // SetUp turns it on, and each row puts its own switch back before the next one runs.
    const ToggleCase toggles[] {
        { "delaySync", parameter ("delay_sync", &TesselProcessor::delaySync) },
        { "livePreverb", parameter ("live_mode", &TesselProcessor::liveMode) },
        { "allWet", member (&TesselProcessor::outFilterWet) },
        { "filterMotion", member (&TesselProcessor::filterMotion) },
        { "filterOn", member (&TesselProcessor::filterOn) },
    };
    for (const auto& c : toggles)
    {
        SCOPED_TRACE (c.id);
        auto* found = dynamic_cast<juce::Button*> (&control (c.id));
        ASSERT_NE (found, nullptr);
        auto& button = *found;
        // Taking the starting state from the processor lets one loop serve switches that start on
        // and switches that start off.
        const bool before = c.binding.read (*processor) > 0.5;
        // click refuses a control that is hidden on another page, so the page is chosen first:
        // page 0 unless the button or a parent of it is hidden there.
        editor->showPage (0);
        if (! editortest::isReachable (button))
            editor->showPage (1); // the FILTER switches live on the vault page
        ASSERT_TRUE (editortest::click (button));
        EXPECT_EQ (c.binding.read (*processor) > 0.5, ! before);
        // The click has just reversed the value, so writing the earlier state back makes the sync
        // turn the button over, besides leaving the switch as the next row expects it.
        c.binding.write (*processor, before ? 1.0 : 0.0);
        editor->syncControlsFromProcessor();
        EXPECT_EQ (button.getToggleState(), before);
    }
}

TEST_F (FrontPanelControls, ValueTextsReadAsThePanelPrintsThem)
{
    struct Case
    {
        const char* id;
        double value;
        const char* text;
    };
    // Several rows sit on both sides of a limit: 0.6 still reads Mid where 0.61 reads Bloom, and
    // 0.001 reads Off where 0.01 reads 1%. Large frequencies are shown in thousands with one
    // decimal, so 12345 becomes 12.3 k. The sliders only format the number here; they are not
    // moved, so the rows cannot affect one another.
    const Case cases[] {
        { "pitch", 24.0, "+2 OCT" },          { "pitch", -24.0, "-2 OCT" },      { "pitch", 5.0, "+5 st" },
        { "pitch", -7.0, "-7 st" },           { "pitch", 0.0, "0 st" },          { "tailKnob6", 0.8, "0.0 dB" },
        { "tailKnob6", 0.0, "-24.0 dB" },     { "tailKnob6", 1.0, "6.0 dB" },    { "tailKnob7", 0.001, "Off" },
        { "tailKnob7", 0.01, "1%" },          { "tailKnob0", 0.5, "0.50" },      { "delaySwell", 0.6, "Mid" },
        { "delaySwell", 0.61, "Bloom" },      { "delaySwell", 0.019, "Ride" },   { "delaySwell", 0.3, "Early" },
        { "liveTime", 5.0, "1 bar" },         { "liveTime", 0.0, "1/32" },       { "liveTime", 7.0, "4 bars" },
        { "liveShape", 0.3, "Gentle" },       { "liveShape", 0.5, "Default" },   { "liveShape", 0.7, "Bloom" },
        { "globalHpf", 999.0, "999 Hz" },     { "globalLpf", 12345.0, "12.3 k" }, { "globalLpf", 20000.0, "20.0 k" },
        { "liveWet", 1.5, "150%" },           { "mix", 0.25, "25%" },            { "delayBlend", 0.25, "25%" },
        { "filterHpf", 20.0, "20 Hz" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (controlAs<juce::Slider> (c.id).getTextFromValue (c.value), c.text) << c.id << " at " << c.value;

    // Typed decibels go back to the Level knob's 0..1 travel, clamped.
    auto& level = controlAs<juce::Slider> ("tailKnob6");
    // The Level texts in the table lie on a straight line, dB = 30 * value - 24, so 0.8 reads 0
    // dB. Backwards, -6 dB gives 18 / 30 = 0.6. For 20 dB the result would be 44 / 30, about 1.47,
    // which is beyond the travel and is held at 1.
    EXPECT_NEAR (level.getValueFromText ("-6"), 0.6, 1.0e-9);
    EXPECT_NEAR (level.getValueFromText ("20"), 1.0, 1.0e-9);

    // TIME typed as 6.6 snaps to 7 and writes 7.
    ASSERT_TRUE (editortest::typeValue (controlAs<juce::Slider> ("liveTime"), 6.6));
    EXPECT_EQ (processor->liveTime.load(), 7);
    EXPECT_EQ (controlAs<juce::Slider> ("liveTime").getTextFromValue (controlAs<juce::Slider> ("liveTime").getValue()),
               "4 bars");
}

//==============================================================================
TEST_F (FrontPanelControls, EachDelayFlavourRelabelsTheKnobsAndWritesItsDefaults)
{
    auto& box = controlAs<juce::ComboBox> ("delayFlavour");
    ASSERT_TRUE (editortest::choose (box, 1)); // from Off, so that every flavour below is a change
    for (int flavour = 1; flavour <= DelayType::count; ++flavour)
    {
        SCOPED_TRACE (flavour);
        // Item 1 is Off, so flavour n is item n + 1.
        ASSERT_TRUE (editortest::choose (box, flavour + 1));
        EXPECT_EQ (processor->delayFlavor.load(), flavour);
        // The specs are in knob order: entry i describes delayKnob i, its caption and engine value
        // i.
        const auto specs = getDelayParameterSpecs (flavour);
        for (int i = 0; i < 8; ++i)
        {
            auto& knob = controlAs<juce::Slider> ("delayKnob" + juce::String (i));
            const auto& entry = specs[(size_t) i];
            EXPECT_EQ (controlAs<juce::Label> ("delayKnobCaption" + juce::String (i)).getText(),
                       juce::String (entry.name).toUpperCase());
            EXPECT_TRUE (knob.isEnabled());
            EXPECT_DOUBLE_EQ (knob.getMinimum(), entry.minValue);
            EXPECT_DOUBLE_EQ (knob.getMaximum(), entry.maxValue);
            // Ranges that end above 2 move in whole steps, and smaller ones in hundredths. A range
            // of 0 to 1 therefore has 100 steps.
            EXPECT_DOUBLE_EQ (knob.getInterval(), entry.maxValue > 2.0f ? 1.0 : 0.01);
            // A default that lies between two steps is shown at the nearest one. With steps of
            // 0.01 that is at most 0.005 away, which the tolerance just covers.
            EXPECT_NEAR (knob.getValue(), entry.defaultValue, 0.006);
            // Compared with the knob and not with the spec, because the processor has to hold what
            // the user sees, rounding included.
            EXPECT_NEAR (processor->delayValues[(size_t) i].load(), knob.getValue(), 1.0e-4);
        }
    }

    // Digital Pedal's own order, with TIME at 350 ms.
    ASSERT_TRUE (editortest::choose (box, 3));
    EXPECT_EQ (captionsOf ("delayKnobCaption", 8),
               (std::vector<juce::String> { "TIME", "FEEDBACK", "TONE", "CHARACTER", "MOD", "WIDTH", "MIX", "DUCK" }));
    EXPECT_DOUBLE_EQ (controlAs<juce::Slider> ("delayKnob0").getValue(), 350.0);

    // Off: fallback captions, dimmed and disabled knobs at 0, zeros written.
    ASSERT_TRUE (editortest::choose (box, 1));
    EXPECT_EQ (processor->delayFlavor.load(), 0);
    // This list differs from the pedal's in MOVEMENT and in having DUCK before MIX, so captions
    // left over from the flavour before would not pass.
    EXPECT_EQ (captionsOf ("delayKnobCaption", 8),
               (std::vector<juce::String> { "TIME", "FEEDBACK", "TONE", "CHARACTER", "MOVEMENT", "WIDTH", "DUCK", "MIX" }));
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_FALSE (controlAs<juce::Slider> ("delayKnob" + juce::String (i)).isEnabled());
        // JUCE keeps a component's alpha in 8 bits: 0.45 * 255 is 114.75, stored as 115, which
        // reads back as about 0.451. An exact comparison would fail.
        EXPECT_NEAR (controlAs<juce::Label> ("delayKnobCaption" + juce::String (i)).getAlpha(), 0.45f, 0.01f);
        EXPECT_EQ (processor->delayValues[(size_t) i].load(), 0.0f);
    }
}

TEST_F (FrontPanelControls, EachReverbFlavourRelabelsTheKnobsAndWritesItsDefaults)
{
    auto& box = controlAs<juce::ComboBox> ("reverbFlavour");
    ASSERT_TRUE (editortest::choose (box, 1)); // from Off, so that every flavour below is a change
    for (int flavour = 1; flavour <= ReverbType::count; ++flavour)
    {
        SCOPED_TRACE (flavour);
        ASSERT_TRUE (editortest::choose (box, flavour + 1));
        EXPECT_EQ (processor->reverbFlavor.load(), flavour);
        const auto specs = getReverbParameterSpecs (flavour);
        for (int i = 0; i < 10; ++i)
        {
            auto& knob = controlAs<juce::Slider> ("reverbKnob" + juce::String (i));
            const auto& entry = specs[(size_t) i];
            EXPECT_EQ (controlAs<juce::Label> ("reverbKnobCaption" + juce::String (i)).getText(),
                       juce::String (entry.name).toUpperCase());
            EXPECT_DOUBLE_EQ (knob.getMinimum(), entry.minValue);
            EXPECT_DOUBLE_EQ (knob.getMaximum(), entry.maxValue);
            EXPECT_DOUBLE_EQ (knob.getInterval(), entry.maxValue > 2.0f ? 1.0 : 0.01);
            // Checked before the knob is touched, so the value can only have come from choosing
            // the flavour. The tolerance again allows for a default rounded to a hundredth.
            EXPECT_NEAR (processor->reverbValues[(size_t) i].load(), entry.defaultValue, 0.006);

            // A double-click brings a turned knob back to the flavour's default.
            ASSERT_TRUE (editortest::typeValue (knob, entry.maxValue));
            // Turning the knob to its maximum first moves it away from its default, unless the two
            // coincide, so the double-click has a distance to cover.
            knob.mouseDoubleClick (eventOn (knob));
            EXPECT_NEAR (knob.getValue(), entry.defaultValue, 0.006);
            EXPECT_NEAR (processor->reverbValues[(size_t) i].load(), knob.getValue(), 1.0e-4);
        }
        // The flavours print PREDLY while Off prints PREDELAY, so the third caption tells whether
        // the knobs were relabelled at all.
        EXPECT_EQ (controlAs<juce::Label> ("reverbKnobCaption2").getText(), "PREDLY");
        EXPECT_DOUBLE_EQ (controlAs<juce::Slider> ("reverbKnob9").getMinimum(), -24.0); // Output in dB
    }

    // A reverb knob writes its engine value.
    ASSERT_TRUE (editortest::typeValue (controlAs<juce::Slider> ("reverbKnob2"), 40.0));
    EXPECT_FLOAT_EQ (processor->reverbValues[2].load(), 40.0f);

    ASSERT_TRUE (editortest::choose (box, 1));
    EXPECT_EQ (controlAs<juce::Label> ("reverbKnobCaption2").getText(), "PREDELAY");
    EXPECT_FALSE (controlAs<juce::Slider> ("reverbKnob2").isEnabled());
}

TEST_F (FrontPanelControls, SyncedTimeKnobPicksTheNearestDivisionAndLeavesTheEngineTime)
{
    // Note lengths in milliseconds follow from the tempo, 60000 / 120 = 500 per beat, so it has to
    // be in place before the knob is turned.
    processor->captureTransport.bpm = 120.0; // a beat of 500 ms
    ASSERT_TRUE (editortest::choose (controlAs<juce::ComboBox> ("delayFlavour"), 2));
    ASSERT_TRUE (editortest::click (control ("delaySync")));
    ASSERT_TRUE (processor->delaySync.load());
    // Taken after the flavour was chosen and sync turned on, because choosing a flavour writes its
    // defaults into the engine values.
    const float engineTime = processor->delayValues[0].load();

    struct Case
    {
        double timeMs;
        int division;
    };
    // 700 is nearest to 1/4. (750); 625 lies halfway between 1/4 and 1/4. and the longer note wins.
    const Case cases[] { { 700.0, 2 }, { 260.0, 6 }, { 2000.0, 0 }, { 625.0, 2 }, { 330.0, 4 }, { 130.0, 8 } };
    // With sync on, the typed time only selects a division. 700 is 50 ms from the dotted quarter
    // and 200 ms from the quarter, so index 2 is stored. 625 is 125 ms from both, so the rule for
    // ties decides.
    for (const auto& c : cases)
    {
        ASSERT_TRUE (editortest::typeValue (controlAs<juce::Slider> ("delayKnob0"), c.timeMs));
        EXPECT_EQ (processor->delayDivision.load(), c.division) << c.timeMs;
        // The test runs no refresh here, so the division box has to follow the knob as part of the
        // same edit.
        EXPECT_EQ (controlAs<juce::ComboBox> ("delayDivision").getSelectedId(), c.division + 1);
    }
    // None of the typed times may reach the engine value. An exact comparison is right, since
    // nothing should have written to it.
    EXPECT_EQ (processor->delayValues[0].load(), engineTime);
}

//==============================================================================
TEST_F (FrontPanelControls, PitchOctaveButtonsStepAndClamp)
{
    struct Case
    {
        double start;
        const char* button;
        double expected;
    };
    // A button moves the knob by 12 semitones and the result is kept within -24 to 24. So -13 goes
    // to -1 and 3 goes to -9, while 24 + 12 = 36 stays at 24 and -20 - 12 = -32 stops at -24.
    const Case cases[] { { 24.0, "pitchUp", 24.0 }, { -13.0, "pitchUp", -1.0 }, { 3.0, "pitchDown", -9.0 },
                         { -20.0, "pitchDown", -24.0 } };
    auto& knob = controlAs<juce::Slider> ("pitch");
    for (const auto& c : cases)
    {
        ASSERT_TRUE (editortest::typeValue (knob, c.start));
        ASSERT_TRUE (editortest::click (control (c.button)));
        // The button sets the knob, and the knob's change reaches the processor in a message of
        // its own, so the queue is emptied again before both are compared.
        editortest::pumpMessages();
        EXPECT_DOUBLE_EQ (knob.getValue(), c.expected) << c.start << " " << c.button;
        EXPECT_FLOAT_EQ (processor->pitchSemis.load(), (float) c.expected);
    }
}

TEST_F (FrontPanelControls, TailTypeShowsItsFlowAndFilterSwitchesEnableTheirControls)
{
    // Uses the waiting form because the box is greyed while the window is busy, and choose would
    // then return false. Item 6 stands for index 5.
    ASSERT_TRUE (chooseWhenReady ("tailType", 6));
    EXPECT_EQ (controlAs<juce::Label> ("flowText").getText(), "src -> reverb tail -> REVERSE -> swell (+post colour)");
    EXPECT_EQ (controlAs<juce::ComboBox> ("tailType").getTooltip(),
               "Reverb tail is rendered, then reversed. The classic producer reverse-reverb swell. (Default)");

    // The first group depends on the Filter switch alone, and the second needs Filter and Motion
    // together. The Motion switch belongs to the first group, since it can be used as soon as the
    // Filter is on.
    const std::vector<juce::String> whenOn { "filterHpf", "filterLpf", "slope", "char", "filterMotion" };
    const std::vector<juce::String> whenSweeping { "filterHpfEnd", "filterLpfEnd", "curve", "mode" };

    // Filter off: everything but the Filter switch is disabled.
    editor->showPage (1);
    if (processor->filterOn.load())
    {
        ASSERT_TRUE (editortest::click (control ("filterOn")));
    }
    for (const auto& id : whenOn)
        EXPECT_FALSE (control (id).isEnabled()) << id;
    // Motion is still on from SetUp at this point, so these checks show that turning the Filter
    // off disables the sweep controls whatever Motion says.
    for (const auto& id : whenSweeping)
        EXPECT_FALSE (control (id).isEnabled()) << id;
    EXPECT_TRUE (control ("filterOn").isEnabled());

    // Filter on, Motion off: the end points and the motion settings stay off, dimmed.
    if (processor->filterMotion.load())
        processor->filterMotion = false;
    ASSERT_TRUE (editortest::click (control ("filterOn")));
    // Motion was changed directly in the processor without a click, so the window is asked to work
    // out the enabled states again from both switches.
    editor->updateFilterControls();
    for (const auto& id : whenOn)
        EXPECT_TRUE (control (id).isEnabled()) << id;
    for (const auto& id : whenSweeping)
        EXPECT_FALSE (control (id).isEnabled()) << id;
    // An exact comparison works for this alpha, unlike for 0.45, because 0.4 * 255 is 102, a whole
    // number that survives the 8-bit storage.
    for (const juce::String id : { "filterHpfEnd", "filterLpfEnd", "filterHpfEndCaption", "filterLpfEndCaption" })
        EXPECT_FLOAT_EQ (control (id).getAlpha(), 0.4f) << id;

    // The click only succeeds because the Filter is on by now; with it off the Motion switch would
    // be disabled.
    ASSERT_TRUE (editortest::click (control ("filterMotion")));
    for (const auto& id : whenSweeping)
        EXPECT_TRUE (control (id).isEnabled()) << id;
    EXPECT_FLOAT_EQ (control ("filterHpfEnd").getAlpha(), 1.0f);
}

TEST_F (FrontPanelControls, AllWetSwitchesTheFilterTargetAndItsCaptionOnly)
{
    auto& button = controlAs<juce::TextButton> ("allWet");
    // Kept to show that the switch chooses what the output filters act on and leaves the amount of
    // wet signal as it was.
    const float mixBefore = processor->mix.load();
    EXPECT_EQ (button.getButtonText(), "ALL");
    ASSERT_TRUE (editortest::click (button));
    EXPECT_TRUE (processor->outFilterWet.load());
    EXPECT_EQ (button.getButtonText(), "WET");
    EXPECT_EQ (processor->mix.load(), mixBefore);
    ASSERT_TRUE (editortest::click (button));
    EXPECT_EQ (button.getButtonText(), "ALL");
}

TEST_F (FrontPanelControls, LivePreverbSwitchSetsTheModeAndTheView)
{
    ASSERT_TRUE (editortest::click (control ("livePreverb")));
    EXPECT_TRUE (processor->liveMode.load());
    // Turning the live mode on opens the live view as well, which gives the LIVE VIEW button
    // something to close.
    EXPECT_TRUE (editor->liveViewEnabled);
    // LIVE VIEW is shown by the refresh timer; its click flips the view.
    control ("liveView").setVisible (true);
    // click returns false for a hidden control, so the button had to be made visible first.
    ASSERT_TRUE (editortest::click (control ("liveView")));
    EXPECT_FALSE (editor->liveViewEnabled);
    ASSERT_TRUE (editortest::click (control ("livePreverb")));
    EXPECT_FALSE (processor->liveMode.load());
}

//==============================================================================
// Host automation: the knobs follow the parameters without the change coming
// back as an edit.
TEST_F (FrontPanelControls, AutomationMovesTheControlsWithoutMarkingThePresetChanged)
{
    processor->loadPreset (2);
    editor->syncControlsFromProcessor();

    struct Case
    {
        const char* parameterId;
        float value;
        const char* controlId;
        // An item id is one more than the index the host writes: live_feel 2 shows as item 3.
        double shown; // slider value, or the item id of a box
    };
    // The rows add up, since no row takes its value back. The checks after the loop rely on
    // tail_type 3, delay_flavor 5 and mix 0.8 still being in force.
    const Case cases[] {
        { "mix", 0.8f, "mix", 0.8 },
        { "pull", 0.9f, "tailKnob0", 0.9 },
        { "swell_level", 0.3f, "tailKnob6", 0.3 },
        { "live_time", 6.0f, "liveTime", 6.0 },
        { "pitch_semis", -12.0f, "pitch", -12.0 },
        { "out_lpf", 3000.0f, "globalLpf", 3000.0 },
        { "reverb_blend", 0.35f, "reverbBlend", 0.35 },
        { "live_feel", 2.0f, "liveFeel", 3 },
        { "delay_division", 6.0f, "delayDivision", 7 },
        { "tail_type", 3.0f, "tailType", 4 },
        { "delay_flavor", 5.0f, "delayFlavour", 6 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.parameterId);
        processor->setParameterById (c.parameterId, c.value); // as the host's automation would
        // Cleared after the host's write, so whatever that write did to the flag, a true value
        // further down can only come from the refresh.
        processor->presetDirty = false;
        // The raw parameter is read before and after the refresh. A control that wrote its own
        // rounded value back could change it slightly even if it looked right on the panel, so the
        // later comparison is exact.
        const float stored = processor->parameterState.getRawParameterValue (c.parameterId)->load();

        editor->followProcessorValues();

        auto& shown = control (c.controlId);
        if (auto* slider = dynamic_cast<juce::Slider*> (&shown))
        {
            EXPECT_NEAR (slider->getValue(), c.shown, 1.0e-3);
        }
        else if (auto* box = dynamic_cast<juce::ComboBox*> (&shown))
        {
            EXPECT_EQ (box->getSelectedId(), (int) c.shown);
        }
        EXPECT_FALSE (processor->presetDirty.load()) << "the refresh fed the change back";
        EXPECT_EQ (processor->parameterState.getRawParameterValue (c.parameterId)->load(), stored);
    }

    EXPECT_EQ (controlAs<juce::Label> ("flowText").getText(), "src -> reverb -> delay tail -> REVERSE -> swell");
    EXPECT_EQ (controlAs<juce::Label> ("delayKnobCaption0").getText(), "TIME");
    EXPECT_TRUE (controlAs<juce::Slider> ("delayKnob0").isEnabled()); // relabelled for Cold Rack, not left Off

    // The next touch continues from the automated value instead of jumping.
    auto& mix = controlAs<juce::Slider> ("mix");
    // The edit starts from what the knob shows: 0.8 from automation plus 0.01 gives 0.81. A knob
    // left behind at 0.25 would write 0.26 and make the sound jump.
    ASSERT_TRUE (editortest::typeValue (mix, mix.getValue() + 0.01));
    EXPECT_NEAR (processor->mix.load(), 0.81f, 1.0e-3);
}

TEST_F (FrontPanelControls, AKnobTheUserHoldsIsNotMovedByAutomation)
{
    auto& mix = controlAs<juce::Slider> ("mix");
    // Read before the press, so the comparison also covers the press itself, which must not move
    // the knob.
    const double held = mix.getValue();
    mix.mouseDown (eventOn (mix));

    processor->setParameterById ("mix", 0.9f);
    editor->followProcessorValues();
    EXPECT_DOUBLE_EQ (mix.getValue(), held);

    mix.mouseUp (eventOn (mix));
    // The value that was held back has to be picked up by the first refresh after the release,
    // though the host has not changed it again. A refresh that skipped the knob but noted 0.9 as
    // already shown would leave it behind for good.
    editor->followProcessorValues();
    EXPECT_NEAR (mix.getValue(), 0.9, 1.0e-6);
}

//==============================================================================
// A user's change that is still on its way (a combo box pick and a value a
// button sets arrive as asynchronous change messages) survives a refresh tick
// that runs before it is delivered, and the control follows automation again
// afterwards.
TEST_F (FrontPanelControls, AChangeOnItsWaySurvivesATickBeforeItLands)
{
    // A greyed box takes no keys from a user, whatever it would do with them.
    const auto pressDown = [] (juce::ComboBox& box)
    { return box.isEnabled() && box.keyPressed (juce::KeyPress (juce::KeyPress::downKey)); };

    struct Case
    {
        const char* name;
        const char* controlId;
        std::function<void (TesselProcessor&)> before; // the processor's state before the gesture
        // Starts the user's change; true when it is on its way, not yet delivered.
        std::function<bool (juce::Component&)> gesture;
        Binding binding;
        double landed;     // the processor's value once the change arrived
        double automation; // a later host value the control must show
    };
    // The down key moves a box one item further, so the landed index is always the start plus one
    // in the rows below, and the later host value is a third one. The start value and the id are
    // captured by copy, because the parameters of this helper are gone when the case runs.
    const auto comboCase = [&] (const char* name, const char* id, const char* parameterId, Binding binding,
                                int from, int to, int automation)
    {
        return Case { name, id, [parameterId, from] (TesselProcessor& p) { p.setParameterById (parameterId, (float) from); },
                      [pressDown] (juce::Component& c) { return pressDown (dynamic_cast<juce::ComboBox&> (c)); },
                      binding, (double) to, (double) automation };
    };
    // A click that posts a change message, with a refresh tick queued by the
    // time the click runs (as the timer's message may already wait then).
    const auto clickWithTickQueued = [this] (const char* buttonId)
    {
        // The component handed in is ignored, because the button clicked may be another control:
        // pitchUp is clicked, but the pitch knob is watched.
        return [this, buttonId] (juce::Component&)
        {
            auto* button = editortest::findControlAs<juce::Button> (*editor, buttonId);
            if (button == nullptr)
                return false;
            // The listener lives for this one click only, so clicks in later rows queue no extra
            // ticks.
            TickOnClick tick (*button, *editor);
            button->triggerClick();
            // The pump delivers the click, which queues the tick before the button's own handler
            // runs, and then goes on to the tick. This is how the tick gets ahead of the change
            // message.
            editortest::pumpMessages();
            return tick.ticked;
        };
    };

    const Case cases[] {
        // The last three numbers are the starting index, the index after the key press and the
        // index the host sets later. FEEL goes from 0 to 1 by the key and then to 2 by the host.
        comboCase ("FEEL", "liveFeel", "live_feel", parameter ("live_feel", &TesselProcessor::liveFeel), 0, 1, 2),
        comboCase ("TAIL TYPE", "tailType", "tail_type", parameter ("tail_type", &TesselProcessor::tailType), 0, 1, 4),
        comboCase ("DIVISION", "delayDivision", "delay_division",
                   parameter ("delay_division", &TesselProcessor::delayDivision), 3, 4, 8),
        comboCase ("STEREO", "delayStereo", "delay_stereo", parameter ("delay_stereo", &TesselProcessor::delayStereo),
                   0, 1, 3),
        comboCase ("delay FLAVOR", "delayFlavour", "delay_flavor",
                   parameter ("delay_flavor", &TesselProcessor::delayFlavor), 2, 3, 1),
        comboCase ("reverb FLAVOR", "reverbFlavour", "reverb_flavor",
                   parameter ("reverb_flavor", &TesselProcessor::reverbFlavor), 1, 2, 4),
        { "pitch +", "pitch", [] (TesselProcessor& p) { p.setParameterById ("pitch_semis", 0.0f); },
          clickWithTickQueued ("pitchUp"), parameter ("pitch_semis", &TesselProcessor::pitchSemis), 12.0, -7.0 },
        { "pitch -", "pitch", [] (TesselProcessor& p) { p.setParameterById ("pitch_semis", 3.0f); },
          clickWithTickQueued ("pitchDown"), parameter ("pitch_semis", &TesselProcessor::pitchSemis), -9.0, 5.0 },
        { "a knob set with a later change message", "mix", [] (TesselProcessor& p) { p.setParameterById ("mix", 0.25f); },
          [] (juce::Component& c)
          {
              // The knob shows 0.7 at once, but the processor keeps 0.25 until the change message
              // is delivered. A tick in between sees the two differ and must not take the older
              // value for news from the host.
              dynamic_cast<juce::Slider&> (c).setValue (0.7, juce::sendNotificationAsync);
              return true;
          },
          parameter ("mix", &TesselProcessor::mix), 0.7, 0.4 },
        { "SYNC toggle", "delaySync", [] (TesselProcessor& p) { p.setParameterById ("delay_sync", 0.0f); },
          clickWithTickQueued ("delaySync"), parameter ("delay_sync", &TesselProcessor::delaySync), 1.0, 0.0 },
    };

    // Brings the three kinds of control to the processor's scale: a slider's own value, a box's
    // item id less one, and 1 or 0 for a button. A box without a selection gives -1, which matches
    // no case.
    const auto shownValue = [] (juce::Component& c)
    {
        if (auto* slider = dynamic_cast<juce::Slider*> (&c))
            return slider->getValue();
        if (auto* box = dynamic_cast<juce::ComboBox*> (&c))
            return (double) box->getSelectedId() - 1.0;
        return dynamic_cast<juce::Button&> (c).getToggleState() ? 1.0 : 0.0;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The start is stored, shown, ticked once and the queue emptied before the gesture.
        // Otherwise an older message or a render still running could interfere, and a lost edit
        // could not be traced to the tick under test.
        c.before (*processor);
        editor->syncControlsFromProcessor();
        editor->timerCallback();
        editortest::pumpMessages();
        settleWindow(); // a render may grey the box (TAIL TYPE), as for a click

        // A setting of the current flavour that a pick of the same flavour would reset.
        processor->setDelayEngineValue (1, 0.123f);
        processor->setReverbEngineValue (1, 0.123f);

        auto& shown = control (c.controlId);
        ASSERT_TRUE (c.gesture (shown));
        editor->timerCallback(); // the tick that runs before the change message
        editortest::pumpMessages();

        // Both sides are checked, because a tick could restore the control and still let the edit
        // through, or keep the display and lose the stored value.
        EXPECT_NEAR (c.binding.read (*processor), c.landed, 1.0e-3) << "the user's change was lost";
        EXPECT_NEAR (shownValue (shown), c.landed, 1.0e-3);

        c.binding.write (*processor, c.automation);
        // A control that shielded the user's edit for too long would ignore this tick. For FEEL it
        // would still show index 1 while the processor holds 2.
        editor->timerCallback();
        EXPECT_NEAR (shownValue (shown), c.automation, 1.0e-3) << "the control no longer follows the host";
    }

    // A flavour picked by the user starts from its own defaults.
    processor->setParameterById ("delay_flavor", 2.0f);
    // This tick brings the box to flavour 2, so that the key press moves it to 3 and not on from
    // the last row's flavour.
    editor->timerCallback();
    ASSERT_TRUE (pressDown (controlAs<juce::ComboBox> ("delayFlavour")));
    editor->timerCallback();
    editortest::pumpMessages();
    ASSERT_EQ (processor->delayFlavor.load(), 3);
    // The knob values are compared with the specs of flavour 3. Values left from flavour 2 would
    // mean that the pick was treated as a bare number change, without loading the new defaults.
    const auto specs = getDelayParameterSpecs (3);
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR (processor->delayValues[(size_t) i].load(), specs[(size_t) i].defaultValue, 1.0e-4) << i;
}

// A window that has just opened (or whose message thread is busy) may run its
// first refresh tick before a pick's change message lands: the pick stays.
TEST_F (FrontPanelControls, APickBeforeTheWindowsFirstTickIsKept)
{
    const auto pressDown = [] (juce::ComboBox& box) { return box.keyPressed (juce::KeyPress (juce::KeyPress::downKey)); };
    struct Case
    {
        const char* name;
        const char* controlId;
        const char* parameterId;
        // Stored before the window opens, so the new window starts from it and the gesture moves
        // on from there.
        float before;
        std::function<void (juce::Component&)> gesture;
        Binding binding;
        double landed;
    };
    const Case cases[] {
        { "reverb FLAVOR", "reverbFlavour", "reverb_flavor", 4.0f, // Phantom Plate, one down to Rust Spring
          [pressDown] (juce::Component& c) { pressDown (dynamic_cast<juce::ComboBox&> (c)); },
          parameter ("reverb_flavor", &TesselProcessor::reverbFlavor), 5.0 },
        { "FEEL", "liveFeel", "live_feel", 0.0f,
          [pressDown] (juce::Component& c) { pressDown (dynamic_cast<juce::ComboBox&> (c)); },
          parameter ("live_feel", &TesselProcessor::liveFeel), 1.0 },
        { "a knob set with a later change message", "mix", "mix", 0.25f,
          [] (juce::Component& c) { dynamic_cast<juce::Slider&> (c).setValue (0.7, juce::sendNotificationAsync); },
          parameter ("mix", &TesselProcessor::mix), 0.7 },
    };
    // The first row relies on index 5 following 4 in the box. Checking the name here makes a
    // reordered list fail with a clear message.
    ASSERT_EQ (getReverbDisplayName (5), "Rust Spring");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        processor->setParameterById (c.parameterId, c.before);
        // Opening replaces the window and destroys the old controls, so the control is looked up
        // again for each row after this call.
        openEditor(); // no tick has run in this window yet

        c.gesture (control (c.controlId));
        editor->timerCallback(); // its first tick, ahead of the change message
        editortest::pumpMessages();

        EXPECT_NEAR (c.binding.read (*processor), c.landed, 1.0e-3) << "the pick was undone";
        // A second tick, now with the edit delivered, has to leave it alone too. It would be
        // undone here if the window still held the value from before the pick as the one to show.
        editor->timerCallback();
        EXPECT_NEAR (c.binding.read (*processor), c.landed, 1.0e-3);
    }
}

// The control remembers the value its own change carried: a host that sets the
// parameter back to the value from before the edit, before the next tick, is
// followed like any other host change.
TEST_F (FrontPanelControls, AHostThatUndoesAUserChangeBeforeTheNextTickIsFollowed)
{
    struct Case
    {
        const char* name;
        const char* controlId;
        const char* parameterId;
        double before, userValue;
    };
    // In the knob row the value goes 0.3, 0.8 and back to 0.3. A control that remembered only the
    // 0.3 of its last tick would see no change in the host's final value and would go on showing
    // 0.8.
    const Case cases[] {
        { "knob", "mix", "mix", 0.3, 0.8 },
        { "box", "liveFeel", "live_feel", 0.0, 2.0 },
        { "toggle", "delaySync", "delay_sync", 0.0, 1.0 },
    };
    const auto shownValue = [] (juce::Component& c)
    {
        if (auto* slider = dynamic_cast<juce::Slider*> (&c))
            return slider->getValue();
        if (auto* box = dynamic_cast<juce::ComboBox*> (&c))
            return (double) box->getSelectedId() - 1.0;
        return dynamic_cast<juce::Button&> (c).getToggleState() ? 1.0 : 0.0;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        processor->setParameterById (c.parameterId, (float) c.before);
        // This tick makes the control show the starting value and take it as the last one seen,
        // which is the situation the test needs.
        editor->timerCallback();
        auto& shown = control (c.controlId);
        ASSERT_NEAR (shownValue (shown), c.before, 1.0e-6);

        // The user's change, delivered at once.
        if (auto* slider = dynamic_cast<juce::Slider*> (&shown))
            ASSERT_TRUE (editortest::typeValue (*slider, c.userValue));
        else if (auto* box = dynamic_cast<juce::ComboBox*> (&shown))
            ASSERT_TRUE (editortest::choose (*box, (int) c.userValue + 1));
        else
            ASSERT_TRUE (editortest::click (shown));
        editortest::pumpMessages();
        // Reads the parameter the host sees, so the edit has to have gone all the way through
        // before the host takes it back.
        ASSERT_NEAR (processor->parameterState.getRawParameterValue (c.parameterId)->load(), c.userValue, 1.0e-3);

        processor->setParameterById (c.parameterId, (float) c.before); // the host takes it back
        // One tick has to be enough for the control to return to the host's value.
        editor->timerCallback();
        EXPECT_NEAR (shownValue (shown), c.before, 1.0e-6) << "the control still shows the user's value";
    }
}
