#pragma once

#include <QHostAddress>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>

// A loopback relay in front of the emulator: it records each request line and can cut the
// connection of chosen requests, as a dropped network does.
class Relay
{
public:
    explicit Relay(const QUrl &upstream)
        : m_upstream(upstream)
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *client = m_server.nextPendingConnection())
                attach(client);
        });
    }
    QString url() const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(m_upstream.path());
    }
    QStringList requests;
    std::function<bool(const QString &requestLine)> cut;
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
    };

    void attach(QTcpSocket *client)
    {
        auto conn = std::make_shared<Conn>();
        conn->client = client;
        conn->up = new QTcpSocket(client);
        conn->up->connectToHost(QHostAddress::LocalHost, quint16(m_upstream.port()));
        QObject::connect(client, &QTcpSocket::readyRead, client, [this, conn] { pump(conn); });
        QObject::connect(conn->up, &QTcpSocket::readyRead, client,
                         [conn] { conn->client->write(conn->up->readAll()); });
        QObject::connect(conn->up, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
        QObject::connect(client, &QTcpSocket::disconnected, client, [conn] {
            conn->up->abort();
            conn->client->deleteLater();
        });
    }

    void pump(const std::shared_ptr<Conn> &conn)
    {
        conn->buffer += conn->client->readAll();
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
            qint64 length = 0;
            for (const QByteArray &header : head.split('\n')) {
                if (header.toLower().startsWith("content-length:"))
                    length = header.mid(15).trimmed().toLongLong();
            }
            conn->buffer.remove(0, head.size());
            conn->bodyLeft = length;
            conn->reply = answer ? answer(line) : QByteArray();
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
