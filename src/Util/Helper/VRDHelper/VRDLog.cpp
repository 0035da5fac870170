#include "VRDLog.h"

#include "Paths.h"
#include "VRDFileLogger.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QThreadPool>
#include <QWaitCondition>

#include <deque>
#include <vector>

namespace {

// A logger naming its file asks the account store, which may log in turn. Lines logged by a
// thread while it writes one are kept and written after it, never waited for: the thread
// would wait on itself. A bound stops a store that logs on every read from feeding itself.
thread_local bool t_writing = false;
thread_local std::deque<VRDLogLine> t_deferred;
constexpr int kMaxDeferredLines = 64;
// How often a thread waiting to write an error looks whether the log has closed.
constexpr int kErrorWaitStepMs = 50;

struct Dispatcher
{
    QMutex mutex;
    std::vector<std::pair<std::shared_ptr<VRDFileLogger>, int>> loggers;
    // Once closed, lines are dropped: the program is ending and what a logger reads (the
    // account store, the settings) may be gone.
    bool closed = false;
    int writing = 0; // threads in the middle of a line
    QWaitCondition idle;
    QThreadPool queue; // one thread: asynchronous lines keep their order

    Dispatcher() { queue.setMaxThreadCount(1); }

    void write(const VRDLogLine &line)
    {
        if (t_writing) {
            if (t_deferred.size() < kMaxDeferredLines)
                t_deferred.push_back(line);
            return;
        }
        {
            QMutexLocker lock(&mutex);
            if (closed)
                return;
            ++writing;
        }
        t_writing = true;
        writeToLoggers(line);
        for (int written = 0; !t_deferred.empty() && written < kMaxDeferredLines; ++written) {
            const VRDLogLine next = t_deferred.front();
            t_deferred.pop_front();
            writeToLoggers(next);
        }
        t_deferred.clear();
        t_writing = false;
        QMutexLocker lock(&mutex);
        if (--writing == 0)
            idle.wakeAll();
    }

    void writeToLoggers(const VRDLogLine &line)
    {
        std::vector<std::pair<std::shared_ptr<VRDFileLogger>, int>> targets;
        {
            QMutexLocker lock(&mutex);
            targets = loggers;
        }
        for (auto &[logger, mask] : targets) {
            if (mask & line.flag)
                logger->logMessage(line);
        }
    }
};

Dispatcher &dispatcher()
{
    static Dispatcher *d = new Dispatcher; // lives until the process ends
    return *d;
}

QString sourcePathBelowProject(const char *file)
{
    QString path = QString::fromUtf8(file);
    const QString root = QStringLiteral(YSJ_SOURCE_ROOT);
    if (path.startsWith(root))
        path = path.mid(root.size());
    if (path.endsWith(QLatin1String(".cpp")))
        path.chop(4);
    return path;
}

} // namespace

void VRDLogMessage(int flag, const char *file, const char *function, int line, const QString &message)
{
    if (!(VRDLogLevel & flag))
        return;
    Dispatcher &d = dispatcher();
    {
        QMutexLocker lock(&d.mutex);
        if (d.closed || d.loggers.empty())
            return;
    }
    VRDLogLine entry{flag, QDateTime::currentDateTime(), message, sourcePathBelowProject(file),
                     QString::fromUtf8(function), line};
    if (flag == VRDLogFlagError) {
        // Earlier lines first, but not past the log's end: a close while they are held up (a
        // file nobody reads) lets this thread go, and write() drops its line. The queue's own
        // thread never waits for itself.
        while (!t_writing && !d.queue.waitForDone(kErrorWaitStepMs)) {
            QMutexLocker lock(&d.mutex);
            if (d.closed)
                break;
        }
        d.write(entry);
    } else {
        d.queue.start([entry] { dispatcher().write(entry); });
    }
}

namespace VRDLog {

void addLogger(std::shared_ptr<VRDFileLogger> logger, int mask)
{
    // Once the application is gone nothing is logged any more: its end closes the log.
    static QCoreApplication *watched = nullptr;
    if (QCoreApplication *app = QCoreApplication::instance(); app && app != watched) {
        watched = app;
        qAddPostRoutine([] { close(); });
    }
    Dispatcher &d = dispatcher();
    QMutexLocker lock(&d.mutex);
    d.closed = false;
    d.loggers.emplace_back(std::move(logger), mask);
}

void removeAllLoggers()
{
    flush();
    Dispatcher &d = dispatcher();
    QMutexLocker lock(&d.mutex);
    d.loggers.clear();
}

void flush()
{
    dispatcher().queue.waitForDone();
}

bool close(int msecs)
{
    Dispatcher &d = dispatcher();
    const QDeadlineTimer deadline(msecs);
    // What was logged before is written while the files take it.
    bool written = d.queue.waitForDone(int(qMax<qint64>(0, deadline.remainingTime())));
    QMutexLocker lock(&d.mutex);
    d.closed = true;
    d.loggers.clear();
    // A thread in the middle of a line ends it; one that is this thread never would.
    const int own = t_writing ? 1 : 0;
    while (d.writing > own) {
        if (!d.idle.wait(&d.mutex, deadline)) {
            written = false;
            break;
        }
    }
    return written;
}

std::shared_ptr<VRDFileLogger> configureFileLogging(const QString &logsDirectory)
{
    auto manager = std::make_shared<VRDLogFileManager>(logsDirectory);
    manager->setMaximumNumberOfLogFiles(35);
    auto fileLogger = std::make_shared<VRDFileLogger>(manager);
    fileLogger->setRollingFrequency(86400);
    // One formatter for the file logger (the only logger attached; the console is left out).
    auto formatter = std::make_shared<VRDLogFormatter>();
    formatter->setHomePaths({Paths::home(), QFileInfo(Paths::home()).canonicalFilePath()});
    fileLogger->setLogFormatter(formatter);
    addLogger(fileLogger, VRDLogFlagError | VRDLogFlagWarning | VRDLogFlagInfo);
    return fileLogger;
}

} // namespace VRDLog
