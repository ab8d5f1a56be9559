#include "platform/FileManagerReveal.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <sys/wait.h>

namespace
{
using tessel::platform::makeFileUri;
using tessel::platform::revealInFileManager;

// Stand-in helper programs on a PATH of their own: each writes its arguments,
// one a line, then "END", to <name>.args, and exits as told.
class RevealFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root.createDirectory();
        bin.createDirectory();
        if (const auto* path = std::getenv ("PATH"))
            savedPath = path;
        ::setenv ("PATH", bin.getFullPathName().toRawUTF8(), 1);
        makeFolder.createDirectory();
        someFile.replaceWithText ("x");
    }

    void TearDown() override
    {
        ::setenv ("PATH", savedPath.toRawUTF8(), 1);
        // Let a helper still starting finish before its folder goes.
        juce::Thread::sleep (50);
        root.deleteRecursively();
    }

    // ending: "exit 0", "exit 1" or "exec /bin/sleep 30".
    void writeStub (const juce::String& name, const juce::String& ending)
    {
        const auto stub = bin.getChildFile (name);
        stub.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$@\" END > '" + argsFile (name).getFullPathName() + ".part'\n"
                              + "/bin/mv '" + argsFile (name).getFullPathName() + ".part' '"
                              + argsFile (name).getFullPathName() + "'\n" + ending + "\n",
                              false, false, "\n");
        stub.setExecutePermission (true);
    }

    juce::File argsFile (const juce::String& name) const { return root.getChildFile (name + ".args"); }

    // The arguments a stub was given, once it has run; empty after the time-out.
    juce::StringArray waitForArgs (const juce::String& name, int timeoutMs) const
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (juce::Time::getMillisecondCounter() < end)
        {
            if (argsFile (name).existsAsFile())
            {
                juce::StringArray lines;
                lines.addLines (argsFile (name).loadFileAsString());
                lines.removeEmptyStrings (false);
                if (lines.size() > 0 && lines[lines.size() - 1] == "END")
                {
                    lines.remove (lines.size() - 1);
                    return lines;
                }
            }
            juce::Thread::sleep (10);
        }
        return {};
    }

    static int countThreads()
    {
        return juce::File ("/proc/self/task").getNumberOfChildFiles (juce::File::findDirectories);
    }

    juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("tessel-reveal-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
    juce::File bin = root.getChildFile ("bin");
    juce::File makeFolder = root.getChildFile ("Prints");
    juce::File someFile = makeFolder.getChildFile ("Swell 2bar's take.wav");
    juce::String savedPath;
};

TEST_F (RevealFixture, ReturnsWithNoThreadOrChildOfOursLeft)
{
    // A helper that hangs: nothing of ours may still be waiting on it.
    writeStub ("gdbus", "exec /bin/sleep 30");
    writeStub ("xdg-open", "exit 0");
    const int threadsBefore = countThreads();

    revealInFileManager (someFile);

    EXPECT_EQ (countThreads(), threadsBefore);
    errno = 0;
    EXPECT_EQ (::waitpid (-1, nullptr, WNOHANG), -1);
    EXPECT_EQ (errno, ECHILD);
    // The helpers still run on their own.
    EXPECT_FALSE (waitForArgs ("gdbus", 5000).isEmpty());
}

TEST_F (RevealFixture, ShowItemsFirstAndTheFolderOpenerOnlyWhenItFails)
{
    struct Case
    {
        const char* name;
        const char* showItemsEnding;
        bool folderOpened;
    };
    const Case cases[] = {
        { "file manager answers", "exit 0", false },
        { "no file manager", "exit 1", true },
        { "file manager hangs", "exec /bin/sleep 30", true }, // killed after its time-out
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        argsFile ("gdbus").deleteFile();
        argsFile ("xdg-open").deleteFile();
        writeStub ("gdbus", c.showItemsEnding);
        writeStub ("xdg-open", "exit 0");

        revealInFileManager (someFile);

        const auto showItems = waitForArgs ("gdbus", 5000);
        ASSERT_FALSE (showItems.isEmpty());
        EXPECT_TRUE (showItems.contains ("org.freedesktop.FileManager1.ShowItems"));
        EXPECT_TRUE (showItems.contains ("['" + makeFileUri (someFile) + "']"));

        const auto opened = waitForArgs ("xdg-open", c.folderOpened ? 10000 : 500);
        if (c.folderOpened)
            EXPECT_EQ (opened, juce::StringArray (makeFolder.getFullPathName()));
        else
            EXPECT_TRUE (opened.isEmpty());
    }
}

TEST_F (RevealFixture, FoldersAndVanishedFilesOpenTheNearestExistingFolder)
{
    writeStub ("gdbus", "exit 0");
    writeStub ("xdg-open", "exit 0");

    const std::pair<juce::File, juce::File> cases[] = {
        { makeFolder, makeFolder },
        { makeFolder.getChildFile ("gone/also gone.wav"), makeFolder },
    };
    for (const auto& [target, expected] : cases)
    {
        SCOPED_TRACE (target.getFullPathName());
        argsFile ("xdg-open").deleteFile();
        revealInFileManager (target);
        EXPECT_EQ (waitForArgs ("xdg-open", 5000), juce::StringArray (expected.getFullPathName()));
    }
    // Only an existing file is asked to be selected.
    EXPECT_FALSE (argsFile ("gdbus").existsAsFile());
}

TEST_F (RevealFixture, MissingHelperProgramsAreNotAnError)
{
    revealInFileManager (someFile); // nothing on PATH: returns, runs nothing
    writeStub ("xdg-open", "exit 0");
    revealInFileManager (someFile); // no gdbus: straight to the folder
    EXPECT_EQ (waitForArgs ("xdg-open", 5000), juce::StringArray (makeFolder.getFullPathName()));
}

TEST (FileUri, EveryByteThatCouldBreakTheArgumentIsEncoded)
{
    const std::pair<const char*, const char*> cases[] = {
        { "/tmp/plain-name_1.wav", "file:///tmp/plain-name_1.wav" },
        { "/tmp/it's here.wav", "file:///tmp/it%27s%20here.wav" },
        { "/tmp/a]b,c\"d.wav", "file:///tmp/a%5Db%2Cc%22d.wav" },
        { "/tmp/\xc3\xa9t\xc3\xa9.wav", "file:///tmp/%C3%A9t%C3%A9.wav" },
    };
    for (const auto& [path, uri] : cases)
        EXPECT_EQ (makeFileUri (juce::File (juce::CharPointer_UTF8 (path))), uri) << path;
}
} // namespace
