// Times WaveCheck over a WAV file and reports the process's peak memory.
// Usage: ysj_wavecheck_bench <file.wav>
#include "WaveCheck.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>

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

int main(int argc, char *argv[])
{
    if (argc < 2)
        return 2;
    const long before = peakRssKb();
    QElapsedTimer timer;
    timer.start();
    const int verdict = WaveCheck(argv[1], 300, 1000, 30000, 0.3, 0.3, 5.0, 5.0, 0.1);
    const double seconds = timer.nsecsElapsed() / 1e9;
    QTextStream(stdout) << "verdict=" << verdict << "\ncheck_seconds=" << seconds << "\nbaseline_rss_kb=" << before
                        << "\npeak_rss_kb=" << peakRssKb() << "\n";
    return 0;
}
