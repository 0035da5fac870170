#include "HttpTransfer.h"

#include "PlatformTexts.h"

#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QMutexLocker>

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace {

// How often the transfer's thread looks at its clocks while the connection is quiet.
constexpr int kPollMs = 50;
// What a body part is handed to the connection in: large enough that a 4 MiB block costs few
// turns, small beside the blocks themselves.
constexpr long kUploadBuffer = 1 << 20;

// Multi handles, kept between transfers with the connections in their caches, so that requests
// to one peer go over one kept-alive connection. Each transfer takes one for itself and drives
// it with an easy handle of its own, made for it and gone with it: libcurl keeps state of a
// transfer in its easy handle that a reset does not clear (7.88 unfolds the first field line
// of a reply into a header that the previous transfer freed). Used by one thread at a time.
class MultiPool
{
public:
    static MultiPool &instance()
    {
        // Left to the process's end: it holds idle connections, not work.
        static MultiPool *pool = new MultiPool;
        return *pool;
    }

    CURLM *take()
    {
        {
            std::lock_guard<std::mutex> locker(m_lock);
            if (!m_idle.empty()) {
                CURLM *multi = m_idle.back();
                m_idle.pop_back();
                return multi;
            }
        }
        return curl_multi_init();
    }

    void give(CURLM *multi)
    {
        {
            std::lock_guard<std::mutex> locker(m_lock);
            if (m_idle.size() < kMaxIdle) {
                m_idle.push_back(multi);
                return;
            }
        }
        drop(multi);
    }

    // Closes the multi handle's connections.
    void drop(CURLM *multi) { curl_multi_cleanup(multi); }

private:
    MultiPool() { curl_global_init(CURL_GLOBAL_DEFAULT); }
    static constexpr size_t kMaxIdle = 8;
    std::mutex m_lock;
    std::vector<CURLM *> m_idle;
};

bool sendsNoBody(const QByteArray &method)
{
    return method == "GET" || method == "HEAD" || method == "DELETE";
}

QString qtText(const char *context, const char *text)
{
    return QCoreApplication::translate(context, text);
}

// The failure as Qt's HTTP stack reports it, so that callers and what they show keep their words.
QPair<QNetworkReply::NetworkError, QString> failureOf(CURLcode code, const char *detail, const QUrl &url)
{
    const QString extra = QString::fromUtf8(detail && *detail ? detail : curl_easy_strerror(code));
    switch (code) {
    case CURLE_COULDNT_CONNECT:
        return {QNetworkReply::ConnectionRefusedError, qtText("QHttp", "Connection refused")};
    case CURLE_COULDNT_RESOLVE_HOST:
        return {QNetworkReply::HostNotFoundError, qtText("QHttp", "Host %1 not found").arg(url.host())};
    case CURLE_COULDNT_RESOLVE_PROXY:
        return {QNetworkReply::ProxyNotFoundError, extra};
    case CURLE_OPERATION_TIMEDOUT:
        return {QNetworkReply::TimeoutError, PlatformTexts::timedOut()};
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
        return {QNetworkReply::RemoteHostClosedError, qtText("QHttp", "Connection closed")};
    case CURLE_UNSUPPORTED_PROTOCOL:
        return {QNetworkReply::ProtocolUnknownError, qtText("QHttp", "Unknown protocol specified")};
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
        return {QNetworkReply::SslHandshakeFailedError, qtText("QHttp", "SSL handshake failed") + ": " + extra};
    case CURLE_WEIRD_SERVER_REPLY:
    // What libcurl's header store says of a head it cannot take (a folded first field line).
    case CURLE_BAD_FUNCTION_ARGUMENT:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_HTTP2:
        return {QNetworkReply::ProtocolFailure, qtText("QHttp", "Data corrupted") + ": " + extra};
    default:
        return {QNetworkReply::UnknownNetworkError, extra};
    }
}

size_t readPart(char *buffer, size_t size, size_t count, void *arg)
{
    auto *file = static_cast<QFile *>(arg);
    const qint64 got = file->read(buffer, qint64(size * count));
    return got < 0 ? CURL_READFUNC_ABORT : size_t(got);
}

int seekPart(void *arg, curl_off_t offset, int origin)
{
    auto *file = static_cast<QFile *>(arg);
    if (origin != SEEK_SET)
        return CURL_SEEKFUNC_CANTSEEK;
    return file->seek(offset) ? CURL_SEEKFUNC_OK : CURL_SEEKFUNC_FAIL;
}

// A host on this machine is reached directly, whatever proxy the environment names.
bool isLoopbackHost(const QString &host)
{
    const QHostAddress address(host);
    if (!address.isNull())
        return address.isLoopback();
    const QString name = host.toLower();
    return name == QLatin1String("localhost") || name.endsWith(QLatin1String(".localhost"));
}

bool holdsLineBreakOrNul(const QByteArray &text)
{
    return text.contains('\r') || text.contains('\n') || text.contains('\0');
}

// A header field whose name or value would end its line (and start another field, or another
// request on a kept-alive connection), or be cut short: the request is not sent. The value is
// not shown: it may be a credential.
QString refusedHeader(const HttpTransfer::Request &request)
{
    QList<QByteArray> names;
    for (const auto &header : request.headers) {
        if (holdsLineBreakOrNul(header.first) || holdsLineBreakOrNul(header.second))
            names.append(header.first);
    }
    // A part's name and file name go into its "Content-Disposition", its type into its own field.
    for (const HttpTransfer::Part &part : request.parts) {
        if (holdsLineBreakOrNul(part.name) || holdsLineBreakOrNul(part.fileName))
            names.append("Content-Disposition");
        if (holdsLineBreakOrNul(part.contentType))
            names.append("Content-Type");
    }
    if (names.isEmpty())
        return QString();
    return QStringLiteral("请求头%1含有回车、换行或空字符，请求未发送")
        .arg(ReplyLimit::excerpt(QString::fromLatin1(names.first()), 80));
}

// The reason phrase of a status line, as libcurl took its status: after the version and the
// code, whatever blanks stand between them.
QByteArray reasonOf(const QByteArray &statusLine)
{
    const qsizetype blank = statusLine.indexOf(' ');
    if (blank < 0)
        return QByteArray();
    QByteArray rest = statusLine.mid(blank + 1).trimmed();
    qsizetype digits = 0;
    while (digits < rest.size() && rest.at(digits) >= '0' && rest.at(digits) <= '9')
        ++digits;
    return rest.mid(digits).trimmed();
}

} // namespace

HttpTransfer::HttpTransfer(Request request, QObject *parent)
    : QObject(parent)
    , m_request(std::move(request))
{
}

HttpTransfer::~HttpTransfer()
{
    abort();
    if (m_thread.joinable())
        m_thread.join();
}

void HttpTransfer::start()
{
    if (m_started)
        return;
    m_started = true;
    MultiPool::instance(); // the library is set up before any thread uses it
    m_thread = std::thread([this] { run(); });
}

void HttpTransfer::abort()
{
    if (!m_started || m_finished)
        return;
    m_abort = true;
    QMutexLocker locker(&m_wakeLock);
    if (m_multi)
        curl_multi_wakeup(static_cast<CURLM *>(m_multi));
}

QByteArray HttpTransfer::rawHeader(const QByteArray &name) const
{
    for (const auto &header : m_headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return header.second;
    }
    return {};
}

qint64 HttpTransfer::contentLength() const
{
    bool ok = false;
    const qint64 length = rawHeader("Content-Length").trimmed().toLongLong(&ok);
    return ok && length >= 0 ? length : -1;
}

QByteArray HttpTransfer::takeBody()
{
    return std::exchange(m_body, QByteArray());
}

void HttpTransfer::setFailure(QNetworkReply::NetworkError error, const QString &text)
{
    if (m_error != QNetworkReply::NoError)
        return;
    m_error = error;
    m_errorString = text;
}

bool HttpTransfer::outOfTime(Clock::time_point now)
{
    using std::chrono::milliseconds;
    const ReplyLimit::Bounds &bounds = m_request.bounds;
    if (bounds.maxMs > 0) {
        // A request with a body counts from its answer's first byte, so a slow upload does not.
        const bool fromStart = sendsNoBody(m_request.method) && m_request.parts.isEmpty();
        if (fromStart || m_replyBegun) {
            const Clock::time_point since = fromStart ? m_startedAt : m_firstReplyByte;
            if (now - since > milliseconds(bounds.maxMs)) {
                m_breach = ReplyLimit::TooSlow;
                return true;
            }
        }
    }
    if (m_request.idleTimeoutMs > 0 && now - m_lastActivity > milliseconds(m_request.idleTimeoutMs)) {
        m_idleTimedOut = true;
        return true;
    }
    return false;
}

size_t HttpTransfer::onHeader(char *data, size_t size, size_t count, void *self)
{
    auto *t = static_cast<HttpTransfer *>(self);
    const size_t length = size * count;
    const Clock::time_point now = Clock::now();
    t->m_lastActivity = now;
    if (!t->m_replyBegun) {
        t->m_replyBegun = true;
        t->m_firstReplyByte = now;
    }
    // Every line libcurl hands over counts, trailers too: its own cap on a head does not.
    t->m_headBytes += qint64(length);
    if (t->m_headBytes > ReplyLimit::kMaxHeadBytes) {
        t->m_breach = ReplyLimit::HeadTooLarge;
        return 0;
    }
    const QByteArray line = QByteArray(data, qsizetype(length)).trimmed();
    switch (t->m_headState) {
    case HeadState::AwaitStatus:
        // libcurl hands each head's status line first; it reads the status itself.
        t->m_headers.clear();
        t->m_reason = reasonOf(line);
        t->m_headState = HeadState::Fields;
        return length;
    case HeadState::Fields:
        break;
    case HeadState::Trailers:
        // Fields after the body: neither the reply's head nor a new one.
        return length;
    }
    // libcurl hands the line that ends a head over as it came: a line break alone.
    const bool endOfHead = length > 0 && (data[0] == '\r' || data[0] == '\n');
    if (!endOfHead) {
        if (line.isEmpty())
            return length;
        if ((data[0] == ' ' || data[0] == '\t') && !t->m_headers.isEmpty()) {
            // A folded line goes on with the field before it.
            QByteArray &value = t->m_headers.last().second;
            value = (value + ' ' + line).trimmed();
            return length;
        }
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            t->m_headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        return length;
    }
    // The head ends. An interim one, or a redirect being followed, has another head after it.
    long code = 0;
    curl_easy_getinfo(static_cast<CURL *>(t->m_easy), CURLINFO_RESPONSE_CODE, &code);
    t->m_status = int(code);
    t->m_headersDone = true;
    const bool redirect = t->m_request.followRedirects && code >= 300 && code < 400 && !t->rawHeader("Location").isEmpty();
    if (code < 200 || redirect) {
        t->m_headState = HeadState::AwaitStatus;
        return length;
    }
    t->m_headState = HeadState::Trailers;
    // A declared length past the bound is refused before its body comes.
    const qint64 declared = t->contentLength();
    if (declared > t->m_request.bounds.maxBytes) {
        t->m_breach = ReplyLimit::TooLarge;
        return 0;
    }
    if (declared > 0)
        t->m_body.reserve(qsizetype(declared));
    return length;
}

size_t HttpTransfer::onBody(char *data, size_t size, size_t count, void *self)
{
    auto *t = static_cast<HttpTransfer *>(self);
    const size_t length = size * count;
    t->m_lastActivity = Clock::now();
    // The body of a redirect that is followed.
    if (t->m_headState == HeadState::AwaitStatus)
        return length;
    const qint64 received = t->m_received.load() + qint64(length);
    t->m_received.store(received);
    if (received > t->m_request.bounds.maxBytes) {
        t->m_breach = ReplyLimit::TooLarge;
        return 0;
    }
    t->m_body.append(data, qsizetype(length));
    return length;
}

int HttpTransfer::onProgress(void *self, qint64, qint64, qint64, qint64 upNow)
{
    auto *t = static_cast<HttpTransfer *>(self);
    const Clock::time_point now = Clock::now();
    if (upNow != t->m_sent.load()) {
        t->m_sent.store(upNow);
        t->m_lastActivity = now;
    }
    if (t->m_abort.load() || t->outOfTime(now))
        return 1;
    // At most one report waits in the owner's queue, and only when something moved.
    const qint64 received = t->m_received.load();
    if ((upNow != t->m_sentPosted || received != t->m_receivedPosted) && !t->m_progressPosted.exchange(true)) {
        t->m_sentPosted = upNow;
        t->m_receivedPosted = received;
        QMetaObject::invokeMethod(t, [t] { t->deliverProgress(); }, Qt::QueuedConnection);
    }
    return 0;
}

void HttpTransfer::run()
{
    const QString refused = refusedHeader(m_request);
    if (!refused.isEmpty()) {
        setFailure(QNetworkReply::ProtocolInvalidOperationError, refused);
        QMetaObject::invokeMethod(this, [this] { deliverFinished(); }, Qt::QueuedConnection);
        return;
    }
    CURLM *multi = MultiPool::instance().take();
    CURL *easy = curl_easy_init();
    m_easy = easy;
    char detail[CURL_ERROR_SIZE] = {};
    m_startedAt = m_lastActivity = Clock::now();

    const QByteArray url = m_request.url.toEncoded();
    curl_easy_setopt(easy, CURLOPT_URL, url.constData());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, detail);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    // The proxy the environment names (http_proxy, https_proxy, no_proxy), as the worker's
    // other programs take it; this machine's own peers directly. The proxy's answer to a
    // tunnel is not the reply's head.
    if (isLoopbackHost(m_request.url.host()))
        curl_easy_setopt(easy, CURLOPT_PROXY, "");
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    // A transfer ended while its host name is looked up does not wait for the lookup (a name
    // server that does not answer holds it for many seconds): the lookup ends on its own.
    curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, m_request.followRedirects ? 1L : 0L);
    if (m_request.followRedirects) {
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 50L);
        const bool secure = m_request.url.scheme() == QLatin1String("https");
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    }
    curl_easy_setopt(easy, CURLOPT_TCP_NODELAY, 1L);
    // Decoded as it comes: the bound holds for the decoded bytes.
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
    curl_easy_setopt(easy, CURLOPT_UPLOAD_BUFFERSIZE, kUploadBuffer);
    if (m_request.idleTimeoutMs > 0)
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(m_request.idleTimeoutMs));
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &HttpTransfer::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &HttpTransfer::onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &HttpTransfer::onProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);

    curl_slist *headers = nullptr;
    bool hasContentType = false;
    for (const auto &header : std::as_const(m_request.headers)) {
        if (header.first.compare("Content-Type", Qt::CaseInsensitive) == 0)
            hasContentType = true;
        // "Name;" sends a field with an empty value.
        const QByteArray line = header.second.isEmpty() ? header.first + ';' : header.first + ": " + header.second;
        headers = curl_slist_append(headers, line.constData());
    }
    // Nothing the request did not ask for: no "Expect: 100-continue" round trip, no type of
    // curl's own that a signature did not cover.
    headers = curl_slist_append(headers, "Expect:");
    headers = curl_slist_append(headers, "Accept:");
    if (!hasContentType && m_request.parts.isEmpty())
        headers = curl_slist_append(headers, "Content-Type:");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);

    const QByteArray &method = m_request.method;
    curl_mime *mime = nullptr;
    std::vector<std::unique_ptr<QFile>> files;
    bool filesOpen = true;
    if (!m_request.parts.isEmpty()) {
        mime = curl_mime_init(easy);
        for (const Part &p : std::as_const(m_request.parts)) {
            curl_mimepart *part = curl_mime_addpart(mime);
            curl_mime_name(part, p.name.constData());
            if (p.filePath.isEmpty()) {
                curl_mime_data(part, p.data.constData(), size_t(p.data.size()));
            } else {
                auto file = std::make_unique<QFile>(p.filePath);
                if (!file->open(QIODevice::ReadOnly)) {
                    setFailure(QNetworkReply::UnknownNetworkError,
                               QStringLiteral("cannot read %1: %2").arg(p.filePath, file->errorString()));
                    filesOpen = false;
                    break;
                }
                curl_mime_data_cb(part, curl_off_t(file->size()), readPart, seekPart, nullptr, file.get());
                files.push_back(std::move(file));
            }
            if (p.hasFileName)
                curl_mime_filename(part, p.fileName.constData());
            if (!p.contentType.isEmpty())
                curl_mime_type(part, p.contentType.constData());
        }
        curl_easy_setopt(easy, CURLOPT_MIMEPOST, mime);
        if (method != "POST")
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.constData());
    } else if (method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (sendsNoBody(method) && m_request.body.isEmpty()) {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        if (method != "GET")
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.constData());
    } else {
        // Sent from the request's own bytes, with its length (an empty PUT says 0).
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(m_request.body.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, m_request.body.constData());
        if (method != "POST")
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.constData());
    }

    CURLcode result = CURLE_OK;
    bool stopped = false;
    if (filesOpen) {
        curl_multi_add_handle(multi, easy);
        {
            QMutexLocker locker(&m_wakeLock);
            m_multi = multi;
        }
        int running = 1;
        while (running) {
            if (curl_multi_perform(multi, &running) != CURLM_OK)
                break;
            if (!running)
                break;
            if (m_abort.load() || outOfTime(Clock::now())) {
                stopped = true;
                break;
            }
            curl_multi_poll(multi, nullptr, 0, kPollMs, nullptr);
        }
        {
            QMutexLocker locker(&m_wakeLock);
            m_multi = nullptr;
        }
        int left = 0;
        while (CURLMsg *message = curl_multi_info_read(multi, &left)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy)
                result = message->data.result;
        }
        // A transfer cut short closes its connection; only a whole one stays for the next.
        curl_multi_remove_handle(multi, easy);
    }

    if (m_breach != ReplyLimit::NoBreach) {
        m_body = QByteArray();
        setFailure(QNetworkReply::OperationCanceledError, ReplyLimit::failure(m_breach, m_request.bounds));
    } else if (m_idleTimedOut) {
        setFailure(QNetworkReply::TimeoutError, PlatformTexts::timedOut());
    } else if (stopped || result == CURLE_ABORTED_BY_CALLBACK) {
        setFailure(QNetworkReply::OperationCanceledError, qtText("QNetworkReply", "Operation canceled"));
    } else if (result != CURLE_OK) {
        const auto failure = failureOf(result, detail, m_request.url);
        setFailure(failure.first, failure.second);
    }
    // The status is the one libcurl read for the last head that came whole (an interim one when
    // the reply broke off after it); none when no head came whole.
    if (!m_headersDone)
        m_status = 0;

    m_easy = nullptr;
    curl_easy_cleanup(easy);
    curl_slist_free_all(headers);
    curl_mime_free(mime);
    files.clear();
    // A reply that may carry no body (204, 304) yet declared one leaves its bytes on the
    // connection, where they would be read as the next reply: that connection goes.
    const bool bodyless = m_status == 204 || m_status == 304;
    if (bodyless && (contentLength() > 0 || !rawHeader("Transfer-Encoding").isEmpty()))
        MultiPool::instance().drop(multi);
    else
        MultiPool::instance().give(multi);
    QMetaObject::invokeMethod(this, [this] { deliverFinished(); }, Qt::QueuedConnection);
}

void HttpTransfer::deliverProgress()
{
    m_progressPosted = false;
    if (m_finished)
        return;
    const qint64 sent = m_sent.load();
    const qint64 received = m_received.load();
    if (sent != m_sentReported) {
        m_sentReported = sent;
        const qint64 total = m_request.parts.isEmpty() ? qint64(m_request.body.size()) : -1;
        emit uploadProgress(sent, total);
    }
    if (received != m_receivedReported) {
        m_receivedReported = received;
        emit downloadProgress(received);
    }
}

void HttpTransfer::deliverFinished()
{
    if (m_thread.joinable())
        m_thread.join();
    deliverProgress();
    m_finished = true;
    emit finished();
}
