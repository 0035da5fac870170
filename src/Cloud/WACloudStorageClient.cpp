/*
 * Client for the cloud storage service's blobs, queues and tables, built on a credential that
 * either signs each request itself or routes it through a storage proxy's shared-access-signature
 * service. Most operations come in two forms. One takes a handler and gives it the outcome; the
 * other passes a null handler, or wraps one, so the outcome goes to the delegate through
 * toDelegate, which checks a weak pointer to m_alive first. Requests are queued and completed
 * later, except for a blob with a file path: putBlockBlob sends it block by block on the calling
 * thread, records each stored block in WABlockCache so a later attempt can skip it, and commits
 * the block list last. Per-request upload reports are turned into one per-blob progress
 * notification that stays short of the whole until the service has answered.
 */
#include "WACloudStorageClient.h"

#include "AppConfig.h"
#include "Dispatch.h"
#include "NotificationCenter.h"
#include "SyncWait.h"
#include "URLEncode.h"
#include "VRDUploadProgress.h"
#include "WABlobParser.h"
#include "WABlockCache.h"
#include "WAContainerParser.h"
#include "WAQueueMessageParser.h"
#include "WAQueueParser.h"
#include "WAXMLHelper.h"
#include "WASimpleBase64.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDateTime>
#include <QTimeZone>
#include <QEventLoop>
#include <QFile>
#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>
#include "HttpTransfer.h"
#include <QRegularExpression>
#include <QThread>
#include <QUuid>

#include <algorithm>

Q_DECLARE_LOGGING_CATEGORY(lcCloud)

static const QString kProgressNotification = QStringLiteral("WACloudFileUploadProgressNotification");
static const QString kBlockProgressNotification = QStringLiteral("WABlockBlobUploadProgressNotification");

// The one host whose certificate errors may be ignored is shared by every client of the process.
// Writer and reader take the mutex.
static QMutex s_exceptionHostMutex;
static QString s_exceptionHost;

static QString newBlockId()
{
    // Every id is "blockid" followed by the 32 lower-case hex digits of a fresh UUID: 39
    // characters, so 52 after Base64. All ids of one blob are therefore the same length, as the
    // service requires, and the UUID keeps ids from repeating across attempts.
    const QString text = QStringLiteral("blockid") + QUuid::createUuid().toString(QUuid::Id128).toLower();
    return QString::fromLatin1(text.toUtf8().toBase64());
}

// The request path of a progress report's connection.
static QString reportPath(const Notification &note)
{
    // The connection travels in the notification's userInfo as a QObject. Anything that is not an
    // HttpTransfer yields an empty path.
    auto *transfer = qobject_cast<HttpTransfer *>(note.userInfo.value(QStringLiteral("connection")).value<QObject *>());
    return transfer ? transfer->request().url.path(QUrl::FullyDecoded) : QString();
}

// A blob's progress as the upload rows show it. What was handed to the socket may still be on
// its way, so the figure stays short of the whole until the service has answered for the blob.
static void postBlobProgress(const QString &path, quint64 written, quint64 size, bool answered = false,
                             QVariantMap info = {})
{
    // A twentieth of the size is held back, at least one byte. For a 1000-byte blob, 980 written
    // shows as 950 until answered. For a 20-byte blob, 1 byte is held back, so 19 at most. A
    // 1-byte or empty blob shows 0 until answered, because the size does not exceed the held-back
    // byte.
    const quint64 heldBack = qMax<quint64>(1, size / 20);
    if (!answered)
        written = size > heldBack ? qMin(written, size - heldBack) : 0;
    // info may already carry the request's own report keys. The path and the two totals overwrite
    // them, so they always describe the whole blob.
    info.insert(QStringLiteral("path"), path);
    info.insert(QStringLiteral("totalBytesWritten"), written);
    info.insert(QStringLiteral("totalBytesExpectedToWrite"), size);
    NotificationCenter::defaultCenter().post(kProgressNotification, info);
}

WACloudStorageClient::Ptr WACloudStorageClient::storageClientWithCredential(
    const WAAuthenticationCredential::Ptr &credential)
{
    return std::make_shared<WACloudStorageClient>(credential);
}

WACloudStorageClient::WACloudStorageClient(const WAAuthenticationCredential::Ptr &credential)
    : m_credential(credential)
{
}

WACloudStorageClient::~WACloudStorageClient()
{
    *m_alive = false;
}

void WACloudStorageClient::ignoreSSLErrorFor(const QString &name)
{
    QMutexLocker lock(&s_exceptionHostMutex);
    // A later call replaces the host, so only one name is kept. The host is "<name>.<domain>",
    // with the domain read from the application configuration under "storage.domain".
    s_exceptionHost = name + QLatin1Char('.') + AppConfig::instance().value(QStringLiteral("storage.domain"));
}

QString WACloudStorageClient::certificateExceptionHost()
{
    QMutexLocker lock(&s_exceptionHostMutex);
    return s_exceptionHost;
}

QString WACloudStorageClient::md5Content(const QByteArray &data)
{
    // Lower-case hex of the MD5 digest, always 32 characters. This is the form the block cache's
    // blob keys and entry lines must have to be read back.
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex()).toLower();
}

static WAError noRequestError(const QString &endpoint)
{
    // Given when the credential could not build a request for an endpoint: code -1 in the storage
    // error domain, with the endpoint in the detail text.
    return WAError(WACloudStorageErrorDomain, -1, QStringLiteral("Service URL could not be created"),
                   QStringLiteral("endpoint %1").arg(endpoint));
}

// Path prefix of the storage proxy's shared-access-signature service. Every proxy endpoint below
// starts with it.
static const QString kSasService = QStringLiteral("/SharedAccessSignatureService");
// What the storage service answers a stored blob, block, block list or new container.
constexpr qint64 kCreated = 201;

// "/container/name" of a blob as it goes in a request URL; the "/" of folder-like names stay.
static QString blobPath(const QString &containerName, const QString &blobName)
{
    return QLatin1Char('/') + URLEncode::URLEncode(containerName) + QLatin1Char('/') + URLEncode::URLEncodePath(blobName);
}

// A blob name with a "." or ".." segment would address another blob once the path is
// normalised on the way (by a proxy or the service): such a name is refused.
static WAError refusedBlobName(const QString &name)
{
    // Only whole segments count. "a/./b" and "../x" are refused; "a..b", "a/.b" and an empty name
    // pass.
    const QStringList segments = name.split(QLatin1Char('/'));
    const bool dots = std::any_of(segments.cbegin(), segments.cend(), [](const QString &segment) {
        return segment == QLatin1String(".") || segment == QLatin1String("..");
    });
    if (!dots)
        return WAError();
    return WAError(WACloudStorageErrorDomain, -1,
                   QStringLiteral("The blob name \"%1\" has a \".\" or \"..\" segment and cannot be stored").arg(name));
}

// Metadata goes in request headers: a name must be an identifier and a value printable ASCII
// (blanks around it are dropped: the service reads header values trimmed).
static WAError refusedMetadata(const QVariantMap &metadata)
{
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    for (auto it = metadata.cbegin(); it != metadata.cend(); ++it) {
        // The value is trimmed before the check, so leading or trailing blanks never cause a
        // refusal.
        const QString value = it.value().toString().trimmed();
        const bool printable = std::all_of(value.cbegin(), value.cend(),
                                           [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7f; });
        // Example: the name "max-age" is refused for its "-". A value holding a tab or "é" is
        // refused for a character outside 0x20..0x7e. An empty map passes.
        if (!identifier.match(it.key()).hasMatch() || !printable) {
            return WAError(WACloudStorageErrorDomain, -1,
                           QStringLiteral("The metadata \"%1\" cannot go in a request header: its name must be an "
                                          "identifier and its value printable ASCII")
                               .arg(it.key()));
        }
    }
    return WAError();
}

// "/container/name" of a blob, as its progress reports name it.
static QString containerPathOf(const WABlob::Ptr &blob, const WABlobContainer::Ptr &container)
{
    // The container name is lower-cased and the blob name is left as it is. The same blob under a
    // container name in another case therefore gives the same path and the same cache key.
    return QStringLiteral("/%1/%2").arg(container->name().toLower(), blob->name());
}

// The block cache's key of a blob.
static QString blobKey(const WABlob::Ptr &blob, const WABlobContainer::Ptr &container)
{
    // MD5 of "/container/name", so a blob uploaded again under the same container and name finds
    // the entries of its earlier attempt.
    return WACloudStorageClient::md5Content(containerPathOf(blob, container).toUtf8());
}

// Asks the storage proxy for a container's address and shared access signature.
static void withSharedAccessContainer(const WAAuthenticationCredential::Ptr &credential, const QString &escapedName,
                                      std::function<void(const WACloudURLRequest::Ptr &request,
                                                         const WABlobContainer::Ptr &container, const WAError &error)>
                                          done)
{
    // escapedName must already be URL-encoded; it goes into the path as given.
    const QString endpoint = kSasService + QStringLiteral("/container/") + escapedName;
    auto request = credential->authenticatedRequestWithEndpoint(endpoint, QStringLiteral("blob"));
    // Without a request, done is still called, through Dispatch::async_main instead of before this
    // returns. Callers thus get one later outcome either way.
    if (!request) {
        Dispatch::async_main([done, endpoint] { done(nullptr, nullptr, noRequestError(endpoint)); });
        return;
    }
    request->fetchXMLWithCompletionHandler(
        [done, escapedName](const WACloudURLRequest::Ptr &request, xmlDocPtr document, const WAError &error) {
            if (error) {
                done(request, nullptr, error);
                return;
            }
            // A reply that parses but yields no container becomes an error, so done never receives
            // a null container without an error.
            WABlobContainer::Ptr container = WAContainerParser::retrieveContainerWithSharedAccessSigniture(document);
            if (!container) {
                done(request, nullptr,
                     WAError(WACloudStorageErrorDomain, -1, QStringLiteral("The proxy gave no container address"),
                             QStringLiteral("container %1").arg(escapedName)));
                return;
            }
            done(request, container, WAError());
        });
}

// The address of a blob in a container given by the proxy: "<container>/<name>?<signature>".
static QUrl sharedAccessBlobURL(const WABlobContainer::Ptr &container, const QString &blobName)
{
    // Example: container URL ".../photos", name "a b.jpg" and signature S give
    // ".../photos/a%20b.jpg?S". The signature is appended verbatim.
    return QUrl(container->URL().toString(QUrl::FullyEncoded) + QLatin1Char('/') + URLEncode::URLEncode(blobName)
                    + QLatin1Char('?') + container->sharedAccessSigniture(),
                QUrl::TolerantMode);
}

void WACloudStorageClient::failToDelegate(const WACloudURLRequest::Ptr &request, const WAError &error)
{
    // Nothing happens without a delegate. request may be null for failures found before anything
    // was sent.
    if (m_delegate)
        m_delegate->storageClientDidFailRequest(this, request, error);
}

void WACloudStorageClient::fetchBlobContainerNamed(const QString &name, ContainerHandler handler)
{
    // Through the proxy, the listing asks only for container names starting with the lower-cased
    // name. Directly, the account's container listing with metadata is fetched and searched here.
    const bool proxy = m_credential->usesProxy();
    const QString endpoint = proxy ? kSasService + QStringLiteral("/containers?containerPrefix=") + URLEncode::URLEncode(name.toLower())
                                   : QStringLiteral("?comp=list&include=metadata");
    auto request = m_credential->authenticatedRequestWithEndpoint(
        endpoint, QStringLiteral("blob"), {QStringLiteral("x-ms-blob-type"), QStringLiteral("BlockBlob")});
    if (!request) {
        Dispatch::async_main([handler, endpoint] { handler(nullptr, noRequestError(endpoint)); });
        return;
    }
    const QString wanted = name.toLower();
    request->fetchXMLWithCompletionHandler(
        [handler, wanted, proxy](const WACloudURLRequest::Ptr &, xmlDocPtr document, const WAError &error) {
            if (error) {
                handler(nullptr, error);
                return;
            }
            const QList<WABlobContainer::Ptr> containers = proxy ? WAContainerParser::loadContainersForProxy(document)
                                                                 : WAContainerParser::loadContainers(document);
            // Only an exact match with the lower-cased name counts, since a prefix listing may
            // return longer names. When none matches, the handler gets a null container and no
            // error, so "not found" is not a failure.
            for (const WABlobContainer::Ptr &container : containers) {
                if (container->name() == wanted) {
                    handler(container, WAError());
                    return;
                }
            }
            handler(nullptr, WAError());
        });
}

// Delegate form: a missing container reaches storageClientDidFetchBlobContainer as null, and only
// errors go to storageClientDidFailRequest.
void WACloudStorageClient::fetchBlobContainerNamed(const QString &name)
{
    std::weak_ptr<bool> alive = m_alive;
    fetchBlobContainerNamed(name, [this, alive](const WABlobContainer::Ptr &container, const WAError &error) {
        if (alive.expired() || !m_delegate)
            return;
        if (error)
            failToDelegate(nullptr, error);
        else
            m_delegate->storageClientDidFetchBlobContainer(this, container);
    });
}

bool WACloudStorageClient::addBlobContainer(const WABlobContainer::Ptr &container, ErrorHandler handler)
{
    // Refused metadata never reaches the network. The handler still runs later through
    // Dispatch::async_main, and the return value stays true.
    if (const WAError refused = refusedMetadata(container->metadata())) {
        Dispatch::async_main([handler, refused] { handler(refused); });
        return true;
    }
    const QString escapedName = URLEncode::URLEncode(container->name().toLower());
    // Example for a public container "Photos" that may be created: through the proxy
    // ".../container/photos?createIfNotExists=true&isPublic=true"; directly
    // "/photos?restype=container", with public access given by the header below.
    const QString endpoint = m_credential->usesProxy()
        ? kSasService
            + QStringLiteral("/container/%1?createIfNotExists=%2&isPublic=%3")
                  .arg(escapedName, container->createIfNotExists() ? QStringLiteral("true") : QStringLiteral("false"),
                       container->isPublic() ? QStringLiteral("true") : QStringLiteral("false"))
        : QStringLiteral("/%1?restype=container").arg(escapedName);
    QStringList args;
    // The public-access header is sent only on the direct path; the proxy learns it from the
    // isPublic query instead.
    if (container->isPublic() && !m_credential->usesProxy())
        args << QStringLiteral("x-ms-blob-public-access") << QStringLiteral("blob");
    auto request = m_credential->authenticatedRequestWithEndpoint(endpoint, QStringLiteral("blob"),
                                                                  QStringLiteral("PUT"), QByteArray(), QString(),
                                                                  container->metadata(), args);
    if (!request) {
        Dispatch::async_main([handler, endpoint] { handler(noRequestError(endpoint)); });
        return true;
    }
    // Only the direct create is held to the 201 the service answers a new container; the proxy's
    // reply status is left to the request's own handling.
    if (!m_credential->usesProxy())
        request->setExpectedStatusCode(kCreated);
    request->fetchXMLWithCompletionHandler(
        [handler](const WACloudURLRequest::Ptr &, xmlDocPtr, const WAError &error) { handler(error); });
    // Every path returns true; each failure reaches the handler instead.
    return true;
}

bool WACloudStorageClient::addBlobContainer(const WABlobContainer::Ptr &container)
{
    std::weak_ptr<bool> alive = m_alive;
    return addBlobContainer(container, [this, alive, container](const WAError &error) {
        if (alive.expired() || !m_delegate)
            return;
        if (error)
            failToDelegate(nullptr, error);
        else
            m_delegate->storageClientDidAddBlobContainer(this, container);
    });
}

// Sends a one-request blob, reporting its progress as the blob's.
static void sendWithProgress(const WACloudURLRequest::Ptr &request, const QString &blobName,
                             WACloudStorageClient::ErrorHandler handler)
{
    request->setExpectedStatusCode(kCreated);
    // The observer is registered for this request as sender and filtered again by the blob name at
    // the end of the reported path. Its token is removed when the request completes, whether it
    // succeeded or not, so no observer outlives the upload.
    const quint64 token = NotificationCenter::defaultCenter().addObserver(
        request.get(), kBlockProgressNotification, [blobName](const Notification &note) {
            const QString urlPath = reportPath(note);
            if (!urlPath.endsWith(blobName))
                return;
            QVariantMap info = note.userInfo;
            info.remove(QStringLiteral("connection"));
            postBlobProgress(urlPath, VRDUploadProgress::totalBytesWritten(info),
                             VRDUploadProgress::totalBytesExpectedToWrite(info), false, info);
        });
    request->fetchNoResponseWithCompletionHandler([handler, token](const WACloudURLRequest::Ptr &request,
                                                                   const WAError &error) {
        NotificationCenter::defaultCenter().removeObserver(token);
        if (!error) {
            // On success the full body size is posted as answered, so the row reaches the whole. A
            // failure posts no further progress.
            const quint64 size = quint64(request->HTTPBody().size());
            postBlobProgress(request->url().path(QUrl::FullyDecoded), size, size, true);
        }
        handler(error);
    });
}

void WACloudStorageClient::addBlob(const WABlob::Ptr &blob, const WABlobContainer::Ptr &container,
                                   ErrorHandler handler)
{
    // The name is checked first and metadata only when the name passes, so the first refusal found
    // is the one reported.
    WAError refused = refusedBlobName(blob->name());
    if (!refused)
        refused = refusedMetadata(blob->metadata());
    if (refused) {
        // Where the outcome of the blob's requests would go: the calling thread for blocks.
        if (blob->filePath().isEmpty())
            Dispatch::async_main([handler, refused] { handler(refused); });
        else
            handler(refused);
        return;
    }
    // A blob with a file path is sent as blocks on the calling thread, and this call returns only
    // after the handler has run.
    if (!blob->filePath().isEmpty()) {
        bool usedCachedBlocks = false;
        WAError error = putBlockBlob(blob, container, true, &usedCachedBlocks);
        // A cached block id the service no longer holds for this blob makes it refuse the list;
        // one more pass, without those entries, sends every block.
        if (error && usedCachedBlocks && error.code() == 400) {
            qCInfo(lcCloud).noquote() << "Block list refused; sending every block of" << blob->name() << "again";
            // The blob's cached entries are deleted before the second pass, so no later attempt
            // can reuse them either. That pass reads no cache anyway, because useCache is false.
            WABlockCache::remove(blobKey(blob, container));
            error = putBlockBlob(blob, container, false, &usedCachedBlocks);
        }
        handler(error);
        return;
    }

    if (m_credential->usesProxy()) {
        // The proxy hands out the container's signature; the blob goes straight to storage.
        withSharedAccessContainer(m_credential, URLEncode::URLEncode(container->name().toLower()),
                                  [handler, blob](const WACloudURLRequest::Ptr &, const WABlobContainer::Ptr &shared,
                                                  const WAError &error) {
                                      if (error) {
                                          handler(error);
                                          return;
                                      }
                                      // The signed address carries its own authorization, so a
                                      // plain request is built instead of asking the credential to
                                      // sign one.
                                      auto request = WACloudURLRequest::requestWithURL(
                                          sharedAccessBlobURL(shared, blob->name()));
                                      request->setHttpMethod(QStringLiteral("PUT"));
                                      if (!blob->contentType().isEmpty())
                                          request->setValue(blob->contentType().toUtf8(), "Content-Type");
                                      request->setValue("BlockBlob", "x-ms-blob-type");
                                      request->setHTTPBody(blob->contentData());
                                      sendWithProgress(request, blob->name(), handler);
                                  });
        return;
    }
    // Direct path: the credential builds and signs a PUT of the whole content with its type, its
    // metadata and the block-blob header.
    const QString path = blobPath(container->name().toLower(), blob->name());
    auto request = m_credential->authenticatedRequestWithEndpoint(
        path, QStringLiteral("blob"), QStringLiteral("PUT"), blob->contentData(), blob->contentType(),
        blob->metadata(), {QStringLiteral("x-ms-blob-type"), QStringLiteral("BlockBlob")});
    if (!request) {
        Dispatch::async_main([handler, path] { handler(noRequestError(path)); });
        return;
    }
    sendWithProgress(request, blob->name(), handler);
}

void WACloudStorageClient::addBlob(const WABlob::Ptr &blob, const WABlobContainer::Ptr &container)
{
    std::weak_ptr<bool> alive = m_alive;
    addBlob(blob, container, [this, alive, blob, container](const WAError &error) {
        if (alive.expired() || !m_delegate)
            return;
        if (error)
            failToDelegate(nullptr, error);
        else
            m_delegate->storageClientDidAddBlob(this, blob, container);
    });
}

// One request sent from a thread that waits for it later; the wait keeps that thread's event
// loop running (on the main thread that is what completes the request). The request's
// transfer time-out bounds the wait; the application's quit ends it with an error.
class SentRequest
{
public:
    // The request is sent here. Its completion handler holds its own copy of the shared State, so
    // it may run after this SentRequest is gone.
    explicit SentRequest(const WACloudURLRequest::Ptr &request)
    {
        request->fetchNoResponseWithCompletionHandler([state = m_state](const WACloudURLRequest::Ptr &,
                                                                        const WAError &error) {
            state->error = error;
            state->wait.finish();
        });
    }

    WAError wait() const
    {
        // Any outcome of the wait other than Finished is reported as the application quitting.
        if (m_state->wait.wait() != SyncWait::Finished)
            return WAError(WACloudStorageErrorDomain, -1, QStringLiteral("the application is quitting"));
        return m_state->error;
    }

private:
    struct State
    {
        SyncWait wait;
        WAError error;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// The network layer lets go of a sent body when it deletes the reply, just after the request
// completed. Waiting for that lets every block of an upload reuse one buffer, so no more than
// one block of the file is ever in memory. False when it is still held after the wait.
static bool waitUntilOnlyCopy(const QByteArray &data)
{
    // Polls every 100 µs for at most 2000 ms. sendPostedEvents runs only DeferredDelete events, so
    // no other queued work runs inside this wait.
    const QDeadlineTimer deadline(2000);
    while (!data.isDetached()) {
        if (deadline.hasExpired())
            return false;
        // On the main thread the pending deletion is ours to run.
        if (QThread::currentThread() == QCoreApplication::instance()->thread())
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::usleep(100);
    }
    return true;
}

WAError WACloudStorageClient::putBlockBlob(const WABlob::Ptr &blob, const WABlobContainer::Ptr &container,
                                           bool useCache, bool *usedCachedBlocks)
{
    *usedCachedBlocks = false;
    const QString containerPath = containerPathOf(blob, container);
    const QString blobEndpoint = blobPath(container->name().toLower(), blob->name());
    // The cache key, the progress path and the request path are all derived from the same
    // lower-cased container name and the same blob name.
    const QString key = blobKey(blob, container);
    QFile file(blob->filePath());
    // A file that cannot be read must not become an empty blob.
    if (!file.open(QIODevice::ReadOnly)) {
        return WAError(WACloudStorageErrorDomain, -1, QStringLiteral("File could not be opened for upload"),
                       QStringLiteral("%1: %2").arg(blob->filePath(), file.errorString()));
    }
    const qint64 size = file.size();
    QStringList blockIds;
    WAError error;
    qint64 offset = 0;
    const QString blobName = blob->name();
    const QStringList blobTypeHeader{QStringLiteral("x-ms-blob-type"), QStringLiteral("BlockBlob")};
    // Stale cache files go first. The old settings file is taken over here too, before this blob's
    // entries are read.
    WABlockCache::dropAbandoned();
    // Without entries of an earlier attempt no block can be skipped, so a block's digest is
    // only needed for its cache entry and is made while the block is on its way.
    const QHash<QString, QString> cached = useCache ? WABlockCache::entries(key) : QHash<QString, QString>();
    // touch comes after the read and marks this blob's file as recent, so a long upload is not
    // dropped as abandoned by a later attempt of another blob.
    WABlockCache::touch(key);

    QByteArray block;
    while (offset < size) {
        // Example: a file of two and a half block sizes goes as two full blocks and a last
        // half-size one. An empty file sends no block and commits an empty list, which gives an
        // empty blob.
        const qint64 length = qMin(kBlockSize, size - offset);
        // The first block, or a buffer still shared after the wait, gets a fresh allocation.
        // Otherwise the previous block's buffer is reused, and resize cuts it down for a shorter
        // last block.
        if (block.isNull() || !waitUntilOnlyCopy(block))
            block = QByteArray(length, Qt::Uninitialized);
        block.resize(length);
        // Each block is read at its own offset, and a failed seek counts as a short read.
        const qint64 got = file.seek(offset) ? file.read(block.data(), length) : -1;
        if (got != length) {
            // Short read: the file shrank or failed; committing would store a cut blob.
            error = WAError(WACloudStorageErrorDomain, -1, QStringLiteral("File changed or failed while read for upload"),
                            QStringLiteral("%1 at offset %2: %3").arg(blob->filePath()).arg(offset).arg(file.errorString()));
            break;
        }
        QString md5;
        // A digest is made before sending only when an earlier attempt left entries. A block whose
        // MD5 has a cached id is not sent again; its id goes into the list in order and its bytes
        // count as progress.
        if (!cached.isEmpty()) {
            md5 = md5Content(block);
            const QString cachedId = cached.value(md5);
            if (!cachedId.isEmpty()) {
                *usedCachedBlocks = true;
                blockIds << cachedId;
                offset += length;
                postBlobProgress(containerPath, offset, size);
                continue;
            }
        }
        // A block missing from the cache gets a fresh id, so one id never names two contents.
        const QString blockId = newBlockId();
        blockIds << blockId;
        // A Base64 id may contain "+", "/" and "=", so it is URL-encoded in the query.
        const QString endpoint = blobEndpoint + QStringLiteral("?comp=block&blockid=") + URLEncode::URLEncode(blockId);
        auto request = m_credential->authenticatedRequestWithEndpoint(endpoint, QStringLiteral("blob"),
                                                                      QStringLiteral("PUT"), block,
                                                                      blob->contentType(), blob->metadata(),
                                                                      blobTypeHeader);
        if (!request) {
            error = noRequestError(endpoint);
            break;
        }
        request->setExpectedStatusCode(kCreated);
        const qint64 blockOffset = offset;
        // A block's progress is its offset plus the bytes written by this request, measured
        // against the whole file. With blocks of 4 units, 1 unit written of the third block shows
        // as 9.
        const quint64 token = NotificationCenter::defaultCenter().addObserver(
            request.get(), kBlockProgressNotification, [blobName, blockOffset, size](const Notification &note) {
                const QString urlPath = reportPath(note);
                if (!urlPath.endsWith(blobName))
                    return;
                const quint64 written = note.userInfo.value(QStringLiteral("totalBytesWritten")).toULongLong();
                postBlobProgress(urlPath, quint64(blockOffset) + written, size);
            });
        // The block is handed to the network here. Dropping the local request right after leaves
        // the network layer as the block's only other holder, which waitUntilOnlyCopy at the next
        // block depends on.
        const SentRequest sent(request);
        request.reset();
        if (md5.isEmpty())
            md5 = md5Content(block); // while the block is on its way
        // Blocks go one at a time: the next one is read only after this one has been answered.
        error = sent.wait();
        NotificationCenter::defaultCenter().removeObserver(token);
        if (error)
            break;
        // Before the next block goes out: a resume after a kill skips this one.
        WABlockCache::add(key, md5, blockId);
        offset += length;
    }
    file.close();
    if (error)
        return error; // stored blocks stay cached for the next attempt

    // Ids go into the list in file order, cached and new alike. The list is reached only when
    // every block was stored or found in the cache, since each failure breaks out of the loop
    // above.
    QByteArray list = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<BlockList>";
    for (const QString &id : std::as_const(blockIds))
        list += "<Latest>" + id.toUtf8() + "</Latest>";
    list += "</BlockList>";
    const QString endpoint = blobEndpoint + QStringLiteral("?comp=blocklist");
    // The commit carries the blob's content type and metadata, but not the blob-type header the
    // blocks were sent with.
    auto request = m_credential->authenticatedRequestWithEndpoint(endpoint, QStringLiteral("blob"), QStringLiteral("PUT"),
                                                                  list, blob->contentType(), blob->metadata());
    if (!request)
        return noRequestError(endpoint);
    request->setExpectedStatusCode(kCreated);
    const WAError listError = SentRequest(request).wait();
    // A list that failed or whose answer was lost is sent again with the same blocks.
    if (listError)
        return listError;
    // Only a committed list clears the blob's entries. Progress is then posted as answered at the
    // full size, so the row completes.
    WABlockCache::remove(key);
    postBlobProgress(containerPath, quint64(size), size, true);
    return WAError();
}

void WACloudStorageClient::addMessageToQueue(const QString &message, const QString &queueName, ErrorHandler handler)
{
    QString escaped = message;
    // "&" is replaced first so the entities added after it are not escaped again: "a<b" becomes
    // "a&lt;b", not "a&amp;lt;b".
    escaped.replace(QLatin1String("&"), QLatin1String("&amp;"));
    escaped.replace(QLatin1String("\""), QLatin1String("&quot;"));
    escaped.replace(QLatin1String("'"), QLatin1String("&#39;"));
    escaped.replace(QLatin1String(">"), QLatin1String("&gt;"));
    escaped.replace(QLatin1String("<"), QLatin1String("&lt;"));
    // The escaped text is Base64-encoded as UTF-8, so the message body holds only Base64
    // characters inside MessageText.
    const QByteArray body = "<QueueMessage><MessageText>"
        + WASimpleBase64::stringWithBase64EncodedData(escaped.toUtf8()).toLatin1() + "</MessageText></QueueMessage>";
    const QString endpoint = QStringLiteral("/%1/messages").arg(URLEncode::URLEncode(queueName));
    auto request = m_credential->authenticatedRequestWithEndpoint(endpoint, QStringLiteral("queue"),
                                                                  QStringLiteral("POST"), body,
                                                                  QStringLiteral("text/xml"));
    if (!request) {
        Dispatch::async_main([handler, endpoint] { handler(noRequestError(endpoint)); });
        return;
    }
    request->fetchNoResponseWithCompletionHandler(
        [handler](const WACloudURLRequest::Ptr &, const WAError &error) { handler(error); });
}

void WACloudStorageClient::addMessageToQueue(const QString &message, const QString &queueName)
{
    std::weak_ptr<bool> alive = m_alive;
    addMessageToQueue(message, queueName, [this, alive, message, queueName](const WAError &error) {
        if (alive.expired() || !m_delegate)
            return;
        if (error)
            failToDelegate(nullptr, error);
        else
            m_delegate->storageClientDidAddMessageToQueue(this, message, queueName);
    });
}

// The common end of every delegate-form callback. It does nothing when the client is gone or has
// no delegate, passes an error to storageClientDidFailRequest with the request, and otherwise runs
// success. Callers pass a null success only on paths where error is set.
void WACloudStorageClient::toDelegate(WACloudStorageClient *client, const std::weak_ptr<bool> &alive,
                                      const WACloudURLRequest::Ptr &request, const WAError &error,
                                      const std::function<void(WACloudStorageClientDelegate *)> &success)
{
    if (alive.expired() || !client->m_delegate)
        return;
    if (error)
        client->m_delegate->storageClientDidFailRequest(client, request, error);
    else
        success(client->m_delegate);
}

// Queues a request for its XML reply; without a request (no service URL) `done` gets the error.
static void sendXML(const WACloudURLRequest::Ptr &request, const QString &endpoint,
                    WACloudURLRequest::XMLHandler done)
{
    if (!request) {
        Dispatch::async_main([done, endpoint] { done(nullptr, nullptr, noRequestError(endpoint)); });
        return;
    }
    request->fetchXMLWithCompletionHandler(std::move(done));
}

// Same as sendXML, for a reply taken as raw bytes.
static void sendData(const WACloudURLRequest::Ptr &request, const QString &endpoint,
                     WACloudURLRequest::DataHandler done)
{
    if (!request) {
        Dispatch::async_main([done, endpoint] { done(nullptr, QByteArray(), noRequestError(endpoint)); });
        return;
    }
    request->fetchDataWithCompletionHandler(std::move(done));
}

// "&prefix=", "&maxresults=", "&marker=" of a container or queue listing, each when given.
static QString listingOptions(const QString &prefix, quint64 maxResult,
                              const WAResultContinuation::Ptr &continuation)
{
    // Example: prefix "img", no limit and marker "M2" give "&prefix=img&marker=M2". With none of
    // the three given, the text is empty.
    QString options;
    if (!prefix.isEmpty())
        options += QStringLiteral("&prefix=") + URLEncode::URLEncode(prefix);
    if (maxResult)
        options += QStringLiteral("&maxresults=%1").arg(maxResult);
    if (continuation && !continuation->nextMarker().isEmpty())
        options += QStringLiteral("&marker=") + URLEncode::URLEncode(continuation->nextMarker());
    return options;
}

// A bodiless request signed with length "0" says so on the wire too, else the service signs
// the missing header as "" and refuses the signature.
static WACloudURLRequest::Ptr withZeroLength(const WACloudURLRequest::Ptr &request)
{
    if (request)
        request->setValue("0", "Content-Length");
    return request;
}

// Listings send the block-blob header as the credential's extra header pair, like the upload
// requests.
static const QStringList kBlockBlobHeader{QStringLiteral("x-ms-blob-type"), QStringLiteral("BlockBlob")};

void WACloudStorageClient::fetchBlobContainersWithRequest(const WABlobContainerFetchRequest::Ptr &fetchRequest,
                                                          ContainersHandler handler)
{
    const bool proxy = m_credential->usesProxy();
    QString endpoint;
    // Directly, the listing pages with prefix, maxresults and marker. Through the proxy only the
    // prefix is sent, so maxResult and the continuation go unused there.
    if (!proxy) {
        endpoint = QStringLiteral("?comp=list&include=metadata")
            + listingOptions(fetchRequest->prefix, fetchRequest->maxResult, fetchRequest->resultContinuation);
    } else {
        endpoint = kSasService + QStringLiteral("/containers");
        if (!fetchRequest->prefix.isEmpty())
            endpoint += QStringLiteral("?containerPrefix=") + URLEncode::URLEncode(fetchRequest->prefix);
    }
    auto request = m_credential->authenticatedRequestWithEndpoint(endpoint, QStringLiteral("blob"), kBlockBlobHeader);
    sendXML(request, endpoint,
            [this, alive = std::weak_ptr<bool>(m_alive), handler, proxy](const WACloudURLRequest::Ptr &request,
                                                                          xmlDocPtr document, const WAError &error) {
                QList<WABlobContainer::Ptr> containers;
                WAResultContinuation::Ptr continuation;
                // On error, the list and the continuation stay empty. Otherwise the continuation
                // is built from the reply's marker and tagged as a container continuation.
                if (!error) {
                    containers = proxy ? WAContainerParser::loadContainersForProxy(document)
                                       : WAContainerParser::loadContainers(document);
                    continuation = WAResultContinuation::initWithContainerMarker(
                        WAContainerParser::retrieveMarker(document), WAResultContinuation::Container);
                }
                // A given handler receives the outcome even if the client was destroyed in the
                // meantime; only the delegate path checks alive.
                if (handler) {
                    handler(containers, continuation, error);
                    return;
                }
                toDelegate(this, alive, request, error, [&](WACloudStorageClientDelegate *delegate) {
                    delegate->storageClientDidFetchBlobContainers(this, containers, continuation);
                });
            });
}

void WACloudStorageClient::fetchBlobContainersWithRequest(const WABlobContainerFetchRequest::Ptr &request)
{
    fetchBlobContainersWithRequest(request, nullptr);
}

bool WACloudStorageClient::deleteBlobContainer(const WABlobContainer::Ptr &container, ErrorHandler handler)
{
    const QString escapedName = URLEncode::URLEncode(container->name().toLower());
    // Example for "Photos": through the proxy ".../container/photos"; directly
    // "/photos?restype=container". The DELETE body is empty and has a zero Content-Length.
    const QString endpoint = m_credential->usesProxy() ? kSasService + QStringLiteral("/container/") + escapedName
                                                       : QStringLiteral("/%1?restype=container").arg(escapedName);
    auto request = withZeroLength(m_credential->authenticatedRequestWithEndpoint(
        endpoint, QStringLiteral("blob"), QStringLiteral("DELETE"), QByteArray(), QString()));
    const QString name = container->name();
    sendXML(request, endpoint,
            [this, alive = std::weak_ptr<bool>(m_alive), handler, name](const WACloudURLRequest::Ptr &request,
                                                                         xmlDocPtr, const WAError &error) {
                if (handler) {
                    handler(error);
                    return;
                }
                toDelegate(this, alive, request, error, [&](WACloudStorageClientDelegate *delegate) {
                    delegate->storageClientDidDeleteBlobContainerNamed(this, name);
                });
            });
    // Every path returns true; failures reach the handler or the delegate.
    return true;
}

bool WACloudStorageClient::deleteBlobContainer(const WABlobContainer::Ptr &container)
{
    return deleteBlobContainer(container, nullptr);
}

void WACloudStorageClient::fetchBlobsWithRequest(const WABlobFetchRequest::Ptr &fetchRequest, BlobsHandler handler)
{
    const WABlobContainer::Ptr container = fetchRequest->container();
    const QString escapedName = URLEncode::URLEncode(container->name().toLower());
    const bool proxy = m_credential->usesProxy();
    QString endpoint;
    // The proxy gets useFlatBlobListing=true only for a flat listing. Directly, a non-flat listing
    // adds the delimiter "/", so names below a "/" are grouped by the service rather than listed
    // one by one.
    if (proxy) {
        endpoint = kSasService + QStringLiteral("/blob?containerName=") + escapedName;
        if (fetchRequest->useFlatListing)
            endpoint += QStringLiteral("&useFlatBlobListing=true");
        if (!fetchRequest->prefix.isEmpty())
            endpoint += QStringLiteral("&blobPrefix=") + URLEncode::URLEncode(fetchRequest->prefix);
    } else {
        endpoint = QStringLiteral("/%1?comp=list&restype=container&include=metadata").arg(escapedName);
        if (fetchRequest->maxResult)
            endpoint += QStringLiteral("&maxresults=%1").arg(fetchRequest->maxResult);
        if (!fetchRequest->useFlatListing)
            endpoint += QStringLiteral("&delimiter=") + URLEncode::URLEncode(QStringLiteral("/"));
        if (!fetchRequest->prefix.isEmpty())
            endpoint += QStringLiteral("&prefix=") + URLEncode::URLEncode(fetchRequest->prefix);
        if (fetchRequest->resultContinuation && !fetchRequest->resultContinuation->nextMarker().isEmpty())
            endpoint += QStringLiteral("&marker=") + URLEncode::URLEncode(fetchRequest->resultContinuation->nextMarker());
    }
    auto request = m_credential->authenticatedRequestWithEndpoint(endpoint, QStringLiteral("blob"), kBlockBlobHeader);
    sendXML(request, endpoint,
            [this, alive = std::weak_ptr<bool>(m_alive), handler, container,
             proxy](const WACloudURLRequest::Ptr &request, xmlDocPtr document, const WAError &error) {
                QList<WABlob::Ptr> blobs;
                WAResultContinuation::Ptr continuation;
                if (!error) {
                    blobs = proxy ? WABlobParser::loadBlobsForProxy(document, container->name())
                                  : WABlobParser::loadBlobs(document, container->name());
                    // Blob listings tag their continuation as a marker, unlike container listings.
                    continuation = WAResultContinuation::initWithContainerMarker(
                        WAContainerParser::retrieveMarker(document), WAResultContinuation::Marker);
                }
                if (handler) {
                    handler(blobs, continuation, error);
                    return;
                }
                toDelegate(this, alive, request, error, [&](WACloudStorageClientDelegate *delegate) {
                    delegate->storageClientDidFetchBlobs(this, blobs, container, continuation);
                });
            });
}

void WACloudStorageClient::fetchBlobsWithRequest(const WABlobFetchRequest::Ptr &request)
{
    fetchBlobsWithRequest(request, nullptr);
}

void WACloudStorageClient::fetchBlobData(const WABlob::Ptr &blob, DataHandler handler)
{
    // One completion is shared by every path below, refusals included, so the handler and delegate
    // forms behave alike on each path.
    WACloudURLRequest::DataHandler done = [this, alive = std::weak_ptr<bool>(m_alive), handler,
                                           blob](const WACloudURLRequest::Ptr &request, const QByteArray &data,
                                                 const WAError &error) {
        if (handler) {
            handler(data, error);
            return;
        }
        toDelegate(this, alive, request, error, [&](WACloudStorageClientDelegate *delegate) {
            delegate->storageClientDidFetchBlobData(this, data, blob);
        });
    };
    // A refused name is reported later with no request and no data, and nothing is sent.
    if (const WAError refused = refusedBlobName(blob->name())) {
        Dispatch::async_main([done, refused] { done(nullptr, QByteArray(), refused); });
        return;
    }
    if (!m_credential->usesProxy()) {
        // blob->containerName() is used as it is, without lower-casing.
        const QString endpoint = blobPath(blob->containerName(), blob->name());
        sendData(m_credential->authenticatedRequestWithEndpoint(endpoint, QStringLiteral("blob")), endpoint, done);
        return;
    }
    // The proxy's listing of that name gives the blob's signed address.
    const QString endpoint = kSasService
        + QStringLiteral("/blob?containerName=%1&blobPrefix=%2")
              .arg(URLEncode::URLEncode(blob->containerName()), URLEncode::URLEncode(blob->name()));
    sendXML(m_credential->authenticatedRequestWithEndpoint(endpoint, QStringLiteral("blob")), endpoint,
            [blob, done](const WACloudURLRequest::Ptr &request, xmlDocPtr document, const WAError &error) {
                if (error) {
                    done(request, QByteArray(), error);
                    return;
                }
                QUrl address;
                // Only an exact name match counts: the prefix listing for "a.jpg" may also return
                // "a.jpg.bak".
                for (const WABlob::Ptr &listed : WABlobParser::loadBlobsForProxy(document, blob->containerName())) {
                    if (listed->name() == blob->name()) {
                        address = listed->URL();
                        break;
                    }
                }
                if (address.isEmpty()) {
                    done(request, QByteArray(),
                         WAError(WACloudStorageErrorDomain, -1, QStringLiteral("The proxy listed no such blob"),
                                 QStringLiteral("blob %1").arg(blob->name())));
                    return;
                }
                // The listed URL is fetched with a plain request, and its reply goes to done
                // directly.
                WACloudURLRequest::requestWithURL(address)->fetchDataWithCompletionHandler(done);
            });
}

void WACloudStorageClient::fetchBlobData(const WABlob::Ptr &blob)
{
    fetchBlobData(blob, nullptr);
}

bool WACloudStorageClient::fetchBlobDataFromURL(const QUrl &url, DataHandler handler)
{
    // Works only with a proxy. Otherwise it returns false, sends nothing and never calls the
    // handler.
    if (!m_credential->usesProxy())
        return false;
    sendData(WACloudURLRequest::requestWithURL(url), url.toString(),
             [this, alive = std::weak_ptr<bool>(m_alive), handler, url](const WACloudURLRequest::Ptr &request,
                                                                         const QByteArray &data, const WAError &error) {
                 if (handler) {
                     handler(data, error);
                     return;
                 }
                 toDelegate(this, alive, request, error, [&](WACloudStorageClientDelegate *delegate) {
                     delegate->storageClientDidFetchBlobData(this, data, url);
                 });
             });
    return true;
}

bool WACloudStorageClient::fetchBlobDataFromURL(const QUrl &url)
{
    return fetchBlobDataFromURL(url, nullptr);
}

void WACloudStorageClient::deleteBlob(const WABlob::Ptr &blob, ErrorHandler handler)
{
    WACloudURLRequest::NoResponseHandler done = [this, alive = std::weak_ptr<bool>(m_alive), handler,
                                                 blob](const WACloudURLRequest::Ptr &request, const WAError &error) {
        if (handler) {
            handler(error);
            return;
        }
        toDelegate(this, alive, request, error, [&](WACloudStorageClientDelegate *delegate) {
            delegate->storageClientDidDeleteBlob(this, blob);
        });
    };
    if (const WAError refused = refusedBlobName(blob->name())) {
        Dispatch::async_main([done, refused] { done(nullptr, refused); });
        return;
    }
    if (m_credential->usesProxy()) {
        // Through the proxy, the container's signature is fetched first, then a DELETE goes to the
        // blob's signed address.
        withSharedAccessContainer(m_credential, URLEncode::URLEncode(blob->containerName()),
                                  [blob, done](const WACloudURLRequest::Ptr &request,
                                               const WABlobContainer::Ptr &shared, const WAError &error) {
                                      if (error) {
                                          done(request, error);
                                          return;
                                      }
                                      auto deletion = WACloudURLRequest::requestWithURL(
                                          sharedAccessBlobURL(shared, blob->name()));
                                      deletion->setHttpMethod(QStringLiteral("DELETE"));
                                      deletion->fetchNoResponseWithCompletionHandler(done);
                                  });
        return;
    }
    const QString endpoint = blobPath(blob->containerName(), blob->name());
    auto request = withZeroLength(m_credential->authenticatedRequestWithEndpoint(
        endpoint, QStringLiteral("blob"), QStringLiteral("DELETE"), QByteArray(), QString()));
    // The direct delete's XML reply is ignored; only its error matters.
    sendXML(request, endpoint, [done](const WACloudURLRequest::Ptr &request, xmlDocPtr, const WAError &error) {
        done(request, error);
    });
}

void WACloudStorageClient::deleteBlob(const WABlob::Ptr &blob)
{
    deleteBlob(blob, nullptr);
}

void WACloudStorageClient::fetchQueuesWithRequest(const WAQueueFetchRequest::Ptr &fetchRequest, QueuesHandler handler)
{
    const QString endpoint = QStringLiteral("?comp=list")
        + listingOptions(fetchRequest->prefix, fetchRequest->maxResult, fetchRequest->resultContinuation);
    auto request = m_credential->authenticatedRequestWithEndpoint(endpoint, QStringLiteral("queue"));
    sendXML(request, endpoint,
            [this, alive = std::weak_ptr<bool>(m_alive), handler](const WACloudURLRequest::Ptr &request,
                                                                   xmlDocPtr document, const WAError &error) {
                QList<WAQueue::Ptr> queues;
                WAResultContinuation::Ptr continuation;
                if (!error) {
                    queues = WAQueueParser::loadQueues(document);
                    continuation = WAResultContinuation::initWithContainerMarker(
                        WAContainerParser::retrieveMarker(document), WAResultContinuation::Marker);
                }
                if (handler) {
                    handler(queues, continuation, error);
                    return;
                }
                toDelegate(this, alive, request, error, [&](WACloudStorageClientDelegate *delegate) {
                    delegate->storageClientDidFetchQueues(this, queues, continuation);
                });
            });
}

void WACloudStorageClient::fetchQueuesWithRequest(const WAQueueFetchRequest::Ptr &request)
{
    fetchQueuesWithRequest(request, nullptr);
}

// PUT or DELETE of "/<queue>" with empty data.
void WACloudStorageClient::sendQueueRequest(const QString &method, const QString &queueName, ErrorHandler handler,
                                            const std::function<void(WACloudStorageClientDelegate *)> &success)
{
    // The queue name is lower-cased and escaped. addQueueNamed and deleteQueueNamed give the
    // delegate the lower-cased name too.
    const QString endpoint = QLatin1Char('/') + URLEncode::URLEncode(queueName.toLower());
    auto request = withZeroLength(m_credential->authenticatedRequestWithEndpoint(endpoint, QStringLiteral("queue"),
                                                                                 method, QByteArray(), QString()));
    sendXML(request, endpoint,
            [this, alive = std::weak_ptr<bool>(m_alive), handler, success](const WACloudURLRequest::Ptr &request,
                                                                            xmlDocPtr, const WAError &error) {
                if (handler)
                    handler(error);
                else
                    toDelegate(this, alive, request, error, success);
            });
}

void WACloudStorageClient::addQueueNamed(const QString &queueName, ErrorHandler handler)
{
    const QString name = queueName.toLower();
    sendQueueRequest(QStringLiteral("PUT"), queueName, handler, [this, name](WACloudStorageClientDelegate *delegate) {
        delegate->storageClientDidAddQueueNamed(this, name);
    });
}

void WACloudStorageClient::addQueueNamed(const QString &queueName)
{
    addQueueNamed(queueName, nullptr);
}

void WACloudStorageClient::deleteQueueNamed(const QString &queueName, ErrorHandler handler)
{
    const QString name = queueName.toLower();
    sendQueueRequest(QStringLiteral("DELETE"), queueName, handler,
                     [this, name](WACloudStorageClientDelegate *delegate) {
                         delegate->storageClientDidDeleteQueueNamed(this, name);
                     });
}

void WACloudStorageClient::deleteQueueNamed(const QString &queueName)
{
    deleteQueueNamed(queueName, nullptr);
}

void WACloudStorageClient::privateGetQueueMessages(const WAQueueMessageFetchRequest::Ptr &fetchRequest,
                                                   bool useBlockError, bool peekOnly, QueueMessagesHandler block)
{
    // A count above 32 is cut to 32, and a zero visibility timeout becomes 60. Both are written
    // back into fetchRequest, so the caller can see the values sent. Example: count 50 with
    // timeout 0 sends numofmessages=32&visibilitytimeout=60.
    fetchRequest->fetchCount = qMin<quint64>(fetchRequest->fetchCount, 32);
    QString endpoint = QStringLiteral("/%1/messages?numofmessages=%2")
                           .arg(URLEncode::URLEncode(fetchRequest->queueName.toLower()))
                           .arg(fetchRequest->fetchCount);
    // A peek leaves messages visible, so no visibility timeout is sent.
    if (peekOnly) {
        endpoint += QStringLiteral("&peekonly=true");
    } else {
        if (fetchRequest->visibilityTimeout == 0)
            fetchRequest->visibilityTimeout = 60;
        endpoint += QStringLiteral("&visibilitytimeout=%1").arg(fetchRequest->visibilityTimeout);
    }
    auto request = m_credential->authenticatedRequestWithEndpoint(endpoint, QStringLiteral("queue"));
    sendXML(request, endpoint,
            [this, alive = std::weak_ptr<bool>(m_alive), useBlockError, block](const WACloudURLRequest::Ptr &request,
                                                                                xmlDocPtr document, const WAError &error) {
                // With a handler, errors go to block. Without one, an error goes straight to the
                // delegate's failure call and block never runs, so block's own delegate path sees
                // only successes.
                if (!error) {
                    block(WAQueueMessageParser::loadQueueMessages(document), error);
                } else if (useBlockError) {
                    block({}, error);
                } else {
                    toDelegate(this, alive, request, error, nullptr);
                }
            });
}

void WACloudStorageClient::singleMessage(const WAQueueMessageFetchRequest::Ptr &request, bool peekOnly,
                                         QueueMessageHandler handler)
{
    privateGetQueueMessages(request, bool(handler), peekOnly,
                            [this, alive = std::weak_ptr<bool>(m_alive), handler,
                             peekOnly](const QList<WAQueueMessage::Ptr> &messages, const WAError &error) {
                                // value(0) gives a null pointer for an empty reply, which reaches
                                // the handler or delegate that way, with no error.
                                const WAQueueMessage::Ptr first = messages.value(0);
                                if (handler) {
                                    handler(first, error);
                                    return;
                                }
                                toDelegate(this, alive, nullptr, error, [&](WACloudStorageClientDelegate *delegate) {
                                    if (peekOnly)
                                        delegate->storageClientDidPeekQueueMessage(this, first);
                                    else
                                        delegate->storageClientDidFetchQueueMessage(this, first);
                                });
                            });
}

void WACloudStorageClient::messages(const WAQueueMessageFetchRequest::Ptr &request, bool peekOnly,
                                    QueueMessagesHandler handler)
{
    privateGetQueueMessages(request, bool(handler), peekOnly,
                            [this, alive = std::weak_ptr<bool>(m_alive), handler,
                             peekOnly](const QList<WAQueueMessage::Ptr> &messages, const WAError &error) {
                                if (handler) {
                                    handler(messages, error);
                                    return;
                                }
                                toDelegate(this, alive, nullptr, error, [&](WACloudStorageClientDelegate *delegate) {
                                    if (peekOnly)
                                        delegate->storageClientDidPeekQueueMessages(this, messages);
                                    else
                                        delegate->storageClientDidFetchQueueMessages(this, messages);
                                });
                            });
}

void WACloudStorageClient::fetchQueueMessage(const QString &queueName, QueueMessageHandler handler)
{
    singleMessage(WAQueueMessageFetchRequest::fetchRequestWithQueueName(queueName), false, handler);
}

void WACloudStorageClient::fetchQueueMessage(const QString &queueName)
{
    fetchQueueMessage(queueName, nullptr);
}

void WACloudStorageClient::fetchQueueMessagesWithRequest(const WAQueueMessageFetchRequest::Ptr &request,
                                                         QueueMessagesHandler handler)
{
    messages(request, false, handler);
}

void WACloudStorageClient::fetchQueueMessagesWithRequest(const WAQueueMessageFetchRequest::Ptr &request)
{
    fetchQueueMessagesWithRequest(request, nullptr);
}

void WACloudStorageClient::peekQueueMessage(const QString &queueName, QueueMessageHandler handler)
{
    singleMessage(WAQueueMessageFetchRequest::fetchRequestWithQueueName(queueName), true, handler);
}

void WACloudStorageClient::peekQueueMessage(const QString &queueName)
{
    peekQueueMessage(queueName, nullptr);
}

void WACloudStorageClient::peekQueueMessages(const QString &queueName, qint64 fetchCount,
                                             QueueMessagesHandler handler)
{
    auto request = WAQueueMessageFetchRequest::fetchRequestWithQueueName(queueName);
    request->fetchCount = quint64(fetchCount); // a negative count is capped at 32 like any large one
    messages(request, true, handler);
}

void WACloudStorageClient::peekQueueMessages(const QString &queueName, qint64 fetchCount)
{
    peekQueueMessages(queueName, fetchCount, nullptr);
}

void WACloudStorageClient::deleteQueueMessage(const WAQueueMessage::Ptr &message, const QString &queueName,
                                              ErrorHandler handler)
{
    const QString name = queueName.toLower();
    // The message id and pop receipt are both escaped into the address, and the body is empty with
    // a zero Content-Length.
    const QString endpoint = QStringLiteral("/%1/messages/%2?popreceipt=%3")
                                 .arg(URLEncode::URLEncode(name), URLEncode::URLEncode(message->messageId()),
                                      URLEncode::URLEncode(message->popReceipt()));
    auto request = withZeroLength(m_credential->authenticatedRequestWithEndpoint(
        endpoint, QStringLiteral("queue"), QStringLiteral("DELETE"), QByteArray(), QString()));
    sendXML(request, endpoint,
            [this, alive = std::weak_ptr<bool>(m_alive), handler, message, name](const WACloudURLRequest::Ptr &request,
                                                                                  xmlDocPtr, const WAError &error) {
                if (handler) {
                    handler(error);
                    return;
                }
                toDelegate(this, alive, request, error, [&](WACloudStorageClientDelegate *delegate) {
                    delegate->storageClientDidDeleteQueueMessage(this, message, name);
                });
            });
}

void WACloudStorageClient::deleteQueueMessage(const WAQueueMessage::Ptr &message, const QString &queueName)
{
    deleteQueueMessage(message, queueName, nullptr);
}

// Headers every table request carries: a data-service version limit, an Accept of Atom or XML, and
// a fixed user agent.
void WACloudStorageClient::prepareTableRequest(const WACloudURLRequest::Ptr &request)
{
    request->setValue("2.0;NetFx", "MaxDataServiceVersion");
    request->setValue("application/atom+xml,application/xml", "Accept");
    request->setValue("NativeHost", "User-Agent");
}

WACloudURLRequest::Ptr WACloudStorageClient::tableRequest(const QString &endpoint, const QString &method,
                                                          const std::optional<QByteArray> &body,
                                                          const QStringList &args) const
{
    // A body makes the request an Atom entry. Without one (nullopt) no content type is set; an
    // empty body still counts as a body.
    auto request = m_credential->authenticatedRequestWithEndpoint(
        endpoint, QStringLiteral("table"), method, body,
        body ? QStringLiteral("application/atom+xml") : QString(), args);
    if (request)
        prepareTableRequest(request);
    return request;
}

// The request's headers for the console, without the credentials.
static QString loggableHeaders(const WACloudURLRequest::Ptr &request)
{
    QStringList lines;
    // Authorization and AuthToken, matched in any letter case, are printed as <hidden>; every
    // other header value is printed as sent.
    for (const auto &header : request->allHTTPHeaderFields()) {
        const bool secret = header.first.compare("Authorization", Qt::CaseInsensitive) == 0
            || header.first.compare("AuthToken", Qt::CaseInsensitive) == 0;
        lines << QString::fromLatin1(header.first) + QStringLiteral(" = ")
                + (secret ? QStringLiteral("<hidden>") : QString::fromUtf8(header.second));
    }
    return lines.join(QStringLiteral("; "));
}

static QStringList tableNames(xmlDocPtr document)
{
    QStringList names;
    names.reserve(20);
    // Collects the TableName property of each Atom entry, in reply order; entries without one add
    // nothing.
    WAXMLHelper::parseAtomPub(document, [&names](const WAAtomPubEntry &entry) {
        entry.processContentPropertiesWithBlock([&names](const QString &name, const QString &value) {
            if (name == QLatin1String("TableName"))
                names << value;
        });
    });
    return names;
}

void WACloudStorageClient::fetchTables(TablesHandler handler)
{
    const QString endpoint = QStringLiteral("Tables");
    sendXML(tableRequest(endpoint, QStringLiteral("GET")), endpoint,
            [this, alive = std::weak_ptr<bool>(m_alive), handler](const WACloudURLRequest::Ptr &request,
                                                                   xmlDocPtr document, const WAError &error) {
                const QStringList names = error ? QStringList() : tableNames(document);
                if (handler) {
                    handler(names, error);
                    return;
                }
                toDelegate(this, alive, request, error, [&](WACloudStorageClientDelegate *delegate) {
                    delegate->storageClientDidFetchTables(this, names);
                });
            });
}

void WACloudStorageClient::fetchTables()
{
    fetchTables(nullptr);
}

void WACloudStorageClient::fetchTablesWithContinuation(const WAResultContinuation::Ptr &continuation,
                                                       TablesPageHandler handler)
{
    QString endpoint = QStringLiteral("Tables");
    // The continuation's table key goes in the NextTableKey query. The next page's key is read
    // from the request after its reply.
    if (continuation && !continuation->nextTableKey().isEmpty())
        endpoint += QStringLiteral("?NextTableKey=") + URLEncode::URLEncode(continuation->nextTableKey());
    auto request = tableRequest(endpoint, QStringLiteral("GET"));
    if (request)
        qCInfo(lcCloud).noquote() << "headers -" << loggableHeaders(request);
    sendXML(request, endpoint,
            [this, alive = std::weak_ptr<bool>(m_alive), handler](const WACloudURLRequest::Ptr &request,
                                                                   xmlDocPtr document, const WAError &error) {
                QStringList names;
                WAResultContinuation::Ptr next;
                if (!error) {
                    names = tableNames(document);
                    next = WAResultContinuation::initWithNextTableKey(request->nextTableKey());
                }
                if (handler) {
                    handler(names, next, error);
                    return;
                }
                toDelegate(this, alive, request, error, [&](WACloudStorageClientDelegate *delegate) {
                    delegate->storageClientDidFetchTables(this, names, next);
                });
            });
}

void WACloudStorageClient::fetchTablesWithContinuation(const WAResultContinuation::Ptr &continuation)
{
    fetchTablesWithContinuation(continuation, nullptr);
}

// Envelope of every table write. $UPDATEDDATE$ is filled by entryBody, and the middle part and
// properties follow it.
static const QString kEntryHead = QStringLiteral(
    "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>"
    "<entry xmlns:d=\"http://schemas.microsoft.com/ado/2007/08/dataservices\" "
    "xmlns:m=\"http://schemas.microsoft.com/ado/2007/08/dataservices/metadata\" xmlns=\"http://www.w3.org/2005/Atom\">"
    "<title /><updated>$UPDATEDDATE$</updated>");
static const QString kEntryTail = QStringLiteral("</m:properties></content></entry>");

// The entry's "updated" time: local time with its offset, as 2016-03-01T14:05:09+0800.
static QString updatedDate()
{
    const QDateTime now = QDateTime::currentDateTime();
    // Example: eight hours east is 28800 s, which is 480 minutes, giving "+0800". Five and a half
    // hours west is -19800 s, 330 minutes, giving "-0530".
    const int offset = now.offsetFromUtc();
    const int minutes = qAbs(offset) / 60;
    return now.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + (offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        + QStringLiteral("%1%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

// An Atom entry body; `middle` holds author, id and the opening of content and properties.
static QByteArray entryBody(const QString &middle, const QString &properties)
{
    QString body = kEntryHead + middle + QStringLiteral("$PROPERTIES$") + kEntryTail;
    // The date is filled first and the properties last, so nothing inside the properties is ever
    // scanned for a placeholder.
    body.replace(QLatin1String("$UPDATEDDATE$"), updatedDate());
    body.replace(QLatin1String("$PROPERTIES$"), properties);
    return body.toUtf8();
}

void WACloudStorageClient::createTableNamed(const QString &tableName, ErrorHandler handler)
{
    // The table name is HTML-escaped, so a "<" or "&" in it cannot break the entry.
    const QByteArray body = entryBody(
        QStringLiteral("<author><name/></author><id/><content type=\"application/xml\"><m:properties>"),
        QStringLiteral("<d:TableName>%1</d:TableName>").arg(tableName.toHtmlEscaped()));
    const QString endpoint = QStringLiteral("Tables");
    sendXML(tableRequest(endpoint, QStringLiteral("POST"), body), endpoint,
            [this, alive = std::weak_ptr<bool>(m_alive), handler, tableName](const WACloudURLRequest::Ptr &request,
                                                                              xmlDocPtr, const WAError &error) {
                if (handler) {
                    handler(error);
                    return;
                }
                toDelegate(this, alive, request, error, [&](WACloudStorageClientDelegate *delegate) {
                    delegate->storageClientDidCreateTableNamed(this, tableName);
                });
            });
}

void WACloudStorageClient::createTableNamed(const QString &tableName)
{
    createTableNamed(tableName, nullptr);
}

void WACloudStorageClient::deleteTableNamed(const QString &tableName, ErrorHandler handler)
{
    const QString endpoint = QStringLiteral("Tables('%1')").arg(WATableEntity::keyLiteral(tableName));
    sendXML(tableRequest(endpoint, QStringLiteral("DELETE")), endpoint,
            [this, alive = std::weak_ptr<bool>(m_alive), handler, tableName](const WACloudURLRequest::Ptr &request,
                                                                              xmlDocPtr, const WAError &error) {
                if (handler) {
                    handler(error);
                    return;
                }
                toDelegate(this, alive, request, error, [&](WACloudStorageClientDelegate *delegate) {
                    delegate->storageClientDidDeleteTableNamed(this, tableName);
                });
            });
}

void WACloudStorageClient::deleteTableNamed(const QString &tableName)
{
    deleteTableNamed(tableName, nullptr);
}

void WACloudStorageClient::fetchEntitiesWithRequest(const WATableFetchRequest::Ptr &fetchRequest,
                                                    EntitiesHandler handler)
{
    const QString endpoint = fetchRequest->endpoint();
    auto request = tableRequest(endpoint, QStringLiteral("GET"));
    if (request)
        qCInfo(lcCloud).noquote() << "Request Headers:" << loggableHeaders(request);
    const QString tableName = fetchRequest->tableName();
    sendXML(request, endpoint,
            [this, alive = std::weak_ptr<bool>(m_alive), handler, tableName](const WACloudURLRequest::Ptr &request,
                                                                              xmlDocPtr document, const WAError &error) {
                QList<WATableEntity::Ptr> entities;
                WAResultContinuation::Ptr next;
                if (!error) {
                    entities.reserve(50);
                    WAXMLHelper::parseAtomPub(document, [&](const WAAtomPubEntry &entry) {
                        // Each entry's content properties become one map, all values kept as
                        // strings, shared with the entity built for the table name.
                        auto properties = std::make_shared<QVariantMap>();
                        entry.processContentPropertiesWithBlock(
                            [&](const QString &name, const QString &value) { properties->insert(name, value); });
                        entities << std::make_shared<WATableEntity>(properties, tableName);
                    });
                    qCInfo(lcCloud).noquote() << "NextPartitionKey:" << request->nextPartitionKey();
                    qCInfo(lcCloud).noquote() << "NextRowKey:" << request->nextRowKey();
                    // The next page's partition and row keys are read from the request after its
                    // reply. Both are logged before the continuation is built.
                    next = WAResultContinuation::initWithNextParitionKey(request->nextPartitionKey(),
                                                                         request->nextRowKey());
                }
                if (handler) {
                    handler(entities, next, error);
                    return;
                }
                toDelegate(this, alive, request, error, [&](WACloudStorageClientDelegate *delegate) {
                    delegate->storageClientDidFetchEntities(this, entities, tableName, next);
                });
            });
}

void WACloudStorageClient::fetchEntitiesWithRequest(const WATableFetchRequest::Ptr &request)
{
    fetchEntitiesWithRequest(request, nullptr);
}

bool WACloudStorageClient::changeEntity(EntityChange change, const WATableEntity::Ptr &entity, ErrorHandler handler)
{
    const QString properties = entity->propertyString();
    // Insert posts to the table's escaped name; the other changes address the entity's own
    // endpoint.
    const QString endpoint = change == EntityChange::Insert ? URLEncode::URLEncode(entity->tableName())
                                                            : entity->endpoint();
    WAError missing;
    // Delete needs no properties and Insert no endpoint. A null string counts as missing, an empty
    // one does not.
    if (change != EntityChange::Delete && properties.isNull())
        missing = WAError(WACloudStorageErrorDomain, -1, QStringLiteral("Required properties not found in entity"));
    else if (change != EntityChange::Insert && endpoint.isNull())
        missing = WAError(WACloudStorageErrorDomain, -1, QStringLiteral("No endpoint defined"));
    if (missing) {
        // Missing input is reported before this returns, with no request, unlike the later outcome
        // of a sent request.
        if (handler)
            handler(missing);
        else
            toDelegate(this, m_alive, nullptr, missing, nullptr);
        return false;
    }

    WACloudURLRequest::Ptr request;
    // If-Match "*" lets update, merge and delete act on the entity whatever its current version.
    const QStringList ifMatch{QStringLiteral("If-Match"), QStringLiteral("*")};
    const QString updateHead = QStringLiteral("<author><name /></author><id>$ENTITYID$</id>"
                                              "<content type=\"application/xml\"><m:properties>");
    const QUrl address = m_credential->URLforEndpoint(endpoint, QStringLiteral("table"));
    switch (change) {
    case EntityChange::Insert:
        request = tableRequest(endpoint, QStringLiteral("POST"),
                               entryBody(QStringLiteral("<author><name /></author><id />"
                                                        "<content type=\"application/xml\"><m:properties>"),
                                         properties));
        break;
    case EntityChange::Update:
        // Update's entry id is the entity's full escaped URL, and Merge's below is only its
        // decoded path, each HTML-escaped for the XML.
        request = tableRequest(endpoint, QStringLiteral("PUT"),
                               entryBody(QString(updateHead).replace(QLatin1String("$ENTITYID$"),
                                                                     address.toString(QUrl::FullyEncoded).toHtmlEscaped()),
                                         properties),
                               ifMatch);
        break;
    case EntityChange::Merge:
        request = tableRequest(endpoint, QStringLiteral("MERGE"),
                               entryBody(QString(updateHead).replace(QLatin1String("$ENTITYID$"),
                                                                     address.path(QUrl::FullyDecoded).toHtmlEscaped()),
                                         properties),
                               ifMatch);
        break;
    case EntityChange::Delete:
        // Delete sends no body and states that with a zero Content-Length.
        request = withZeroLength(tableRequest(endpoint, QStringLiteral("DELETE"), std::nullopt, ifMatch));
        break;
    }
    // request is null when the credential built none; sendXML then reports that error later
    // through the same completion.
    sendXML(request, endpoint,
            [this, alive = std::weak_ptr<bool>(m_alive), handler, entity, change](const WACloudURLRequest::Ptr &request,
                                                                                   xmlDocPtr, const WAError &error) {
                if (handler) {
                    handler(error);
                    return;
                }
                toDelegate(this, alive, request, error, [&](WACloudStorageClientDelegate *delegate) {
                    switch (change) {
                    case EntityChange::Insert:
                        delegate->storageClientDidInsertEntity(this, entity);
                        break;
                    case EntityChange::Update:
                        delegate->storageClientDidUpdateEntity(this, entity);
                        break;
                    case EntityChange::Merge:
                        delegate->storageClientDidMergeEntity(this, entity);
                        break;
                    case EntityChange::Delete:
                        delegate->storageClientDidDeleteEntity(this, entity);
                        break;
                    }
                });
            });
    // True once the request is handed on; false only for missing properties or endpoint.
    return true;
}

bool WACloudStorageClient::insertEntity(const WATableEntity::Ptr &entity, ErrorHandler handler)
{
    return changeEntity(EntityChange::Insert, entity, handler);
}

bool WACloudStorageClient::insertEntity(const WATableEntity::Ptr &entity)
{
    return insertEntity(entity, nullptr);
}

bool WACloudStorageClient::updateEntity(const WATableEntity::Ptr &entity, ErrorHandler handler)
{
    return changeEntity(EntityChange::Update, entity, handler);
}

bool WACloudStorageClient::updateEntity(const WATableEntity::Ptr &entity)
{
    return updateEntity(entity, nullptr);
}

bool WACloudStorageClient::mergeEntity(const WATableEntity::Ptr &entity, ErrorHandler handler)
{
    return changeEntity(EntityChange::Merge, entity, handler);
}

bool WACloudStorageClient::mergeEntity(const WATableEntity::Ptr &entity)
{
    return mergeEntity(entity, nullptr);
}

bool WACloudStorageClient::deleteEntity(const WATableEntity::Ptr &entity, ErrorHandler handler)
{
    return changeEntity(EntityChange::Delete, entity, handler);
}

bool WACloudStorageClient::deleteEntity(const WATableEntity::Ptr &entity)
{
    return deleteEntity(entity, nullptr);
}
