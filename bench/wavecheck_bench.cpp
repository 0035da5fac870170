// Times WaveCheck over a WAV file against one plain read of the same file in this process
// (warm cache, 1 MiB reads), the two in turns for the given number of rounds (41), each the
// median by the thread's CPU time and by the clock, and reports the process's peak memory. The
// CPU time is what to compare on a busy machine: the clock also counts the time other processes
// held the core.
// Usage: ysj_wavecheck_bench <file.wav> [rounds]
#include "BenchMemory.h"
#include "BenchStats.h"
#include "WaveCheck.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>

#include <algorithm>
#include <ctime>
#include <vector>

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

static double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

struct Sample
{
    double cpu;
    double elapsed;
};

template<typename Fn>
static Sample timed(Fn fn)
{
    QElapsedTimer timer;
    timer.start();
    const double start = threadCpuSeconds();
    fn();
    return {threadCpuSeconds() - start, double(timer.nsecsElapsed()) / 1e9};
}

int main(int argc, char *argv[])
{
    if (argc < 2)
        return 2;
    const int rounds = argc > 2 ? std::max(1, QByteArray(argv[2]).toInt()) : 41;
    if (readOnce(argv[1]) < 0) // also warms the cache
        return 1;
    const long before = peakRssKb();
    int verdict = 0;
    const auto read = [&] { readOnce(argv[1]); };
    const auto check = [&] { verdict = WaveCheck(argv[1], 300, 1000, 30000, 0.3, 0.3, 5.0, 5.0, 0.1); };
    // The two in turns, the one that goes first alternating: neither always meets the core
    // fresher, or the machine quieter, than the other.
    std::vector<double> readCpu, readElapsed, checkCpu, checkElapsed;
    for (int round = 0; round < rounds; ++round) {
        const bool readFirst = round % 2 == 0;
        const Sample first = readFirst ? timed(read) : timed(check);
        const Sample second = readFirst ? timed(check) : timed(read);
        const Sample &r = readFirst ? first : second;
        const Sample &c = readFirst ? second : first;
        readCpu.push_back(r.cpu);
        readElapsed.push_back(r.elapsed);
        checkCpu.push_back(c.cpu);
        checkElapsed.push_back(c.elapsed);
    }
    QTextStream(stdout) << "verdict=" << verdict << "\nrounds=" << rounds << "\ncheck_cpu_seconds=" << median(checkCpu)
                        << "\nread_cpu_seconds=" << median(readCpu) << "\ncheck_seconds=" << median(checkElapsed)
                        << "\nread_seconds=" << median(readElapsed) << "\nbaseline_rss_kb=" << before
                        << "\npeak_rss_kb=" << peakRssKb() << "\n";
    return 0;
}
