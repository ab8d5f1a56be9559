#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

// Shows a file or folder to the user in the desktop's file manager.
namespace tessel::platform
{
// The "file://" URI of a path, every byte outside the unreserved set and "/"
// percent-encoded (so the URI carries no quote or blank).
juce::String makeFileUri (const juce::File& file);

// The folder to open for a file: the file's folder, or the folder itself; the
// nearest existing one upwards when it has gone.
juce::File folderToOpen (const juce::File& fileOrFolder);

// Argument lists, run directly (never through a shell). The desktop's file
// manager over D-Bus (org.freedesktop.FileManager1), with gdbus or dbus-send:
// ShowItems selects a file, ShowFolders opens a folder.
juce::StringArray makeShowItemsCommand (const juce::File& file);
juce::StringArray makeShowFolderCommand (const juce::File& folder);
juce::StringArray makeShowItemsCommandForDbusSend (const juce::File& file);
juce::StringArray makeShowFolderCommandForDbusSend (const juce::File& folder);
// The application the desktop has registered for folders (gio open): it fails
// when none is registered, and never falls back to a web browser.
juce::StringArray makeOpenFolderCommand (const juce::File& fileOrFolder);
// What a reveal tries, in order, until one succeeds.
std::vector<juce::StringArray> makeRevealCommands (const juce::File& fileOrFolder);

// One reveal, run by a helper process of ours that tries the commands above in
// turn. Starting returns at once; poll() tells how it went without waiting, and
// reaps the helper once it has ended. Destroying a reveal still running stops
// and reaps its helper (a command it started finishes on its own), so no child
// of ours is ever left behind.
class FolderReveal
{
public:
    enum class Outcome
    {
        running,
        shown,          // a file manager took it
        nothingShowsIt  // no file manager or folder opener could show it
    };

    // Shows the file selected where the desktop supports it, else its folder.
    static std::unique_ptr<FolderReveal> start (const juce::File& fileOrFolder);
    ~FolderReveal();

    Outcome poll();
    // The folder the reveal is about (what a message about it should name).
    const juce::File& getFolder() const noexcept { return folder; }
    // The process id of the helper this reveal started (-1 for none), kept
    // after it is reaped: what a check for a helper left behind looks for.
    int getHelperProcessId() const noexcept { return startedHelper; }

private:
    FolderReveal (juce::File folderShown, int helperProcess, Outcome known);

    juce::File folder;
    int helper = -1;
    int startedHelper = -1;
    Outcome outcome = Outcome::running;

    JUCE_DECLARE_NON_COPYABLE (FolderReveal)
};
} // namespace tessel::platform
