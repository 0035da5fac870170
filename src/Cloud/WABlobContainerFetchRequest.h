#pragma once

#include "WAResultContinuation.h"

#include <QString>

#include <memory>

// One page of the container listing.
class WABlobContainerFetchRequest
{
public:
    using Ptr = std::shared_ptr<WABlobContainerFetchRequest>;

    static Ptr fetchRequest() { return fetchRequestWithResultContinuation(nullptr); }
    static Ptr fetchRequestWithResultContinuation(const WAResultContinuation::Ptr &continuation)
    {
        return std::make_shared<WABlobContainerFetchRequest>(continuation);
    }
    explicit WABlobContainerFetchRequest(const WAResultContinuation::Ptr &continuation = nullptr)
        : resultContinuation(continuation)
    {
    }

    WAResultContinuation::Ptr resultContinuation; // none for the first page
    QString containerName;                        // kept for the caller; not sent
    QString prefix;
    quint64 maxResult = 0; // 0: the service's page size
};
