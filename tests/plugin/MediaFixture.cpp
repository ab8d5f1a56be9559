#include "MediaFixture.h"

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
}

#include <cmath>
#include <functional>
#include <vector>

namespace tessel::testing
{
namespace
{
void fillSample (AVFrame& frame, AVSampleFormat format, int channels, int index, const std::function<float (int)>& valueOf)
{
    const bool planar = av_sample_fmt_is_planar (format) != 0;
    for (int channel = 0; channel < channels; ++channel)
    {
        const float value = valueOf (channel);
        const int slot = planar ? index : index * channels + channel;
        auto* data = frame.extended_data[planar ? channel : 0];
        // The encoders the fixtures use take only these three packed forms.
        const auto packed = av_get_packed_sample_fmt (format);
        if (packed == AV_SAMPLE_FMT_FLT)
            reinterpret_cast<float*> (data)[slot] = value;
        else if (packed == AV_SAMPLE_FMT_S16)
            reinterpret_cast<int16_t*> (data)[slot] = (int16_t) std::lround (value * 32767.0f);
        else if (packed == AV_SAMPLE_FMT_S32)
            reinterpret_cast<int32_t*> (data)[slot] = (int32_t) std::lround (value * 2147483000.0);
    }
}

bool encodeAndWrite (AVCodecContext* codec, AVFrame* frame, AVFormatContext* muxer, AVStream* stream, AVPacket* packet)
{
    if (avcodec_send_frame (codec, frame) < 0)
        return false;
    for (;;)
    {
        const int result = avcodec_receive_packet (codec, packet);
        if (result == AVERROR (EAGAIN) || result == AVERROR_EOF)
            return true;
        if (result < 0)
            return false;
        av_packet_rescale_ts (packet, codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        if (av_interleaved_write_frame (muxer, packet) < 0)
            return false;
    }
}

// Encodes signal (channel, frame) in layout (or the default of channels when
// it is not given) into file.
bool writeEncoded (const juce::File& file, const char* container, const char* encoderName, int sampleRate, int channels,
                   int frames, const AVChannelLayout* layout, const std::function<float (int, int)>& signal,
                   const char* muxerOptions)
{
    file.deleteFile();
    const auto path = file.getFullPathName().toStdString();
    const AVCodec* encoder = avcodec_find_encoder_by_name (encoderName);
    AVFormatContext* muxer = nullptr;
    if (encoder == nullptr || avformat_alloc_output_context2 (&muxer, nullptr, container, path.c_str()) < 0)
        return false;

    bool ok = false;
    AVCodecContext* codec = avcodec_alloc_context3 (encoder);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    AVStream* stream = avformat_new_stream (muxer, nullptr);
    if (codec != nullptr && packet != nullptr && frame != nullptr && stream != nullptr)
    {
        codec->sample_rate = sampleRate;
        if (layout != nullptr)
            av_channel_layout_copy (&codec->ch_layout, layout);
        else
            av_channel_layout_default (&codec->ch_layout, channels);
        codec->sample_fmt = encoder->sample_fmts != nullptr ? encoder->sample_fmts[0] : AV_SAMPLE_FMT_S16;
        codec->bit_rate = sampleRate <= 24000 ? 32000 : 128000;
        codec->time_base = AVRational { 1, sampleRate };
        if ((muxer->oformat->flags & AVFMT_GLOBALHEADER) != 0)
            codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

        if (avcodec_open2 (codec, encoder, nullptr) >= 0 && avcodec_parameters_from_context (stream->codecpar, codec) >= 0
            && avio_open (&muxer->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0)
        {
            stream->time_base = codec->time_base;
            AVDictionary* options = nullptr;
            if (muxerOptions != nullptr)
                av_dict_parse_string (&options, muxerOptions, "=", ":", 0);
            if (const auto* title = av_dict_get (options, "title", nullptr, 0))
            {
                av_dict_set (&muxer->metadata, "title", title->value, 0);
                av_dict_set (&options, "title", nullptr, 0);
            }
            ok = avformat_write_header (muxer, &options) >= 0;
            av_dict_free (&options);
            const int frameSize = codec->frame_size > 0 ? codec->frame_size : 1024;
            for (int written = 0; ok && written < frames; written += frame->nb_samples)
            {
                av_frame_unref (frame);
                frame->nb_samples = std::min (frameSize, frames - written);
                frame->format = codec->sample_fmt;
                frame->sample_rate = sampleRate;
                av_channel_layout_copy (&frame->ch_layout, &codec->ch_layout);
                frame->pts = written;
                ok = av_frame_get_buffer (frame, 0) >= 0;
                for (int i = 0; ok && i < frame->nb_samples; ++i)
                    fillSample (*frame, codec->sample_fmt, channels, i,
                                [&] (int channel) { return signal (channel, written + i); });
                ok = ok && encodeAndWrite (codec, frame, muxer, stream, packet);
            }
            ok = ok && encodeAndWrite (codec, nullptr, muxer, stream, packet) && av_write_trailer (muxer) >= 0;
            avio_closep (&muxer->pb);
        }
    }
    av_frame_free (&frame);
    av_packet_free (&packet);
    avcodec_free_context (&codec);
    avformat_free_context (muxer);
    return ok;
}
} // namespace

bool writeEncodedSine (const juce::File& file, const char* container, const char* encoderName, int sampleRate,
                       int channels, int frames, double frequency, float amplitude, const char* muxerOptions)
{
    return writeEncoded (file, container, encoderName, sampleRate, channels, frames, nullptr,
                         [&] (int, int i) { return amplitude * (float) std::sin (2.0 * M_PI * frequency * i / sampleRate); },
                         muxerOptions);
}

bool writeLongFragmentedAac (const juce::File& file, int sampleRate, int channels, double seconds, int fragmentMs,
                             float amplitude)
{
    file.deleteFile();
    const auto path = file.getFullPathName().toStdString();
    const AVCodec* encoder = avcodec_find_encoder_by_name ("aac");
    AVFormatContext* muxer = nullptr;
    if (encoder == nullptr || avformat_alloc_output_context2 (&muxer, nullptr, "mp4", path.c_str()) < 0)
        return false;

    bool ok = false;
    AVCodecContext* codec = avcodec_alloc_context3 (encoder);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    AVStream* stream = avformat_new_stream (muxer, nullptr);
    std::vector<AVPacket*> steady;
    if (codec != nullptr && packet != nullptr && frame != nullptr && stream != nullptr)
    {
        codec->sample_rate = sampleRate;
        av_channel_layout_default (&codec->ch_layout, channels);
        codec->sample_fmt = encoder->sample_fmts[0];
        codec->bit_rate = 32000 * channels;
        codec->time_base = AVRational { 1, sampleRate };
        codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        ok = avcodec_open2 (codec, encoder, nullptr) >= 0 && avcodec_parameters_from_context (stream->codecpar, codec) >= 0
             && avio_open (&muxer->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0;
        if (ok)
        {
            stream->time_base = codec->time_base;
            AVDictionary* options = nullptr;
            av_dict_set (&options, "movflags", "empty_moov", 0);
            av_dict_set_int (&options, "frag_duration", (int64_t) fragmentMs * 1000, 0);
            ok = avformat_write_header (muxer, &options) >= 0;
            av_dict_free (&options);
        }

        // The first frames as encoded; of those past the encoder's start, the
        // last half are steady and stand for all that follow.
        constexpr int encodedFrames = 64;
        const int frameSize = codec->frame_size;
        const auto totalFrames = (juce::int64) std::ceil (seconds * sampleRate / frameSize);
        int64_t nextPts = 0; // in the encoder's time base
        for (int written = 0; ok && written < encodedFrames; ++written)
        {
            av_frame_unref (frame);
            frame->nb_samples = frameSize;
            frame->format = codec->sample_fmt;
            frame->sample_rate = sampleRate;
            av_channel_layout_copy (&frame->ch_layout, &codec->ch_layout);
            frame->pts = (int64_t) written * frameSize;
            ok = av_frame_get_buffer (frame, 0) >= 0;
            for (int i = 0; ok && i < frameSize; ++i)
                fillSample (*frame, codec->sample_fmt, channels, i,
                            [&] (int) { return amplitude * (float) std::sin (2.0 * M_PI * 10.0 * i / frameSize); });
            ok = ok && avcodec_send_frame (codec, frame) >= 0;
            while (ok && avcodec_receive_packet (codec, packet) == 0)
            {
                if ((int) steady.size() < encodedFrames / 2 && packet->pts >= (int64_t) encodedFrames / 4 * frameSize)
                    steady.push_back (av_packet_clone (packet));
                nextPts = packet->pts + packet->duration;
                av_packet_rescale_ts (packet, codec->time_base, stream->time_base);
                packet->stream_index = stream->index;
                ok = av_interleaved_write_frame (muxer, packet) >= 0;
            }
        }
        ok = ok && ! steady.empty();
        for (juce::int64 written = encodedFrames; ok && written < totalFrames; ++written)
        {
            av_packet_unref (packet);
            ok = av_packet_ref (packet, steady[(size_t) (written % (juce::int64) steady.size())]) >= 0;
            packet->pts = packet->dts = nextPts;
            packet->duration = frameSize;
            nextPts += frameSize;
            av_packet_rescale_ts (packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            ok = ok && av_interleaved_write_frame (muxer, packet) >= 0;
        }
        ok = ok && av_write_trailer (muxer) >= 0;
        if (muxer->pb != nullptr)
            avio_closep (&muxer->pb);
    }
    for (auto* kept : steady)
        av_packet_free (&kept);
    av_frame_free (&frame);
    av_packet_free (&packet);
    avcodec_free_context (&codec);
    avformat_free_context (muxer);
    return ok;
}

bool writeEncodedChannels (const juce::File& file, const char* container, const char* encoderName, int sampleRate,
                           int channels, int frames, const std::function<float (Speaker, int)>& signal)
{
    const AVCodec* encoder = avcodec_find_encoder_by_name (encoderName);
    if (encoder == nullptr)
        return false;
    AVChannelLayout layout {};
    av_channel_layout_default (&layout, channels);
    for (const auto* offered = encoder->ch_layouts; offered != nullptr && offered->nb_channels > 0; ++offered)
        if (offered->nb_channels == channels)
        {
            av_channel_layout_uninit (&layout);
            av_channel_layout_copy (&layout, offered);
            break;
        }
    auto speakerOf = [&layout] (int channel)
    {
        const auto which = av_channel_layout_channel_from_index (&layout, (unsigned int) channel);
        return which == AV_CHAN_FRONT_LEFT ? Speaker::frontLeft
             : which == AV_CHAN_FRONT_RIGHT ? Speaker::frontRight
             : which == AV_CHAN_FRONT_CENTER ? Speaker::frontCentre
                                             : Speaker::other;
    };
    const bool ok = writeEncoded (file, container, encoderName, sampleRate, channels, frames, &layout,
                                  [&] (int channel, int i) { return signal (speakerOf (channel), i); }, nullptr);
    av_channel_layout_uninit (&layout);
    return ok;
}
} // namespace tessel::testing
