/*
 * Encodes computed signals with the FFmpeg libraries and muxes them into audio files for the
 * tests. The public writers describe a signal as a function of channel and absolute sample index;
 * EncodingMuxer turns it into frames, packets and a file. Its calls have an order: construct,
 * writeHeader, encode or write, then finish or writeTrailer. Setup failures leave the object
 * unopened, so they surface as false from writeHeader. The long AAC writer leaves the encoder
 * early and feeds cloned packets to the same muxer.
 */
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
#include <memory>
#include <vector>

namespace tessel::testing
{
namespace
{
// Stores one sample instant across the channels. Packed stereo puts index 3 of channel 1 in slot 3
// * 2 + 1 = 7 of the single plane; planar audio puts it in slot 3 of plane 1.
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
        // Values are expected within -1 to 1. Full scale becomes 32767 for 16 bits; the 32-bit
        // factor stays just under the type's maximum of 2147483647, so a rounded 1.0 still fits.
        if (packed == AV_SAMPLE_FMT_FLT)
            reinterpret_cast<float*> (data)[slot] = value;
        else if (packed == AV_SAMPLE_FMT_S16)
            reinterpret_cast<int16_t*> (data)[slot] = (int16_t) std::lround (value * 32767.0f);
        else if (packed == AV_SAMPLE_FMT_S32)
            reinterpret_cast<int32_t*> (data)[slot] = (int32_t) std::lround (value * 2147483000.0);
    }
}

// An encoder and the muxer writing its packets into a file, opened together
// and freed together.
class EncodingMuxer
{
public:
    EncodingMuxer (const juce::File& file, const char* container, const char* encoderName, int sampleRate, int channels,
                   const AVChannelLayout* layout, int64_t bitRate)
        : numChannels (channels)
    {
        // Goes first, so a setup that fails early doesn't leave an older file to be taken for the
        // new one.
        file.deleteFile();
        const auto path = file.getFullPathName().toStdString();
        const AVCodec* encoder = avcodec_find_encoder_by_name (encoderName);
        if (encoder == nullptr || avformat_alloc_output_context2 (&muxer, nullptr, container, path.c_str()) < 0)
            return;
        codec = avcodec_alloc_context3 (encoder);
        packet = av_packet_alloc();
        frame = av_frame_alloc();
        stream = avformat_new_stream (muxer, nullptr);
        if (codec == nullptr || packet == nullptr || frame == nullptr || stream == nullptr)
            return;
        // The encoder reads these settings when it is opened, so they must all be in place before
        // avcodec_open2.
        codec->sample_rate = sampleRate;
        if (layout != nullptr)
            av_channel_layout_copy (&codec->ch_layout, layout);
        else
            av_channel_layout_default (&codec->ch_layout, channels);
        codec->sample_fmt = encoder->sample_fmts != nullptr ? encoder->sample_fmts[0] : AV_SAMPLE_FMT_S16;
        codec->bit_rate = bitRate;
        // One tick is one sample, which lets encode use a sample index as a timestamp.
        codec->time_base = AVRational { 1, sampleRate };
        // Containers with this flag keep the codec's setup data in their own header instead of in
        // the packets.
        if ((muxer->oformat->flags & AVFMT_GLOBALHEADER) != 0)
            codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        // Opening fills in the codec's setup data, so the stream's parameters are copied after it.
        // The output file is created last, once the encoder is known to work.
        opened = avcodec_open2 (codec, encoder, nullptr) >= 0 && avcodec_parameters_from_context (stream->codecpar, codec) >= 0
                 && avio_open (&muxer->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0;
        if (opened)
            stream->time_base = codec->time_base;
    }

    // Also runs after a setup that stopped halfway; the FFmpeg free functions accept null. The
    // output is closed separately, since freeing the muxer doesn't close it.
    ~EncodingMuxer()
    {
        if (muxer != nullptr && muxer->pb != nullptr)
            avio_closep (&muxer->pb);
        av_frame_free (&frame);
        av_packet_free (&packet);
        avcodec_free_context (&codec);
        avformat_free_context (muxer);
    }

    // Writes the file's header with the container's options; a "title" among
    // them becomes the file's title tag.
    bool writeHeader (AVDictionary*& options)
    {
        if (! opened)
            return false;
        if (const auto* title = av_dict_get (options, "title", nullptr, 0))
        {
            // Copied before the entry is removed, because title points into options.
            av_dict_set (&muxer->metadata, "title", title->value, 0);
            av_dict_set (&options, "title", nullptr, 0);
        }
        // FFmpeg replaces options with the entries it did not recognise, so the caller frees the
        // dictionary on success and failure alike.
        return avformat_write_header (muxer, &options) >= 0;
    }

    // Zero means the encoder takes frames of any length, as PCM encoders do; 1024 is then the
    // block size.
    int frameSize() const { return codec->frame_size > 0 ? codec->frame_size : 1024; }

    // Encodes count samples of signal (channel, sample) from sample first as
    // one frame and writes the packets that come out, each shown to
    // onPacket first (in the encoder's time base).
    bool encode (int first, int count, const std::function<float (int, int)>& signal,
                 const std::function<void (const AVPacket&)>& onPacket = {})
    {
        // Resets every field, hence the full setup below. It also drops the old buffer, which the
        // encoder may still be reading, so the new samples go into a fresh one.
        av_frame_unref (frame);
        frame->nb_samples = count;
        frame->format = codec->sample_fmt;
        frame->sample_rate = codec->sample_rate;
        av_channel_layout_copy (&frame->ch_layout, &codec->ch_layout);
        frame->pts = first;
        if (av_frame_get_buffer (frame, 0) < 0)
            return false;
        // The signal is asked for absolute positions, so a wave continues unbroken from one frame
        // to the next.
        for (int i = 0; i < count; ++i)
            fillSample (*frame, codec->sample_fmt, numChannels, i, [&] (int channel) { return signal (channel, first + i); });
        return send (frame, onPacket);
    }

    // Writes a packet timed in the encoder's time base.
    bool write (AVPacket& toWrite)
    {
        // The muxer may have changed the stream's time base while writing the header. At 44100 Hz,
        // pts 1024 stays 1024 in a 1/44100 base but becomes 23 in a 1/1000 one.
        av_packet_rescale_ts (&toWrite, codec->time_base, stream->time_base);
        toWrite.stream_index = stream->index;
        // Takes over the packet's data and leaves toWrite blank, so anything needed from it must
        // be cloned beforehand.
        return av_interleaved_write_frame (muxer, &toWrite) >= 0;
    }

    // Writes what the encoder still holds, then the file's trailer.
    bool finish() { return send (nullptr, {}) && writeTrailer(); }
    // Used alone when the packets still in the encoder are not wanted.
    bool writeTrailer() { return av_write_trailer (muxer) >= 0; }

private:
    // A null frame starts the final drain. The loop empties the encoder each time, ending with
    // EAGAIN when it wants more input or EOF once drained, so the next frame can be accepted.
    bool send (AVFrame* toSend, const std::function<void (const AVPacket&)>& onPacket)
    {
        if (avcodec_send_frame (codec, toSend) < 0)
            return false;
        for (;;)
        {
            const int result = avcodec_receive_packet (codec, packet);
            if (result == AVERROR (EAGAIN) || result == AVERROR_EOF)
                return true;
            if (result < 0)
                return false;
            if (onPacket)
                onPacket (*packet);
            if (! write (*packet))
                return false;
        }
    }

    int numChannels;
    AVFormatContext* muxer = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    // Owned by muxer and freed with it.
    AVStream* stream = nullptr;
    bool opened = false;
};

// Encodes signal (channel, frame) in layout (or the default of channels when
// it is not given) into file.
bool writeEncoded (const juce::File& file, const char* container, const char* encoderName, int sampleRate, int channels,
                   int frames, const AVChannelLayout* layout, const std::function<float (int, int)>& signal,
                   const char* muxerOptions)
{
    // Bits per second for all channels together: 22050 Hz gets 32000, 44100 Hz gets 128000.
    EncodingMuxer out (file, container, encoderName, sampleRate, channels, layout, sampleRate <= 24000 ? 32000 : 128000);
    AVDictionary* options = nullptr;
    if (muxerOptions != nullptr)
        av_dict_parse_string (&options, muxerOptions, "=", ":", 0);
    bool ok = out.writeHeader (options);
    av_dict_free (&options);
    // With 2500 frames and a frame size of 1024 the blocks are 1024, 1024 and 452. Only the last
    // may be short, as encoders with a fixed frame size require.
    for (int written = 0; ok && written < frames; written += out.frameSize())
        ok = out.encode (written, std::min (out.frameSize(), frames - written), signal);
    return ok && out.finish();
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
    EncodingMuxer out (file, "mp4", "aac", sampleRate, channels, nullptr, 32000 * channels);
    AVDictionary* options = nullptr;
    av_dict_set (&options, "movflags", "empty_moov", 0);
    // The muxer counts in microseconds: 500 ms is passed as 500000.
    av_dict_set_int (&options, "frag_duration", (int64_t) fragmentMs * 1000, 0);
    bool ok = out.writeHeader (options);
    av_dict_free (&options);

    // The first frames as encoded; of those past the encoder's start, the
    // last half are steady and stand for all that follow.
    constexpr int encodedFrames = 64;
    const int frameSize = out.frameSize();
    const auto sine = [&] (int, int i) { return amplitude * (float) std::sin (2.0 * M_PI * 10.0 * i / frameSize); };
    std::vector<std::unique_ptr<AVPacket, void (*) (AVPacket*)>> steady;
    int64_t nextPts = 0; // in the encoder's time base
    // With 1024-sample frames, keeps the first 32 packets from pts 16384 on. It clones them
    // because the original is emptied when written. nextPts follows every packet, kept or not, and
    // so ends where the encoded part ends.
    const auto keepSteady = [&] (const AVPacket& packet)
    {
        if ((int) steady.size() < encodedFrames / 2 && packet.pts >= (int64_t) encodedFrames / 4 * frameSize)
            steady.emplace_back (av_packet_clone (&packet), [] (AVPacket* p) { av_packet_free (&p); });
        nextPts = packet.pts + packet.duration;
    };
    for (int written = 0; ok && written < encodedFrames; ++written)
        ok = out.encode (written * frameSize, frameSize, sine, keepSteady);

    // Ten seconds at 44100 Hz round up from 430.7 to 431 frames. A length below 64 frames still
    // yields the 64 encoded ones.
    const auto totalFrames = (juce::int64) std::ceil (seconds * sampleRate / frameSize);
    for (juce::int64 written = encodedFrames; ok && ! steady.empty() && written < totalFrames; ++written)
    {
        // Cloned again for each use, since write rescales the times and takes the data; the kept
        // packet must stay reusable.
        std::unique_ptr<AVPacket, void (*) (AVPacket*)> packet (av_packet_clone (steady[(size_t) (written % (juce::int64) steady.size())].get()),
                                                                [] (AVPacket* p) { av_packet_free (&p); });
        ok = packet != nullptr;
        if (ok)
        {
            packet->pts = packet->dts = nextPts;
            packet->duration = frameSize;
            nextPts += frameSize;
            ok = out.write (*packet);
        }
    }
    // The encoder is not drained: its remaining packets carry times that the repeated ones have
    // already passed.
    return ok && ! steady.empty() && out.writeTrailer();
}

bool writeEncodedChannels (const juce::File& file, const char* container, const char* encoderName, int sampleRate,
                           int channels, int frames, const std::function<float (Speaker, int)>& signal)
{
    const AVCodec* encoder = avcodec_find_encoder_by_name (encoderName);
    if (encoder == nullptr)
        return false;
    AVChannelLayout layout {};
    av_channel_layout_default (&layout, channels);
    // The list ends with an entry of zero channels. When no entry has the wanted count, the
    // default layout stays.
    for (const auto* offered = encoder->ch_layouts; offered != nullptr && offered->nb_channels > 0; ++offered)
        if (offered->nb_channels == channels)
        {
            av_channel_layout_uninit (&layout);
            av_channel_layout_copy (&layout, offered);
            break;
        }
    // Asks the layout rather than trusting the index: channel 0 is front left in stereo but front
    // centre in mono.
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
    // Released only now, because speakerOf reads it throughout the encoding.
    av_channel_layout_uninit (&layout);
    return ok;
}
} // namespace tessel::testing
