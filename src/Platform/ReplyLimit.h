#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QNetworkReply;
class QTimer;

// Bounds the body of one network reply in size and time. It reads the body as it comes and
// aborts the reply as soon as it grows past its size, or is not complete in its time, so a
// peer that never stops sending costs no more memory than the bound. Readers take the body
// from here, never from the reply. Lives on the reply's thread, as the reply's child.
class ReplyLimit : public QObject
{
    Q_OBJECT
public:
    struct Bounds
    {
        qint64 maxBytes = 0;
        // From the start for a request without a body, else from the reply's first byte, so
        // that a slow upload does not count. 0: the caller bounds the time itself.
        int maxMs = 0;
    };
    enum Breach { NoBreach, TooLarge, TooSlow };

    // The kinds of reply the client reads whole.
    // Service API replies: JSON, a task's corpus at most. Their calls have a deadline of their own.
    static Bounds apiJson() { return {8 << 20, 0}; }
    // The answer to an upload report: a small JSON object.
    static Bounds report() { return {1 << 20, 60000}; }
    // A picture of the task hall, a task or an account.
    static Bounds image() { return {8 << 20, 60000}; }
    // Storage replies are XML listings and errors, or a blob's bytes; their time follows the
    // storage time-out.
    static Bounds storageXml(int timeoutMs) { return {16 << 20, 2 * timeoutMs}; }
    static Bounds blobData(int timeoutMs) { return {qint64(256) << 20, 10 * timeoutMs}; }

    // Watches the reply from now on, before its first byte came. Owned by the reply.
    static ReplyLimit *watch(QNetworkReply *reply, const Bounds &bounds);

    Breach breach() const { return m_breach; }
    // What a breach reports, as the reply's failure.
    QString failure() const;
    // The body that came, whole once the reply finished; empty after a breach.
    QByteArray takeBody();
    qint64 bytesReceived() const { return m_received; }

    // Outside text as a log line carries it: its start, marked where cut.
    static QString excerpt(const QString &text, int maxChars = 300);

private:
    ReplyLimit(QNetworkReply *reply, const Bounds &bounds);
    void read();
    void startClock();
    void fail(Breach breach);

    QNetworkReply *m_reply;
    Bounds m_bounds;
    QTimer *m_clock = nullptr;
    QByteArray m_body;
    qint64 m_received = 0;
    Breach m_breach = NoBreach;
    bool m_sizeSetAfterSend = false;
};
