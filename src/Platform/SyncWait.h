#pragma once

#include <QEventLoop>
#include <QList>
#include <QMutex>

// One wait of the calling thread for work that finishes elsewhere: on another thread, or as a
// completion delivered to this thread, whose event loop keeps running meanwhile. Every wait
// ends: when finished, at its time limit, or as soon as the application quits (a wait begun
// after the quit ends at once). Hold it in a shared_ptr when the finishing side may outlive
// the waiter.
class SyncWait
{
public:
    enum Result { Finished, TimedOut, Quit };

    // Any thread, before, during or after the waits; wakes every waiter.
    void finish();
    bool isFinished() const;
    // Several threads may wait at once, and a thread again while its wait is nested below.
    // timeoutMs < 0: no time limit.
    Result wait(int timeoutMs = -1, QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents);

    // True once the application's main loop was told to end.
    static bool applicationQuitting();
    // Waits on other threads follow the application's quit; the launch calls this, and the
    // first wait does as well.
    static void watchApplication();

    // Tests: runs on a waiting thread after its wait is listed and before its loop begins.
    static void setBeforeLoopHook(void (*hook)());

private:
    mutable QMutex m_mutex;
    bool m_done = false;
    QList<QEventLoop *> m_loops; // one per waiting thread or nesting level
};
