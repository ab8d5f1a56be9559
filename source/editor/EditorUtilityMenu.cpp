#include "TesselEditor.h"

#include "EditorKit.h"
#include "vault/UserFolders.h"

void TesselEditor::setUpUtilityControls()
{
    hamburgerButton.setTooltip ("Utilities - tail type, audition, library folder, plugin info.");
    hamburgerButton.onClick = [this] { showUtilityMenu(); };
    editorkit::addControl (*this, hamburgerButton, "hamburger");
}

void TesselEditor::showUtilityMenu()
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("Tessel  v1.1.1");
    menu.addItem ("Open Fennick Vault", [this] { showPage (1); });
    menu.addSeparator();
    // Posted like a real click, so a disabled Audition Tail (during a render)
    // ignores it and the button's own handler decides between play and stop.
    menu.addItem ("Audition Forward Tail", [this] { auditionTailButton.triggerClick(); });
    menu.addItem ("Reveal Library Folder", [] { tessel::getLibraryFolder().revealToUser(); });

    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&hamburgerButton));
}
