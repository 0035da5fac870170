#pragma once

#include "WACloudStorageClient.h"
#include "WAError.h"

#include <QTest>

#include <functional>
#include <memory>
#include <utility>

// Runs a storage call and waits for its reply, which the call hands to the given setter. The
// reply lands in a place the handler holds a share of: one that comes after the wait gave up
// (the test has failed and left the frame that asked) never writes into that frame. A wait in
// vain fails the test and returns an empty value.
template<typename T>
T waitForReply(const std::function<void(std::function<void(T)>)> &call)
{
    struct Landing
    {
        T value{};
        bool done = false;
    };
    const auto landing = std::make_shared<Landing>();
    call([landing](T value) {
        landing->value = std::move(value);
        landing->done = true;
    });
    [&] { QTRY_VERIFY_WITH_TIMEOUT(landing->done, 20000); }();
    return landing->done ? landing->value : T{};
}

// Runs a storage operation that reports through an error handler and waits for the handler.
inline WAError waitForStorageError(const std::function<void(std::function<void(const WAError &)>)> &operation)
{
    return waitForReply<WAError>([&](std::function<void(WAError)> reply) {
        operation([reply](const WAError &e) { reply(e); });
    });
}

// A blob's content as the client fetches it, with the fetch's error.
inline std::pair<QByteArray, WAError> fetchBlobContent(const WACloudStorageClient::Ptr &client, const WABlob::Ptr &blob)
{
    return waitForReply<std::pair<QByteArray, WAError>>([&](std::function<void(std::pair<QByteArray, WAError>)> reply) {
        client->fetchBlobData(blob, [reply](const QByteArray &data, const WAError &e) { reply({data, e}); });
    });
}

// The first message of a queue, peeked or taken, with the call's error.
inline std::pair<WAQueueMessage::Ptr, WAError> fetchQueueMessage(const WACloudStorageClient::Ptr &client,
                                                                 const QString &queue, bool peek)
{
    using Reply = std::pair<WAQueueMessage::Ptr, WAError>;
    return waitForReply<Reply>([&](std::function<void(Reply)> reply) {
        auto handler = [reply](const WAQueueMessage::Ptr &m, const WAError &e) { reply({m, e}); };
        if (peek)
            client->peekQueueMessage(queue, handler);
        else
            client->fetchQueueMessage(queue, handler);
    });
}
