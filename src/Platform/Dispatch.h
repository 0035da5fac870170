#pragma once

#include <functional>

class QThreadPool;

// The phone's queues on Qt: "the main queue" is the GUI thread, "the global queue" the global
// thread pool.
namespace Dispatch {
bool isMainThread();
// Runs on the main thread later (always queued, also when called from it).
void async_main(std::function<void()> fn);
// Runs on the main thread and waits for it; runs at once when already there.
void sync_main(const std::function<void()> &fn);
// Runs on the main thread after the given delay.
void after_main(int milliseconds, std::function<void()> fn);
// Runs on a pool thread.
void async_global(std::function<void()> fn);
// A new serial queue: one job at a time, in the order given. It lives until the process ends.
QThreadPool *newSerialQueue();
} // namespace Dispatch
