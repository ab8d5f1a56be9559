/*
 * Feeds synthetic mouse and file-drag events straight into a slot button and checks its state, its
 * callbacks and the drags it tries to start. A recording subclass takes the place of the platform
 * drag: it stores the path and the completion callback, and the test decides when that callback
 * runs. A drag goes from press to movement past the threshold, then to getDragFile and on to
 * performExternalDrag; once started, dragOutRunning stays set until the completion callback is
 * called.
 */
#include "ui/AudioFileTypes.h"
#include "ui/SlotButton.h"

#include "UiTestKit.h"

#include <gtest/gtest.h>

#include <vector>

using namespace UiTestKit;

namespace
{
const juce::ModifierKeys leftButton (juce::ModifierKeys::leftButtonModifier);
const juce::ModifierKeys rightButton (juce::ModifierKeys::rightButtonModifier);

// Records the drags the button hands to the platform instead of starting them.
class RecordingSlotButton : public SlotButton
{
public:
    std::vector<juce::String> draggedPaths;
    // Completion callback of the latest drag. Nothing calls it by itself, so a started drag counts
    // as running until the test does.
    std::function<void()> finishDrag;
    bool platformStartsDrag = true;

protected:
    // A refused drag is recorded too, so draggedPaths counts attempts, not successes.
    bool performExternalDrag (const juce::String& path, std::function<void()> onFinished) override
    {
        draggedPaths.push_back (path);
        finishDrag = std::move (onFinished);
        return platformStartsDrag;
    }
};

class SlotButtonTest : public ::testing::Test
{
protected:
    SlotButtonTest()
    {
        // TemporaryFile only picks a name; writing to it creates the file, and the button drags
        // nothing that does not exist.
        slotAudio.getFile().replaceWithText ("not really audio");
        button = std::make_unique<RecordingSlotButton>();
        button->setBounds (0, 0, 120, 24);
        button->setVisible (true);
    }

    // Both events carry the same press point, so the drag distance is measured from (20, 12). The
    // button is left pressed, as no mouseUp follows.
    void pressAndDragTo (juce::Point<float> to)
    {
        const juce::Point<float> pressedAt (20.0f, 12.0f);
        button->mouseDown (mouseAt (*button, pressedAt, pressedAt, leftButton));
        button->mouseDrag (mouseAt (*button, to, pressedAt, leftButton));
    }

    void provide (const juce::File& file)
    {
        // The file is captured by value, so the caller's object may go away before the button asks
        // for it.
        button->getDragFile = [this, file]
        {
            ++providerCalls;
            return file;
        };
    }

    juce::TemporaryFile slotAudio { ".wav" };
    std::unique_ptr<RecordingSlotButton> button;
    int providerCalls = 0;
};
} // namespace

TEST_F (SlotButtonTest, StartsWithEmptyTextAndNoDrag)
{
    SlotButton fresh;
    EXPECT_TRUE (fresh.getButtonText().isEmpty());
    EXPECT_FALSE (fresh.dragOutRunning);
}

TEST_F (SlotButtonTest, RightClickOpensMenuWithoutPressingOrSelecting)
{
    int clicks = 0;
    std::vector<juce::Point<float>> menuPositions;
    // With toggling on, a right click taken for a press would also show up in the toggle state.
    button->setClickingTogglesState (true);
    button->onClick = [&] { ++clicks; };
    button->onSlotMenu = [&] (const juce::MouseEvent& e) { menuPositions.push_back (e.position); };

    const juce::Point<float> at (30.0f, 10.0f);
    button->mouseDown (mouseAt (*button, at, at, rightButton));
    EXPECT_EQ (button->getState(), juce::Button::buttonNormal);
    // juce::Button declares mouseUp protected while Component has it public; the cast gets access
    // and the virtual call still reaches the button.
    static_cast<juce::Component&> (*button).mouseUp (mouseAt (*button, at, at, rightButton));

    ASSERT_EQ (menuPositions.size(), 1u);
    EXPECT_EQ (menuPositions[0], at);
    EXPECT_EQ (clicks, 0);
    EXPECT_FALSE (button->getToggleState());

    // Without a menu a right click still does nothing.
    button->onSlotMenu = nullptr;
    button->mouseDown (mouseAt (*button, at, at, rightButton));
    EXPECT_EQ (button->getState(), juce::Button::buttonNormal);

    // A left press is the button's own.
    button->mouseDown (mouseAt (*button, at, at, leftButton));
    EXPECT_EQ (button->getState(), juce::Button::buttonDown);
}

TEST_F (SlotButtonTest, DragStartsOnlyBeyondSevenWholePixels)
{
    const std::tuple<juce::Point<float>, bool> moves[] = {
        { { 27.0f, 12.0f }, false }, // 7
        { { 27.4f, 12.0f }, false }, // 7.4 rounds to 7
        { { 25.0f, 17.0f }, false }, // 7.07
        { { 27.5f, 12.0f }, true },  // 7.5 rounds to 8
        { { 28.0f, 12.0f }, true },  // 8
        { { 26.0f, 18.0f }, true },  // 8.49
        { { 20.0f, 2.0f }, true },   // 10 straight up
    };
    for (const auto& [to, starts] : moves)
    {
        // A drag started by an earlier case is never finished here, so its dragOutRunning would
        // block the next one; each case needs its own button.
        button = std::make_unique<RecordingSlotButton>();
        button->setBounds (0, 0, 120, 24);
        button->setVisible (true);
        providerCalls = 0;
        provide (slotAudio.getFile());

        pressAndDragTo (to);

        EXPECT_EQ (button->draggedPaths.size(), starts ? 1u : 0u) << to.toString();
        EXPECT_EQ (button->dragOutRunning, starts) << to.toString();
        EXPECT_EQ (providerCalls, starts ? 1 : 0) << to.toString();
        if (starts)
            EXPECT_EQ (button->draggedPaths[0], slotAudio.getFile().getFullPathName());
        else // the button's own drag handling would have released it with no pointer over it
            EXPECT_EQ (button->getState(), juce::Button::buttonDown) << to.toString();
    }
}

TEST_F (SlotButtonTest, ProviderWithoutAnExistingFileStartsNothingAndIsAskedAgain)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory);
    // Three ways to fail: an empty path, a path that exists but is a folder, and a path with
    // nothing behind it.
    const juce::File refused[] = { juce::File(), folder, folder.getChildFile ("no_such_slot_file.wav") };

    for (const auto& file : refused)
    {
        providerCalls = 0;
        provide (file);
        pressAndDragTo ({ 60.0f, 12.0f });
        // This event belongs to the same press, so two provider calls show that a refusal neither
        // ends the gesture nor is remembered.
        button->mouseDrag (mouseAt (*button, { 70.0f, 12.0f }, { 20.0f, 12.0f }, leftButton));

        EXPECT_TRUE (button->draggedPaths.empty()) << file.getFullPathName();
        EXPECT_FALSE (button->dragOutRunning) << file.getFullPathName();
        EXPECT_EQ (providerCalls, 2) << file.getFullPathName();
    }
}

TEST_F (SlotButtonTest, RunningDragBlocksFurtherDragsUntilItFinishes)
{
    provide (slotAudio.getFile());
    pressAndDragTo ({ 60.0f, 12.0f });
    ASSERT_TRUE (button->dragOutRunning);

    button->mouseDrag (mouseAt (*button, { 80.0f, 12.0f }, { 20.0f, 12.0f }, leftButton));
    EXPECT_EQ (button->draggedPaths.size(), 1u);
    EXPECT_EQ (providerCalls, 1);

    // Plays the part of the platform reporting that the drag is over.
    button->finishDrag();
    EXPECT_FALSE (button->dragOutRunning);

    pressAndDragTo ({ 60.0f, 12.0f });
    EXPECT_EQ (button->draggedPaths.size(), 2u);
}

TEST_F (SlotButtonTest, DragThePlatformRefusesDoesNotBlockTheNextOne)
{
    provide (slotAudio.getFile());
    button->platformStartsDrag = false;
    pressAndDragTo ({ 60.0f, 12.0f });
    EXPECT_FALSE (button->dragOutRunning);

    button->platformStartsDrag = true;
    pressAndDragTo ({ 60.0f, 12.0f });
    EXPECT_EQ (button->draggedPaths.size(), 2u);
    EXPECT_TRUE (button->dragOutRunning);
}

TEST_F (SlotButtonTest, DestroyingTheButtonDuringItsDragIsSafe)
{
    provide (slotAudio.getFile());
    pressAndDragTo ({ 60.0f, 12.0f });
    // The callback is copied out first, because the stored one is destroyed together with the
    // button.
    auto finish = button->finishDrag;
    button.reset();
    finish(); // must not touch the destroyed button
    SUCCEED();
}

TEST_F (SlotButtonTest, WithoutProviderDragIsTheButtonsOwn)
{
    pressAndDragTo ({ 60.0f, 12.0f });
    EXPECT_TRUE (button->draggedPaths.empty());
    // The pointer is not over the button, so the button's handling releases it.
    EXPECT_EQ (button->getState(), juce::Button::buttonNormal);
}

TEST_F (SlotButtonTest, FileDragsLightTheButtonAndDropsPassEveryPath)
{
    // One audio file in the list is enough, letter case is ignored, and the last extension
    // decides: clip.wav.txt counts as text. An empty list is of no interest.
    const std::tuple<juce::StringArray, bool> offers[] = {
        { juce::StringArray { "/tmp/notes.txt", "/tmp/Kick.FLAC" }, true },
        { juce::StringArray { "/tmp/take.wav" }, true },
        { juce::StringArray { "/tmp/notes.txt", "/tmp/clip.wav.txt" }, false },
        { juce::StringArray(), false },
    };
    for (const auto& [paths, interested] : offers)
        EXPECT_EQ (button->isInterestedInFileDrag (paths), interested) << paths.joinIntoString (",");

    std::vector<juce::StringArray> drops;
    const juce::StringArray mixed { "/tmp/notes.txt", "/tmp/Kick.FLAC" };

    button->fileDragEnter (mixed, 5, 5);
    EXPECT_EQ (button->getState(), juce::Button::buttonOver);
    button->fileDragMove (mixed, 9, 9);
    EXPECT_EQ (button->getState(), juce::Button::buttonOver);
    button->fileDragExit (mixed);
    EXPECT_EQ (button->getState(), juce::Button::buttonNormal);

    button->fileDragEnter (mixed, 5, 5);
    button->filesDropped (mixed, 5, 5); // no receiver yet: skipped
    EXPECT_EQ (button->getState(), juce::Button::buttonNormal);

    button->onFilesDropped = [&] (const juce::StringArray& dropped) { drops.push_back (dropped); };
    button->fileDragEnter (mixed, 5, 5);
    button->filesDropped (mixed, 5, 5);
    EXPECT_EQ (button->getState(), juce::Button::buttonNormal);
    ASSERT_EQ (drops.size(), 1u);
    // Interest depends on finding an audio file, yet the drop hands over the list unfiltered,
    // notes.txt included; sorting it out is left to the receiver.
    EXPECT_EQ (drops[0], mixed);
}
