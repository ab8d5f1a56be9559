#include "FileManagerReveal.h"

#include <thread>

namespace tessel::platform
{
juce::String makeFileUri (const juce::File& file)
{
    const auto utf8 = file.getFullPathName().toRawUTF8();
    juce::String uri ("file://");
    for (auto* p = reinterpret_cast<const unsigned char*> (utf8); *p != 0; ++p)
    {
        const auto c = *p;
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'
                           || c == '.' || c == '_' || c == '~' || c == '/';
        if (plain)
            uri << (char) c;
        else
            uri << "%" << juce::String::toHexString ((int) c).paddedLeft ('0', 2).toUpperCase();
    }
    return uri;
}

juce::File folderToOpen (const juce::File& fileOrFolder)
{
    auto folder = fileOrFolder.isDirectory() ? fileOrFolder : fileOrFolder.getParentDirectory();
    while (! folder.isDirectory() && folder.getParentDirectory() != folder)
        folder = folder.getParentDirectory();
    return folder;
}

juce::StringArray makeShowItemsCommand (const juce::File& file)
{
    return { "gdbus", "call", "--session", "--dest", "org.freedesktop.FileManager1", "--object-path",
             "/org/freedesktop/FileManager1", "--method", "org.freedesktop.FileManager1.ShowItems",
             "['" + makeFileUri (file) + "']", "" };
}

juce::StringArray makeOpenFolderCommand (const juce::File& fileOrFolder)
{
    return { "xdg-open", folderToOpen (fileOrFolder).getFullPathName() };
}

void revealInFileManager (const juce::File& fileOrFolder)
{
#if JUCE_LINUX || JUCE_BSD
    const bool selectFile = fileOrFolder.existsAsFile();
    const auto showItems = makeShowItemsCommand (fileOrFolder);
    const auto openFolder = makeOpenFolderCommand (fileOrFolder);

    // Waiting for the helpers must not hold up the caller (the message thread).
    std::thread ([selectFile, showItems, openFolder]
    {
        const auto runToEnd = [] (const juce::StringArray& command, int timeoutMs)
        {
            juce::ChildProcess process;
            if (! process.start (command, 0))
                return false;
            if (! process.waitForProcessToFinish (timeoutMs))
            {
                process.kill();
                return false;
            }
            return process.getExitCode() == 0;
        };

        if (selectFile && runToEnd (showItems, 3000))
            return;
        runToEnd (openFolder, 10000);
    }).detach();
#else
    fileOrFolder.revealToUser();
#endif
}
} // namespace tessel::platform
