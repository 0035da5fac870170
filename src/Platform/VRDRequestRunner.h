#pragma once

#include "Dispatch.h"

#include <QObject>
#include <QPointer>

#include <thread>
#include <utility>

// The screens' request pattern: the request runs off the main thread, its result comes back
// to the main thread and is dropped when the screen has gone meanwhile.
namespace VRDRequestRunner {

template<typename Work, typename Done>
auto handBack(QObject *context, Work work, Done done)
{
    return [guard = QPointer<QObject>(context), work = std::move(work), done = std::move(done)] {
        auto result = work();
        Dispatch::async_main([guard, done, result] {
            if (guard)
                done(result);
        });
    };
}

// On the global queue.
template<typename Work, typename Done>
void onGlobalQueue(QObject *context, Work work, Done done)
{
    Dispatch::async_global(handBack(context, std::move(work), std::move(done)));
}

// For results that change shared state: `apply` runs on the main thread whether or not the
// screen is still there, then `done` only while it is.
template<typename Work, typename Apply, typename Done>
void onGlobalQueue(QObject *context, Work work, Apply apply, Done done)
{
    Dispatch::async_global([guard = QPointer<QObject>(context), work = std::move(work), apply = std::move(apply),
                            done = std::move(done)] {
        auto result = work();
        Dispatch::async_main([guard, apply, done, result] {
            apply(result);
            if (guard)
                done(result);
        });
    });
}

// On a thread of its own.
template<typename Work, typename Done>
void onOwnThread(QObject *context, Work work, Done done)
{
    Dispatch::detached(handBack(context, std::move(work), std::move(done)));
}

} // namespace VRDRequestRunner
