#pragma once

#include "WABlobContainer.h"
#include "WAResultContinuation.h"

#include <QString>

#include <memory>

// One page of a container's blob listing.
class WABlobFetchRequest
{
public:
    using Ptr = std::shared_ptr<WABlobFetchRequest>;

    static Ptr fetchRequestWithContainer(const WABlobContainer::Ptr &container,
                                         const WAResultContinuation::Ptr &continuation = nullptr)
    {
        return std::make_shared<WABlobFetchRequest>(container, continuation);
    }
    WABlobFetchRequest(const WABlobContainer::Ptr &container, const WAResultContinuation::Ptr &continuation)
        : resultContinuation(continuation)
        , m_container(container)
    {
    }

    WABlobContainer::Ptr container() const { return m_container; }
    QString description() const;

    QString prefix;
    WAResultContinuation::Ptr resultContinuation; // none for the first page
    bool useFlatListing = false; // NO: only the first level of a "/" hierarchy
    quint64 maxResult = 0;       // 0: the service's page size

private:
    WABlobContainer::Ptr m_container;
};
