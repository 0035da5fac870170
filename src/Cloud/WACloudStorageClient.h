#pragma once

#include "WAAuthenticationCredential.h"
#include "WABlob.h"
#include "WABlobContainer.h"
#include "WABlobContainerFetchRequest.h"
#include "WABlobFetchRequest.h"
#include "WACloudStorageClientDelegate.h"
#include "WAQueueFetchRequest.h"
#include "WAQueueMessageFetchRequest.h"
#include "WATableEntity.h"
#include "WATableFetchRequest.h"
#include "WAError.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

// The cloud storage client: containers, blobs and queue messages over the request chain.
// Handlers of container, queue and one-request blob operations run on the main thread. A blob
// with a file path is stored in 4 MiB blocks on the calling thread, which is blocked (its event
// loop keeps running) until the block list is answered; its handler runs on that thread.
// Blocks already stored by an interrupted attempt of the same blob are found by content in the
// block cache "AzureBlobCache" (WABlockCache) and not sent again; a blob's entries go once its
// block list is stored. Progress reports stay short of the whole blob until the service has
// answered for it.
//
// With a storage-proxy credential the blob operations go to the proxy's shared-access-signature
// service ("/SharedAccessSignatureService/..."); content is then read, stored and deleted
// straight at the signed address the proxy gives. Queue and table requests go to the proxy's
// queue and table paths (see WAAuthenticationCredential).
class WACloudStorageClient
{
public:
    using Ptr = std::shared_ptr<WACloudStorageClient>;
    using ErrorHandler = std::function<void(const WAError &error)>;
    using ContainerHandler = std::function<void(const WABlobContainer::Ptr &container, const WAError &error)>;
    using ContainersHandler = std::function<void(const QList<WABlobContainer::Ptr> &containers,
                                                 const WAResultContinuation::Ptr &continuation, const WAError &error)>;
    using BlobsHandler = std::function<void(const QList<WABlob::Ptr> &blobs,
                                            const WAResultContinuation::Ptr &continuation, const WAError &error)>;
    using DataHandler = std::function<void(const QByteArray &data, const WAError &error)>;
    using QueuesHandler = std::function<void(const QList<WAQueue::Ptr> &queues,
                                             const WAResultContinuation::Ptr &continuation, const WAError &error)>;
    using QueueMessageHandler = std::function<void(const WAQueueMessage::Ptr &message, const WAError &error)>;
    using TablesHandler = std::function<void(const QStringList &tables, const WAError &error)>;
    using TablesPageHandler = std::function<void(const QStringList &tables,
                                                 const WAResultContinuation::Ptr &continuation, const WAError &error)>;
    using EntitiesHandler = std::function<void(const QList<WATableEntity::Ptr> &entities,
                                               const WAResultContinuation::Ptr &continuation, const WAError &error)>;
    using QueueMessagesHandler = std::function<void(const QList<WAQueueMessage::Ptr> &messages, const WAError &error)>;

    static constexpr qint64 kBlockSize = 4194304;

    static Ptr storageClientWithCredential(const WAAuthenticationCredential::Ptr &credential);
    explicit WACloudStorageClient(const WAAuthenticationCredential::Ptr &credential);
    ~WACloudStorageClient();

    WAAuthenticationCredential::Ptr credential() const { return m_credential; }
    WACloudStorageClientDelegate *delegate() const { return m_delegate; }
    void setDelegate(WACloudStorageClientDelegate *delegate) { m_delegate = delegate; }

    // Kept for compatibility; certificates are always checked, so nothing reads it.
    static void ignoreSSLErrorFor(const QString &name);
    static QString certificateExceptionHost();
    // MD5 as 32 lower-case hexadecimal digits.
    static QString md5Content(const QByteArray &data);

    // The first listed container named `name` lower-cased, or nullptr (first listing page only).
    void fetchBlobContainerNamed(const QString &name, ContainerHandler handler);
    void fetchBlobContainerNamed(const QString &name);
    bool addBlobContainer(const WABlobContainer::Ptr &container, ErrorHandler handler);
    bool addBlobContainer(const WABlobContainer::Ptr &container);
    void addBlob(const WABlob::Ptr &blob, const WABlobContainer::Ptr &container, ErrorHandler handler);
    void addBlob(const WABlob::Ptr &blob, const WABlobContainer::Ptr &container);
    void addMessageToQueue(const QString &message, const QString &queueName, ErrorHandler handler);
    void addMessageToQueue(const QString &message, const QString &queueName);

    // The operations below follow one rule: with a handler, the handler gets the results or the
    // error; without one (the forms without handler), the delegate gets its success callback or
    // storageClientDidFailRequest. Handlers run on the main thread.

    // One page of the account's containers.
    void fetchBlobContainersWithRequest(const WABlobContainerFetchRequest::Ptr &request, ContainersHandler handler);
    void fetchBlobContainersWithRequest(const WABlobContainerFetchRequest::Ptr &request);
    // Always true; the outcome goes to the handler.
    bool deleteBlobContainer(const WABlobContainer::Ptr &container, ErrorHandler handler);
    bool deleteBlobContainer(const WABlobContainer::Ptr &container);
    // One page of a container's blobs.
    void fetchBlobsWithRequest(const WABlobFetchRequest::Ptr &request, BlobsHandler handler);
    void fetchBlobsWithRequest(const WABlobFetchRequest::Ptr &request);
    // The content of a listed blob (its own container name and name address it).
    void fetchBlobData(const WABlob::Ptr &blob, DataHandler handler);
    void fetchBlobData(const WABlob::Ptr &blob);
    // Only through a storage proxy: an unsigned GET of the address. False (and nothing
    // reported) with an account credential.
    bool fetchBlobDataFromURL(const QUrl &url, DataHandler handler);
    bool fetchBlobDataFromURL(const QUrl &url);
    void deleteBlob(const WABlob::Ptr &blob, ErrorHandler handler);
    void deleteBlob(const WABlob::Ptr &blob);

    // Queues. Names are lower-cased in every request and in what the delegate is told.
    void fetchQueuesWithRequest(const WAQueueFetchRequest::Ptr &request, QueuesHandler handler);
    void fetchQueuesWithRequest(const WAQueueFetchRequest::Ptr &request);
    void addQueueNamed(const QString &queueName, ErrorHandler handler);
    void addQueueNamed(const QString &queueName);
    void deleteQueueNamed(const QString &queueName, ErrorHandler handler);
    void deleteQueueNamed(const QString &queueName);
    // Takes one message (hidden for 60 seconds); none when the queue is empty.
    void fetchQueueMessage(const QString &queueName, QueueMessageHandler handler);
    void fetchQueueMessage(const QString &queueName);
    void fetchQueueMessagesWithRequest(const WAQueueMessageFetchRequest::Ptr &request, QueueMessagesHandler handler);
    void fetchQueueMessagesWithRequest(const WAQueueMessageFetchRequest::Ptr &request);
    // Reads without taking: the messages stay visible and carry no pop receipt.
    void peekQueueMessage(const QString &queueName, QueueMessageHandler handler);
    void peekQueueMessage(const QString &queueName);
    void peekQueueMessages(const QString &queueName, qint64 fetchCount, QueueMessagesHandler handler);
    void peekQueueMessages(const QString &queueName, qint64 fetchCount);
    // Deletes a taken message by its pop receipt.
    void deleteQueueMessage(const WAQueueMessage::Ptr &message, const QString &queueName, ErrorHandler handler);
    void deleteQueueMessage(const WAQueueMessage::Ptr &message, const QString &queueName);

    // The reader of every message read: at most 32 messages; a taking read sends the visibility
    // time-out (0 becomes 60). Failures go to `block` when `useBlockError`, else to the delegate
    // (and `block` is not called).
    void privateGetQueueMessages(const WAQueueMessageFetchRequest::Ptr &request, bool useBlockError, bool peekOnly,
                                 QueueMessagesHandler block);

    // Tables and entities (Atom over the table service).
    void fetchTables(TablesHandler handler);
    void fetchTables();
    void fetchTablesWithContinuation(const WAResultContinuation::Ptr &continuation, TablesPageHandler handler);
    void fetchTablesWithContinuation(const WAResultContinuation::Ptr &continuation);
    void createTableNamed(const QString &tableName, ErrorHandler handler);
    void createTableNamed(const QString &tableName);
    void deleteTableNamed(const QString &tableName, ErrorHandler handler);
    void deleteTableNamed(const QString &tableName);
    void fetchEntitiesWithRequest(const WATableFetchRequest::Ptr &request, EntitiesHandler handler);
    void fetchEntitiesWithRequest(const WATableFetchRequest::Ptr &request);
    // False, with the failure reported and nothing sent, when the entity lacks its keys (or,
    // for deletion, its table name).
    bool insertEntity(const WATableEntity::Ptr &entity, ErrorHandler handler);
    bool insertEntity(const WATableEntity::Ptr &entity);
    bool updateEntity(const WATableEntity::Ptr &entity, ErrorHandler handler);
    bool updateEntity(const WATableEntity::Ptr &entity);
    bool mergeEntity(const WATableEntity::Ptr &entity, ErrorHandler handler);
    bool mergeEntity(const WATableEntity::Ptr &entity);
    bool deleteEntity(const WATableEntity::Ptr &entity, ErrorHandler handler);
    bool deleteEntity(const WATableEntity::Ptr &entity);
    // The headers every table request carries.
    static void prepareTableRequest(const WACloudURLRequest::Ptr &request);

private:
    enum class EntityChange { Insert, Update, Merge, Delete };
    bool changeEntity(EntityChange change, const WATableEntity::Ptr &entity, ErrorHandler handler);
    WACloudURLRequest::Ptr tableRequest(const QString &endpoint, const QString &method,
                                        const std::optional<QByteArray> &body = std::nullopt,
                                        const QStringList &args = {}) const;
    void sendQueueRequest(const QString &method, const QString &queueName, ErrorHandler handler,
                          const std::function<void(WACloudStorageClientDelegate *)> &success);
    void singleMessage(const WAQueueMessageFetchRequest::Ptr &request, bool peekOnly, QueueMessageHandler handler);
    void messages(const WAQueueMessageFetchRequest::Ptr &request, bool peekOnly, QueueMessagesHandler handler);
    WAError putBlockBlob(const WABlob::Ptr &blob, const WABlobContainer::Ptr &container, bool useCache,
                         bool *usedCachedBlocks);
    void failToDelegate(const WACloudURLRequest::Ptr &request, const WAError &error);
    // The delegate's part of the completion rule, unless the client is gone by then.
    static void toDelegate(WACloudStorageClient *client, const std::weak_ptr<bool> &alive,
                           const WACloudURLRequest::Ptr &request, const WAError &error,
                           const std::function<void(WACloudStorageClientDelegate *)> &success);

    WAAuthenticationCredential::Ptr m_credential;
    WACloudStorageClientDelegate *m_delegate = nullptr;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
