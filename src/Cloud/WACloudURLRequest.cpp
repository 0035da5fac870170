#include "WACloudURLRequest.h"

#include "AppConfig.h"
#include "Dispatch.h"
#include "HttpTransfer.h"
#include "NotificationCenter.h"
#include "PlatformTexts.h"
#include "ReplyLimit.h"
#include "SocketOptions.h"
#include "WANetworkActivity.h"
#include "WAXMLHelper.h"

#include <QCoreApplication>
#include <QHostInfo>
#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

// Storage diagnostics go to the console, not to the log files. They never carry the key,
// a signature or the Authorization header.
Q_LOGGING_CATEGORY(lcCloud, "ysj.cloud", QtInfoMsg)

// The process-wide request chain: the request on the wire and the last one queued. Only the
// main thread starts transfers.
class WARequestChain
{
public:
    static WARequestChain &instance()
    {
        static WARequestChain chain;
        return chain;
    }

    // The transfers' parent: it goes with the application object, ending a transfer still
    // under way before main() returns.
    QObject *owner()
    {
        if (!m_owner)
            m_owner = new QObject(QCoreApplication::instance());
        return m_owner;
    }

    // The current request finished: start the one behind it, if any.
    void startNext()
    {
        QMutexLocker locker(&lock);
        WACloudURLRequest::Ptr next;
        if (current) {
            next = current->next();
            current->append(nullptr);
        }
        current = next;
        if (next) {
            WANetworkActivity::wa_pushNetworkActivity();
            next->start();
        } else {
            tail.reset();
        }
    }

    QMutex lock;
    WACloudURLRequest::Ptr current;
    WACloudURLRequest::Ptr tail;

private:
    QPointer<QObject> m_owner;
};

WACloudURLRequest::Ptr WACloudURLRequest::requestWithURL(const QUrl &url)
{
    return Ptr(new WACloudURLRequest(url));
}

WACloudURLRequest::WACloudURLRequest(const QUrl &url)
    : m_url(url)
{
}

int WACloudURLRequest::transferTimeoutMs()
{
    return qMax(1, AppConfig::instance().intValue(QStringLiteral("storage.timeout_seconds"), 60)) * 1000;
}

void WACloudURLRequest::setValue(const QByteArray &value, const QByteArray &headerField)
{
    for (auto &header : m_headers) {
        if (header.first.compare(headerField, Qt::CaseInsensitive) == 0) {
            header.second = value;
            return;
        }
    }
    m_headers.append({headerField, value});
}

QByteArray WACloudURLRequest::valueForHTTPHeaderField(const QByteArray &headerField) const
{
    for (const auto &header : m_headers) {
        if (header.first.compare(headerField, Qt::CaseInsensitive) == 0)
            return header.second;
    }
    return {};
}

void WACloudURLRequest::fetchNoResponseWithCompletionHandler(NoResponseHandler handler)
{
    m_noResponseBlock = std::move(handler);
    beginFetchData();
}

void WACloudURLRequest::fetchXMLWithCompletionHandler(XMLHandler handler)
{
    m_xmlBlock = std::move(handler);
    beginFetchData();
}

void WACloudURLRequest::fetchDataWithCompletionHandler(DataHandler handler)
{
    m_dataBlock = std::move(handler);
    beginFetchData();
}

QString WACloudURLRequest::shownURL() const
{
    // A signed address carries its signature in the query; a proxy's login could ride in the
    // user information. Neither belongs in a message.
    return m_url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment);
}

void WACloudURLRequest::beginFetchData()
{
    qCInfo(lcCloud).noquote() << "Request URL:" << shownURL();
    Dispatch::async_main([self = shared_from_this()] { self->queueRequest(); });
}

void WACloudURLRequest::queueRequest()
{
    WARequestChain &chain = WARequestChain::instance();
    QMutexLocker locker(&chain.lock);
    if (!chain.current) {
        chain.current = shared_from_this();
        chain.tail = chain.current;
        WANetworkActivity::wa_pushNetworkActivity();
        start();
    } else {
        chain.tail->append(shared_from_this());
        chain.tail = shared_from_this();
    }
}

void WACloudURLRequest::append(const Ptr &request)
{
    m_next = request;
}

void WACloudURLRequest::start()
{
    m_lastSent = 0;
    m_timeoutMs = transferTimeoutMs();
    m_timedOut = false;
    m_unacknowledged = -1;
    m_sinceProgress.start();
    HttpTransfer::Request request;
    request.url = m_url;
    request.method = m_method.toLatin1();
    request.headers = m_headers;
    // An empty PUT still goes out with "Content-Length: 0", as it was signed. A redirect is
    // never followed: it would re-send a signed request elsewhere.
    request.body = m_body;
    // A blob's bytes may be large; anything else the service answers is a listing or an error.
    request.bounds = m_dataBlock ? ReplyLimit::blobData(m_timeoutMs) : ReplyLimit::storageXml(m_timeoutMs);
    if (m_maxReplyBytes > 0)
        request.bounds.maxBytes = m_maxReplyBytes;
    auto *transfer = new HttpTransfer(std::move(request), WARequestChain::instance().owner());
    findPeer(transfer);
    Ptr self = shared_from_this();
    QObject::connect(transfer, &HttpTransfer::uploadProgress, transfer, [self, transfer](qint64 sent, qint64 total) {
        self->m_sinceProgress.start();
        self->uploadProgress(transfer, sent, total);
    });
    QObject::connect(transfer, &HttpTransfer::downloadProgress, transfer, [self] { self->m_sinceProgress.start(); });
    // A stalled connection fails instead of holding the whole chain. What was handed to the
    // socket counts as sent, though on a slow link the socket's buffers may hold the whole body
    // long after: what the peer acknowledged is looked at as well.
    auto *watch = new QTimer(transfer);
    watch->start(qBound(50, m_timeoutMs / 4, 1000));
    QObject::connect(watch, &QTimer::timeout, transfer, [self, transfer] { self->checkProgress(transfer); });
    QObject::connect(transfer, &HttpTransfer::finished, transfer, [self, transfer] {
        transfer->deleteLater();
        self->finished(transfer);
    });
    transfer->start();
}

quint16 WACloudURLRequest::peerPort() const
{
    return quint16(m_url.port(m_url.scheme() == QLatin1String("https") ? 443 : 80));
}

void WACloudURLRequest::findPeer(HttpTransfer *transfer)
{
    const QString host = m_url.host();
    const QHostAddress literal(host);
    if (!literal.isNull()) {
        m_peerAddresses = {literal};
        return;
    }
    m_peerAddresses.clear();
    QHostInfo::lookupHost(host, transfer, [self = shared_from_this()](const QHostInfo &info) {
        self->m_peerAddresses = info.addresses();
    });
}

void WACloudURLRequest::checkProgress(HttpTransfer *transfer)
{
    // One request of the process is on the wire at a time: what its host has not acknowledged
    // is this request's body still on its way.
    const qint64 unacknowledged = SocketOptions::unacknowledgedBytesTo(m_peerAddresses, peerPort());
    if (unacknowledged >= 0 && m_unacknowledged >= 0 && unacknowledged < m_unacknowledged)
        m_sinceProgress.start();
    m_unacknowledged = unacknowledged;
    if (!m_sinceProgress.hasExpired(m_timeoutMs) || transfer->isFinished())
        return;
    m_timedOut = true;
    transfer->abort();
}

void WACloudURLRequest::uploadProgress(HttpTransfer *transfer, qint64 sent, qint64 total)
{
    if (sent <= m_lastSent)
        return;
    const qint64 delta = sent - m_lastSent;
    m_lastSent = sent;
    const QVariantMap info{
        {QStringLiteral("connection"), QVariant::fromValue(static_cast<QObject *>(transfer))},
        {QStringLiteral("bytesWritten"), delta},
        {QStringLiteral("totalBytesWritten"), sent},
        {QStringLiteral("totalBytesExpectedToWrite"), total > 0 ? total : qint64(m_body.size())},
    };
    NotificationCenter::defaultCenter().post(QStringLiteral("WABlockBlobUploadProgressNotification"), info, this);
}

static QString statusText(HttpTransfer *transfer, qint64 status)
{
    const QString phrase = QString::fromUtf8(transfer->reasonPhrase());
    return phrase.isEmpty() ? QStringLiteral("HTTP status %1").arg(status) : phrase.toLower();
}

void WACloudURLRequest::finished(HttpTransfer *transfer)
{
    if (transfer->breach() != ReplyLimit::NoBreach) {
        qCInfo(lcCloud).noquote() << "Reply refused:" << shownURL() << transfer->errorString();
        fail(WAError(WANetworkErrorDomain,
                     transfer->breach() == ReplyLimit::TooSlow ? QNetworkReply::TimeoutError
                                                               : QNetworkReply::UnknownContentError,
                     transfer->errorString(), QStringLiteral("%1 %2").arg(m_method, shownURL())));
        return;
    }
    if (m_timedOut) {
        qCInfo(lcCloud).noquote() << "Request timed out:" << shownURL();
        fail(WAError(WANetworkErrorDomain, QNetworkReply::TimeoutError,
                     QStringLiteral("the storage service took nothing and sent nothing for %1 s")
                         .arg(m_timeoutMs / 1000.0),
                     QStringLiteral("%1 %2").arg(m_method, shownURL())));
        return;
    }
    // The network's own failures (refused, cut, timed out): no complete reply.
    if (transfer->error() != QNetworkReply::NoError || transfer->statusCode() == 0) {
        // The text may name the whole address.
        QString text = transfer->errorString();
        for (const QString &full : {m_url.toString(), m_url.toString(QUrl::FullyEncoded)})
            text.replace(full, shownURL());
        qCInfo(lcCloud).noquote() << "Request failed:" << shownURL() << text;
        fail(WAError(WANetworkErrorDomain, transfer->error(), text,
                     QStringLiteral("%1 %2").arg(m_method, shownURL())));
        return;
    }
    m_statusCode = transfer->statusCode();
    qCInfo(lcCloud).noquote() << "Status Code -" << m_statusCode;
    m_nextPartitionKey = QString::fromUtf8(transfer->rawHeader("X-Ms-Continuation-Nextpartitionkey"));
    m_nextRowKey = QString::fromUtf8(transfer->rawHeader("X-Ms-Continuation-Nextrowkey"));
    m_nextTableKey = QString::fromUtf8(transfer->rawHeader("X-Ms-Continuation-Nexttablename"));
    m_expectedContentLength = transfer->contentLength();
    m_contentType = QString::fromLatin1(transfer->rawHeader("Content-Type")).section(QLatin1Char(';'), 0, 0).trimmed();
    m_data = transfer->takeBody();

    const QString where = shownURL();
    const bool html = m_contentType.compare(QLatin1String("text/html"), Qt::CaseInsensitive) == 0;
    if (html) {
        const QString page = QString::fromUtf8(m_data);
        if (page.isEmpty()) {
            fail(WAError(WACloudStorageErrorDomain, -1, QStringLiteral("Azure请求%1返回错误").arg(where),
                         QStringLiteral("Azure请求%1错误").arg(where)));
            return;
        }
        static const QRegularExpression h2(QStringLiteral("<h2>(.*?)</h2>"),
                                           QRegularExpression::DotMatchesEverythingOption);
        const QRegularExpressionMatch match = h2.match(page);
        if (match.hasMatch()) {
            fail(WAError(WACloudStorageErrorDomain, -1, match.captured(1), page));
            return;
        }
    }

    xmlDocPtr document = nullptr;
    WAError error;
    if (!m_data.isEmpty()) {
        qCDebug(lcCloud).noquote() << "XML response:" << ReplyLimit::excerpt(QString::fromUtf8(m_data));
        bool refused = false;
        document = WAXMLHelper::parse(m_data, &refused);
        if (refused) {
            // Not a storage reply, whatever its status says: nothing of it is taken.
            fail(WAError(WACloudStorageErrorDomain, m_statusCode / 100 == 2 ? -1 : m_statusCode,
                         PlatformTexts::unrecognizedReply(),
                         QStringLiteral("%1 %2: a document type in the reply").arg(m_method, where)));
            return;
        }
        error = WAXMLHelper::checkForError(document, m_statusCode);
    }
    if (m_statusCode == 401) {
        const QString text = document ? WAXMLHelper::getStringErrorValue(document) : statusText(transfer, 401);
        xmlFreeDoc(document);
        fail(WAError(WACloudStorageErrorDomain, 401, text, statusText(transfer, 401)));
        return;
    }
    // Only a 2xx reply means the service did the work: an empty 500 or a portal's page must
    // not count as stored. A page of HTML is never a storage reply.
    const bool unexpected = m_expectedStatusCode ? m_statusCode != m_expectedStatusCode
                                                 : m_statusCode < 200 || m_statusCode > 299;
    if (!error && (unexpected || html)) {
        error = WAError(WACloudStorageErrorDomain, html && m_statusCode / 100 == 2 ? -1 : m_statusCode,
                        html ? QStringLiteral("Azure请求%1返回错误").arg(where) : statusText(transfer, m_statusCode),
                        QStringLiteral("%1 %2").arg(m_method, where));
    }
    if (error)
        qCInfo(lcCloud).noquote() << "Request error:" << error.toString();
    complete(document, error);
    xmlFreeDoc(document);
}

void WACloudURLRequest::complete(xmlDocPtr document, const WAError &error)
{
    Ptr self = shared_from_this();
    // Handlers are used once; dropping them breaks cycles through captured requests.
    NoResponseHandler noResponse = std::move(m_noResponseBlock);
    XMLHandler xml = std::move(m_xmlBlock);
    DataHandler data = std::move(m_dataBlock);
    m_noResponseBlock = nullptr;
    m_xmlBlock = nullptr;
    m_dataBlock = nullptr;
    if (noResponse)
        noResponse(self, error);
    else if (xml)
        xml(self, error ? nullptr : document, error);
    else if (data)
        data(self, error ? QByteArray() : m_data, error);
    WANetworkActivity::wa_popNetworkActivity();
    WARequestChain::instance().startNext();
}

void WACloudURLRequest::fail(const WAError &error)
{
    qCInfo(lcCloud).noquote() << "Request error:" << error.toString();
    complete(nullptr, error);
}

void WACloudURLRequest::sendDataResponse(const QByteArray &data, const WAError &error)
{
    if (m_dataBlock)
        m_dataBlock(shared_from_this(), data, error);
}

void WACloudURLRequest::sendDocumentResponse(xmlDocPtr document, const WAError &error)
{
    if (m_xmlBlock)
        m_xmlBlock(shared_from_this(), document, error);
}
