#pragma once

#include "WAError.h"

#include <QTest>

#include <functional>

// Runs a storage operation that reports through an error handler and waits for the handler.
inline WAError waitForStorageError(const std::function<void(std::function<void(const WAError &)>)> &operation)
{
    WAError result;
    bool done = false;
    operation([&](const WAError &e) {
        result = e;
        done = true;
    });
    [&] { QTRY_VERIFY_WITH_TIMEOUT(done, 20000); }();
    return result;
}
