#include "MediaDecoder.h"

#include "MediaContainerCheck.h"

#include <juce_audio_basics/juce_audio_basics.h>

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

namespace tessel
{
namespace
{
constexpr int ioBufferBytes = 32768;
// What the probe may read: enough for any MP3 tag that precedes the audio.
constexpr int probeBytes = 1 << 20;

// The demuxers we accept, by the names the libraries give them, and the
// container check each gets.
bool containerFor (const AVInputFormat* format, MediaContainerCheck::Container& container)
{
    if (format == nullptr || format->name == nullptr)
        return false;
    const auto names = juce::StringArray::fromTokens (format->name, ",", {});
    if (names.contains ("mp3"))
        container = MediaContainerCheck::Container::mp3;
    else if (names.contains ("mp4") || names.contains ("m4a"))
        container = MediaContainerCheck::Container::mpeg4;
    else if (names.contains ("caf"))
        container = MediaContainerCheck::Container::caf;
    else
        return false;
    return true;
}

// The decoders a file may ask for: what the three containers carry as music.
bool isAcceptedCodec (AVCodecID id)
{
    static constexpr AVCodecID accepted[] = {
        AV_CODEC_ID_MP3, AV_CODEC_ID_MP2, AV_CODEC_ID_MP1, AV_CODEC_ID_AAC, AV_CODEC_ID_ALAC, AV_CODEC_ID_FLAC,
        AV_CODEC_ID_PCM_S16LE, AV_CODEC_ID_PCM_S16BE, AV_CODEC_ID_PCM_S24LE, AV_CODEC_ID_PCM_S24BE,
        AV_CODEC_ID_PCM_S32LE, AV_CODEC_ID_PCM_S32BE, AV_CODEC_ID_PCM_F32LE, AV_CODEC_ID_PCM_F32BE,
        AV_CODEC_ID_PCM_F64LE, AV_CODEC_ID_PCM_F64BE, AV_CODEC_ID_PCM_S8, AV_CODEC_ID_PCM_U8,
        AV_CODEC_ID_PCM_ALAW, AV_CODEC_ID_PCM_MULAW, AV_CODEC_ID_ADPCM_IMA_QT,
    };
    return std::find (std::begin (accepted), std::end (accepted), id) != std::end (accepted);
}

constexpr const char* acceptedDecoderNames =
    "mp3float,mp3,mp2float,mp2,mp1float,mp1,aac,aac_fixed,alac,flac,pcm_s16le,pcm_s16be,pcm_s24le,pcm_s24be,"
    "pcm_s32le,pcm_s32be,pcm_f32le,pcm_f32be,pcm_f64le,pcm_f64be,pcm_s8,pcm_u8,pcm_alaw,pcm_mulaw,adpcm_ima_qt";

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
} // namespace

//==============================================================================
struct MediaDecoder::State
{
    explicit State (MeteredInput& in) : input (in) {}

    ~State()
    {
        // The format context must go before the I/O context it reads through.
        resampler.reset();
        codec.reset();
        container.reset();
        io.reset();
    }

    static int readPacket (void* opaque, uint8_t* buffer, int size)
    {
        auto& self = *static_cast<State*> (opaque);
        const int bytes = self.input.read (buffer, size);
        if (bytes > 0)
            return bytes;
        return self.input.getBudget().exhausted() ? AVERROR_EXIT : AVERROR_EOF;
    }

    static int64_t seekStream (void* opaque, int64_t offset, int whence)
    {
        auto& input = static_cast<State*> (opaque)->input;
        const auto total = input.getTotalLength();
        switch (whence & ~AVSEEK_FORCE)
        {
            case AVSEEK_SIZE: return total;
            case SEEK_SET: break;
            case SEEK_CUR: offset += input.getPosition(); break;
            case SEEK_END: offset += total; break;
            default: return -1;
        }
        if (offset < 0 || ! input.setPosition (offset))
            return -1;
        return input.getPosition();
    }

    // Asked by the libraries inside their own loops.
    static int interrupted (void* opaque)
    {
        auto& budget = static_cast<State*> (opaque)->input.getBudget();
        return budget.inTime() ? 0 : 1;
    }

    bool openContainer()
    {
        auto* buffer = static_cast<unsigned char*> (av_malloc (ioBufferBytes));
        if (buffer == nullptr)
            return false;
        io.reset (avio_alloc_context (buffer, ioBufferBytes, 0, this, &readPacket, nullptr, &seekStream));
        if (io == nullptr)
        {
            av_free (buffer);
            return false;
        }

        // Which container it is, from its first bytes; then its tables are
        // checked through a second reader before the demuxer reads them.
        const AVInputFormat* format = nullptr;
        MediaContainerCheck::Container kind {};
        if (av_probe_input_buffer2 (io.get(), &format, nullptr, nullptr, 0, probeBytes) < 0)
            return false;
        if (! containerFor (format, kind))
        {
            unsupported = format != nullptr && format->long_name != nullptr ? juce::String (format->long_name) : juce::String ("an unknown container");
            return false;
        }
        {
            MeteredInput tables (input.getFile(), input.getBudget());
            if (! tables.openedOk())
            {
                input.getBudget().stop (DecodeBudget::Stop::tooLarge);
                return false;
            }
            using Verdict = MediaContainerCheck::Verdict;
            switch (MediaContainerCheck::check (tables, kind))
            {
                case Verdict::safe: break;
                case Verdict::tablesTooLarge: input.getBudget().stop (DecodeBudget::Stop::tooLarge); return false;
                case Verdict::tooManyFragments: input.getBudget().stop (DecodeBudget::Stop::tooManyFragments); return false;
                case Verdict::damaged: damaged = true; return false;
                case Verdict::encrypted: unsupported = "encrypted audio"; return false;
                case Verdict::compressedHeader: unsupported = "a compressed movie header"; return false;
            }
        }

        AVFormatContext* raw = avformat_alloc_context();
        if (raw == nullptr)
            return false;
        raw->pb = io.get();
        raw->flags |= AVFMT_FLAG_CUSTOM_IO;
        raw->interrupt_callback = { &interrupted, this };
        raw->max_streams = 16;
        raw->probesize = probeBytes;
        // Indexes the demuxers build as they go (MP3 seek tables) stay small;
        // the MPEG-4 and CAF tables were checked above.
        raw->max_index_size = 1 << 20;
        raw->skip_estimate_duration_from_pts = 1;
        // Only the accepted demuxers and decoders may run, even while probing streams.
        AVDictionary* options = nullptr;
        av_dict_set (&options, "codec_whitelist", acceptedDecoderNames, 0);
        av_dict_set (&options, "format_whitelist", "mp3,mp4,m4a,caf", 0);
        const int opened = avformat_open_input (&raw, nullptr, format, &options);
        av_dict_free (&options);
        if (opened < 0)
        {
            damaged = true;
            return false; // the context is freed by the failed open
        }
        container.reset (raw);

        // Only the audio is read: other tracks are skipped, not demuxed. The
        // streams are not analysed ahead (which reads on through whatever
        // follows the first frames); the first decoded frame tells the rest.
        for (unsigned int i = 0; i < container->nb_streams; ++i)
            if (container->streams[i]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
                container->streams[i]->discard = AVDISCARD_ALL;
        return true;
    }

    bool openDecoder()
    {
        // The first audio track of an accepted codec; the rate and channels
        // are not known before decoding (no stream analysis ran), so the
        // library's own choice, which asks for them, cannot be used.
        streamIndex = -1;
        for (unsigned int i = 0; i < container->nb_streams && streamIndex < 0; ++i)
        {
            const auto* parameters = container->streams[i]->codecpar;
            if (parameters->codec_type == AVMEDIA_TYPE_AUDIO && isAcceptedCodec (parameters->codec_id))
                streamIndex = (int) i;
            else if (parameters->codec_type == AVMEDIA_TYPE_AUDIO && unsupported.isEmpty())
                unsupported = avcodec_descriptor_get (parameters->codec_id) != nullptr
                                  ? juce::String (avcodec_descriptor_get (parameters->codec_id)->long_name)
                                  : juce::String ("an unknown audio codec");
        }
        if (streamIndex < 0)
            return false;
        unsupported.clear();
        const AVCodec* decoder = avcodec_find_decoder (container->streams[streamIndex]->codecpar->codec_id);
        if (decoder == nullptr)
            return false;
        for (unsigned int i = 0; i < container->nb_streams; ++i)
            if ((int) i != streamIndex)
                container->streams[i]->discard = AVDISCARD_ALL;
        auto* stream = container->streams[streamIndex];

        codec.reset (avcodec_alloc_context3 (decoder));
        if (codec == nullptr || avcodec_parameters_to_context (codec.get(), stream->codecpar) < 0)
            return false;
        codec->pkt_timebase = stream->time_base;
        codec->thread_count = 1;
        if (avcodec_open2 (codec.get(), decoder, nullptr) < 0)
            return false;
        packet.reset (av_packet_alloc());
        frame.reset (av_frame_alloc());
        return packet != nullptr && frame != nullptr;
    }

    // The shape of the audio is that of its first frame; a later frame of
    // another shape ends the stream.
    bool takeShapeFrom (AVFrame& first)
    {
        if (first.sample_rate <= 0 || first.ch_layout.nb_channels <= 0)
            return false;
        sampleRate = first.sample_rate;
        numChannels = first.ch_layout.nb_channels;
        SwrContext* raw = nullptr;
        if (swr_alloc_set_opts2 (&raw, &first.ch_layout, AV_SAMPLE_FMT_FLTP, sampleRate, &first.ch_layout,
                                 (AVSampleFormat) first.format, sampleRate, 0, nullptr) < 0)
            return false;
        resampler.reset (raw);
        firstFormat = first.format;
        // The front pair by the stream's layout (the decoders give their
        // channels in the library's order and say which is which).
        const int frontLeft = av_channel_layout_index_from_channel (&first.ch_layout, AV_CHAN_FRONT_LEFT);
        const int frontRight = av_channel_layout_index_from_channel (&first.ch_layout, AV_CHAN_FRONT_RIGHT);
        channels = frontLeft >= 0 && frontRight >= 0 && frontLeft < numChannels && frontRight < numChannels
                       ? StereoPair { frontLeft, frontRight }
                       : StereoPair::firstTwo (numChannels);
        return swr_init (resampler.get()) >= 0;
    }

    // Decodes the next frame into pending; false at the end of the audio, on
    // an error, or once the budget is spent.
    bool decodeMore()
    {
        auto& budget = input.getBudget();
        while (! reachedEnd)
        {
            const int received = avcodec_receive_frame (codec.get(), frame.get());
            if (received == 0)
            {
                const bool converted = convertFrame();
                av_frame_unref (frame.get());
                if (converted)
                {
                    budget.noteAudio();
                    return true;
                }
                continue;
            }
            if (received != AVERROR (EAGAIN) || flushing)
            {
                reachedEnd = true;
                break;
            }

            // Each packet costs; packets that keep coming without audio end the stream.
            if (! budget.chargePacket())
            {
                reachedEnd = true;
                break;
            }
            const int readResult = av_read_frame (container.get(), packet.get());
            if (readResult < 0)
            {
                if (budget.exhausted())
                {
                    reachedEnd = true;
                    break;
                }
                flushing = true;
                avcodec_send_packet (codec.get(), nullptr);
                continue;
            }
            if (packet->stream_index == streamIndex)
                avcodec_send_packet (codec.get(), packet.get()); // a bad packet is skipped
            av_packet_unref (packet.get());
        }
        return false;
    }

    bool convertFrame()
    {
        if (resampler == nullptr && ! takeShapeFrom (*frame))
        {
            reachedEnd = true;
            return false;
        }
        // A stream that changes its rate, channels or sample format part-way ends there.
        if (frame->sample_rate != sampleRate || frame->ch_layout.nb_channels != numChannels
            || frame->format != firstFormat)
        {
            reachedEnd = true;
            return false;
        }
        if (frame->nb_samples <= 0)
            return false;

        // Where the frame begins, counted from the first sample the stream gave.
        // Timestamps a file could hold but no stream reaches are not believed.
        const auto timestamp = frame->best_effort_timestamp;
        const bool plausible = timestamp != AV_NOPTS_VALUE && timestamp > -maxTimestamp && timestamp < maxTimestamp;
        if (plausible && firstTimestamp == AV_NOPTS_VALUE)
            firstTimestamp = timestamp;
        framePosition = plausible && firstTimestamp != AV_NOPTS_VALUE ? toFrames (timestamp - firstTimestamp) : unknownPosition;

        const int capacity = swr_get_out_samples (resampler.get(), frame->nb_samples);
        if (capacity <= 0)
            return false;
        pending.setSize (numChannels, capacity, false, false, true);
        std::vector<uint8_t*> out;
        for (int channel = 0; channel < numChannels; ++channel)
            out.push_back (reinterpret_cast<uint8_t*> (pending.getWritePointer (channel)));
        const int converted = swr_convert (resampler.get(), out.data(), capacity,
                                           const_cast<const uint8_t**> (frame->extended_data), frame->nb_samples);
        if (converted <= 0)
            return false;
        pendingStart = 0;
        pendingCount = converted;
        return true;
    }

    juce::int64 toFrames (int64_t timestamp) const
    {
        const auto frames = av_rescale_q (timestamp, container->streams[streamIndex]->time_base, AVRational { 1, sampleRate });
        return frames > -maxTimestamp && frames < maxTimestamp ? frames : unknownPosition;
    }

    // Moves the demuxer to a packet before target (a frame counted from the
    // start) by the container's own index or table of contents, then decodes
    // from there up to target: a second of audio first, so that a decoder
    // that needs what went before (an MP3's bit reservoir, AAC's overlap) has
    // it. Positions come from the stream's timestamps. False when the stream
    // cannot be moved that way; the caller then decodes from the start.
    bool seekNear (juce::int64 target)
    {
        if (firstTimestamp == AV_NOPTS_VALUE || framePosition == unknownPosition || target > maxTimestamp / 1024)
            return false;
        auto* stream = container->streams[streamIndex];
        const juce::int64 preroll = sampleRate;
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            const auto aim = juce::jmax<juce::int64> (0, target - (preroll << (2 * attempt)));
            const auto timestamp = firstTimestamp + av_rescale_q (aim, AVRational { 1, sampleRate }, stream->time_base);
            if (! seekDemuxer (timestamp))
                return attempt > 0 && seekToStart (target);
            moved = true;
            avcodec_flush_buffers (codec.get());
            pendingCount = 0;
            reachedEnd = flushing = false;
            if (! decodeMore() || framePosition == unknownPosition)
                return false;
            if (framePosition <= target)
                return skipTo (target);
            // The demuxer landed after the target: aim further back.
        }
        return seekToStart (target);
    }

    // The demuxer's own seek to the last packet at or before timestamp. An
    // MP3 has no index: the demuxer reads the frame headers up to the
    // target (exact timestamps, unlike its table of contents or a
    // proportional guess) without decoding them; those bytes are the
    // seek's, not junk that yields no audio.
    bool seekDemuxer (int64_t timestamp)
    {
        auto& budget = input.getBudget();
        budget.setSeeking (true);
        const bool sought = av_seek_frame (container.get(), streamIndex, timestamp, AVSEEK_FLAG_BACKWARD) >= 0;
        budget.setSeeking (false);
        return sought && ! budget.exhausted();
    }

    bool seekToStart (juce::int64 target)
    {
        if (! seekDemuxer (firstTimestamp))
            return false;
        avcodec_flush_buffers (codec.get());
        pendingCount = 0;
        reachedEnd = flushing = false;
        return decodeMore() && framePosition != unknownPosition && framePosition <= target && skipTo (target);
    }

    // Drops decoded audio up to target, by the position of each frame.
    bool skipTo (juce::int64 target)
    {
        for (;;)
        {
            const auto end = framePosition + pendingStart + pendingCount;
            if (end > target)
            {
                // A frame past the target (a gap in the timestamps) is kept whole.
                const auto drop = (int) juce::jmax<juce::int64> (0, target - (framePosition + pendingStart));
                pendingStart += drop;
                pendingCount -= drop;
                return true;
            }
            pendingCount = 0;
            if (! decodeMore() || framePosition == unknownPosition)
                return false;
        }
    }

    static constexpr juce::int64 unknownPosition = std::numeric_limits<juce::int64>::min();
    static constexpr juce::int64 maxTimestamp = (juce::int64) 1 << 52;

    MeteredInput& input;
    std::unique_ptr<AVIOContext, IoContextDeleter> io;
    std::unique_ptr<AVFormatContext, FormatContextDeleter> container;
    std::unique_ptr<AVCodecContext, CodecContextDeleter> codec;
    std::unique_ptr<SwrContext, ResamplerDeleter> resampler;
    std::unique_ptr<AVPacket, PacketDeleter> packet;
    std::unique_ptr<AVFrame, FrameDeleter> frame;
    int streamIndex = -1;
    int sampleRate = 0, numChannels = 0, firstFormat = -1;
    StereoPair channels;
    // Why the file was refused: the container or codec it names, or headers
    // the demuxer could not read.
    juce::String unsupported;
    bool damaged = false;

    juce::AudioBuffer<float> pending;
    int pendingStart = 0, pendingCount = 0;
    // The first frame's timestamp, and where the pending frame begins.
    int64_t firstTimestamp = AV_NOPTS_VALUE;
    juce::int64 framePosition = unknownPosition;
    // The demuxer was moved by a seek: what was decoded from the start is gone.
    bool moved = false;
    bool reachedEnd = false, flushing = false;
};

//==============================================================================
MediaDecoder::MediaDecoder (MeteredInput& in) : input (in), state (std::make_unique<State> (in)) {}

MediaDecoder::~MediaDecoder() = default;

bool MediaDecoder::open()
{
    auto& s = *state;
    if (! s.openContainer())
    {
        if (s.unsupported.isNotEmpty())
            return refuse (Refusal::unsupportedEncoding, s.unsupported);
        return refuse (s.damaged ? Refusal::damagedHeader : Refusal::notThisFormat);
    }
    // Tags and headers are behind; from here on what yields no audio is junk.
    input.getBudget().startAudio();
    if (! s.openDecoder())
        return s.unsupported.isNotEmpty() ? refuse (Refusal::unsupportedEncoding, s.unsupported) : refuse (Refusal::noAudio);
    if (! s.decodeMore())
        return refuse (Refusal::noAudio);
    format.sampleRate = s.sampleRate;
    format.numChannels = s.numChannels;
    format.exactLength = -1;
    format.channels = s.channels;
    return true;
}

bool MediaDecoder::seek (juce::int64 frame)
{
    auto& s = *state;
    // A region far into the file is reached by the container's seek, not
    // by decoding everything before it.
    if (frame > directSeekFrames * s.sampleRate / 44100)
    {
        if (s.seekNear (frame))
            return true;
        if (s.moved || input.getBudget().exhausted())
            return false;
    }
    juce::int64 skipped = 0;
    while (skipped < frame)
    {
        if (s.pendingCount == 0 && ! s.decodeMore())
            return false;
        const int drop = (int) juce::jmin<juce::int64> (s.pendingCount, frame - skipped);
        s.pendingStart += drop;
        s.pendingCount -= drop;
        skipped += drop;
    }
    return true;
}

int MediaDecoder::read (float* left, float* right, int numFrames)
{
    auto& s = *state;
    int done = 0;
    while (done < numFrames)
    {
        if (s.pendingCount == 0 && ! s.decodeMore())
            break;
        const int take = juce::jmin (s.pendingCount, numFrames - done);
        std::memcpy (left + done, s.pending.getReadPointer (s.channels.left, s.pendingStart), sizeof (float) * (size_t) take);
        std::memcpy (right + done, s.pending.getReadPointer (s.channels.right, s.pendingStart), sizeof (float) * (size_t) take);
        s.pendingStart += take;
        s.pendingCount -= take;
        done += take;
    }
    if (done == 0 && input.getBudget().failed())
        return -1;
    return done;
}
} // namespace tessel
