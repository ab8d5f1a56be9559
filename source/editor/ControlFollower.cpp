/*
 * Polls followed controls against getter functions and moves a control only when its source value
 * has left the last agreed value. Each follow overload reduces its control to the same set of
 * double-valued closures in an Entry, so refresh needs no knowledge of the control type. Listener
 * callbacks update the agreement when a user's change is delivered, and refresh updates it when it
 * takes over a new source value. The closures refer to the controls directly, so the controls must
 * be alive whenever refresh runs.
 */
#include "ControlFollower.h"

#include <cmath>

ControlFollower::~ControlFollower()
{
    // The safe pointers turn null when a control is deleted first, so listeners are removed only
    // from controls that still exist.
    for (auto& slider : sliders)
        if (slider != nullptr)
            slider->removeListener (this);
    for (auto& box : boxes)
        if (box != nullptr)
            box->removeListener (this);
    for (auto& button : buttons)
        if (button != nullptr)
            button->removeListener (this);
}

ControlFollower::Entry& ControlFollower::add (juce::Component& control)
{
    // Entries live on the heap, so the returned reference survives later growth of the vector.
    entries.push_back (std::make_unique<Entry>());
    entries.back()->controls.add (&control);
    return *entries.back();
}

void ControlFollower::follow (juce::Slider& slider, std::function<double()> wanted)
{
    auto& entry = add (slider);
    entry.wanted = std::move (wanted);
    entry.shown = [&slider] { return slider.getValue(); };
    entry.show = [&slider] (double value) { slider.setValue (value, juce::dontSendNotification); };
    // Slider values go through floating-point conversions, so they are compared with a tolerance;
    // the other kinds carry whole numbers and compare exactly.
    entry.continuous = true;
    agreeNow (entry);
    slider.addListener (this);
    sliders.emplace_back (&slider);
}

void ControlFollower::follow (juce::ComboBox& box, std::function<int()> wantedId, std::function<void()> afterShown)
{
    auto& entry = add (box);
    entry.wanted = [wantedId = std::move (wantedId)] { return (double) wantedId(); };
    entry.shown = [&box] { return (double) box.getSelectedId(); };
    entry.show = [&box] (double id) { box.setSelectedId ((int) id, juce::dontSendNotification); };
    entry.afterShown = std::move (afterShown);
    agreeNow (entry);
    box.addListener (this);
    boxes.emplace_back (&box);
}

void ControlFollower::follow (juce::Button& toggle, std::function<bool()> wanted)
{
    auto& entry = add (toggle);
    entry.wanted = [wanted = std::move (wanted)] { return wanted() ? 1.0 : 0.0; };
    entry.shown = [&toggle] { return toggle.getToggleState() ? 1.0 : 0.0; };
    entry.show = [&toggle] (double on) { toggle.setToggleState (on > 0.5, juce::dontSendNotification); };
    agreeNow (entry);
    toggle.addListener (this);
    buttons.emplace_back (&toggle);
}

void ControlFollower::follow (const juce::Array<juce::Button*>& group, std::function<int()> wantedIndex)
{
    if (group.isEmpty())
        return;
    auto& entry = add (*group.getFirst());
    // All buttons of the group share one entry, so holding any of them holds back the whole group.
    for (int i = 1; i < group.size(); ++i)
        entry.controls.add (group[i]);
    entry.wanted = [wantedIndex = std::move (wantedIndex)] { return (double) wantedIndex(); };
    // Captures the array by value: the pointers are copied, and the caller's array may go away.
    entry.shown = [group]
    {
        for (int i = 0; i < group.size(); ++i)
            if (group[i]->getToggleState())
                return (double) i;
        // No button on reads as -1, which differs from every valid index.
        return -1.0;
    };
    entry.show = [group] (double index)
    {
        // Turning one on turns the rest of its radio group off.
        if (auto* button = group[(int) index])
            button->setToggleState (true, juce::dontSendNotification);
    };
    agreeNow (entry);
    for (auto* button : group)
    {
        button->addListener (this);
        buttons.emplace_back (button);
    }
}

// Following starts in agreement: the control shows the processor's value from
// now on, so a change the user makes before the first refresh (its message
// still on its way) is a change of the user's, never one to undo.
void ControlFollower::agreeNow (Entry& entry)
{
    const double wanted = entry.wanted();
    if (! same (entry, entry.shown(), wanted))
        entry.show (wanted);
    entry.agreed = true;
    // Keeps the source's value rather than what the control shows. If a slider snaps 0.503 to 0.5,
    // the next refresh still compares 0.503 with 0.503 and finds nothing moved.
    entry.agreedValue = wanted;
}

bool ControlFollower::same (const Entry& entry, double a, double b)
{
    if (! entry.continuous)
        return a == b;
    // The tolerance is absolute up to magnitude 1 and relative above it: 0.00001 at 0.5, but 0.2
    // at 20000.
    return std::abs (a - b) <= 1.0e-5 * juce::jmax (1.0, std::abs (a), std::abs (b));
}

void ControlFollower::refresh()
{
    for (auto& entryPointer : entries)
    {
        auto& entry = *entryPointer;
        bool held = false;
        for (auto* control : entry.controls)
            held = held || isHeldByUser (*control);
        // The agreement is left untouched here, so a source change made during the gesture is
        // still noticed once the control is released.
        if (held)
            continue;

        const double wanted = entry.wanted();
        // Say 0.3 is agreed and the user has moved to 0.7 with the message pending: the source
        // still gives 0.3, so 0.7 stays. If the source goes to 0.5 instead, the control follows.
        if (entry.agreed && same (entry, wanted, entry.agreedValue))
            continue; // nothing moved behind the control's back

        if (! same (entry, entry.shown(), wanted))
        {
            entry.show (wanted);
            if (entry.afterShown)
                entry.afterShown();
        }
        // Also reached when the control already showed the new value; the agreement must advance
        // even though nothing was set.
        entry.agreed = true;
        entry.agreedValue = wanted;
    }
}

bool ControlFollower::isHeldByUser (const juce::Component& control) const
{
    if (&control == draggedSlider || control.isMouseButtonDown (true))
        return true;
    // A value box is a child label, and typing into it needs no mouse button, so it is tested
    // separately.
    for (auto* child : control.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->isBeingEdited())
            return true;
    if (auto* box = dynamic_cast<const juce::ComboBox*> (&control))
        return box->isPopupActive();
    return false;
}

ControlFollower::Entry* ControlFollower::findEntry (const juce::Component* control)
{
    for (auto& entry : entries)
        if (entry->controls.contains (const_cast<juce::Component*> (control)))
            return entry.get();
    return nullptr;
}

// The control's change message arrived: the value it carries is what the
// control's handler hands to the processor, so it is the new agreement.
void ControlFollower::noteDelivered (const juce::Component* control)
{
    if (auto* entry = findEntry (control))
    {
        entry->agreed = true;
        // For a radio group this reads the index of the button now on, whichever button reported.
        entry->agreedValue = entry->shown();
    }
}

void ControlFollower::sliderValueChanged (juce::Slider* slider) { noteDelivered (slider); }
void ControlFollower::comboBoxChanged (juce::ComboBox* box) { noteDelivered (box); }
void ControlFollower::buttonClicked (juce::Button* button) { noteDelivered (button); }
void ControlFollower::sliderDragStarted (juce::Slider* slider) { draggedSlider = slider; }

void ControlFollower::sliderDragEnded (juce::Slider* slider)
{
    // Only the slider that is recorded may clear the record, so the end of another drag leaves it
    // in place.
    if (draggedSlider == slider)
        draggedSlider = nullptr;
}
