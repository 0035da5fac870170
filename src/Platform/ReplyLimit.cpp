#include "ReplyLimit.h"

#include "PlatformTexts.h"

#include <QLocale>
#include <QNetworkReply>
#include <QTimer>

#include <utility>

namespace {
// What Qt holds of a reply before it is read; it stops reading the socket beyond that.
constexpr qint64 kReadBuffer = 64 * 1024;
constexpr int kPollMs = 20;

bool sendsNoBody(const QNetworkReply *reply)
{
    switch (reply->operation()) {
    case QNetworkAccessManager::GetOperation:
    case QNetworkAccessManager::HeadOperation:
    case QNetworkAccessManager::DeleteOperation:
        return true;
    case QNetworkAccessManager::CustomOperation: {
        const QByteArray verb = reply->request().attribute(QNetworkRequest::CustomVerbAttribute).toByteArray();
        return verb == "GET" || verb == "HEAD" || verb == "DELETE";
    }
    default:
        return false;
    }
}
} // namespace

ReplyLimit *ReplyLimit::watch(QNetworkReply *reply, const Bounds &bounds)
{
    return new ReplyLimit(reply, bounds);
}

ReplyLimit::ReplyLimit(QNetworkReply *reply, const Bounds &bounds)
    : QObject(reply)
    , m_reply(reply)
    , m_bounds(bounds)
{
    // Qt's network thread hears of the size only once the request has started: before that
    // the reply has no line to it yet and the size is lost. A request without a body starts
    // inside get(); an upload starts from the event loop, so its size follows it there, and
    // again once the first bytes went out, for a body Qt buffers first. While the peer sends
    // faster than this thread takes the data, Qt holds back readyRead: a short poll reads
    // what is there all the same.
    const bool noBody = sendsNoBody(reply);
    QTimer *poll = nullptr;
    if (noBody) {
        reply->setReadBufferSize(kReadBuffer);
    } else {
        QMetaObject::invokeMethod(this, [reply] { reply->setReadBufferSize(kReadBuffer); }, Qt::QueuedConnection);
        connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent) {
            if (sent > 0 && !m_sizeSetAfterSend) {
                m_sizeSetAfterSend = true;
                m_reply->setReadBufferSize(kReadBuffer);
            }
        });
        // Polls from the answer's head on: nothing of its body comes before it.
        poll = new QTimer(this);
        connect(poll, &QTimer::timeout, this, &ReplyLimit::read);
        connect(reply, &QNetworkReply::finished, poll, &QTimer::stop);
    }
    connect(reply, &QIODevice::readyRead, this, &ReplyLimit::read);
    // The last piece may come with the end and no readyRead of its own: it is read, and
    // judged, before the reply's readers hear of the end.
    connect(reply, &QNetworkReply::finished, this, &ReplyLimit::read);
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, poll] {
        // A declared length past the bound is refused before its body comes.
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > m_bounds.maxBytes) {
            fail(TooLarge);
            return;
        }
        startClock();
        if (poll && !m_reply->isFinished())
            poll->start(kPollMs);
    });
    if (noBody)
        startClock();
}

void ReplyLimit::startClock()
{
    if (m_clock || m_bounds.maxMs <= 0 || m_reply->isFinished())
        return;
    m_clock = new QTimer(this);
    m_clock->setSingleShot(true);
    m_clock->setTimerType(Qt::PreciseTimer);
    connect(m_clock, &QTimer::timeout, this, [this] { fail(TooSlow); });
    m_clock->start(m_bounds.maxMs);
}

void ReplyLimit::read()
{
    if (m_breach != NoBreach || !m_reply->isOpen() || !m_reply->bytesAvailable())
        return;
    const QByteArray chunk = m_reply->readAll();
    m_received += chunk.size();
    if (m_received > m_bounds.maxBytes) {
        fail(TooLarge);
        return;
    }
    m_body += chunk;
}

void ReplyLimit::fail(Breach breach)
{
    if (m_breach != NoBreach)
        return;
    // A body that passed its bound in its last piece fails too, though nothing is left to stop.
    if (breach == TooSlow && m_reply->isFinished())
        return;
    m_breach = breach;
    m_body = QByteArray();
    if (m_clock)
        m_clock->stop();
    if (!m_reply->isFinished())
        m_reply->abort();
}

QString ReplyLimit::failure() const
{
    switch (m_breach) {
    case TooLarge:
        return QStringLiteral("服务器的回复超过%1")
            .arg(QLocale().formattedDataSize(m_bounds.maxBytes, 0, QLocale::DataSizeTraditionalFormat));
    case TooSlow:
        return PlatformTexts::timedOut();
    case NoBreach:
        break;
    }
    return QString();
}

QByteArray ReplyLimit::takeBody()
{
    read();
    return std::exchange(m_body, QByteArray());
}

QString ReplyLimit::excerpt(const QString &text, int maxChars)
{
    // One line of plain text: the peer's line breaks cannot start log lines of their own.
    QString line = text.size() <= maxChars ? text : text.left(maxChars);
    if (line.size() < text.size() && line.back().isHighSurrogate())
        line.chop(1);
    for (QChar &c : line) {
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    }
    if (line.size() < text.size())
        line += QStringLiteral("…(%1 characters)").arg(text.size());
    return line;
}
