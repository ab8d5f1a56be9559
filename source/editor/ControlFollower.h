#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

// Keeps controls in step with values that can change behind the window's back
// (host automation, a restored state, a preset) without ever undoing a change
// the user has made and that is still on its way.
//
// A user's change shows in the control at once but reaches the processor only
// when the control's change message is delivered, and some come later than the
// gesture: a combo box pick and a value set by a button arrive asynchronously.
// So each control remembers the value it last agreed on with the processor:
// the one it was last set to from the processor, or the one its own change
// message carried. A refresh moves the control only when the processor's value
// has moved away from that agreement; a control whose change is still on its
// way differs from the processor while the processor still holds the agreed
// value, and is left alone.
class ControlFollower : private juce::Slider::Listener,
                        private juce::ComboBox::Listener,
                        private juce::Button::Listener
{
public:
    ControlFollower() = default;
    ~ControlFollower() override;

    // wanted gives the value the processor holds, in the control's terms. The
    // control shows it from here on: following starts in agreement.
    void follow (juce::Slider& slider, std::function<double()> wanted);
    // wantedId gives the item id to show; afterShown runs when the refresh has
    // changed the selection.
    void follow (juce::ComboBox& box, std::function<int()> wantedId, std::function<void()> afterShown = {});
    void follow (juce::Button& toggle, std::function<bool()> wanted);
    // Radio buttons: wantedIndex gives the button to show on.
    void follow (const juce::Array<juce::Button*>& group, std::function<int()> wantedIndex);

    // One refresh: every control the user is not working moves to the
    // processor's value where that has changed since they last agreed.
    void refresh();

    // True while the user works the control: dragging it, pressing it, typing
    // into its value box or choosing from its open menu.
    bool isHeldByUser (const juce::Component& control) const;

private:
    struct Entry
    {
        juce::Array<juce::Component*> controls;
        std::function<double()> wanted; // the processor's value
        std::function<double()> shown;  // what the control shows
        std::function<void (double)> show; // sets the control, without notification
        std::function<void()> afterShown;
        bool continuous = false; // compared with a tolerance
        bool agreed = false;
        double agreedValue = 0.0;
    };

    Entry& add (juce::Component& control);
    Entry* findEntry (const juce::Component* control);
    void noteDelivered (const juce::Component* control);
    void agreeNow (Entry& entry);
    static bool same (const Entry& entry, double a, double b);

    void sliderValueChanged (juce::Slider* slider) override;
    void sliderDragStarted (juce::Slider* slider) override;
    void sliderDragEnded (juce::Slider* slider) override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void buttonClicked (juce::Button* button) override;

    std::vector<std::unique_ptr<Entry>> entries;
    std::vector<juce::Component::SafePointer<juce::Slider>> sliders;
    std::vector<juce::Component::SafePointer<juce::ComboBox>> boxes;
    std::vector<juce::Component::SafePointer<juce::Button>> buttons;
    const juce::Slider* draggedSlider = nullptr;

    JUCE_DECLARE_NON_COPYABLE (ControlFollower)
};
