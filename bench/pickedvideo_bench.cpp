// Times the length read of picked videos built to attack a reader (sample tables moved under
// udta, dinf or wave; 64 Mi declared one-byte samples in a 64 MiB file; a movie after 64 MiB of
// media) and of a plain small movie, each the median of five by the clock, and reports the
// process's peak memory above its start. Usage: ysj_pickedvideo_bench <folder>
#include "BenchMemory.h"
#include "MovBuilder.h"
#include "VRDAsset.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>

#include <algorithm>
#include <vector>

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

int main(int argc, char *argv[])
{
    if (argc < 2)
        return 2;
    const QString folder = QFile::decodeName(argv[1]);
    constexpr quint32 k64M = 64u << 20;
    const std::vector<std::pair<const char *, QString>> files{
        {"plain", write(folder + "/plain.mov", movDeclaring(300))},
        {"tables_under_udta", write(folder + "/udta.mov", tablesUnder("udta", k64M))},
        {"tables_under_dinf", write(folder + "/dinf.mov", tablesUnder("dinf", k64M))},
        {"tables_under_wave", write(folder + "/wave.mov", tablesUnder("wave", k64M))},
        {"samples_64Mi", write(folder + "/many.mov", movDeclaring(k64M, k64M, true), k64M)},
        {"movie_after_64MiB", write(folder + "/late.mov", ftyp() + be32(8 + k64M) + QByteArray("mdat", 4), k64M,
                                    box("moov", mvhd(600, 600 * 30)))},
    };
    const long before = peakRssKb();
    QTextStream out(stdout);
    for (const auto &[name, path] : files) {
        std::vector<double> runs;
        double seconds = -1;
        for (int i = 0; i < 5; ++i) {
            QElapsedTimer timer;
            timer.start();
            seconds = VRDAsset::durationOfPickedVideo(path).value_or(-1);
            runs.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        std::sort(runs.begin(), runs.end());
        out << name << "_ms=" << runs[runs.size() / 2] << "\n" << name << "_length=" << seconds << "\n";
    }
    out << "baseline_rss_kb=" << before << "\npeak_rss_kb=" << peakRssKb() << "\n";
    return 0;
}
