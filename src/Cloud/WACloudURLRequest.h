#pragma once

#include "WAError.h"

#include <libxml/tree.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class HttpTransfer;

// One storage request with its completion handler. Every storage request of the process goes
// out through one chain on the main thread, one at a time, in the order queued; handlers run
// on the main thread. Build a request on any thread, then call one fetch method.
class WACloudURLRequest : public std::enable_shared_from_this<WACloudURLRequest>
{
public:
    using Ptr = std::shared_ptr<WACloudURLRequest>;
    using NoResponseHandler = std::function<void(const Ptr &request, const WAError &error)>;
    // The document lives only while the handler runs; nullptr for an empty or non-XML body.
    using XMLHandler = std::function<void(const Ptr &request, xmlDocPtr document, const WAError &error)>;
    using DataHandler = std::function<void(const Ptr &request, const QByteArray &data, const WAError &error)>;

    static Ptr requestWithURL(const QUrl &url);

    QUrl url() const { return m_url; }
    QString httpMethod() const { return m_method; }
    void setHttpMethod(const QString &method) { m_method = method; }
    void setValue(const QByteArray &value, const QByteArray &headerField);
    QByteArray valueForHTTPHeaderField(const QByteArray &headerField) const;
    QList<QPair<QByteArray, QByteArray>> allHTTPHeaderFields() const { return m_headers; }
    QByteArray HTTPBody() const { return m_body; }
    void setHTTPBody(const QByteArray &body) { m_body = body; }
    // When set, any other status is an error: a write counts as done only on the status the
    // storage service answers for it, never on whatever 2xx a middlebox sends.
    void setExpectedStatusCode(qint64 status) { m_expectedStatusCode = status; }
    // The largest reply body taken, in place of the storage service's own bounds (for a
    // reply from another service).
    void setMaxReplyBytes(qint64 bytes) { m_maxReplyBytes = bytes; }

    void fetchNoResponseWithCompletionHandler(NoResponseHandler handler);
    void fetchXMLWithCompletionHandler(XMLHandler handler);
    void fetchDataWithCompletionHandler(DataHandler handler);
    void beginFetchData();

    // Call the data or XML handler directly.
    void sendDataResponse(const QByteArray &data, const WAError &error);
    void sendDocumentResponse(xmlDocPtr document, const WAError &error);

    QString nextPartitionKey() const { return m_nextPartitionKey; }
    QString nextRowKey() const { return m_nextRowKey; }
    QString nextTableKey() const { return m_nextTableKey; }
    QByteArray data() const { return m_data; }
    QString contentType() const { return m_contentType; }
    qint64 statusCode() const { return m_statusCode; }
    qint64 expectedContentLength() const { return m_expectedContentLength; }
    Ptr next() const { return m_next; }

    // The time-out of a stalled transfer, from the setting storage.timeout_seconds. A request
    // is cut when for that long nothing of its body was handed over or acknowledged by the
    // peer and nothing of the reply came: a slow but steady link is not a stall.
    static int transferTimeoutMs();

private:
    explicit WACloudURLRequest(const QUrl &url);
    // The address as messages and errors show it.
    QString shownURL() const;
    friend class WARequestChain;

    void queueRequest();
    void append(const Ptr &request);
    void start();
    void finished(HttpTransfer *transfer);
    void complete(xmlDocPtr document, const WAError &error);
    void fail(const WAError &error);
    void uploadProgress(HttpTransfer *transfer, qint64 sent, qint64 total);
    void findPeer(HttpTransfer *transfer);
    void checkProgress(HttpTransfer *transfer);
    quint16 peerPort() const;

    QUrl m_url;
    QString m_method = QStringLiteral("GET");
    QList<QPair<QByteArray, QByteArray>> m_headers;
    QByteArray m_body;

    Ptr m_next;
    NoResponseHandler m_noResponseBlock;
    XMLHandler m_xmlBlock;
    DataHandler m_dataBlock;
    QString m_nextPartitionKey;
    QString m_nextRowKey;
    QString m_nextTableKey;
    QByteArray m_data;
    QString m_contentType;
    qint64 m_statusCode = 0;
    qint64 m_expectedContentLength = -1;
    qint64 m_lastSent = 0;
    qint64 m_expectedStatusCode = 0;
    qint64 m_maxReplyBytes = 0;
    QList<QHostAddress> m_peerAddresses; // of the URL's host, once known
    QElapsedTimer m_sinceProgress;
    int m_timeoutMs = 0;
    qint64 m_unacknowledged = -1;
    bool m_timedOut = false;
};
