/*
 * Drives a drag-out zone with synthetic mouse events and checks its painting and the life of one
 * drag. A recording subclass stands in for the system drag: it notes the path and keeps the
 * completion callback, so each test decides when, or whether, the drag ends. Until that callback
 * runs, dragOutRunning stays set and further drag events are ignored.
 */
#include "ui/DragOutZone.h"

#include "UiTestKit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

using namespace UiTestKit;

namespace
{
class RecordingDragOutZone : public DragOutZone
{
public:
    std::vector<juce::String> draggedPaths;
    std::function<void()> finishDrag;

protected:
    bool performExternalDrag (const juce::String& path, std::function<void()> onFinished) override
    {
        draggedPaths.push_back (path);
        // Held rather than called, so the drag counts as still running after this returns true.
        finishDrag = std::move (onFinished);
        return true;
    }
};

// Both conditions reject the dark body: 0x14171a has blue 26 and red 20, a lead of only 6.
bool isTextBlue (juce::Colour c) { return c.getBlue() > c.getRed() + 60 && c.getBlue() > 120; }
} // namespace

TEST (DragOutZone, PaintsDarkStripWithOutlineAndCentredCaption)
{
    DragOutZone zone;
    zone.setSize (160, 26);
    const auto image = paintToImage (zone);

    EXPECT_EQ (image.getPixelAt (6, 13).getARGB(), 0xff14171au);  // body, clear of the text
    EXPECT_GT (image.getPixelAt (80, 0).getBrightness(), 0.3f);   // outline along the top
    EXPECT_LT (image.getPixelAt (0, 0).getAlpha(), 128);          // rounded corner

    int textPixelsLeft = 0, textPixelsRight = 0;
    for (int y = 0; y < 26; ++y)
        for (int x = 0; x < 160; ++x)
            if (isTextBlue (image.getPixelAt (x, y)))
                ++(x < 80 ? textPixelsLeft : textPixelsRight);
    EXPECT_GT (textPixelsLeft, 20);
    EXPECT_GT (textPixelsRight, 20);
    // Allows for uneven glyphs but not an off-centre caption: 60 against 40 passes (20 < 33), 70
    // against 30 fails (40 > 33).
    EXPECT_LT (std::abs (textPixelsLeft - textPixelsRight), (textPixelsLeft + textPixelsRight) / 3);
}

TEST (DragOutZone, FirstDragEventStartsTheDragAndBlocksOthersUntilDone)
{
    juce::TemporaryFile swellFile (".wav");
    // TemporaryFile only picks a name; writing creates the file, which must exist for a drag to
    // start.
    swellFile.getFile().replaceWithText ("swell");
    RecordingDragOutZone zone;
    zone.setSize (160, 26);

    zone.mouseDrag (mouseAt (zone, { 10.0f, 10.0f }, { 10.0f, 10.0f })); // no provider yet
    EXPECT_TRUE (zone.draggedPaths.empty());

    int providerCalls = 0;
    zone.getDragFile = [&]
    {
        ++providerCalls;
        return swellFile.getFile();
    };
    zone.mouseDrag (mouseAt (zone, { 10.0f, 10.0f }, { 10.0f, 10.0f })); // zero distance
    ASSERT_EQ (zone.draggedPaths.size(), 1u);
    EXPECT_EQ (zone.draggedPaths[0], swellFile.getFile().getFullPathName());
    EXPECT_TRUE (zone.dragOutRunning);

    zone.mouseDrag (mouseAt (zone, { 40.0f, 10.0f }, { 10.0f, 10.0f }));
    EXPECT_EQ (zone.draggedPaths.size(), 1u);
    // The provider is not asked again while a drag runs, so a blocked event costs no file work.
    EXPECT_EQ (providerCalls, 1);

    zone.finishDrag();
    EXPECT_FALSE (zone.dragOutRunning);
    zone.mouseDrag (mouseAt (zone, { 12.0f, 10.0f }, { 12.0f, 10.0f }));
    EXPECT_EQ (zone.draggedPaths.size(), 2u);
}

TEST (DragOutZone, MissingFileOrFolderStartsNothing)
{
    RecordingDragOutZone zone;
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory);
    // An empty path, an existing folder and a missing file: only an existing regular file may be
    // dragged.
    for (const auto& file : { juce::File(), folder, folder.getChildFile ("no_such_swell.wav") })
    {
        zone.getDragFile = [file] { return file; };
        zone.mouseDrag (mouseAt (zone, { 10.0f, 10.0f }, { 10.0f, 10.0f }));
        EXPECT_TRUE (zone.draggedPaths.empty()) << file.getFullPathName();
        EXPECT_FALSE (zone.dragOutRunning) << file.getFullPathName();
    }
}

TEST (DragOutZone, CompletionAfterTheZoneIsGoneDoesNothing)
{
    juce::TemporaryFile swellFile (".wav");
    swellFile.getFile().replaceWithText ("swell");
    auto zone = std::make_unique<RecordingDragOutZone>();
    zone->getDragFile = [&] { return swellFile.getFile(); };
    zone->mouseDrag (mouseAt (*zone, { 10.0f, 10.0f }, { 10.0f, 10.0f }));
    // A copy, because the member is destroyed with the zone.
    auto finish = zone->finishDrag;
    ASSERT_TRUE (finish);
    zone.reset();
    finish();
    SUCCEED();
}
