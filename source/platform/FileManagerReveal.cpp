#include "FileManagerReveal.h"

#if JUCE_LINUX || JUCE_BSD
 #include <cerrno>
 #include <cstdlib>
 #include <fcntl.h>
 #include <poll.h>
 #include <signal.h>
 #include <sys/wait.h>
 #include <time.h>
 #include <unistd.h>

 #include <string>
 #include <vector>

extern char** environ;
#endif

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

namespace
{
juce::StringArray gdbusCall (const juce::String& method, const juce::File& target)
{
    return { "gdbus", "call", "--session", "--dest", "org.freedesktop.FileManager1", "--object-path",
             "/org/freedesktop/FileManager1", "--method", "org.freedesktop.FileManager1." + method,
             "['" + makeFileUri (target) + "']", "" };
}

juce::StringArray dbusSendCall (const juce::String& method, const juce::File& target)
{
    return { "dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.FileManager1",
             "--type=method_call", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1." + method,
             "array:string:" + makeFileUri (target), "string:" };
}
} // namespace

juce::StringArray makeShowItemsCommand (const juce::File& file) { return gdbusCall ("ShowItems", file); }
juce::StringArray makeShowFolderCommand (const juce::File& folder) { return gdbusCall ("ShowFolders", folder); }
juce::StringArray makeShowItemsCommandForDbusSend (const juce::File& file) { return dbusSendCall ("ShowItems", file); }
juce::StringArray makeShowFolderCommandForDbusSend (const juce::File& folder) { return dbusSendCall ("ShowFolders", folder); }

juce::StringArray makeOpenFolderCommand (const juce::File& fileOrFolder)
{
    return { "gio", "open", folderToOpen (fileOrFolder).getFullPathName() };
}

std::vector<juce::StringArray> makeRevealCommands (const juce::File& fileOrFolder)
{
    if (fileOrFolder.existsAsFile())
        return { makeShowItemsCommand (fileOrFolder), makeShowItemsCommandForDbusSend (fileOrFolder),
                 makeOpenFolderCommand (fileOrFolder) };
    const auto folder = folderToOpen (fileOrFolder);
    return { makeShowFolderCommand (folder), makeShowFolderCommandForDbusSend (folder), makeOpenFolderCommand (folder) };
}

#if JUCE_LINUX || JUCE_BSD
namespace
{
// The absolute path of a program as the shell would find it on PATH; empty
// when there is none.
std::string findProgram (const juce::String& name)
{
    if (name.containsChar ('/'))
        return ::access (name.toRawUTF8(), X_OK) == 0 ? name.toStdString() : std::string();

    const auto* path = std::getenv ("PATH");
    const auto folders = juce::StringArray::fromTokens (path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin", ":", {});
    for (const auto& folder : folders)
    {
        if (! juce::File::isAbsolutePath (folder))
            continue;
        const auto candidate = juce::File (folder).getChildFile (name);
        if (candidate.existsAsFile() && ::access (candidate.getFullPathName().toRawUTF8(), X_OK) == 0)
            return candidate.getFullPathName().toStdString();
    }
    return {};
}

// An argument list made ready for execve before any fork: after a fork in a
// threaded process the child may not allocate, so everything it reads is here.
class PreparedCommand
{
public:
    explicit PreparedCommand (const juce::StringArray& command)
    {
        if (command.isEmpty())
            return;
        program = findProgram (command[0]);
        for (const auto& argument : command)
            strings.push_back (argument.toStdString());
        for (auto& text : strings)
            argv.push_back (text.data());
        argv.push_back (nullptr);
    }

    bool isRunnable() const noexcept { return ! program.empty(); }
    const char* path() const noexcept { return program.c_str(); }
    char* const* arguments() const noexcept { return argv.data(); }

private:
    std::string program;
    std::vector<std::string> strings;
    std::vector<char*> argv;

    JUCE_DECLARE_NON_COPYABLE (PreparedCommand)
};

// Everything below runs in a forked child: async-signal-safe calls only.
[[noreturn]] void execOrExit (const PreparedCommand& command) noexcept
{
    ::execve (command.path(), command.arguments(), environ);
    ::_exit (127);
}

long millisecondsSince (const timespec& start) noexcept
{
    timespec now {};
    ::clock_gettime (CLOCK_MONOTONIC, &now);
    return (long) (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
}

// True when the command ran and exited with 0 in time; a command still
// running at the time-out is killed.
bool runToSuccess (const PreparedCommand& command, int timeoutMs) noexcept
{
    const pid_t pid = ::fork();
    if (pid < 0)
        return false;
    if (pid == 0)
        execOrExit (command);

    timespec start {};
    ::clock_gettime (CLOCK_MONOTONIC, &start);
    for (;;)
    {
        int status = 0;
        const pid_t done = ::waitpid (pid, &status, WNOHANG);
        if (done == pid)
            return WIFEXITED (status) && WEXITSTATUS (status) == 0;
        if (done < 0 && errno != EINTR)
            return false;
        if (millisecondsSince (start) >= timeoutMs)
        {
            ::kill (pid, SIGKILL);
            while (::waitpid (pid, &status, 0) < 0 && errno == EINTR) {}
            return false;
        }
        ::poll (nullptr, 0, 20);
    }
}

// How long a command may take before it counts as failed: a D-Bus call that
// gets no answer, or a folder opener that hangs.
constexpr int commandTimeoutMs = 3000;

// The helper process: runs the commands in turn until one succeeds; its exit
// status says whether one did.
[[noreturn]] void runHelper (const std::vector<std::unique_ptr<PreparedCommand>>& commands,
                             const sigset_t& noSignalsBlocked, int highestDescriptor) noexcept
{
    // What the host set up for its own process is not the helper's business:
    // its blocked or ignored signals, its terminal, its open files.
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    ::sigaction (SIGCHLD, &defaultAction, nullptr);
    ::sigaction (SIGPIPE, &defaultAction, nullptr);
    ::sigprocmask (SIG_SETMASK, &noSignalsBlocked, nullptr);
    ::setsid();

    const int devNull = ::open ("/dev/null", O_RDWR);
    if (devNull >= 0)
        for (int standard = 0; standard <= 2; ++standard)
            ::dup2 (devNull, standard);
    for (int descriptor = 3; descriptor <= highestDescriptor; ++descriptor)
        ::close (descriptor);

    for (const auto& command : commands)
        if (command->isRunnable() && runToSuccess (*command, commandTimeoutMs))
            ::_exit (0);
    ::_exit (1);
}
} // namespace
#endif

FolderReveal::FolderReveal (juce::File folderShown, int helperProcess, Outcome known)
    : folder (std::move (folderShown)), helper (helperProcess), startedHelper (helperProcess), outcome (known)
{
}

std::unique_ptr<FolderReveal> FolderReveal::start (const juce::File& fileOrFolder)
{
    const auto folder = folderToOpen (fileOrFolder);
#if JUCE_LINUX || JUCE_BSD
    // Everything the helper reads is made before the fork: after a fork in a
    // threaded process the child may not allocate.
    std::vector<std::unique_ptr<PreparedCommand>> commands;
    bool anyRunnable = false;
    for (const auto& command : makeRevealCommands (fileOrFolder))
    {
        commands.push_back (std::make_unique<PreparedCommand> (command));
        anyRunnable = anyRunnable || commands.back()->isRunnable();
    }
    if (! anyRunnable)
        return std::unique_ptr<FolderReveal> (new FolderReveal (folder, -1, Outcome::nothingShowsIt));

    sigset_t noSignalsBlocked;
    sigemptyset (&noSignalsBlocked);
    const long openMax = ::sysconf (_SC_OPEN_MAX);
    const int highestDescriptor = (int) juce::jlimit (2L, 4095L, openMax > 0 ? openMax - 1 : 1023L);

    const pid_t pid = ::fork();
    if (pid < 0)
        return std::unique_ptr<FolderReveal> (new FolderReveal (folder, -1, Outcome::nothingShowsIt));
    if (pid == 0)
        runHelper (commands, noSignalsBlocked, highestDescriptor);
    return std::unique_ptr<FolderReveal> (new FolderReveal (folder, (int) pid, Outcome::running));
#else
    fileOrFolder.revealToUser();
    return std::unique_ptr<FolderReveal> (new FolderReveal (folder, -1, Outcome::shown));
#endif
}

FolderReveal::Outcome FolderReveal::poll()
{
#if JUCE_LINUX || JUCE_BSD
    if (outcome != Outcome::running || helper <= 0)
        return outcome;
    int status = 0;
    const pid_t done = ::waitpid ((pid_t) helper, &status, WNOHANG);
    if (done == (pid_t) helper)
    {
        outcome = WIFEXITED (status) && WEXITSTATUS (status) == 0 ? Outcome::shown : Outcome::nothingShowsIt;
        helper = -1;
    }
    else if (done < 0 && errno != EINTR)
    {
        // Someone else reaped it (the host's own child handling): its answer is lost.
        outcome = Outcome::shown;
        helper = -1;
    }
#endif
    return outcome;
}

FolderReveal::~FolderReveal()
{
#if JUCE_LINUX || JUCE_BSD
    if (helper > 0 && poll() == Outcome::running)
    {
        ::kill ((pid_t) helper, SIGKILL);
        int status = 0;
        while (::waitpid ((pid_t) helper, &status, 0) < 0 && errno == EINTR) {}
    }
#endif
}

} // namespace tessel::platform
