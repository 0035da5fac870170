#include "Dispatch.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QWaitCondition>

#include <system_error>
#include <thread>
#include <vector>

namespace {

// What the program's end waits for; lives until the process ends, as its threads may.
struct Running
{
    QMutex mutex;
    QWaitCondition ended;
    int threads = 0;
    std::vector<QThreadPool *> queues;
};

Running &running()
{
    static Running *r = new Running;
    return *r;
}

// Work on the global queue mostly waits for the network: a handful of threads more than the
// processors, so that slow requests seldom hold back others, yet never one per request.
constexpr int kGlobalQueueThreads = 16;

QThreadPool *globalQueue()
{
    // Not Qt's global pool: Qt's painting runs large fills on it and the GUI thread waits for
    // them, so a request waiting there could freeze the window.
    static QThreadPool *const queue = [] {
        auto *pool = new QThreadPool;
        pool->setMaxThreadCount(kGlobalQueueThreads);
        Running &r = running();
        QMutexLocker lock(&r.mutex);
        r.queues.push_back(pool);
        return pool;
    }();
    return queue;
}

} // namespace

namespace Dispatch {

bool isMainThread()
{
    return QCoreApplication::instance()
        && QThread::currentThread() == QCoreApplication::instance()->thread();
}

void async_main(std::function<void()> fn)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::QueuedConnection);
}

void sync_main(const std::function<void()> &fn)
{
    if (isMainThread()) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(QCoreApplication::instance(), fn, Qt::BlockingQueuedConnection);
}

void after_main(int milliseconds, std::function<void()> fn)
{
    async_main([milliseconds, fn = std::move(fn)]() mutable {
        QTimer::singleShot(milliseconds, QCoreApplication::instance(), std::move(fn));
    });
}

void async_global(std::function<void()> fn)
{
    globalQueue()->start(std::move(fn));
}

QThreadPool *newSerialQueue()
{
    auto *queue = new QThreadPool;
    queue->setMaxThreadCount(1);
    Running &r = running();
    QMutexLocker lock(&r.mutex);
    r.queues.push_back(queue);
    return queue;
}

bool detached(std::function<void()> fn)
{
    Running &r = running();
    {
        QMutexLocker lock(&r.mutex);
        ++r.threads;
    }
    try {
        std::thread([fn = std::move(fn)] {
            fn();
            Running &r = running();
            QMutexLocker lock(&r.mutex);
            if (--r.threads == 0)
                r.ended.wakeAll();
        }).detach();
        return true;
    } catch (const std::system_error &) {
        QMutexLocker lock(&r.mutex);
        if (--r.threads == 0)
            r.ended.wakeAll();
        return false;
    }
}

bool drain(QDeadlineTimer deadline)
{
    const auto msecsLeft = [&deadline] {
        return deadline.isForever() ? -1 : int(qMax<qint64>(0, deadline.remainingTime()));
    };
    Running &r = running();
    for (;;) {
        std::vector<QThreadPool *> queues;
        {
            QMutexLocker lock(&r.mutex);
            while (r.threads > 0) {
                if (!r.ended.wait(&r.mutex, deadline))
                    return false;
            }
            queues = r.queues;
        }
        bool idle = QThreadPool::globalInstance()->waitForDone(msecsLeft());
        for (QThreadPool *queue : queues)
            idle = queue->waitForDone(msecsLeft()) && idle;
        if (!idle)
            return false;
        // A job may have started a thread or queued more work meanwhile.
        QMutexLocker lock(&r.mutex);
        bool quiet = r.threads == 0 && QThreadPool::globalInstance()->activeThreadCount() == 0;
        for (QThreadPool *queue : r.queues)
            quiet = quiet && queue->activeThreadCount() == 0;
        if (quiet)
            return true;
        if (deadline.hasExpired())
            return false;
    }
}

} // namespace Dispatch
