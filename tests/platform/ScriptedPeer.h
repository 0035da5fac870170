#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

// A loopback HTTP peer that answers its n-th request with the n-th of its replies, sent as
// written (the last one for every request after it). The connection stays open for the next
// request unless the reply says "Connection: close". It keeps every request's head and counts
// the connections it took. It serves on the test's thread, while the test waits.
class ScriptedPeer
{
public:
    explicit ScriptedPeer(QList<QByteArray> replies)
        : m_replies(std::move(replies))
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                ++connections;
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] { serve(socket, *buffer); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    QString url(const QString &path = QString()) const
    {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_server.serverPort()).arg(path);
    }

    QList<QByteArray> heads;
    int connections = 0;

private:
    void serve(QTcpSocket *socket, QByteArray &buffer)
    {
        buffer += socket->readAll();
        for (;;) {
            const qsizetype end = buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QByteArray head = buffer.left(end);
            qint64 length = 0;
            for (const QByteArray &line : head.split('\n')) {
                if (line.toLower().startsWith("content-length:"))
                    length = line.mid(15).trimmed().toLongLong();
            }
            if (buffer.size() < end + 4 + length)
                return;
            buffer.remove(0, end + 4 + length);
            heads << head;
            const QByteArray &reply = m_replies.at(qMin(heads.size(), m_replies.size()) - 1);
            socket->write(reply);
            if (reply.toLower().contains("\r\nconnection: close\r\n")) {
                socket->disconnectFromHost();
                return;
            }
        }
    }

    QTcpServer m_server;
    QList<QByteArray> m_replies;
};
