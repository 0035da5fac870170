#include "VRDAsset.h"

#include "MovHeaderCheck.h"
#include "Paths.h"
#include "SyncWait.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

// FFmpeg's reads end once this answers non-zero.
int readInterrupted(void *deadline)
{
    return static_cast<const QDeadlineTimer *>(deadline)->hasExpired() || SyncWait::applicationQuitting();
}

} // namespace

VRDAsset VRDAsset::assetWithPath(const QString &path)
{
    VRDAsset asset;
    asset.m_path = path;
    return asset;
}

VRDAsset VRDAsset::assetWithRelativePath(const QString &relativePath)
{
    VRDAsset asset = assetWithPath(Paths::expandTilde(relativePath));
    asset.m_relativePath = relativePath;
    return asset;
}

QString VRDAsset::name() const
{
    return QFileInfo(m_path).fileName();
}

double VRDAsset::durationTime() const
{
    return durationOfFile(m_path);
}

double VRDAsset::methodDurationTime() const
{
    return durationOfFile(m_path);
}

double VRDAsset::durationOfFile(const QString &path)
{
    if (!QFileInfo(path).isFile())
        return 0;
    // An absolute path never reads as a protocol, and only files are opened.
    const QByteArray name = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    av_log_set_level(AV_LOG_ERROR); // FFmpeg's own chatter stays off the console
    AVDictionary *options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    AVFormatContext *context = nullptr;
    const int opened = avformat_open_input(&context, name.constData(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0)
        return 0;
    double seconds = 0;
    if (avformat_find_stream_info(context, nullptr) >= 0 && context->duration != AV_NOPTS_VALUE
        && context->duration > 0)
        seconds = double(context->duration) / AV_TIME_BASE;
    avformat_close_input(&context);
    // No take or call lasts a week: a longer header is damaged, and its duration unknown.
    constexpr double kLongestRecording = 7 * 24 * 3600;
    return seconds > 0 && seconds <= kLongestRecording ? seconds : 0;
}

std::optional<double> VRDAsset::durationOfPickedVideo(const QString &path, int timeLimitMs)
{
    QDeadlineTimer deadline(timeLimitMs);
    SyncWait::watchApplication();
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)
            || !MovHeaderCheck::declaresOnlyWhatItHolds(file, [&deadline] { return readInterrupted(&deadline) != 0; }))
            return std::nullopt;
    }

    const QByteArray name = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    av_log_set_level(AV_LOG_ERROR);
    AVFormatContext *context = avformat_alloc_context();
    if (!context)
        return std::nullopt;
    context->interrupt_callback = {&readInterrupted, &deadline};
    AVDictionary *options = nullptr;
    // The container family the screen takes, read by its own demuxer: no probing into a playlist.
    av_dict_set(&options, "format_whitelist", "mov,mp4,m4a,3gp,3g2,mj2", 0);
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "max_streams", "16", 0);
    av_dict_set(&options, "enable_drefs", "0", 0); // tracks whose data is in other files
    const int opened = avformat_open_input(&context, name.constData(), av_find_input_format("mov"), &options);
    av_dict_free(&options);
    if (opened < 0)
        return std::nullopt; // the context is freed
    // The header's own length; no packet is read or decoded.
    double seconds = 0;
    if (context->duration != AV_NOPTS_VALUE && context->duration > 0) {
        seconds = double(context->duration) / AV_TIME_BASE;
    } else {
        for (unsigned i = 0; i < context->nb_streams; ++i) {
            const AVStream *stream = context->streams[i];
            if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
                seconds = std::max(seconds, double(stream->duration) * av_q2d(stream->time_base));
        }
    }
    avformat_close_input(&context);
    if (readInterrupted(&deadline) || !(seconds > 0))
        return std::nullopt;
    return seconds;
}
