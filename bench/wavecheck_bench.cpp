// Times WaveCheck over a WAV file against one plain read of the same file in this process
// (warm cache, 1 MiB reads), each the median of five by the thread's CPU time and by the clock,
// and reports the process's peak memory. The CPU time is what to compare on a busy machine:
// the clock also counts the time other processes held the core.
// Usage: ysj_wavecheck_bench <file.wav>
#include "BenchMemory.h"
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

struct Medians
{
    double cpu;
    double elapsed;
};

template<typename Fn>
static Medians medianSeconds(Fn fn)
{
    std::vector<double> cpu;
    std::vector<double> elapsed;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer timer;
        timer.start();
        const double start = threadCpuSeconds();
        fn();
        cpu.push_back(threadCpuSeconds() - start);
        elapsed.push_back(double(timer.nsecsElapsed()) / 1e9);
    }
    std::sort(cpu.begin(), cpu.end());
    std::sort(elapsed.begin(), elapsed.end());
    return {cpu[cpu.size() / 2], elapsed[elapsed.size() / 2]};
}

int main(int argc, char *argv[])
{
    if (argc < 2)
        return 2;
    if (readOnce(argv[1]) < 0) // also warms the cache
        return 1;
    const Medians read = medianSeconds([&] { readOnce(argv[1]); });
    const long before = peakRssKb();
    int verdict = 0;
    const Medians check = medianSeconds([&] { verdict = WaveCheck(argv[1], 300, 1000, 30000, 0.3, 0.3, 5.0, 5.0, 0.1); });
    QTextStream(stdout) << "verdict=" << verdict << "\ncheck_cpu_seconds=" << check.cpu
                        << "\nread_cpu_seconds=" << read.cpu << "\ncheck_seconds=" << check.elapsed
                        << "\nread_seconds=" << read.elapsed << "\nbaseline_rss_kb=" << before
                        << "\npeak_rss_kb=" << peakRssKb() << "\n";
    return 0;
}
