/*
 * Tests showing a file or folder in the desktop's file manager by putting shell scripts in place
 * of the helper programs and reading back the arguments they recorded. A test writes its stubs,
 * starts a reveal, polls it until it is no longer running, then checks the outcome and the
 * recorded arguments. PATH belongs to the whole process, so the fixture swaps it for each test and
 * puts it back, and stubs must exist before the reveal starts. The helpers are real child
 * processes, so the tests also check that they are reaped. Escaping of file URIs is tested apart,
 * without any process.
 */
#include "platform/FileManagerReveal.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <sys/wait.h>

namespace
{
using tessel::platform::makeFileUri;
using tessel::platform::FolderReveal;

// Stand-in helper programs on a PATH of their own: each writes its arguments,
// one a line, then "END", to <name>.args, and exits as told.
class RevealFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root.createDirectory();
        bin.createDirectory();
        // The value is copied before setenv runs, because the pointer from getenv may not survive
        // a change to the environment.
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
        // The arguments go to a .part file that is then renamed, so a reader never sees half a
        // list, and they are recorded before the ending, so a failing or hanging stub leaves them
        // too. mv needs its full path because PATH holds only the stubs. An ending with exec
        // replaces the shell, so killing the helper ends the sleep itself. Plain \n line ends keep
        // the #! line valid.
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
                // END is the last line a stub writes, so its presence shows the list is complete;
                // it is removed so that callers compare arguments only.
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

    // Linux lists each thread of the process as a directory here, so the count shows whether
    // starting a reveal added one.
    static int countThreads()
    {
        return juce::File ("/proc/self/task").getNumberOfChildFiles (juce::File::findDirectories);
    }

    // The random suffix keeps test runs going on at the same time apart. The paths below are built
    // from this one, so it must stay declared first.
    juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("tessel-reveal-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
    juce::File bin = root.getChildFile ("bin");
    juce::File makeFolder = root.getChildFile ("Prints");
    // The space and the apostrophe are deliberate: the name goes into a quoted argument, where an
    // unescaped apostrophe would end the text early.
    juce::File someFile = makeFolder.getChildFile ("Swell 2bar's take.wav");
    juce::String savedPath;
};

// Polls a reveal until its helper has given its answer (or the time runs out).
FolderReveal::Outcome waitForOutcome (FolderReveal& reveal, int timeoutMs = 20000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (reveal.poll() == FolderReveal::Outcome::running && juce::Time::getMillisecondCounter() < end)
        juce::Thread::sleep (5);
    // After a time-out this still gives running, so the caller's comparison fails instead of the
    // test hanging.
    return reveal.poll();
}

// The reveal's helper (if it started one) has been reaped: it is no child of
// this process any more. Only our own child is checked, never every child.
bool noChildOfOursLeft (int helperProcessId)
{
    errno = 0;
    // An id of 0 or less means no helper to check, and waitpid would take it to mean a group of
    // children or any child. For a real id, ECHILD is the only pass: 0 means it still runs, and
    // its own id means it had ended but was not yet reaped.
    return helperProcessId <= 0 || (::waitpid ((pid_t) helperProcessId, nullptr, WNOHANG) == -1 && errno == ECHILD);
}

TEST_F (RevealFixture, TheFileManagerFirstThenTheFolderOpenerAndNeverABrowser)
{
    struct Case
    {
        const char* name;
        const char* gdbusEnding;
        const char* gioEnding;
        bool folderOpenerAsked;
        FolderReveal::Outcome outcome;
    };
    const Case cases[] = {
        { "file manager answers", "exit 0", "exit 0", false, FolderReveal::Outcome::shown },
        { "no file manager", "exit 1", "exit 0", true, FolderReveal::Outcome::shown },
        { "file manager hangs", "exec /bin/sleep 30", "exit 0", true, FolderReveal::Outcome::shown }, // killed after its time-out
        { "nothing opens folders", "exit 1", "exit 1", true, FolderReveal::Outcome::nothingShowsIt },
    };

    // A browser and the generic opener (which falls back to browsers) must never run.
    writeStub ("xdg-open", "exit 0");
    writeStub ("firefox", "exit 0");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Files left by the row before would make waitForArgs return at once with old arguments.
        for (const auto* name : { "gdbus", "dbus-send", "gio" })
            argsFile (name).deleteFile();
        writeStub ("gdbus", c.gdbusEnding);
        // Fails in every row, so when gdbus gives no success the folder opener's turn comes.
        writeStub ("dbus-send", "exit 1");
        writeStub ("gio", c.gioEnding);
        const int threadsBefore = countThreads();

        auto reveal = FolderReveal::start (someFile);
        // The helper must be watched through poll, not by a thread made for it.
        EXPECT_EQ (countThreads(), threadsBefore);
        EXPECT_EQ (waitForOutcome (*reveal), c.outcome);
        EXPECT_GT (reveal->getHelperProcessId(), 0);
        EXPECT_TRUE (noChildOfOursLeft (reveal->getHelperProcessId()));

        const auto showItems = waitForArgs ("gdbus", 1000);
        EXPECT_TRUE (showItems.contains ("org.freedesktop.FileManager1.ShowItems"));
        EXPECT_TRUE (showItems.contains ("['" + makeFileUri (someFile) + "']"));
        // That gio was not asked can only be seen by waiting out the time, so that case gets a
        // short wait.
        const auto opened = waitForArgs ("gio", c.folderOpenerAsked ? 1000 : 200);
        if (c.folderOpenerAsked)
            EXPECT_EQ (opened, juce::StringArray ("open", makeFolder.getFullPathName()));
        else
            EXPECT_TRUE (opened.isEmpty());
        EXPECT_EQ (reveal->getFolder(), makeFolder);
    }
    // These two are not deleted between rows, so a run in any row shows here.
    EXPECT_FALSE (argsFile ("xdg-open").existsAsFile());
    EXPECT_FALSE (argsFile ("firefox").existsAsFile());
}

TEST_F (RevealFixture, FoldersOpenAsFoldersAndVanishedFilesOpenTheNearestExistingFolder)
{
    writeStub ("gdbus", "exit 1");
    writeStub ("dbus-send", "exit 1");
    writeStub ("gio", "exit 0");

    // Neither the file nor its folder "gone" exists, so the search climbs two levels to
    // makeFolder. Both rows must ask for ShowFolders, as there is no file to select.
    const std::pair<juce::File, juce::File> cases[] = {
        { makeFolder, makeFolder },
        { makeFolder.getChildFile ("gone/also gone.wav"), makeFolder },
    };
    for (const auto& [target, expected] : cases)
    {
        SCOPED_TRACE (target.getFullPathName());
        argsFile ("gdbus").deleteFile();
        argsFile ("gio").deleteFile();
        auto reveal = FolderReveal::start (target);
        EXPECT_EQ (waitForOutcome (*reveal), FolderReveal::Outcome::shown);
        EXPECT_TRUE (waitForArgs ("gdbus", 1000).contains ("org.freedesktop.FileManager1.ShowFolders"));
        EXPECT_EQ (waitForArgs ("gio", 1000), juce::StringArray ("open", expected.getFullPathName()));
    }
}

TEST_F (RevealFixture, WithNothingOnThePathNothingRunsAndTheAnswerIsAtOnce)
{
    auto reveal = FolderReveal::start (someFile); // an empty PATH
    // The very first poll must have the answer, without waiting for a helper.
    EXPECT_EQ (reveal->poll(), FolderReveal::Outcome::nothingShowsIt);
    EXPECT_EQ (reveal->getFolder(), makeFolder);
    EXPECT_TRUE (noChildOfOursLeft (reveal->getHelperProcessId()));
}

// A reveal dropped while its file manager hangs leaves no child of ours: its
// helper is stopped and reaped at once.
TEST_F (RevealFixture, ADroppedRevealLeavesNoChild)
{
    writeStub ("gdbus", "exec /bin/sleep 30");
    // Copied out because the reveal no longer exists when its helper is checked.
    int helper = -1;
    {
        auto reveal = FolderReveal::start (someFile);
        helper = reveal->getHelperProcessId();
        // Waits until the stub has recorded its arguments, so the reveal is dropped while a helper
        // is really running.
        EXPECT_FALSE (waitForArgs ("gdbus", 5000).isEmpty());
        EXPECT_EQ (reveal->poll(), FolderReveal::Outcome::running);
    }
    // Without this, a reveal that started nothing would pass the next check, which accepts ids of
    // 0 or less.
    EXPECT_GT (helper, 0);
    EXPECT_TRUE (noChildOfOursLeft (helper));
}

TEST (FileUri, EveryByteThatCouldBreakTheArgumentIsEncoded)
{
    // Bytes are encoded one at a time, so é, two bytes in UTF-8, becomes %C3%A9. Quotes, brackets
    // and commas are encoded because they have a meaning in the bracketed list that carries the
    // URI.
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
