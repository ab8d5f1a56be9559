/*
 * Opens compressed audio through FFmpeg and serves it as a JUCE reader. FFmpeg pulls bytes from
 * the JUCE stream through two callbacks; packets go to the decoder, its frames are converted to
 * planar float in one pending block, and readSamples copies from that block. open() must succeed
 * before the first read, since it creates all the contexts the reading relies on. Reading only
 * moves forward: position, pendingStart and pendingCount track where the block lies in the file,
 * and an earlier start makes the reader rewind and decode again. Nothing here locks, so a reader
 * serves one thread at a time.
 */
#include "MediaAudioFormat.h"

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <cstring>
#include <vector>

namespace tessel
{
namespace
{
constexpr int ioBufferBytes = 32768;

// FFmpeg gives one demuxer several comma-separated names, such as "mov,mp4,m4a,3gp,3g2,mj2", so
// the list is split and whole names are compared.
bool isAcceptedContainer (const AVInputFormat* format)
{
    if (format == nullptr || format->name == nullptr)
        return false;
    const juce::StringArray names = juce::StringArray::fromTokens (format->name, ",", {});
    return names.contains ("mp3") || names.contains ("mp4") || names.contains ("m4a") || names.contains ("caf");
}

struct FormatContextDeleter
{
    void operator() (AVFormatContext* context) const { avformat_close_input (&context); }
};
struct CodecContextDeleter
{
    void operator() (AVCodecContext* context) const { avcodec_free_context (&context); }
};
struct IoContextDeleter
{
    void operator() (AVIOContext* io) const
    {
        // avio_context_free leaves the buffer alone, so it is freed first. It is taken from the
        // context because FFmpeg may have replaced the one allocated in open().
        if (io != nullptr)
            av_freep (&io->buffer);
        avio_context_free (&io);
    }
};
struct PacketDeleter
{
    void operator() (AVPacket* packet) const { av_packet_free (&packet); }
};
struct FrameDeleter
{
    void operator() (AVFrame* frame) const { av_frame_free (&frame); }
};
struct ResamplerDeleter
{
    void operator() (SwrContext* context) const { swr_free (&context); }
};

//==============================================================================
// Decodes one audio stream sequentially into planar float; a read before the
// current position decodes again from the start, so every position is exact.
class MediaReader final : public juce::AudioFormatReader, public EndAwareReader
{
public:
    // The base class takes ownership of the stream and deletes it in its own destructor, which
    // runs after ~MediaReader, so the stream outlives the contexts that read from it.
    explicit MediaReader (juce::InputStream* sourceStream) : juce::AudioFormatReader (sourceStream, "Media file") {}

    ~MediaReader() override
    {
        // The format context must go before the I/O context it reads through.
        resampler.reset();
        codec.reset();
        container.reset();
        io.reset();
    }

    // Builds the chain from I/O context to resampler, each step using the one before. On failure
    // it returns at once, and whatever was already stored in a member is released by the
    // destructor.
    bool open()
    {
        auto* buffer = static_cast<unsigned char*> (av_malloc (ioBufferBytes));
        if (buffer == nullptr)
            return false;
        // The 0 makes the context read-only. It keeps a pointer to this object for the callbacks,
        // so the reader must stay at the same address while io exists.
        io.reset (avio_alloc_context (buffer, ioBufferBytes, 0, this, &readPacket, nullptr, &seekStream));
        if (io == nullptr)
        {
            // Until the context exists nothing else owns the buffer, so it is freed by hand here.
            av_free (buffer);
            return false;
        }

        AVFormatContext* rawContainer = avformat_alloc_context();
        if (rawContainer == nullptr)
            return false;
        rawContainer->pb = io.get();
        // Tells FFmpeg that the I/O context belongs to the caller, so closing the container leaves
        // io for its own deleter.
        rawContainer->flags |= AVFMT_FLAG_CUSTOM_IO;
        if (avformat_open_input (&rawContainer, nullptr, nullptr, nullptr) < 0)
            return false; // the context is freed by the failed open
        container.reset (rawContainer);

        // The container is checked first, so an unwanted format is turned away before FFmpeg reads
        // further to examine its streams.
        if (! isAcceptedContainer (container->iformat) || avformat_find_stream_info (container.get(), nullptr) < 0)
            return false;

        const AVCodec* decoder = nullptr;
        streamIndex = av_find_best_stream (container.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
        if (streamIndex < 0 || decoder == nullptr)
            return false;
        auto* stream = container->streams[streamIndex];

        codec.reset (avcodec_alloc_context3 (decoder));
        if (codec == nullptr || avcodec_parameters_to_context (codec.get(), stream->codecpar) < 0)
            return false;
        codec->pkt_timebase = stream->time_base;
        if (avcodec_open2 (codec.get(), decoder, nullptr) < 0)
            return false;
        // The rate divides time in estimatedLength and the channel count sizes the pending block,
        // so neither may be zero.
        if (codec->sample_rate <= 0 || codec->ch_layout.nb_channels <= 0)
            return false;

        sampleRate = codec->sample_rate;
        numChannels = (unsigned int) codec->ch_layout.nb_channels;
        // With 32 bits and floating point declared, JUCE treats the int buffers given to
        // readSamples as floats, which is why they are cast there.
        bitsPerSample = 32;
        usesFloatingPointData = true;
        // Needs sampleRate, set just above. The result is only an estimate; getEndOfAudio gives
        // the decoded count.
        lengthInSamples = estimatedLength (*stream);

        packet.reset (av_packet_alloc());
        frame.reset (av_frame_alloc());
        return packet != nullptr && frame != nullptr && configureResampler (*codec);
    }

    // The sum is the number of samples decoded since the start, and consuming only shifts samples
    // from one term to the other. With position 132000 and 300 pending the answer is 132300, and
    // it stays so while those are read. A rewind brings back -1 until the end is reached again.
    juce::int64 getEndOfAudio() const noexcept override { return reachedEnd ? position + pendingCount : -1; }

    bool readSamples (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override
    {
        if (numSamples <= 0)
            return true;
        // Reads that follow on from each other never rewind, because position ends up exactly
        // where the last one stopped. Stepping back by even one sample costs a decode from the
        // start.
        if (startSampleInFile < position && ! rewind())
            return false;

        int written = 0;
        while (written < numSamples)
        {
            // Running out of audio isn't a failure: the loop stops, the rest is filled with
            // silence and the read still returns true.
            if (pendingCount == 0 && ! decodeMore())
                break;

            // Drop what lies before the requested start.
            const juce::int64 skip = juce::jmin ((juce::int64) pendingCount, juce::jmax<juce::int64> (0, startSampleInFile + written - position));
            // For a start at 5000 with position 4096 and 1152 pending, 904 samples are dropped;
            // position becomes 5000 and 248 are left to copy.
            consumePending ((int) skip);
            // The whole block lay before the start, so the next one is decoded. This is how a jump
            // forward works: by decoding and discarding.
            if (pendingCount == 0)
                continue;

            const int take = juce::jmin (pendingCount, numSamples - written);
            for (int channel = 0; channel < numDestChannels; ++channel)
            {
                if (destSamples[channel] == nullptr)
                    continue;
                auto* out = reinterpret_cast<float*> (destSamples[channel]) + startOffsetInDestBuffer + written;
                // Destination channels beyond those in the file get silence.
                if (channel < pending.getNumChannels())
                    std::memcpy (out, pending.getReadPointer (channel, pendingStart), sizeof (float) * (size_t) take);
                else
                    std::memset (out, 0, sizeof (float) * (size_t) take);
            }
            consumePending (take);
            written += take;
        }

        // Past the end of the audio the framework's convention is silence.
        for (int channel = 0; channel < numDestChannels; ++channel)
            if (destSamples[channel] != nullptr && written < numSamples)
                std::memset (destSamples[channel] + startOffsetInDestBuffer + written, 0,
                             sizeof (float) * (size_t) (numSamples - written));
        return true;
    }

private:
    static int readPacket (void* opaque, uint8_t* buffer, int size)
    {
        auto& self = *static_cast<MediaReader*> (opaque);
        const int bytes = self.input->read (buffer, size);
        // FFmpeg expects an end-of-file code rather than 0 when no bytes are left. A read error is
        // reported the same way.
        return bytes > 0 ? bytes : AVERROR_EOF;
    }

    static int64_t seekStream (void* opaque, int64_t offset, int whence)
    {
        auto& self = *static_cast<MediaReader*> (opaque);
        auto* stream = self.input;
        const auto total = stream->getTotalLength();
        // AVSEEK_FORCE is only a hint added to whence, so it is masked off before the comparison.
        switch (whence & ~AVSEEK_FORCE)
        {
            // A question about the size, which must not move the stream; -1 says that it isn't
            // known.
            case AVSEEK_SIZE: return total >= 0 ? total : -1;
            case SEEK_SET: break;
            case SEEK_CUR: offset += stream->getPosition(); break;
            case SEEK_END:
                if (total < 0)
                    return -1;
                // The offset is normally negative here: -128 in a stream of 1000 bytes leads to
                // position 872.
                offset += total;
                break;
            default: return -1;
        }
        if (offset < 0 || ! stream->setPosition (offset))
            return -1;
        return stream->getPosition();
    }

    juce::int64 estimatedLength (const AVStream& stream) const
    {
        // The stream's own duration is preferred to the container's. It is counted in time_base
        // units: 90000 ticks of 1/30000 s are 3 s, or 132300 samples at 44100 Hz.
        if (stream.duration != AV_NOPTS_VALUE && stream.duration > 0)
            return av_rescale_q (stream.duration, stream.time_base, AVRational { 1, (int) sampleRate });
        if (container->duration != AV_NOPTS_VALUE && container->duration > 0)
            return av_rescale_q (container->duration, AVRational { 1, AV_TIME_BASE }, AVRational { 1, (int) sampleRate });
        // Zero stands for an unknown length; readSamples doesn't consult it and decodes until the
        // audio ends.
        return 0;
    }

    // Input and output share rate and channel layout, so only the sample format changes, to planar
    // float. That keeps one output sample for each decoded one, which the position count depends
    // on.
    bool configureResampler (AVCodecContext& context)
    {
        SwrContext* raw = nullptr;
        if (swr_alloc_set_opts2 (&raw, &context.ch_layout, AV_SAMPLE_FMT_FLTP, context.sample_rate, &context.ch_layout,
                                 context.sample_fmt, context.sample_rate, 0, nullptr) < 0)
            return false;
        resampler.reset (raw);
        return swr_init (resampler.get()) >= 0;
    }

    bool rewind()
    {
        // The second call is a fallback that lets FFmpeg choose the stream to seek by. If both
        // fail, the counters keep their values and the read fails.
        if (av_seek_frame (container.get(), streamIndex, 0, AVSEEK_FLAG_BACKWARD) < 0
            && avformat_seek_file (container.get(), -1, INT64_MIN, 0, 0, 0) < 0)
            return false;
        // The decoder may still hold frames from the old place, and once drained it takes no more
        // packets until it is flushed.
        avcodec_flush_buffers (codec.get());
        position = 0;
        pendingStart = pendingCount = 0;
        reachedEnd = flushing = false;
        return true;
    }

    // The count must not exceed pendingCount; both callers limit it with jmin. All three values
    // move together so that position stays the file position of the first unread sample.
    void consumePending (int count)
    {
        pendingStart += count;
        pendingCount -= count;
        position += count;
    }

    // Decodes the next frame into pending; false at the end of the audio or
    // on an error (both end the stream for this reader).
    bool decodeMore()
    {
        // Takes frames out before putting packets in, as one packet may yield several frames or
        // none. The loop runs until a frame converts or reachedEnd is set.
        while (! reachedEnd)
        {
            const int received = avcodec_receive_frame (codec.get(), frame.get());
            if (received == 0)
            {
                const bool converted = convertFrame();
                av_frame_unref (frame.get());
                if (converted)
                    return true;
                // An empty or unconvertible frame is passed over; one with a changed format has
                // set reachedEnd, which ends the loop.
                continue;
            }
            if (received == AVERROR_EOF || (received != AVERROR (EAGAIN)))
            {
                reachedEnd = true;
                break;
            }
            // The decoder asks for more input, but the last packet has already been sent, so
            // nothing more can come.
            if (flushing)
            {
                reachedEnd = true;
                break;
            }

            const int readResult = av_read_frame (container.get(), packet.get());
            if (readResult < 0)
            {
                flushing = true;
                // The null packet starts draining: the decoder now hands out the frames it was
                // still holding back, which would otherwise be missing from the end.
                avcodec_send_packet (codec.get(), nullptr);
                continue;
            }
            // Packets of other streams, such as cover art, are dropped, but each packet read must
            // be unreferenced before the next one.
            if (packet->stream_index == streamIndex)
                avcodec_send_packet (codec.get(), packet.get()); // a bad packet is skipped
            av_packet_unref (packet.get());
        }
        return false;
    }

    // Overwrites pending, so it may run only when the block is used up; readSamples calls
    // decodeMore just when pendingCount is 0.
    bool convertFrame()
    {
        // A stream that changes its rate or channels part-way ends there.
        if (frame->sample_rate != (int) sampleRate || frame->ch_layout.nb_channels != (int) numChannels)
        {
            reachedEnd = true;
            return false;
        }
        if (frame->nb_samples <= 0)
            return false;

        // This is an upper bound used to size the block; the count that swr_convert returns is
        // what becomes pendingCount.
        const int capacity = swr_get_out_samples (resampler.get(), frame->nb_samples);
        if (capacity <= 0)
            return false;
        pending.setSize ((int) numChannels, capacity, false, false, true);
        std::vector<uint8_t*> out;
        for (int channel = 0; channel < (int) numChannels; ++channel)
            out.push_back (reinterpret_cast<uint8_t*> (pending.getWritePointer (channel)));
        // extended_data is used because it lists the planes of all channels, while the frame's
        // data array has room for only eight.
        const int converted = swr_convert (resampler.get(), out.data(), capacity,
                                           const_cast<const uint8_t**> (frame->extended_data), frame->nb_samples);
        if (converted <= 0)
            return false;
        pendingStart = 0;
        pendingCount = converted;
        return true;
    }

    std::unique_ptr<AVIOContext, IoContextDeleter> io;
    std::unique_ptr<AVFormatContext, FormatContextDeleter> container;
    std::unique_ptr<AVCodecContext, CodecContextDeleter> codec;
    std::unique_ptr<SwrContext, ResamplerDeleter> resampler;
    std::unique_ptr<AVPacket, PacketDeleter> packet;
    std::unique_ptr<AVFrame, FrameDeleter> frame;
    int streamIndex = -1;

    juce::AudioBuffer<float> pending;
    // Index in pending of the first unread sample, and how many follow it.
    int pendingStart = 0, pendingCount = 0;
    juce::int64 position = 0; // file position of pending's first sample
    // flushing means the last packet has been sent but frames may still come out; reachedEnd means
    // no more will. Only rewind clears them.
    bool reachedEnd = false, flushing = false;
};
} // namespace

MediaAudioFormat::MediaAudioFormat() : juce::AudioFormat ("Media file", juce::StringArray { ".mp3", ".m4a", ".caf" }) {}

MediaAudioFormat::~MediaAudioFormat() = default;

juce::AudioFormatReader* MediaAudioFormat::createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails)
{
    if (sourceStream == nullptr)
        return nullptr;
    // From here the reader owns the stream, so a failed open deletes both unless the stream is
    // detached first. On success the caller owns the reader, and the stream through it.
    auto reader = std::make_unique<MediaReader> (sourceStream);
    if (reader->open())
        return reader.release();
    if (! deleteStreamIfOpeningFails)
        reader->input = nullptr; // the caller keeps its stream
    return nullptr;
}
} // namespace tessel
