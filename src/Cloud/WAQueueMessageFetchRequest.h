#pragma once

#include <QString>

#include <memory>

// What to read from one queue. A read changes the object (count capped at 32, a time-out of 0
// becomes 60), so one object serves one read at a time.
class WAQueueMessageFetchRequest
{
public:
    using Ptr = std::shared_ptr<WAQueueMessageFetchRequest>;

    static Ptr fetchRequestWithQueueName(const QString &queueName)
    {
        return std::make_shared<WAQueueMessageFetchRequest>(queueName);
    }
    explicit WAQueueMessageFetchRequest(const QString &queueName)
        : queueName(queueName)
    {
    }

    QString queueName;
    quint64 fetchCount = 1;
    quint64 visibilityTimeout = 60; // seconds taken messages stay hidden
};
