#include "SyncWait.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QMutexLocker>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <mutex>
#include <set>
#include <utility>

namespace {

// Exit codes of the waits' own loops; any other end of a loop came from outside (the
// application or the thread being told to quit).
constexpr int kWoken = 0x5a17e1;
constexpr int kTimedOut = 0x5a17e2;
constexpr int kQuit = 0x5a17e3;

struct Waits
{
    QMutex mutex;
    std::set<QEventLoop *> loops;
    bool quitting = false;
};

Waits &waits()
{
    static Waits *w = new Waits; // waits may run while the process ends
    return *w;
}

std::atomic_bool g_quitting{false};
std::atomic<void (*)()> g_beforeLoop{nullptr};

// Callers hold the mutex under which the loop is listed, so it still exists.
void exitLoop(QEventLoop *loop, int code)
{
    // At once, from this thread, as QThread::exit does: it needs no event delivered, so the
    // wait ends even after the application object has gone (its events are then dropped) while
    // the pool that holds the waiting thread is drained.
    loop->exit(code);
    // An exit just before the loop begins is reset by it; the posted one comes after.
    QMetaObject::invokeMethod(loop, [loop, code] { loop->exit(code); }, Qt::QueuedConnection);
}

void markQuitting()
{
    Waits &w = waits();
    QMutexLocker lock(&w.mutex);
    if (w.quitting)
        return;
    w.quitting = true;
    g_quitting = true;
    for (QEventLoop *loop : w.loops)
        exitLoop(loop, kQuit);
}

bool isMainThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

} // namespace

bool SyncWait::applicationQuitting()
{
    return g_quitting;
}

void SyncWait::watchApplication()
{
    static std::once_flag once;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    std::call_once(once, [app] {
        QObject::connect(app, &QCoreApplication::aboutToQuit, &markQuitting);
        QObject::connect(app, &QObject::destroyed, &markQuitting);
    });
}

void SyncWait::setBeforeLoopHook(void (*hook)())
{
    g_beforeLoop = hook;
}

void SyncWait::finish()
{
    QMutexLocker lock(&m_mutex);
    m_done = true;
    for (QEventLoop *loop : std::as_const(m_loops))
        exitLoop(loop, kWoken);
}

bool SyncWait::isFinished() const
{
    QMutexLocker lock(&m_mutex);
    return m_done;
}

SyncWait::Result SyncWait::wait(int timeoutMs, QEventLoop::ProcessEventsFlags flags)
{
    if (isFinished())
        return Finished;
    // No application: no thread's loop can deliver what is waited for.
    if (!QCoreApplication::instance() || g_quitting)
        return Quit;
    watchApplication();

    QEventLoop loop;
    Waits &w = waits();
    {
        QMutexLocker lock(&w.mutex);
        if (w.quitting)
            return Quit;
        w.loops.insert(&loop);
    }
    {
        QMutexLocker lock(&m_mutex);
        m_loops.append(&loop);
    }
    QTimer limit;
    if (timeoutMs >= 0) {
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop, [&loop] { loop.exit(kTimedOut); });
        limit.start(timeoutMs);
    }
    // An exit that comes before the loop begins is reset by it, and the event posted after it
    // is dropped once the application object has gone (as it goes, it drains the pool this
    // thread may be in): so each time the loop begins it looks for itself, just before it
    // first blocks, whether it was told to end meanwhile. The dispatcher calls this directly.
    bool looked = false;
    if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance()) {
        QObject::connect(
            dispatcher, &QAbstractEventDispatcher::aboutToBlock, &loop,
            [this, &loop, &looked] {
                if (looked)
                    return;
                looked = true;
                if (g_quitting)
                    loop.exit(kQuit);
                else if (isFinished())
                    loop.exit(kWoken);
            },
            Qt::DirectConnection);
    }
    if (auto hook = g_beforeLoop.load())
        hook();
    Result result = Quit;
    for (;;) {
        if (isFinished()) {
            result = Finished;
            break;
        }
        looked = false;
        const int code = loop.exec(flags);
        if (code == kWoken)
            continue;
        if (code == kTimedOut) {
            result = isFinished() ? Finished : TimedOut;
            break;
        }
        // Told to quit. On the main thread that is the application's own quit, which the
        // waits on other threads must follow at once.
        if (code != kQuit && isMainThread())
            markQuitting();
        result = isFinished() ? Finished : Quit;
        break;
    }
    {
        QMutexLocker lock(&m_mutex);
        m_loops.removeOne(&loop);
    }
    QMutexLocker lock(&w.mutex);
    w.loops.erase(&loop);
    return result;
}
