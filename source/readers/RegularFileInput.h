#pragma once

#include <juce_core/juce_core.h>

namespace tessel
{
// A file someone else named (a session, a folder listing, the user), opened
// for reading without ever blocking in the open: only a regular file is kept.
// The kind is checked on the opened handle, not by name beforehand, so a name
// that turns into a pipe or a device between a look and the open is refused
// too. Reads end at the size the file had when opened, so a file that grows,
// or a kernel file that reports no size, gives no more than that.
class RegularFileInput : public juce::InputStream
{
public:
    // Why a file was not opened (or, for readWhole, not read).
    enum class Refusal
    {
        none,
        unreadable, // missing, no permission, a link loop, a read error
        folder,
        pipe,
        device,     // a character or block device, a socket or anything else that is no file
        tooLarge    // readWhole only: more than the bytes allowed
    };

    explicit RegularFileInput (const juce::File& file);
    ~RegularFileInput() override;

    bool openedOk() const noexcept { return refusal == Refusal::none; }
    Refusal getRefusal() const noexcept { return refusal; }
    const juce::File& getFile() const noexcept { return file; }
    // A read failed in the file system (not at the end of the file).
    bool hasFailed() const noexcept { return readFailed; }

    juce::int64 getTotalLength() override { return size; }
    bool isExhausted() override { return position >= size; }
    int read (void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override { return position; }
    // Any position from 0 to the end of the file; false past it.
    bool setPosition (juce::int64 newPosition) override;

    // Reads a whole small file (a sidecar, a preset) into bytes; refused
    // without reading when it is not a regular file or holds more than
    // maxBytes. bytes is left alone unless the result is Refusal::none.
    static Refusal readWhole (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& bytes);

private:
    void close() noexcept;

    juce::File file;
   #if JUCE_WINDOWS
    void* handle = nullptr;
   #else
    int descriptor = -1;
   #endif
    juce::int64 size = 0;
    juce::int64 position = 0;
    Refusal refusal = Refusal::unreadable;
    bool readFailed = false;

    JUCE_DECLARE_NON_COPYABLE (RegularFileInput)
};
} // namespace tessel
