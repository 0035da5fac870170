#pragma once

#include "WACloudStorageClient.h"
#include "WAError.h"

#include <QTest>

#include <functional>
#include <utility>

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

// A blob's content as the client fetches it, with the fetch's error.
inline std::pair<QByteArray, WAError> fetchBlobContent(const WACloudStorageClient::Ptr &client, const WABlob::Ptr &blob)
{
    std::pair<QByteArray, WAError> result;
    bool done = false;
    client->fetchBlobData(blob, [&](const QByteArray &data, const WAError &e) {
        result = {data, e};
        done = true;
    });
    [&] { QTRY_VERIFY_WITH_TIMEOUT(done, 20000); }();
    return result;
}
