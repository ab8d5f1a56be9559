/*
 * Claims a file name by letting the operating system check and create in a single call, then
 * closes the handle at once and leaves the empty file behind. Both platform branches reduce their
 * error codes to the same three results.
 */
#include "ExclusiveFile.h"

#if JUCE_WINDOWS
 #include <windows.h>
#else
 #include <cerrno>
 #include <fcntl.h>
 #include <unistd.h>
#endif

namespace tessel::platform
{
ExclusiveCreateResult createFileExclusively (const juce::File& file)
{
    if (file == juce::File())
        return ExclusiveCreateResult::failed;

   #if JUCE_WINDOWS
    const auto handle = CreateFileW (file.getFullPathName().toWideCharPointer(), GENERIC_WRITE, 0, nullptr,
                                     CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
    {
        // Read at once, since a later system call could overwrite it.
        const auto error = GetLastError();
        return (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)
                   ? ExclusiveCreateResult::alreadyExists
                   : ExclusiveCreateResult::failed;
    }
    CloseHandle (handle);
    return ExclusiveCreateResult::created;
   #else
    int descriptor = -1;
    // A signal can interrupt open before it creates anything, so that case is retried rather than
    // reported as failure.
    do
        descriptor = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    while (descriptor < 0 && errno == EINTR);

    if (descriptor < 0)
        return errno == EEXIST ? ExclusiveCreateResult::alreadyExists : ExclusiveCreateResult::failed;

    ::close (descriptor);
    return ExclusiveCreateResult::created;
   #endif
}
} // namespace tessel::platform
