/*
 * Turns a FLAC stream into stereo floats with libFLAC, which pulls its bytes and delivers its
 * samples through callbacks. open() reads the stream information and must succeed before seek() or
 * read(), which use the decoder without checking it. Each decoded frame lands in one pending
 * block, and pendingStart and pendingCount mark the part not yet handed out. read() empties that
 * block before another frame is decoded, while the input's budget decides how long the decoding
 * may go on.
 */
#include "FlacFileSource.h"

#include <FLAC/stream_decoder.h>

#include <cmath>
#include <limits>

namespace tessel
{
struct FlacFileSource::Callbacks
{
    static FLAC__StreamDecoderReadStatus read (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* client)
    {
        auto& self = *static_cast<FlacFileSource*> (client);
        // The cap keeps the size within an int; the library accepts fewer bytes than it asked for
        // and calls again.
        const int wanted = (int) juce::jmin<size_t> (*bytes, 1 << 20);
        const int got = wanted > 0 ? self.input.read (buffer, wanted) : 0;
        if (got > 0)
        {
            *bytes = (size_t) got;
            return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
        }
        *bytes = 0;
        // No bytes can mean a spent budget or the end of the file. Aborting in the first case puts
        // the decoder in a state that decodeNextFrame() takes as final.
        return self.input.getBudget().exhausted() ? FLAC__STREAM_DECODER_READ_STATUS_ABORT
                                                  : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    }

    static FLAC__StreamDecoderSeekStatus seek (const FLAC__StreamDecoder*, FLAC__uint64 offset, void* client)
    {
        auto& self = *static_cast<FlacFileSource*> (client);
        return offset <= (FLAC__uint64) self.input.getTotalLength() && self.input.setPosition ((juce::int64) offset)
                   ? FLAC__STREAM_DECODER_SEEK_STATUS_OK
                   : FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
    }

    static FLAC__StreamDecoderTellStatus tell (const FLAC__StreamDecoder*, FLAC__uint64* offset, void* client)
    {
        *offset = (FLAC__uint64) static_cast<FlacFileSource*> (client)->input.getPosition();
        return FLAC__STREAM_DECODER_TELL_STATUS_OK;
    }

    static FLAC__StreamDecoderLengthStatus length (const FLAC__StreamDecoder*, FLAC__uint64* bytes, void* client)
    {
        *bytes = (FLAC__uint64) static_cast<FlacFileSource*> (client)->input.getTotalLength();
        return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
    }

    static FLAC__bool endOfFile (const FLAC__StreamDecoder*, void* client)
    {
        return static_cast<FlacFileSource*> (client)->input.isExhausted();
    }

    static FLAC__StreamDecoderWriteStatus write (const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                 const FLAC__int32* const buffer[], void* client)
    {
        auto& self = *static_cast<FlacFileSource*> (client);
        const auto& header = frame->header;
        // A stream that changes its rate or channels part-way ends there.
        if (header.channels != self.streamChannels || header.sample_rate != self.streamRate)
        {
            self.shapeChanged = true;
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }
        const unsigned int bits = header.bits_per_sample > 0 ? header.bits_per_sample : self.streamBits;
        // Scales full range to -1..1: at 16 bits the factor is 2^-15, so -32768 becomes -1.0 and
        // 32767 just under 1.0.
        const double scale = std::ldexp (1.0, -(int) juce::jlimit (1u, 32u, bits) + 1);
        const int frames = (int) header.blocksize;
        self.pendingLeft.resize ((size_t) frames);
        self.pendingRight.resize ((size_t) frames);
        const auto* left = buffer[self.format.channels.left];
        const auto* right = buffer[self.format.channels.right];
        for (int i = 0; i < frames; ++i)
        {
            self.pendingLeft[(size_t) i] = (float) (left[i] * scale);
            self.pendingRight[(size_t) i] = (float) (right[i] * scale);
        }
        // The new frame replaces the block instead of adding to it, so callers must have used up
        // or dropped the old samples before they let the library decode.
        self.pendingStart = 0;
        self.pendingCount = frames;
        if (frames > 0)
            self.input.getBudget().noteAudio();
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    static void metadata (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* block, void* client)
    {
        auto& self = *static_cast<FlacFileSource*> (client);
        if (block->type != FLAC__METADATA_TYPE_STREAMINFO)
            return;
        const auto& info = block->data.stream_info;
        self.streamRate = info.sample_rate;
        self.streamChannels = info.channels;
        self.streamBits = info.bits_per_sample;
        self.haveStreamInfo = true;
    }

    // Corrupt frames are skipped by the decoder; the budget bounds how long.
    static void error (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}
};

struct FlacFileSource::Decoder
{
    FLAC__StreamDecoder* const handle = FLAC__stream_decoder_new();
    ~Decoder()
    {
        if (handle != nullptr)
            FLAC__stream_decoder_delete (handle);
    }
};

FlacFileSource::FlacFileSource (MeteredInput& in) : input (in) {}

// Defined here because the unique_ptr needs the full Decoder type, which the header only declares.
FlacFileSource::~FlacFileSource() = default;

bool FlacFileSource::open()
{
    // FLAC's own channel orders all begin with front left and right.
    format.channels = StereoPair::firstTwo (2);
    // Set ahead of the checks so that every early return below reports a damaged header; cleared
    // once they have passed.
    refusal = Refusal::damagedHeader;
    decoder = std::make_unique<Decoder>();
    if (decoder->handle == nullptr)
        return false;
    // The settings must precede the init call, as the library refuses them afterwards. Ignoring
    // all metadata also has to come before asking for STREAMINFO, or it would cancel that request.
    FLAC__stream_decoder_set_md5_checking (decoder->handle, false);
    FLAC__stream_decoder_set_metadata_ignore_all (decoder->handle);
    FLAC__stream_decoder_set_metadata_respond (decoder->handle, FLAC__METADATA_TYPE_STREAMINFO);
    if (FLAC__stream_decoder_init_stream (decoder->handle, &Callbacks::read, &Callbacks::seek, &Callbacks::tell,
                                          &Callbacks::length, &Callbacks::endOfFile, &Callbacks::write,
                                          &Callbacks::metadata, &Callbacks::error, this)
        != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return false;
    // The library can reach the end of its input here without reporting an error, so the flag
    // proves that a STREAMINFO block really came.
    if (! FLAC__stream_decoder_process_until_end_of_metadata (decoder->handle) || ! haveStreamInfo)
        return false;
    if (streamChannels < 1 || streamRate < 1 || streamBits < 4 || streamBits > 32)
        return false;

    refusal = Refusal::none;
    format.sampleRate = streamRate;
    format.numChannels = (int) streamChannels;
    format.channels = StereoPair::firstTwo (format.numChannels);
    format.exactLength = -1;
    const auto total = FLAC__stream_decoder_get_total_samples (decoder->handle); // 0 when the stream does not say
    // The header's total is only a claim, so exactLength stays unknown. The range test comes
    // before the cast, which could otherwise give a negative length.
    format.claimedLength = total > 0 && total < (FLAC__uint64) std::numeric_limits<juce::int64>::max() ? (juce::int64) total : -1;
    input.getBudget().startAudio();
    return true;
}

bool FlacFileSource::decodeNextFrame()
{
    // One library call may yield no samples, for instance on a corrupt frame, so this repeats
    // until a block arrives or the stream ends. The state is tested first so that a finished
    // stream is not charged another packet.
    while (pendingCount == 0 && ! ended)
    {
        const auto state = FLAC__stream_decoder_get_state (decoder->handle);
        if (state == FLAC__STREAM_DECODER_END_OF_STREAM || state == FLAC__STREAM_DECODER_ABORTED
            || ! input.getBudget().chargePacket() || ! FLAC__stream_decoder_process_single (decoder->handle))
            ended = true;
    }
    return pendingCount > 0;
}

bool FlacFileSource::skipFromStart (juce::int64 frame)
{
    // A failed seek leaves the decoder needing a reset, which also rewinds it.
    if (! FLAC__stream_decoder_reset (decoder->handle) || ! FLAC__stream_decoder_process_until_end_of_metadata (decoder->handle))
        return false;
    pendingCount = 0;
    ended = false;
    juce::int64 skipped = 0;
    while (skipped < frame)
    {
        if (! decodeNextFrame())
            return false;
        // The last block is usually dropped in part. For frame 10000 with blocks of 4096, two go
        // whole and 1808 samples of the third, leaving 2288 pending at the target.
        const int drop = (int) juce::jmin<juce::int64> (pendingCount, frame - skipped);
        pendingStart += drop;
        pendingCount -= drop;
        skipped += drop;
    }
    return true;
}

bool FlacFileSource::seek (juce::int64 frame)
{
    if (frame <= 0)
        return true;
    // Cleared first because the library calls write() during the seek, with the block already
    // trimmed to begin at the target. A count above zero afterwards shows that samples arrived.
    pendingCount = 0;
    if (FLAC__stream_decoder_seek_absolute (decoder->handle, (FLAC__uint64) frame) && pendingCount > 0)
        return true;
    // Decoding from the start would need more reads, which a spent budget refuses.
    if (input.getBudget().exhausted())
        return false;
    return skipFromStart (frame);
}

int FlacFileSource::read (float* left, float* right, int numFrames)
{
    int done = 0;
    while (done < numFrames && decodeNextFrame())
    {
        const int take = juce::jmin (pendingCount, numFrames - done);
        std::copy_n (pendingLeft.data() + pendingStart, take, left + done);
        std::copy_n (pendingRight.data() + pendingStart, take, right + done);
        pendingStart += take;
        pendingCount -= take;
        done += take;
    }
    // Samples decoded before a failure are still returned, and a later call that gets none reports
    // -1. A stop for lack of audio is not a failure, so it gives 0 like an ordinary end.
    if (done == 0 && input.getBudget().failed())
        return -1;
    return done;
}
} // namespace tessel
