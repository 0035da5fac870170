#pragma once

#include <QDeadlineTimer>

#include <functional>

class QThreadPool;

// The phone's queues on Qt: "the main queue" is the GUI thread, "the global queue" a thread pool
// of the client's own, bounded in threads (never Qt's global pool, which Qt's painting uses).
namespace Dispatch {
bool isMainThread();
// Runs on the main thread later (always queued, also when called from it).
void async_main(std::function<void()> fn);
// Runs on the main thread and waits for it; runs at once when already there.
void sync_main(const std::function<void()> &fn);
// Runs on the main thread after the given delay.
void after_main(int milliseconds, std::function<void()> fn);
// Runs on a thread of the global queue; queued while all of them are busy.
void async_global(std::function<void()> fn);
// A new serial queue: one job at a time, in the order given. It lives until the process ends.
QThreadPool *newSerialQueue();
// Runs on a thread of its own, which the program's end waits for (`drain`). False when no
// thread could be had: nothing runs then.
bool detached(std::function<void()> fn);
// At the program's end: waits until the global queue, every serial queue and every thread of
// its own are done, until the deadline at most. False when work was still running then (it
// may still read what the process's exit destroys).
bool drain(QDeadlineTimer deadline);
} // namespace Dispatch
