#include "Dispatch.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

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
    QThreadPool::globalInstance()->start(std::move(fn));
}

QThreadPool *newSerialQueue()
{
    auto *queue = new QThreadPool;
    queue->setMaxThreadCount(1);
    return queue;
}

} // namespace Dispatch
