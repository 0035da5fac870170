/*
 * Converts one audio file by streaming it through a Pipeline. Packets of the chosen audio stream
 * are decoded, each frame is resampled into the encoder's sample format and queued in a sample
 * fifo, and the fifo is drained in encoder-sized frames whose packets go to the muxer. transcode
 * opens the input, then the output, then runs, stopping at the first failure with Pipeline::error
 * as the reason. At the end of the input, the decoder, resampler, fifo and encoder are flushed in
 * that order before the trailer is written.
 */
#include "AudioTranscoder.h"

#include <QFile>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace {

QString avError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

// Owns every FFmpeg object of one run; the destructor frees what was made.
struct Pipeline
{
    AVFormatContext *in = nullptr;
    AVFormatContext *out = nullptr;
    AVCodecContext *decoder = nullptr;
    AVCodecContext *encoder = nullptr;
    SwrContext *resampler = nullptr;
    AVAudioFifo *fifo = nullptr;
    AVPacket *packet = av_packet_alloc();
    AVFrame *decoded = av_frame_alloc();
    AVFrame *chunk = av_frame_alloc();
    AVStream *outStream = nullptr;
    int inStream = -1;
    // An encoder that reports no frame size (0) after opening keeps this chunk size; otherwise
    // openOutput takes the encoder's, and encodeFifo cuts chunks to it.
    int frameSize = 1024;
    // Presentation time of the next chunk, counted in samples because the encoder's time base is
    // 1/sample_rate: chunks of 1024 get pts 0, 1024, 2048.
    int64_t nextPts = 0;
    QString error;

    ~Pipeline()
    {
        // The FFmpeg free functions that take a pointer's address accept null, so a run that
        // failed at any step is torn down the same way.
        av_frame_free(&chunk);
        av_frame_free(&decoded);
        av_packet_free(&packet);
        if (fifo)
            av_audio_fifo_free(fifo);
        swr_free(&resampler);
        avcodec_free_context(&encoder);
        avcodec_free_context(&decoder);
        if (out) {
            if (out->pb)
                avio_closep(&out->pb);
            avformat_free_context(out);
        }
        avformat_close_input(&in);
    }

    bool fail(const QString &what, int code = 0)
    {
        error = code ? QStringLiteral("%1: %2").arg(what, avError(code)) : what;
        return false;
    }

    bool openInput(const QString &source)
    {
        int rc = avformat_open_input(&in, QFile::encodeName(source).constData(), nullptr, nullptr);
        if (rc < 0)
            return fail(QStringLiteral("cannot open %1").arg(source), rc);
        if ((rc = avformat_find_stream_info(in, nullptr)) < 0)
            return fail(QStringLiteral("cannot read %1").arg(source), rc);
        const AVCodec *codec = nullptr;
        inStream = av_find_best_stream(in, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
        if (inStream < 0 || !codec)
            return fail(QStringLiteral("no audio in %1").arg(source));
        decoder = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(decoder, in->streams[inStream]->codecpar);
        // A layout with unspecified order is replaced by the default layout for the same channel
        // count, which the encoder and resampler then take as well.
        if (decoder->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
            const int channels = decoder->ch_layout.nb_channels;
            av_channel_layout_uninit(&decoder->ch_layout);
            av_channel_layout_default(&decoder->ch_layout, channels);
        }
        if ((rc = avcodec_open2(decoder, codec, nullptr)) < 0)
            return fail(QStringLiteral("cannot decode %1").arg(source), rc);
        return true;
    }

    bool openOutput(const QString &destination, AudioTranscoder::Target target)
    {
        const bool aac = target == AudioTranscoder::Target::AacM4a;
        const QByteArray path = QFile::encodeName(destination);
        // The muxer follows the target, not the destination's extension; "ipod" writes an MPEG-4
        // audio file.
        int rc = avformat_alloc_output_context2(&out, nullptr, aac ? "ipod" : "wav", path.constData());
        if (rc < 0)
            return fail(QStringLiteral("no muxer"), rc);
        const AVCodec *codec = avcodec_find_encoder_by_name(aac ? "aac" : "pcm_s16le");
        if (!codec)
            return fail(QStringLiteral("no encoder"));
        encoder = avcodec_alloc_context3(codec);
        // Rate and layout carry over from the decoder, so the resampler only converts the sample
        // format: planar float for AAC, interleaved 16-bit for PCM.
        encoder->sample_rate = decoder->sample_rate;
        av_channel_layout_copy(&encoder->ch_layout, &decoder->ch_layout);
        encoder->sample_fmt = aac ? AV_SAMPLE_FMT_FLTP : AV_SAMPLE_FMT_S16;
        // Speech: 32 kbit/s per channel keeps a 16 kHz voice clear.
        if (aac)
            encoder->bit_rate = 32000 * encoder->ch_layout.nb_channels;
        encoder->time_base = AVRational{1, encoder->sample_rate};
        if (out->oformat->flags & AVFMT_GLOBALHEADER)
            encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if ((rc = avcodec_open2(encoder, codec, nullptr)) < 0)
            return fail(QStringLiteral("cannot open the encoder"), rc);
        if (encoder->frame_size > 0)
            frameSize = encoder->frame_size;

        outStream = avformat_new_stream(out, nullptr);
        // Stream parameters must be set before avformat_write_header, which may change
        // outStream->time_base; writePackets rescales to whatever it ends up as.
        avcodec_parameters_from_context(outStream->codecpar, encoder);
        outStream->time_base = encoder->time_base;
        if ((rc = avio_open(&out->pb, path.constData(), AVIO_FLAG_WRITE)) < 0)
            return fail(QStringLiteral("cannot write %1").arg(destination), rc);
        if ((rc = avformat_write_header(out, nullptr)) < 0)
            return fail(QStringLiteral("cannot write %1").arg(destination), rc);

        rc = swr_alloc_set_opts2(&resampler, &encoder->ch_layout, encoder->sample_fmt, encoder->sample_rate,
                                 &decoder->ch_layout, decoder->sample_fmt, decoder->sample_rate, 0, nullptr);
        if (rc < 0 || (rc = swr_init(resampler)) < 0)
            return fail(QStringLiteral("cannot convert the samples"), rc);
        fifo = av_audio_fifo_alloc(encoder->sample_fmt, encoder->ch_layout.nb_channels, frameSize);
        return fifo || fail(QStringLiteral("out of memory"));
    }

    // Converts a decoded frame (or, with nullptr, what the resampler still holds) into the fifo.
    bool resample(const AVFrame *frame)
    {
        const int inSamples = frame ? frame->nb_samples : 0;
        // An upper bound on what the conversion can yield, counting samples still buffered in the
        // resampler, so the buffer never falls short.
        const int room = swr_get_out_samples(resampler, inSamples);
        if (room <= 0)
            return true;
        uint8_t **buffer = nullptr;
        if (av_samples_alloc_array_and_samples(&buffer, nullptr, encoder->ch_layout.nb_channels, room,
                                               encoder->sample_fmt, 0) < 0)
            return fail(QStringLiteral("out of memory"));
        const int got = swr_convert(resampler, buffer, room, frame ? const_cast<const uint8_t **>(frame->extended_data) : nullptr,
                                    inSamples);
        const bool ok = got >= 0 && av_audio_fifo_write(fifo, reinterpret_cast<void **>(buffer), got) == got;
        // The allocation is one block for all planes, held by buffer[0], plus the pointer array
        // itself; both are freed whether the conversion worked or not.
        av_freep(&buffer[0]);
        av_freep(&buffer);
        return ok || fail(QStringLiteral("cannot convert the samples"), got < 0 ? got : 0);
    }

    bool writePackets()
    {
        for (;;) {
            const int rc = avcodec_receive_packet(encoder, packet);
            // EAGAIN means the encoder wants more input; EOF means it has been drained after the
            // null frame in run.
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
                return true;
            if (rc < 0)
                return fail(QStringLiteral("cannot encode"), rc);
            av_packet_rescale_ts(packet, encoder->time_base, outStream->time_base);
            packet->stream_index = outStream->index;
            const int written = av_interleaved_write_frame(out, packet);
            if (written < 0)
                return fail(QStringLiteral("cannot write"), written);
        }
    }

    // Encodes whole frames from the fifo; at the end also the short last one.
    bool encodeFifo(bool last)
    {
        // Example with frameSize 1024 and 2500 samples queued: two chunks of 1024 are encoded and
        // 452 wait. With last set, those 452 go out as a short final frame.
        while (av_audio_fifo_size(fifo) >= frameSize || (last && av_audio_fifo_size(fifo) > 0)) {
            const int samples = std::min(av_audio_fifo_size(fifo), frameSize);
            av_frame_unref(chunk);
            chunk->nb_samples = samples;
            chunk->format = encoder->sample_fmt;
            chunk->sample_rate = encoder->sample_rate;
            av_channel_layout_copy(&chunk->ch_layout, &encoder->ch_layout);
            // A fresh buffer for each chunk, so data the encoder may still reference from the
            // previous chunk is not written over.
            if (av_frame_get_buffer(chunk, 0) < 0)
                return fail(QStringLiteral("out of memory"));
            av_audio_fifo_read(fifo, reinterpret_cast<void **>(chunk->data), samples);
            chunk->pts = nextPts;
            nextPts += samples;
            const int rc = avcodec_send_frame(encoder, chunk);
            if (rc < 0)
                return fail(QStringLiteral("cannot encode"), rc);
            if (!writePackets())
                return false;
        }
        return true;
    }

    bool decodeFrames()
    {
        for (;;) {
            const int rc = avcodec_receive_frame(decoder, decoded);
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
                return true;
            if (rc < 0)
                return fail(QStringLiteral("cannot decode"), rc);
            const bool ok = resample(decoded) && encodeFifo(false);
            av_frame_unref(decoded);
            if (!ok)
                return false;
        }
    }

    bool run(const AudioTranscoder::Checkpoint &checkpoint)
    {
        for (;;) {
            // Asked before each packet; a false answer ends the run as cancelled, and transcode
            // then deletes the destination.
            if (checkpoint && !checkpoint())
                return fail(QStringLiteral("cancelled"));
            const int rc = av_read_frame(in, packet);
            if (rc == AVERROR_EOF)
                break;
            if (rc < 0)
                return fail(QStringLiteral("cannot read"), rc);
            const bool ours = packet->stream_index == inStream;
            const int sent = ours ? avcodec_send_packet(decoder, packet) : 0;
            // The decoder has taken what it was sent, so the packet is released before its frames
            // are taken out.
            av_packet_unref(packet);
            if (sent < 0)
                return fail(QStringLiteral("cannot decode"), sent);
            if (ours && !decodeFrames())
                return false;
        }
        // A null packet puts the decoder into draining, so decodeFrames takes out every remaining
        // frame and stops at EOF.
        avcodec_send_packet(decoder, nullptr);
        // The decoder's last frames must reach the resampler before it is flushed with nullptr.
        // All of that must be in the fifo before the short last chunk is encoded.
        if (!decodeFrames() || !resample(nullptr) || !encodeFifo(true))
            return false;
        avcodec_send_frame(encoder, nullptr);
        if (!writePackets())
            return false;
        const int rc = av_write_trailer(out);
        if (rc < 0)
            return fail(QStringLiteral("cannot finish the file"), rc);
        // Closed here rather than in the destructor so a failing final write is reported;
        // avio_closep leaves pb null for the destructor.
        const int closed = avio_closep(&out->pb);
        return closed >= 0 || fail(QStringLiteral("cannot finish the file"), closed);
    }
};

} // namespace

bool AudioTranscoder::aacEncoderAvailable()
{
    return avcodec_find_encoder_by_name("aac") != nullptr;
}

bool AudioTranscoder::transcode(const QString &source, const QString &destination, Target target,
                                const Checkpoint &checkpoint, QString *error)
{
    bool ok = false;
    QString reason;
    {
        // FFmpeg's own chatter (encoder statistics) stays off the console.
        av_log_set_level(AV_LOG_ERROR);
        // The Pipeline lives in this block so its destructor closes the output before the file may
        // be removed below. The reason is copied out before that.
        Pipeline p;
        // Each stage runs only if the one before it succeeded, so p.error holds the first failure.
        ok = p.openInput(source) && p.openOutput(destination, target) && p.run(checkpoint);
        reason = p.error;
    }
    if (!ok) {
        // A half-written file would pass for a finished one.
        QFile::remove(destination);
        if (error)
            *error = reason;
    }
    return ok;
}
