#include "EditorTestKit.h"

using editortest::EditorFixture;

class EditorShell : public EditorFixture
{
};

TEST_F (EditorShell, OpensAtDesignSizeOnTheFrontPanelWithStatusReady)
{
    EXPECT_EQ (editor->getWidth(), 1320);
    EXPECT_EQ (editor->getHeight(), 752);
    EXPECT_EQ (editor->getShownPage(), 0);
    EXPECT_EQ (controlAs<juce::Label> ("status").getText(), "Ready");
}
