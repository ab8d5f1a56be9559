#pragma once

#include "editor/TesselEditor.h"
#include "plugin/TemporaryMusicFolder.h"
#include "processor/TesselProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

// The editor tests' common ground: a prepared processor in a throw-away Music
// folder with its window open, and helpers that find controls by their
// component IDs and work them the way a user would.
namespace editortest
{
// Runs the messages waiting on the queue (posted clicks, async updates).
inline void pumpMessages (int maximum = 200)
{
    for (int i = 0; i < maximum && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

// Runs the message loop until the condition holds; false when it still does
// not after the time-out (generous: the sanitizer pass runs slowly).
template <typename Condition>
bool waitFor (Condition condition, int timeoutMs = 20000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        pumpMessages();
        juce::Thread::sleep (2);
    }
    return true;
}

// Runs the action of the menu item with this text, as a pick would; false
// when the item is absent or disabled.
inline bool pickMenuItem (const juce::PopupMenu& menu, const juce::String& text)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        auto& item = it.getItem();
        if (item.text == text)
        {
            if (! item.isEnabled || ! item.action)
                return false;
            item.action();
            return true;
        }
    }
    return false;
}

// Depth-first search for a component ID below root; nullptr when absent.
inline juce::Component* findControl (juce::Component& root, const juce::String& id)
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

template <typename ControlType>
ControlType* findControlAs (juce::Component& root, const juce::String& id)
{
    return dynamic_cast<ControlType*> (findControl (root, id));
}

// The control's rectangle in the editor's design coordinates (its page).
inline juce::Rectangle<int> designBounds (juce::Component& control)
{
    return control.getBoundsInParent();
}

// A hand-built left-button event at a position in the control's own coordinates.
inline juce::MouseEvent mouseEventAt (juce::Component& control, juce::Point<float> position,
                                      juce::Point<float> pressedAt,
                                      juce::ModifierKeys mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier))
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &control, &control, now,
                             pressedAt, now, 1, position != pressedAt);
}

// Whether a user could see the control: it and every component above it are
// visible, up to the window itself (which need not be on screen).
inline bool isReachable (const juce::Component& control)
{
    for (auto* c = &control; c->getParentComponent() != nullptr; c = c->getParentComponent())
        if (! c->isVisible())
            return false;
    return true;
}

// Clicks a button as a user would: nothing happens when it is disabled or not
// showing on its page; otherwise the click is posted and delivered (the
// button's own state toggling and onClick run as for a real click).
inline bool click (juce::Component& control)
{
    if (! control.isEnabled() || ! isReachable (control))
        return false;
    if (auto* button = dynamic_cast<juce::Button*> (&control))
    {
        button->triggerClick();
        pumpMessages();
        return true;
    }
    const auto centre = control.getLocalBounds().getCentre().toFloat();
    control.mouseDown (mouseEventAt (control, centre, centre));
    control.mouseUp (mouseEventAt (control, centre, centre));
    return true;
}

inline bool click (juce::Component& root, const juce::String& id)
{
    auto* control = findControl (root, id);
    EXPECT_NE (control, nullptr) << "no control " << id;
    return control != nullptr && click (*control);
}

// Drags from the control's centre by (dx, dy) pixels with press, moves and release.
inline void drag (juce::Component& control, float dx, float dy, int steps = 8)
{
    const auto start = control.getLocalBounds().getCentre().toFloat();
    control.mouseDown (mouseEventAt (control, start, start));
    for (int i = 1; i <= steps; ++i)
    {
        const auto t = (float) i / (float) steps;
        control.mouseDrag (mouseEventAt (control, start + juce::Point<float> (dx * t, dy * t), start));
    }
    control.mouseUp (mouseEventAt (control, start + juce::Point<float> (dx, dy), start));
}

// Chooses an item of a combo box as a user would (notifies its handler);
// false when the box is disabled.
inline bool choose (juce::ComboBox& box, int itemId)
{
    if (! box.isEnabled())
        return false;
    box.setSelectedId (itemId, juce::sendNotificationSync);
    return true;
}

// Types a value into a slider's box as a user would (notifies its handler).
inline bool typeValue (juce::Slider& slider, double value)
{
    if (! slider.isEnabled())
        return false;
    slider.setValue (value, juce::sendNotificationSync);
    return true;
}

// A processor prepared at 44.1 kHz in a throw-away Music folder, with its
// editor open at the design size. The folder outlives the processor, which
// outlives the editor.
class EditorFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor = std::make_unique<TesselProcessor>();
        processor->prepareToPlay (44100.0, 256);
        openEditor();
    }

    void TearDown() override
    {
        editor.reset();
        processor.reset();
    }

    void openEditor()
    {
        editor.reset();
        editor = std::make_unique<TesselEditor> (*processor);
    }

    juce::Component& control (const juce::String& id)
    {
        auto* found = findControl (*editor, id);
        if (found == nullptr)
            ADD_FAILURE() << "no control " << id;
        return found != nullptr ? *found : *editor;
    }

    template <typename ControlType>
    ControlType& controlAs (const juce::String& id)
    {
        auto* found = findControlAs<ControlType> (*editor, id);
        if (found == nullptr)
        {
            ADD_FAILURE() << "no control " << id << " of the expected kind";
            static ControlType fallback;
            return fallback;
        }
        return *found;
    }

    // Clicks a control once the window takes clicks, as a user waits for a
    // busy window: work handed to the render thread (a slot read, a live
    // response after a prepare) greys the commands until a tick after it ends.
    bool clickWhenReady (const juce::String& id)
    {
        settleWindow();
        return click (control (id));
    }

    // Chooses in a box once the window takes input: the same wait as a
    // click, as a busy window greys its boxes (preset, tail type, swell
    // length) with its buttons.
    bool chooseWhenReady (const juce::String& id, int itemId)
    {
        settleWindow();
        return choose (controlAs<juce::ComboBox> (id), itemId);
    }

    // Waits until a refresh tick finds the window idle: the tick that takes
    // a finished render may itself hand work (an audition) to the render thread.
    void settleWindow()
    {
        waitFor ([this]
        {
            if (editor->isWindowBusy())
                return false;
            editor->timerCallback();
            return ! editor->isWindowBusy();
        }, 30000);
    }

    // Puts generated stereo audio into a source slot and selects all of it.
    void fillSourceSlot (int index, int numSamples, float amplitude = 0.5f)
    {
        std::lock_guard<std::mutex> lock (processor->slotMutex);
        auto& slot = processor->sourceSlots[(size_t) index];
        slot.audio.setSize (2, numSamples);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < numSamples; ++i)
                slot.audio.setSample (c, i, amplitude * std::sin ((float) i * 0.05f) * (1.0f - (float) i / (float) numSamples));
        slot.numSamples = numSamples;
        slot.sampleRate = processor->sampleRate.load();
        slot.status = SlotStatus::loadedSource;
        slot.name = "Test";
        processor->activeSource = index;
        processor->trimIn = 0;
        processor->trimOut = numSamples;
        processor->tailStart = -1;
    }

    TemporaryMusicFolder musicFolder { "tessel-editor-test" };
    std::unique_ptr<TesselProcessor> processor;
    std::unique_ptr<TesselEditor> editor;
};

// Holds the processor's slot lock on another thread, as a long render would,
// until released (or, so that nothing can lock up, for at most 20 s).
// `holding` stays true for as long as the lock is held.
class SlotLockHolder
{
public:
    explicit SlotLockHolder (std::mutex& slotMutex)
        : worker ([this, &slotMutex]
                  {
                      std::unique_lock<std::mutex> slots (slotMutex);
                      holding = true;
                      std::unique_lock<std::mutex> lock (signalMutex);
                      released.wait_for (lock, std::chrono::seconds (20), [this] { return releaseAsked; });
                      holding = false;
                  })
    {
        while (! holding)
            std::this_thread::yield();
    }

    ~SlotLockHolder() { release(); }

    void release()
    {
        {
            std::lock_guard<std::mutex> lock (signalMutex);
            releaseAsked = true;
        }
        released.notify_all();
        if (worker.joinable())
            worker.join();
    }

    std::atomic<bool> holding { false };

private:
    std::mutex signalMutex;
    std::condition_variable released;
    bool releaseAsked = false;
    std::thread worker;
};
} // namespace editortest
