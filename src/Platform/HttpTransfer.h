#pragma once

#include "ReplyLimit.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QNetworkReply>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <thread>

// One HTTP request and its reply, carried by libcurl on a thread of its own. The reply's bytes
// come to it as they arrive, whatever their framing (a declared length, chunks of any declared
// size, a compressed body), so a reply ends the moment it passes its bound: the process holds
// no more of it than the bound and one read. Qt's HTTP stack keeps one chunk of any declared
// size in its own buffer, past the read-buffer size, while its bytes come.
//
// Made, started and read on one thread (the owner's); its signals come there, through that
// thread's event loop. Deleting it cancels the request and waits for its thread, which the
// cancel ends at once.
class HttpTransfer : public QObject
{
    Q_OBJECT
public:
    // One part of a multipart/form-data body.
    struct Part
    {
        QByteArray name;
        QByteArray fileName; // sent as the part's file name when hasFileName, empty included
        bool hasFileName = false;
        QByteArray contentType;
        QByteArray data;
        QString filePath; // read from this file, as the transfer goes, in place of data
    };
    struct Request
    {
        QUrl url;
        QByteArray method = "GET";
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body; // sent with its length for any method but GET, HEAD and DELETE
        QList<Part> parts; // a multipart/form-data body in place of `body`
        ReplyLimit::Bounds bounds;
        // Ends the request when nothing was sent or received for this long; 0: never.
        int idleTimeoutMs = 0;
        // Follows redirects, never from https to http (a redirect's own body is dropped);
        // else a 3xx is the reply.
        bool followRedirects = false;
    };

    explicit HttpTransfer(Request request, QObject *parent = nullptr);
    ~HttpTransfer() override;

    void start();
    // Cancels the request; finished() follows, unless it already came.
    void abort();
    bool isFinished() const { return m_finished; }

    const Request &request() const { return m_request; }
    // After finished(): the reply's status as libcurl read it (0 when no head came whole), the
    // fields of its last head (not those of interim heads or redirects before it, nor trailers)
    // and body.
    int statusCode() const { return m_status; }
    QByteArray reasonPhrase() const { return m_reason; }
    QByteArray rawHeader(const QByteArray &name) const;
    // The declared length, or -1.
    qint64 contentLength() const;
    // The body, whole when the transfer succeeded; empty after a breach.
    QByteArray takeBody();
    // What reached the client of the body so far (decoded), including a piece that broke its bound.
    qint64 bytesReceived() const { return m_received.load(); }

    // NoError once a reply came whole, whatever its status; else the transport's failure as Qt
    // names it (a breach of the bounds and abort() as OperationCanceledError, the idle time-out
    // as TimeoutError), with its text as Qt words it. A request whose header fields hold a line
    // break or NUL is not sent: ProtocolInvalidOperationError.
    QNetworkReply::NetworkError error() const { return m_error; }
    QString errorString() const { return m_errorString; }
    ReplyLimit::Breach breach() const { return m_breach; }

signals:
    // Bytes of the request body handed to the connection so far, of `total` (-1 when unknown).
    void uploadProgress(qint64 sent, qint64 total);
    // Bytes of the reply body received so far.
    void downloadProgress(qint64 received);
    void finished();

private:
    using Clock = std::chrono::steady_clock;
    // Where the reply's lines are: a head's status line next, its fields, or past the final
    // head (trailer fields after a chunked body).
    enum class HeadState { AwaitStatus, Fields, Trailers };

    void run();
    void deliverProgress();
    void deliverFinished();
    bool outOfTime(Clock::time_point now);
    void setFailure(QNetworkReply::NetworkError error, const QString &text);

    static size_t onHeader(char *data, size_t size, size_t count, void *self);
    static size_t onBody(char *data, size_t size, size_t count, void *self);
    static int onProgress(void *self, qint64 downTotal, qint64 downNow, qint64 upTotal, qint64 upNow);

    Request m_request;
    std::thread m_thread;
    bool m_started = false;
    bool m_finished = false;

    // Set by the owner, read by the transfer's thread.
    std::atomic<bool> m_abort{false};
    QMutex m_wakeLock; // guards m_multi against the pool taking it back
    void *m_multi = nullptr;

    // Written by the transfer's thread until it posts the end; read by the owner after.
    int m_status = 0;
    QByteArray m_reason;
    QList<QPair<QByteArray, QByteArray>> m_headers;
    QByteArray m_body;
    QNetworkReply::NetworkError m_error = QNetworkReply::NoError;
    QString m_errorString;
    ReplyLimit::Breach m_breach = ReplyLimit::NoBreach;
    bool m_idleTimedOut = false;
    bool m_headersDone = false;
    HeadState m_headState = HeadState::AwaitStatus;
    qint64 m_headBytes = 0;
    void *m_easy = nullptr; // the transfer's thread's, while it runs
    Clock::time_point m_startedAt;
    Clock::time_point m_lastActivity;
    Clock::time_point m_firstReplyByte;
    bool m_replyBegun = false;

    std::atomic<qint64> m_received{0};
    std::atomic<qint64> m_sent{0};
    std::atomic<bool> m_progressPosted{false};
    qint64 m_sentPosted = 0; // the transfer's thread's
    qint64 m_receivedPosted = 0;
    qint64 m_sentReported = 0; // the owner's
    qint64 m_receivedReported = 0;
};
