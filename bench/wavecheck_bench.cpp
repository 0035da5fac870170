// Times WaveCheck over a WAV file against one plain read of the same file in this process
// (warm cache, 1 MiB reads), each the median of five, and reports the process's peak memory.
// Usage: ysj_wavecheck_bench <file.wav>
#include "WaveCheck.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>

#include <algorithm>
#include <vector>

static long peakRssKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// Reads the whole file once; the bytes read, or -1.
static qint64 readOnce(const char *path)
{
    QFile file(QFile::decodeName(path));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    static std::vector<char> buffer(1 << 20);
    qint64 total = 0;
    for (qint64 n; (n = file.read(buffer.data(), qint64(buffer.size()))) > 0;)
        total += n;
    return total;
}

template<typename Fn>
static double medianSeconds(Fn fn)
{
    std::vector<double> runs;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer timer;
        timer.start();
        fn();
        runs.push_back(timer.nsecsElapsed() / 1e9);
    }
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

int main(int argc, char *argv[])
{
    if (argc < 2)
        return 2;
    if (readOnce(argv[1]) < 0) // also warms the cache
        return 1;
    const double read = medianSeconds([&] { readOnce(argv[1]); });
    const long before = peakRssKb();
    int verdict = 0;
    const double check = medianSeconds([&] { verdict = WaveCheck(argv[1], 300, 1000, 30000, 0.3, 0.3, 5.0, 5.0, 0.1); });
    QTextStream(stdout) << "verdict=" << verdict << "\ncheck_seconds=" << check << "\nread_seconds=" << read
                        << "\nbaseline_rss_kb=" << before << "\npeak_rss_kb=" << peakRssKb() << "\n";
    return 0;
}
