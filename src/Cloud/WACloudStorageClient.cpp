#include "WACloudStorageClient.h"

#include "AppConfig.h"
#include "Dispatch.h"
#include "NotificationCenter.h"
#include "URLEncode.h"
#include "UserDefaults.h"
#include "WAContainerParser.h"
#include "WASimpleBase64.h"

#include <QCryptographicHash>
#include <QEventLoop>
#include <QFile>
#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>
#include <QNetworkReply>
#include <QUuid>

Q_DECLARE_LOGGING_CATEGORY(lcCloud)

static const QString kProgressNotification = QStringLiteral("WACloudFileUploadProgressNotification");
static const QString kBlockProgressNotification = QStringLiteral("WABlockBlobUploadProgressNotification");

static QMutex s_exceptionHostMutex;
static QString s_exceptionHost;

static UserDefaults &blockCache()
{
    return UserDefaults::suite(QStringLiteral("AzureBlobCache"));
}

// Escapes only what may not stand in a URL; "/", "?", "&", "=" keep their meaning.
static QString escapedForURL(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text, "!#$&'()*+,/:;=?@[]~"));
}

static QString newBlockId()
{
    const QString text = QStringLiteral("blockid") + QUuid::createUuid().toString(QUuid::Id128).toLower();
    return QString::fromLatin1(text.toUtf8().toBase64());
}

// The request path of a progress report's connection.
static QString reportPath(const Notification &note)
{
    auto *reply = qobject_cast<QNetworkReply *>(note.userInfo.value(QStringLiteral("connection")).value<QObject *>());
    return reply ? reply->request().url().path(QUrl::FullyDecoded) : QString();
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
    s_exceptionHost = name + QLatin1Char('.') + AppConfig::instance().value(QStringLiteral("storage.domain"));
}

QString WACloudStorageClient::certificateExceptionHost()
{
    QMutexLocker lock(&s_exceptionHostMutex);
    return s_exceptionHost;
}

QString WACloudStorageClient::md5Content(const QByteArray &data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex()).toLower();
}

static WAError noRequestError(const QString &endpoint)
{
    return WAError(WACloudStorageErrorDomain, -1, QStringLiteral("Service URL could not be created"),
                   QStringLiteral("endpoint %1").arg(endpoint));
}

void WACloudStorageClient::failToDelegate(const WACloudURLRequest::Ptr &request, const WAError &error)
{
    if (m_delegate)
        m_delegate->storageClientDidFailRequest(this, request, error);
}

void WACloudStorageClient::fetchBlobContainerNamed(const QString &name, ContainerHandler handler)
{
    const QString endpoint = QStringLiteral("?comp=list&include=metadata");
    auto request = m_credential->authenticatedRequestWithEndpoint(
        endpoint, QStringLiteral("blob"), {QStringLiteral("x-ms-blob-type"), QStringLiteral("BlockBlob")});
    if (!request) {
        Dispatch::async_main([handler, endpoint] { handler(nullptr, noRequestError(endpoint)); });
        return;
    }
    const QString wanted = name.toLower();
    request->fetchXMLWithCompletionHandler(
        [handler, wanted](const WACloudURLRequest::Ptr &, xmlDocPtr document, const WAError &error) {
            if (error) {
                handler(nullptr, error);
                return;
            }
            for (const WABlobContainer::Ptr &container : WAContainerParser::loadContainers(document)) {
                if (container->name() == wanted) {
                    handler(container, WAError());
                    return;
                }
            }
            handler(nullptr, WAError());
        });
}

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
    const QString endpoint = QStringLiteral("/%1?restype=container").arg(URLEncode::URLEncode(container->name().toLower()));
    QStringList args;
    if (container->isPublic())
        args << QStringLiteral("x-ms-blob-public-access") << QStringLiteral("blob");
    auto request = m_credential->authenticatedRequestWithEndpoint(endpoint, QStringLiteral("blob"),
                                                                  QStringLiteral("PUT"), QByteArray(), QString(),
                                                                  container->metadata(), args);
    if (!request) {
        Dispatch::async_main([handler, endpoint] { handler(noRequestError(endpoint)); });
        return true;
    }
    request->fetchXMLWithCompletionHandler(
        [handler](const WACloudURLRequest::Ptr &, xmlDocPtr, const WAError &error) { handler(error); });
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

void WACloudStorageClient::addBlob(const WABlob::Ptr &blob, const WABlobContainer::Ptr &container,
                                   ErrorHandler handler)
{
    if (!blob->filePath().isEmpty()) {
        bool usedCachedBlocks = false;
        WAError error = putBlockBlob(blob, container, true, &usedCachedBlocks);
        // A cached block id the service no longer holds for this blob makes it refuse the list;
        // the cache entries are gone by now, so one more pass sends every block.
        if (error && usedCachedBlocks && error.code() == 400) {
            qCInfo(lcCloud).noquote() << "Block list refused; sending every block of" << blob->name() << "again";
            error = putBlockBlob(blob, container, false, &usedCachedBlocks);
        }
        handler(error);
        return;
    }

    const QString path = QStringLiteral("/%1/%2").arg(container->name().toLower(), blob->name());
    auto request = m_credential->authenticatedRequestWithEndpoint(
        path, QStringLiteral("blob"), QStringLiteral("PUT"), blob->contentData(), blob->contentType(),
        blob->metadata(), {QStringLiteral("x-ms-blob-type"), QStringLiteral("BlockBlob")});
    if (!request) {
        Dispatch::async_main([handler, path] { handler(noRequestError(path)); });
        return;
    }
    const QString blobName = blob->name();
    const quint64 token = NotificationCenter::defaultCenter().addObserver(
        request.get(), kBlockProgressNotification, [blobName](const Notification &note) {
            const QString urlPath = reportPath(note);
            if (!urlPath.endsWith(blobName))
                return;
            QVariantMap info = note.userInfo;
            info.remove(QStringLiteral("connection"));
            info.insert(QStringLiteral("path"), urlPath);
            NotificationCenter::defaultCenter().post(kProgressNotification, info);
        });
    request->fetchNoResponseWithCompletionHandler([handler, token](const WACloudURLRequest::Ptr &, const WAError &error) {
        NotificationCenter::defaultCenter().removeObserver(token);
        handler(error);
    });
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

// Sends one request and waits for it on the calling thread, whose event loop keeps running
// (on the main thread that is what completes the request). `onMain` runs first, in the
// completion on the main thread. The request's transfer time-out bounds the wait.
static WAError sendAndWait(const WACloudURLRequest::Ptr &request, std::function<void(const WAError &)> onMain)
{
    struct State
    {
        QMutex mutex;
        bool done = false;
        WAError error;
        QEventLoop *loop = nullptr;
    };
    auto state = std::make_shared<State>();
    QEventLoop loop;
    state->loop = &loop;
    request->fetchNoResponseWithCompletionHandler(
        [state, onMain = std::move(onMain)](const WACloudURLRequest::Ptr &, const WAError &error) {
            if (onMain)
                onMain(error);
            QMutexLocker lock(&state->mutex);
            state->done = true;
            state->error = error;
            if (state->loop)
                QMetaObject::invokeMethod(state->loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
    for (;;) {
        {
            QMutexLocker lock(&state->mutex);
            if (state->done) {
                state->loop = nullptr;
                return state->error;
            }
        }
        loop.exec();
    }
}

WAError WACloudStorageClient::putBlockBlob(const WABlob::Ptr &blob, const WABlobContainer::Ptr &container,
                                           bool useCache, bool *usedCachedBlocks)
{
    *usedCachedBlocks = false;
    const QString containerPath = QStringLiteral("/%1/%2").arg(container->name().toLower(), blob->name());
    QFile file(blob->filePath());
    // A file that cannot be read must not become an empty blob.
    if (!file.open(QIODevice::ReadOnly)) {
        return WAError(WACloudStorageErrorDomain, -1, QStringLiteral("File could not be opened for upload"),
                       QStringLiteral("%1: %2").arg(blob->filePath(), file.errorString()));
    }
    const qint64 size = file.size();
    QStringList blockIds;
    QStringList usedMD5s;
    WAError error;
    qint64 offset = 0;
    const QString blobName = blob->name();
    const QStringList blobTypeHeader{QStringLiteral("x-ms-blob-type"), QStringLiteral("BlockBlob")};

    while (offset < size) {
        const qint64 length = qMin(kBlockSize, size - offset);
        QByteArray block;
        if (file.seek(offset))
            block = file.read(length);
        if (block.size() != length) {
            // Short read: the file shrank or failed; committing would store a cut blob.
            error = WAError(WACloudStorageErrorDomain, -1, QStringLiteral("File changed or failed while read for upload"),
                            QStringLiteral("%1 at offset %2: %3").arg(blob->filePath()).arg(offset).arg(file.errorString()));
            break;
        }
        const QString md5 = md5Content(block);
        const QString cachedId = useCache ? blockCache().stringValue(md5) : QString();
        if (!cachedId.isEmpty()) {
            *usedCachedBlocks = true;
            blockIds << cachedId;
            usedMD5s << md5;
            offset += length;
            NotificationCenter::defaultCenter().post(kProgressNotification,
                                                     {{QStringLiteral("path"), containerPath},
                                                      {QStringLiteral("totalBytesWritten"), quint64(offset)},
                                                      {QStringLiteral("totalBytesExpectedToWrite"), quint64(size)}});
            continue;
        }
        const QString blockId = newBlockId();
        blockIds << blockId;
        const QString endpoint = escapedForURL(QStringLiteral("%1?comp=block&blockid=%2").arg(containerPath, blockId));
        auto request = m_credential->authenticatedRequestWithEndpoint(endpoint, QStringLiteral("blob"),
                                                                      QStringLiteral("PUT"), block,
                                                                      blob->contentType(), blob->metadata(),
                                                                      blobTypeHeader);
        block = QByteArray(); // the request holds the only copy now
        if (!request) {
            error = noRequestError(endpoint);
            break;
        }
        const qint64 blockOffset = offset;
        const quint64 token = NotificationCenter::defaultCenter().addObserver(
            request.get(), kBlockProgressNotification, [blobName, blockOffset, size](const Notification &note) {
                const QString urlPath = reportPath(note);
                if (!urlPath.endsWith(blobName))
                    return;
                const quint64 written = note.userInfo.value(QStringLiteral("totalBytesWritten")).toULongLong();
                NotificationCenter::defaultCenter().post(
                    kProgressNotification,
                    {{QStringLiteral("path"), urlPath},
                     {QStringLiteral("totalBytesWritten"), quint64(blockOffset) + written},
                     {QStringLiteral("totalBytesExpectedToWrite"), quint64(size)}});
            });
        error = sendAndWait(request, [md5, blockId, &usedMD5s](const WAError &e) {
            if (e)
                return;
            blockCache().setValue(md5, blockId);
            usedMD5s << md5; // the caller is blocked until this ran
        });
        request.reset();
        NotificationCenter::defaultCenter().removeObserver(token);
        if (error)
            break;
        offset += length;
    }
    file.close();
    if (error)
        return error; // stored blocks stay cached for the next attempt

    QByteArray list = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<BlockList>";
    for (const QString &id : std::as_const(blockIds))
        list += "<Latest>" + id.toUtf8() + "</Latest>";
    list += "</BlockList>";
    const QString endpoint = escapedForURL(containerPath + QStringLiteral("?comp=blocklist"));
    auto request = m_credential->authenticatedRequestWithEndpoint(endpoint, QStringLiteral("blob"), QStringLiteral("PUT"),
                                                                  list, blob->contentType(), blob->metadata());
    if (!request)
        return noRequestError(endpoint);
    return sendAndWait(request, [usedMD5s](const WAError &) {
        for (const QString &md5 : usedMD5s)
            blockCache().remove(md5);
    });
}

void WACloudStorageClient::addMessageToQueue(const QString &message, const QString &queueName, ErrorHandler handler)
{
    QString escaped = message;
    escaped.replace(QLatin1String("&"), QLatin1String("&amp;"));
    escaped.replace(QLatin1String("\""), QLatin1String("&quot;"));
    escaped.replace(QLatin1String("'"), QLatin1String("&#39;"));
    escaped.replace(QLatin1String(">"), QLatin1String("&gt;"));
    escaped.replace(QLatin1String("<"), QLatin1String("&lt;"));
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
