#include "VRDAsset.h"

#include "Dispatch.h"
#include "MovHeader.h"
#include "Paths.h"
#include "SyncWait.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>

#include <functional>
#include <memory>
#include <system_error>
#include <thread>


extern "C" {
#include <libavformat/avformat.h>
}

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

namespace {

std::optional<double> readPickedVideo(const QString &path, const std::function<bool()> &interrupted,
                                      std::optional<double> enoughAbove)
{
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return MovHeader::declaredLength(file, interrupted, enoughAbove);
}

} // namespace

std::optional<double> VRDAsset::durationOfPickedVideo(const QString &path, int timeLimitMs,
                                                      std::optional<double> enoughAbove)
{
    const QDeadlineTimer deadline(timeLimitMs);
    SyncWait::watchApplication();
    // A file on a stalled mount blocks in stat, open or read for as long as the mount stalls, and
    // no check between reads ends that. So the read runs on a thread of its own that nobody
    // joins: this wait ends at the limit or the quit, and the process may end while the read
    // still blocks. The thread holds all it uses.
    struct Read
    {
        SyncWait done;
        std::optional<double> seconds; // set before `done` finishes
    };
    const auto read = std::make_shared<Read>();
    const bool started = Dispatch::detached([read, path, deadline, enoughAbove] {
        read->seconds = readPickedVideo(
            path, [&deadline] { return deadline.hasExpired() || SyncWait::applicationQuitting(); }, enoughAbove);
        read->done.finish();
    });
    if (!started)
        return std::nullopt; // no thread to be had
    const qint64 remaining = deadline.remainingTime();
    if (read->done.wait(remaining < 0 ? -1 : int(remaining), QEventLoop::ExcludeUserInputEvents) != SyncWait::Finished
        || deadline.hasExpired() || SyncWait::applicationQuitting())
        return std::nullopt;
    const std::optional<double> seconds = read->seconds;
    if (!seconds || !(*seconds > 0))
        return std::nullopt;
    return seconds;
}
