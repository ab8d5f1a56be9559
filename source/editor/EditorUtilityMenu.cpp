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
    createUtilityMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&hamburgerButton));
}

juce::PopupMenu TesselEditor::createUtilityMenu()
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("Tessel  v1.1.1");
    menu.addItem ("Open Fennick Vault", [this] { showPage (1); });
    menu.addSeparator();
    // Posted like a real click: the button's own handler decides between play and stop.
    menu.addItem ("Audition Forward Tail", [this] { auditionTailButton.triggerClick(); });
    // The folder is not created here (the file browser would otherwise open
    // its parent instead): before the first export it says so.
    menu.addItem ("Reveal Library Folder", [this]
                  {
                      if (const auto library = tessel::getLibraryFolder(); library.isDirectory())
                          revealInFileManager (library);
                      else
                          showPresetNotice ("The Library folder does not exist yet: " + library.getFullPathName());
                  });
    return menu;
}
