/*
 * Receives the results of a WACloudStorageClient's operations through virtual callbacks whose
 * default bodies do nothing, so a subclass overrides only the ones it needs. Each callback takes
 * the calling client first, then what the operation produced: the container, blob, queue, message,
 * table names or entities concerned. Listing callbacks also take a WAResultContinuation beside the
 * page of results. storageClientDidFailRequest takes the failed WACloudURLRequest with its
 * WAError.
 */
#pragma once

#include "WABlob.h"
#include "WABlobContainer.h"
#include "WACloudURLRequest.h"
#include "WAError.h"
#include "WAQueue.h"
#include "WAQueueMessage.h"
#include "WAResultContinuation.h"
#include "WATableEntity.h"

#include <QList>

// Only pointers to the client pass through this interface, so a declaration is enough here.
class WACloudStorageClient;

// Results of the client's operations called without a completion handler. All optional.
class WACloudStorageClientDelegate
{
public:
    // Virtual so that deleting a subclass through a pointer to this interface runs the subclass's
    // destructor.
    virtual ~WACloudStorageClientDelegate() = default;
    virtual void storageClientDidFetchBlobContainer(WACloudStorageClient *, const WABlobContainer::Ptr &) {}
    virtual void storageClientDidAddBlobContainer(WACloudStorageClient *, const WABlobContainer::Ptr &) {}
    virtual void storageClientDidAddBlob(WACloudStorageClient *, const WABlob::Ptr &, const WABlobContainer::Ptr &) {}
    virtual void storageClientDidAddMessageToQueue(WACloudStorageClient *, const QString & /*message*/,
                                                   const QString & /*queueName*/)
    {
    }
    virtual void storageClientDidFetchBlobContainers(WACloudStorageClient *, const QList<WABlobContainer::Ptr> &,
                                                     const WAResultContinuation::Ptr &)
    {
    }
    virtual void storageClientDidDeleteBlobContainerNamed(WACloudStorageClient *, const QString &) {}
    virtual void storageClientDidFetchBlobs(WACloudStorageClient *, const QList<WABlob::Ptr> &,
                                            const WABlobContainer::Ptr &, const WAResultContinuation::Ptr &)
    {
    }
    // Two overloads share this name, one naming the blob and one its address. Overriding just one
    // in a subclass hides the other there unless it is brought in with a using-declaration.
    virtual void storageClientDidFetchBlobData(WACloudStorageClient *, const QByteArray &, const WABlob::Ptr &) {}
    virtual void storageClientDidFetchBlobData(WACloudStorageClient *, const QByteArray &, const QUrl &) {}
    virtual void storageClientDidDeleteBlob(WACloudStorageClient *, const WABlob::Ptr &) {}
    virtual void storageClientDidFetchQueues(WACloudStorageClient *, const QList<WAQueue::Ptr> &,
                                             const WAResultContinuation::Ptr &)
    {
    }
    virtual void storageClientDidAddQueueNamed(WACloudStorageClient *, const QString &) {}
    virtual void storageClientDidDeleteQueueNamed(WACloudStorageClient *, const QString &) {}
    virtual void storageClientDidFetchQueueMessage(WACloudStorageClient *, const WAQueueMessage::Ptr &) {}
    virtual void storageClientDidFetchQueueMessages(WACloudStorageClient *, const QList<WAQueueMessage::Ptr> &) {}
    virtual void storageClientDidPeekQueueMessage(WACloudStorageClient *, const WAQueueMessage::Ptr &) {}
    virtual void storageClientDidPeekQueueMessages(WACloudStorageClient *, const QList<WAQueueMessage::Ptr> &) {}
    virtual void storageClientDidDeleteQueueMessage(WACloudStorageClient *, const WAQueueMessage::Ptr &,
                                                    const QString & /*queueName*/)
    {
    }
    // Overloaded like storageClientDidFetchBlobData: the second form also takes a continuation,
    // and overriding one form alone hides the other in the subclass.
    virtual void storageClientDidFetchTables(WACloudStorageClient *, const QStringList &) {}
    virtual void storageClientDidFetchTables(WACloudStorageClient *, const QStringList &,
                                             const WAResultContinuation::Ptr &)
    {
    }
    virtual void storageClientDidCreateTableNamed(WACloudStorageClient *, const QString &) {}
    virtual void storageClientDidDeleteTableNamed(WACloudStorageClient *, const QString &) {}
    virtual void storageClientDidFetchEntities(WACloudStorageClient *, const QList<WATableEntity::Ptr> &,
                                               const QString & /*tableName*/, const WAResultContinuation::Ptr &)
    {
    }
    virtual void storageClientDidInsertEntity(WACloudStorageClient *, const WATableEntity::Ptr &) {}
    virtual void storageClientDidUpdateEntity(WACloudStorageClient *, const WATableEntity::Ptr &) {}
    virtual void storageClientDidMergeEntity(WACloudStorageClient *, const WATableEntity::Ptr &) {}
    virtual void storageClientDidDeleteEntity(WACloudStorageClient *, const WATableEntity::Ptr &) {}
    // Takes the request that failed and its WAError, not the operation's own arguments, so a
    // handler tells operations apart through the request, for example its url() or httpMethod().
    virtual void storageClientDidFailRequest(WACloudStorageClient *, const WACloudURLRequest::Ptr &,
                                             const WAError &)
    {
    }
};
