// Shared by the list and clear benchmarks: the disk's own syncs, measured beside what is timed.
#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QThread>

#include <atomic>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

// Appends a page to a file of its own and syncs it, every few milliseconds, until stopped; each
// sync's time is kept under the phase it began in.
class DiskProbe
{
public:
    explicit DiskProbe(const QString &path)
    {
        m_fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (m_fd < 0)
            qFatal("cannot open the probe's file");
        m_thread = std::thread([this] { run(); });
    }
    ~DiskProbe()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_fd);
    }
    void setPhase(int phase) { m_phase = phase; }
    std::vector<double> syncs(int phase)
    {
        QMutexLocker lock(&m_mutex);
        return m_ms[phase];
    }

private:
    void run()
    {
        const QByteArray page(4096, 'p');
        while (!m_stop) {
            const int phase = m_phase;
            QElapsedTimer timer;
            timer.start();
            if (::write(m_fd, page.constData(), size_t(page.size())) != page.size() || ::fdatasync(m_fd) != 0)
                qFatal("the probe's write failed");
            const double ms = timer.nsecsElapsed() / 1e6;
            {
                QMutexLocker lock(&m_mutex);
                m_ms[phase].push_back(ms);
            }
            QThread::usleep(5000);
        }
    }

    int m_fd = -1;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_phase{0};
    QMutex m_mutex;
    std::vector<double> m_ms[2];
    std::thread m_thread;
};
