/*
 * Decodes Ogg Vorbis from a metered input into a left and a right float buffer. open() has to
 * succeed first: it connects the input to libvorbisfile through the callbacks, records rate,
 * channel count and front pair in format, and starts the budget's audio phase. read() then charges
 * the budget before each decode call and stops when the request is filled or ended is set. seek()
 * uses the library's seeking or, failing that, discards frames through read().
 */
#include "VorbisFileSource.h"

#include <vorbis/vorbisfile.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <utility>

namespace tessel
{
struct VorbisFileSource::State
{
    OggVorbis_File file {};
    bool opened = false;

    ~State()
    {
        // ov_clear may only run on a file that opened. The input itself stays open, because no
        // close callback is registered.
        if (opened)
            ov_clear (&file);
    }
};

struct VorbisFileSource::Callbacks
{
    static size_t read (void* destination, size_t size, size_t count, void* source)
    {
        auto& input = *static_cast<MeteredInput*> (source);
        // libvorbisfile takes a zero return with errno set for a read error, so a stale errno
        // would turn a plain end of input into a failure.
        errno = 0;
        if (size == 0)
            return 0;
        const auto wanted = (int) juce::jmin<size_t> (size * count, 1 << 20);
        return (size_t) juce::jmax (0, input.read (destination, wanted)) / size;
    }

    // The library probes this while opening; a -1 there makes it treat the stream as unseekable,
    // which sends seek() below to its decoding loop.
    static int seek (void* source, ogg_int64_t offset, int whence)
    {
        auto& input = *static_cast<MeteredInput*> (source);
        juce::int64 target = offset;
        if (whence == SEEK_CUR)
            target += input.getPosition();
        else if (whence == SEEK_END)
            target += input.getTotalLength();
        else if (whence != SEEK_SET)
            return -1;
        return input.setPosition (target) ? 0 : -1;
    }

    static long tell (void* source) { return (long) static_cast<MeteredInput*> (source)->getPosition(); }
};

VorbisFileSource::VorbisFileSource (MeteredInput& in) : input (in), state (std::make_unique<State>()) {}

VorbisFileSource::~VorbisFileSource() = default;

bool VorbisFileSource::open()
{
    const ov_callbacks callbacks { &Callbacks::read, &Callbacks::seek, nullptr, &Callbacks::tell };
    const int opened = ov_open_callbacks (&input, &state->file, nullptr, 0, callbacks);
    if (opened == OV_ENOTVORBIS)
        return refuse (Refusal::unsupportedEncoding, codecOfFirstPage());
    if (opened != 0)
        return refuse (Refusal::damagedHeader);
    state->opened = true;

    const auto* info = ov_info (&state->file, -1);
    if (info == nullptr || info->channels < 1 || info->rate < 1)
        return refuse (Refusal::damagedHeader);
    format.sampleRate = (double) info->rate;
    format.numChannels = info->channels;
    format.channels = StereoPair::forVorbis (format.numChannels);
    format.exactLength = -1;
    input.getBudget().startAudio();
    return true;
}

juce::String VorbisFileSource::codecOfFirstPage()
{
    // The first packet of an Ogg stream names its codec near the file's start.
    char bytes[128] = {};
    const bool read = input.setPosition (0) && input.read (bytes, (int) sizeof (bytes)) > 0;
    // The explicit length keeps the page header's zero bytes; a C string would end at the first
    // one, before the marker.
    const std::string start (bytes, sizeof (bytes));
    // The literals are split because a hex escape swallows following hex digits, such as the F of
    // FLAC.
    if (read)
        for (const auto& [marker, name] : { std::pair<const char*, const char*> { "OpusHead", "Ogg Opus" }, { "Speex   ", "Ogg Speex" },
                                           { "\x7f" "FLAC", "FLAC in Ogg" }, { "\x80" "theora", "Ogg Theora video" } })
            if (start.find (marker) != std::string::npos)
                return name;
    return "an Ogg stream that is not Vorbis";
}

bool VorbisFileSource::seek (juce::int64 frame)
{
    if (frame <= 0)
        return true;
    if (ov_seekable (&state->file))
        return ov_pcm_seek (&state->file, (ogg_int64_t) frame) == 0;

    // A stream that cannot seek is decoded up to the frame.
    float discard[2][4096];
    juce::int64 skipped = 0;
    while (skipped < frame)
    {
        // Frame 10000 takes reads of 4096, 4096 and 1808, counted from the decoder's present
        // position.
        const int got = read (discard[0], discard[1], (int) juce::jmin<juce::int64> (4096, frame - skipped));
        if (got <= 0)
            return false;
        skipped += got;
    }
    return true;
}

int VorbisFileSource::read (float* left, float* right, int numFrames)
{
    int done = 0;
    while (done < numFrames && ! ended)
    {
        // Charged before decoding, so a gap that yields no frames still costs a packet and cannot
        // loop for free.
        if (! input.getBudget().chargePacket())
        {
            ended = true;
            break;
        }
        float** channels = nullptr;
        int link = 0;
        const long got = ov_read_float (&state->file, &channels, numFrames - done, &link);
        if (got == OV_HOLE)
            continue; // a gap in the stream: decoding goes on after it
        if (got <= 0)
        {
            ended = true;
            break;
        }
        // A chained file that changes its rate or channels ends there.
        const auto* info = ov_info (&state->file, link);
        if (info == nullptr || info->channels != format.numChannels || (double) info->rate != format.sampleRate)
        {
            ended = true;
            break;
        }
        const int frames = (int) got;
        std::copy_n (channels[format.channels.left], frames, left + done);
        std::copy_n (channels[format.channels.right], frames, right + done);
        done += frames;
        input.getBudget().noteAudio();
    }
    // Frames already decoded are delivered first; a failed budget is reported as -1 only by a call
    // that produced none.
    if (done == 0 && input.getBudget().failed())
        return -1;
    return done;
}
} // namespace tessel
