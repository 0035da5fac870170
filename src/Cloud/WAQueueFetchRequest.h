#pragma once

#include "WAResultContinuation.h"

#include <QString>

#include <memory>

// One page of the queue listing.
class WAQueueFetchRequest
{
public:
    using Ptr = std::shared_ptr<WAQueueFetchRequest>;

    static Ptr fetchRequest() { return fetchRequestWithResultContinuation(nullptr); }
    static Ptr fetchRequestWithResultContinuation(const WAResultContinuation::Ptr &continuation)
    {
        return std::make_shared<WAQueueFetchRequest>(continuation);
    }
    explicit WAQueueFetchRequest(const WAResultContinuation::Ptr &continuation = nullptr)
        : resultContinuation(continuation)
    {
    }

    WAResultContinuation::Ptr resultContinuation; // none for the first page
    QString queueName;                            // kept for the caller; not sent
    QString prefix;
    quint64 maxResult = 0; // 0: the service's page size
};
