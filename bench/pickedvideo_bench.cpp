// Times the length read of picked videos: files built to attack a reader (sample tables moved
// under udta, dinf or wave; 64 Mi declared one-byte samples in a 64 MiB file; a movie after
// 64 MiB of media) and a plain small movie, then real files FFmpeg wrote, each beside FFmpeg's
// own read of the same file's header in this process (open alone, and open with the stream
// probe the client uses for its own recordings), the sides taken in turn, the median of eleven
// by the clock; the screen's call is timed whole and its reader alone. Reports the process's peak memory above its start.
// Usage: ysj_pickedvideo_bench <folder> [real video ...]
#include "BenchMemory.h"
#include "BenchStats.h"
#include "MovBuilder.h"
#include "MovHeader.h"
#include "VRDAsset.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <algorithm>
#include <functional>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

using namespace MovBuilder;

// `head`, then a hole of `gap` bytes, then `tail`.
static QString write(const QString &path, const QByteArray &head, qint64 gap = 0, const QByteArray &tail = {})
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(head) != head.size() || !file.resize(head.size() + gap)
        || !file.seek(head.size() + gap) || file.write(tail) != tail.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// FFmpeg's reading of the header alone: the container's duration in seconds, -1 when none.
static double ffmpegLength(const QString &path)
{
    AVFormatContext *context = nullptr;
    if (avformat_open_input(&context, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return -1;
    const double seconds = context->duration != AV_NOPTS_VALUE ? double(context->duration) / AV_TIME_BASE : -1;
    avformat_close_input(&context);
    return seconds;
}

struct Side
{
    const char *name;
    std::function<double(const QString &)> length;
};

int main(int argc, char *argv[])
{
    if (argc < 2)
        return 2;
    QCoreApplication app(argc, argv); // the read waits as the client's does
    av_log_set_level(AV_LOG_QUIET);
    const QString folder = QFile::decodeName(argv[1]);
    constexpr quint32 k64M = 64u << 20;
    std::vector<std::pair<QString, QString>> crafted{
        {"plain", write(folder + "/plain.mov", movDeclaring(300))},
        {"tables_under_udta", write(folder + "/udta.mov", tablesUnder("udta", k64M))},
        {"tables_under_dinf", write(folder + "/dinf.mov", tablesUnder("dinf", k64M))},
        {"tables_under_wave", write(folder + "/wave.mov", tablesUnder("wave", k64M))},
        {"samples_64Mi", write(folder + "/many.mov", movDeclaring(k64M, k64M, true), k64M)},
        {"movie_after_64MiB", write(folder + "/late.mov", ftyp() + be32(8 + k64M) + QByteArray("mdat", 4), k64M,
                                    box("moov", mvhd(600, 600 * 30)))},
    };
    // The screen's call (the read on a thread of its own, waited for) and the reader alone.
    const Side ours{"ours", [](const QString &path) { return VRDAsset::durationOfPickedVideo(path).value_or(-1); }};
    const Side reader{"reader", [](const QString &path) {
                          QFile file(path);
                          return file.open(QIODevice::ReadOnly) ? MovHeader::declaredLength(file, {}).value_or(-1) : -1;
                      }};
    const std::vector<Side> anchors{
        {"ffmpeg_open", [](const QString &path) { return ffmpegLength(path); }},
        // The client's own stream probe, as its recordings are measured.
        {"ffmpeg_probe",
         [](const QString &path) {
             const double seconds = VRDAsset::durationOfFile(path);
             return seconds > 0 ? seconds : -1;
         }},
    };
    constexpr int kRuns = 11;
    const long before = peakRssKb();
    QTextStream out(stdout);
    const auto time = [&out](const QString &name, const std::vector<const Side *> &sides, const QString &path) {
        std::vector<std::vector<double>> runs(sides.size());
        std::vector<double> lengths(sides.size());
        for (int i = 0; i < kRuns; ++i) {
            for (std::size_t s = 0; s < sides.size(); ++s) {
                // Taken in turn, each side first as often, so a change of the machine's load falls on both.
                const std::size_t k = (s + std::size_t(i)) % sides.size();
                QElapsedTimer timer;
                timer.start();
                lengths[k] = sides[k]->length(path);
                runs[k].push_back(double(timer.nsecsElapsed()) / 1e6);
            }
        }
        for (std::size_t s = 0; s < sides.size(); ++s)
            out << name << '_' << sides[s]->name << "_ms=" << median(runs[s]) << '\n'
                << name << '_' << sides[s]->name << "_length=" << lengths[s] << '\n';
        out.flush();
    };
    for (const auto &[name, path] : crafted)
        time(name, {&ours, &reader}, path);
    // The crafted files are read by ours alone: through FFmpeg some take seconds and gigabytes.
    out << "crafted_peak_rss_kb_above_start=" << peakRssKb() - before << '\n';
    for (int i = 2; i < argc; ++i) {
        const QString path = QFile::decodeName(argv[i]);
        time(QFileInfo(path).completeBaseName().replace('-', '_'), {&ours, &reader, &anchors[0], &anchors[1]}, path);
    }
    out << "baseline_rss_kb=" << before << "\npeak_rss_kb=" << peakRssKb() << "\n";
    return 0;
}
