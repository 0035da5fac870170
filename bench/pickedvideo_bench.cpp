// Times the length read of picked videos: files built to attack a reader (sample tables moved
// under udta, dinf or wave; 64 Mi declared one-byte samples in a 64 MiB file; a movie after
// 64 MiB of media) and a plain small movie, a two-hour fragmented recording as a phone stores it
// (9.4 GB, a fragment a second, the media a hole), its pages dropped from the cache before each
// read, then real files FFmpeg wrote, each beside FFmpeg's own read of the same file's header in
// this process (open alone, and open with the stream probe the client uses for its own
// recordings), the sides taken in turn, the median of eleven by the clock; the screen's call
// (which stops once a file is longer than its limit) is timed whole and the reader alone (which
// walks every fragment). Reports the process's peak memory above its start.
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

#include <fcntl.h>
#include <unistd.h>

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

// A two-hour fragmented recording: a fragment of 25 samples of 40 ms a second, each followed by
// 1.3 MB of media that is a hole, so the file takes no disk.
static QString twoHours(const QString &path)
{
    QFile file(path);
    const QByteArray trex = fullBox("trex", 0, be32(1) + be32(1) + be32(40) + be32(0) + be32(0));
    const QByteArray head
        = ftyp() + box("moov", mvhd(1000, 0) + videoTrak(box("stbl", stsd()), 1000, 0) + box("mvex", trex));
    const QByteArray moof = box("moof", box("traf", fullBox("tfhd", 0, be32(1)) + fullBox("trun", 0, be32(25))));
    constexpr quint32 kMedia = 1300000;
    const QByteArray fragment = moof + be32(8 + kMedia) + QByteArray("mdat", 4);
    bool ok = file.open(QIODevice::WriteOnly) && file.write(head) == head.size();
    qint64 pos = head.size();
    for (int i = 0; ok && i < 7200; ++i) {
        ok = file.seek(pos) && file.write(fragment) == fragment.size();
        pos += fragment.size() + kMedia;
    }
    // Written out, so that its pages can be dropped from the cache before each read.
    if (!ok || !file.resize(pos) || !file.flush() || ::fsync(file.handle()) != 0)
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// The file's pages leave the cache: the next read goes to the disk, as for a file not read lately.
static void dropFromCache(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd >= 0) {
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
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
    // The screen's call (the read on a thread of its own, waited for, as far as the screen's
    // limit) and the reader alone.
    const Side ours{"ours",
                    [](const QString &path) { return VRDAsset::durationOfPickedVideo(path, 5000, 120.5).value_or(-1); }};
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
    const auto time = [&out](const QString &name, const std::vector<const Side *> &sides, const QString &path,
                             bool cold = false) {
        std::vector<std::vector<double>> runs(sides.size());
        std::vector<double> lengths(sides.size());
        for (int i = 0; i < kRuns; ++i) {
            for (std::size_t s = 0; s < sides.size(); ++s) {
                // Taken in turn, each side first as often, so a change of the machine's load falls on both.
                const std::size_t k = (s + std::size_t(i)) % sides.size();
                if (cold)
                    dropFromCache(path);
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
    const QString longFile = twoHours(folder + "/two-hours.mp4");
    time("two_hours_fragmented_cold", {&ours, &reader}, longFile, true);
    QFile::remove(longFile);
    for (int i = 2; i < argc; ++i) {
        const QString path = QFile::decodeName(argv[i]);
        time(QFileInfo(path).completeBaseName().replace('-', '_'), {&ours, &reader, &anchors[0], &anchors[1]}, path);
    }
    out << "baseline_rss_kb=" << before << "\npeak_rss_kb=" << peakRssKb() << "\n";
    return 0;
}
