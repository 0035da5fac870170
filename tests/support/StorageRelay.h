#pragma once

#include <QHostAddress>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <sys/socket.h>

#include <functional>
#include <memory>
#include <vector>

// A loopback relay in front of the emulator: it records each request line and can cut the
// connection of chosen requests, as a dropped network does, or take what the client sends at
// a slow pace, as a weak uplink does.
class Relay
{
public:
    static constexpr qint64 kUnlimited = -1;

    explicit Relay(const QUrl &upstream)
        : m_upstream(upstream)
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        // Accepted connections take a small kernel buffer: at a slow pace the client's data then
        // waits on the client's side, as it does behind a weak link, and is not all acknowledged
        // at once by a roomy loopback buffer.
        const int buffer = 16 * 1024;
        setsockopt(int(m_server.socketDescriptor()), SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *client = m_server.nextPendingConnection())
                attach(client);
        });
        QObject::connect(&m_pace, &QTimer::timeout, [this] { paceUplink(); });
    }

    // Bytes a second taken from the client; 0 takes nothing more (a peer that stopped reading).
    // The client's data waits in the sockets' buffers meanwhile, as it does on a slow link.
    void setUplinkBytesPerSecond(qint64 rate)
    {
        m_uplinkRate = rate;
        if (rate == kUnlimited) {
            m_pace.stop();
            for (const auto &weak : m_conns) {
                if (const auto conn = weak.lock()) {
                    conn->client->setReadBufferSize(0);
                    pump(conn);
                }
            }
        } else {
            m_pace.start(kPaceMs);
        }
    }
    QString url() const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(m_upstream.path());
    }
    QStringList requests;
    // Replies of the service that have begun to come back, one per request answered.
    int answers = 0;
    std::function<bool(const QString &requestLine)> cut;
    // Requests read but never forwarded nor answered, as a peer that has gone silent.
    std::function<bool(const QString &requestLine)> stall;
    // A whole reply to send in place of the emulator's (a middlebox, a later listing page);
    // empty forwards the request.
    std::function<QByteArray(const QString &requestLine)> answer;

    QSet<QString> blockIds() const
    {
        QSet<QString> ids;
        for (const QString &line : requests) {
            const int at = line.indexOf("blockid=");
            if (at >= 0)
                ids << line.mid(at + 8).section(' ', 0, 0);
        }
        return ids;
    }
    int count(const QString &part) const
    {
        int n = 0;
        for (const QString &line : requests)
            n += line.contains(part) ? 1 : 0;
        return n;
    }

private:
    struct Conn
    {
        QTcpSocket *client = nullptr;
        QTcpSocket *up = nullptr;
        QByteArray buffer;
        qint64 bodyLeft = 0;
        QByteArray reply; // sent once the body of an answered request is read
        qint64 allowance = 0; // bytes that may still be taken from the client at a slow pace
        bool awaitingReply = false;
        bool stalled = false;
    };

    static constexpr int kPaceMs = 20;
    // Small, so that the kernel's buffers fill and the client's socket feels the pace.
    static constexpr qint64 kPacedReadBuffer = 1024;

    void paceUplink()
    {
        std::erase_if(m_conns, [](const std::weak_ptr<Conn> &weak) { return weak.expired(); });
        for (const auto &weak : m_conns) {
            const auto conn = weak.lock();
            conn->client->setReadBufferSize(kPacedReadBuffer);
            conn->allowance = qMin(conn->allowance + m_uplinkRate * kPaceMs / 1000, qMax<qint64>(m_uplinkRate, 1));
            pump(conn);
        }
    }

    void attach(QTcpSocket *client)
    {
        auto conn = std::make_shared<Conn>();
        conn->client = client;
        conn->up = new QTcpSocket(client);
        conn->up->connectToHost(QHostAddress::LocalHost, quint16(m_upstream.port()));
        if (m_uplinkRate != kUnlimited)
            client->setReadBufferSize(kPacedReadBuffer);
        m_conns.push_back(conn);
        QObject::connect(client, &QTcpSocket::readyRead, client, [this, conn] { pump(conn); });
        QObject::connect(conn->up, &QTcpSocket::readyRead, client, [this, conn] {
            if (conn->awaitingReply) {
                conn->awaitingReply = false;
                ++answers;
            }
            conn->client->write(conn->up->readAll());
        });
        QObject::connect(conn->up, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
        QObject::connect(client, &QTcpSocket::disconnected, client, [conn] {
            conn->up->abort();
            conn->client->deleteLater();
        });
    }

    void pump(const std::shared_ptr<Conn> &conn)
    {
        if (m_uplinkRate == kUnlimited) {
            conn->buffer += conn->client->readAll();
        } else {
            const QByteArray taken = conn->client->read(conn->allowance);
            conn->allowance -= taken.size();
            conn->buffer += taken;
        }
        if (conn->stalled)
            conn->buffer.clear();
        while (!conn->buffer.isEmpty()) {
            if (conn->bodyLeft > 0) {
                const qint64 n = qMin<qint64>(conn->bodyLeft, conn->buffer.size());
                if (conn->reply.isEmpty())
                    conn->up->write(conn->buffer.left(n));
                conn->buffer.remove(0, n);
                conn->bodyLeft -= n;
                if (conn->bodyLeft == 0)
                    sendReply(conn);
                continue;
            }
            const qsizetype end = conn->buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QByteArray head = conn->buffer.left(end + 4);
            const QString line = QString::fromLatin1(head.left(head.indexOf("\r\n")));
            requests << line;
            if (cut && cut(line)) {
                conn->up->abort();
                conn->client->abort();
                return;
            }
            if (stall && stall(line)) {
                conn->stalled = true;
                conn->buffer.clear();
                return;
            }
            qint64 length = 0;
            for (const QByteArray &header : head.split('\n')) {
                if (header.toLower().startsWith("content-length:"))
                    length = header.mid(15).trimmed().toLongLong();
            }
            conn->buffer.remove(0, head.size());
            conn->bodyLeft = length;
            conn->reply = answer ? answer(line) : QByteArray();
            conn->awaitingReply = conn->reply.isEmpty();
            if (conn->reply.isEmpty())
                conn->up->write(head);
            else if (length == 0)
                sendReply(conn);
        }
    }

    static void sendReply(const std::shared_ptr<Conn> &conn)
    {
        if (conn->reply.isEmpty())
            return;
        conn->client->write(conn->reply);
        conn->reply.clear();
        conn->client->disconnectFromHost();
    }

    QUrl m_upstream;
    QTcpServer m_server;
    QTimer m_pace;
    qint64 m_uplinkRate = kUnlimited;
    std::vector<std::weak_ptr<Conn>> m_conns;
};

// A server that answers every request with one canned reply (or never, when empty). With a
// trickle interval it sends the reply's head at once and then its body one byte per interval,
// as a choked link does.
class CannedServer
{
public:
    explicit CannedServer(const QByteArray &reply, int trickleMs = 0)
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this, reply, trickleMs] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, reply, trickleMs] {
                    socket->readAll();
                    if (reply.isEmpty())
                        return; // stall
                    if (trickleMs > 0) {
                        if (socket->findChild<QTimer *>())
                            return;
                        auto *timer = new QTimer(socket);
                        const qsizetype head = reply.indexOf("\r\n\r\n");
                        auto sent = std::make_shared<qsizetype>(head < 0 ? 0 : head + 4);
                        socket->write(reply.left(*sent));
                        QObject::connect(timer, &QTimer::timeout, socket, [socket, reply, sent] {
                            if (*sent < reply.size())
                                socket->write(reply.mid((*sent)++, 1));
                            else
                                socket->disconnectFromHost();
                        });
                        timer->start(trickleMs);
                        return;
                    }
                    socket->write(reply);
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/devstoreaccount1/").arg(m_server.serverPort()); }

private:
    QTcpServer m_server;
};
