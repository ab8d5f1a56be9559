/*
 * Opens a file and serves reads from it only if it proves to be a regular file. The constructor
 * settles the refusal and the size, and closes the handle again on any refusal, so reading and
 * seeking need only ask openedOk() first. Each system read is given its own offset, computed from
 * the position member, so the handle's own file pointer is never relied on. The size taken at
 * opening bounds both reads and seeks. readWhole() runs the whole sequence on a local object and
 * hands over the bytes at the end.
 */
#include "RegularFileInput.h"

#include <limits>

#if JUCE_WINDOWS
 #include <windows.h>
#else
 #include <cerrno>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace tessel
{
namespace
{
#if ! JUCE_WINDOWS
RegularFileInput::Refusal refusalForKind (mode_t mode) noexcept
{
    using Refusal = RegularFileInput::Refusal;
    if (S_ISREG (mode))
        return Refusal::none;
    if (S_ISDIR (mode))
        return Refusal::folder;
    if (S_ISFIFO (mode))
        return Refusal::pipe;
    return Refusal::device;
}
#endif
} // namespace

RegularFileInput::RegularFileInput (const juce::File& fileToOpen) : file (fileToOpen)
{
    // An empty File has no path to open; the early return leaves refusal at its initial value,
    // unreadable.
    if (file == juce::File())
        return;
    const auto path = file.getFullPathName();

   #if JUCE_WINDOWS
    // The device namespace ("\\.\COM1", "\\.\pipe\x") names no file on a disk.
    if (path.startsWith ("\\\\.\\") || path.startsWith ("//./"))
    {
        refusal = Refusal::device;
        return;
    }
    const auto opened = CreateFileW (path.toWideCharPointer(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (opened == INVALID_HANDLE_VALUE)
    {
        // A folder cannot be opened as a file at all; say what it is.
        refusal = file.isDirectory() ? Refusal::folder : Refusal::unreadable;
        return;
    }
    handle = opened;
    const auto type = GetFileType (opened);
    BY_HANDLE_FILE_INFORMATION info {};
    if (type == FILE_TYPE_PIPE)
        refusal = Refusal::pipe;
    else if (type != FILE_TYPE_DISK)
        refusal = Refusal::device;
    else if (! GetFileInformationByHandle (opened, &info))
        refusal = Refusal::unreadable;
    else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        refusal = Refusal::folder;
    else
    {
        // The size comes in two 32-bit halves, so a high half of 1 and a low half of 0 make
        // 4294967296 bytes.
        size = (juce::int64) (((juce::uint64) info.nFileSizeHigh << 32) | info.nFileSizeLow);
        refusal = Refusal::none;
    }
   #else
    // A look by name first, so that a device is never opened at all (opening
    // one may act on it); the handle is what is trusted below.
    struct stat named {};
    // stat follows symbolic links, so a link is judged by its target. On failure refusal is still
    // unreadable.
    if (::stat (path.toRawUTF8(), &named) != 0)
        return;
    if (refusalForKind (named.st_mode) != Refusal::none)
    {
        refusal = refusalForKind (named.st_mode);
        return;
    }

    // Without O_NONBLOCK the open of a pipe waits for a writer, for ever.
    int opened = -1;
    // A signal can interrupt the open before it completes; that is no verdict on the file, so it
    // is tried again.
    do
        opened = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    while (opened < 0 && errno == EINTR);
    if (opened < 0)
    {
        // ENXIO is what open gives for a socket or for a device file with no device behind it.
        refusal = errno == ENXIO ? Refusal::device : Refusal::unreadable;
        return;
    }
    // Stored before the checks below, so that close() releases it if one of them refuses.
    descriptor = opened;

    struct stat info {};
    if (::fstat (opened, &info) != 0)
        refusal = Refusal::unreadable;
    else
        refusal = refusalForKind (info.st_mode);
    // A regular file's reads then behave as they always do.
    const int flags = refusal == Refusal::none ? ::fcntl (opened, F_GETFL) : -1;
    // Clears only O_NONBLOCK and keeps the other status flags as they were read.
    if (refusal == Refusal::none && (flags < 0 || ::fcntl (opened, F_SETFL, flags & ~O_NONBLOCK) != 0))
        refusal = Refusal::unreadable;
    if (refusal == Refusal::none)
        size = juce::jmax<juce::int64> (0, (juce::int64) info.st_size);
   #endif

    if (refusal != Refusal::none)
        close();
}

RegularFileInput::~RegularFileInput()
{
    close();
}

// Runs twice for a refused file, from the constructor and then the destructor; resetting the field
// makes the second call do nothing.
void RegularFileInput::close() noexcept
{
   #if JUCE_WINDOWS
    if (handle != nullptr)
        CloseHandle ((HANDLE) handle);
    handle = nullptr;
   #else
    if (descriptor >= 0)
        ::close (descriptor);
    descriptor = -1;
   #endif
}

// Loops over short system reads until the request is met, the file ends or a read fails. Bytes
// gathered before a failure are still returned, so a short count alone does not tell an error from
// the end: hasFailed() does.
int RegularFileInput::read (void* destBuffer, int maxBytesToRead)
{
    if (! openedOk() || maxBytesToRead <= 0 || position >= size)
        return 0;
    // With a size of 100 and a position of 90, a request for 64 bytes becomes 10. The result never
    // exceeds maxBytesToRead, so it fits the int returned.
    const auto wanted = (juce::int64) juce::jmin<juce::int64> (maxBytesToRead, size - position);
    auto* dest = static_cast<char*> (destBuffer);
    juce::int64 done = 0;
    while (done < wanted)
    {
        const juce::int64 at = position + done;
       #if JUCE_WINDOWS
        // The structure carries the 64-bit offset in two halves: 0x100000002 gives Offset 2 and
        // OffsetHigh 1.
        OVERLAPPED offset {};
        offset.Offset = (DWORD) ((juce::uint64) at & 0xffffffffu);
        offset.OffsetHigh = (DWORD) ((juce::uint64) at >> 32);
        DWORD got = 0;
        if (! ReadFile ((HANDLE) handle, dest + done, (DWORD) (wanted - done), &got, &offset))
        {
            // Given an explicit offset, ReadFile reports the end of the file as a failure with
            // this code, which must not count as a read error.
            readFailed = GetLastError() != ERROR_HANDLE_EOF;
            break;
        }
       #else
        const auto got = ::pread (descriptor, dest + done, (size_t) (wanted - done), (off_t) at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
        {
            readFailed = true;
            break;
        }
       #endif
        if (got == 0)
            break; // the file is shorter than when it was opened
        done += (juce::int64) got;
    }
    position += done;
    return (int) done;
}

bool RegularFileInput::setPosition (juce::int64 newPosition)
{
    // The end itself is a valid position, from which read() returns 0.
    if (! openedOk() || newPosition < 0 || newPosition > size)
        return false;
    position = newPosition;
    return true;
}

RegularFileInput::Refusal RegularFileInput::readWhole (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& bytes)
{
    RegularFileInput input (file);
    if (! input.openedOk())
        return input.getRefusal();
    const auto length = input.getTotalLength();
    // read() takes an int count, so a larger file is refused whatever maxBytes allows.
    if (length > maxBytes || length > std::numeric_limits<int>::max())
        return Refusal::tooLarge;
    juce::MemoryBlock read ((size_t) length);
    const int got = input.read (read.getData(), (int) length);
    if (input.hasFailed())
        return Refusal::unreadable;
    // The file may have shrunk since it was opened; the block is cut to the bytes that arrived.
    read.setSize ((size_t) got);
    bytes = std::move (read);
    return Refusal::none;
}
} // namespace tessel
