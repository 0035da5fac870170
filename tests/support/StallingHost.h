#pragma once

#include <QHash>
#include <QStringList>
#include <QTcpServer>

#include <cerrno>

#include <sys/socket.h>
#include <unistd.h>

// A loopback host that takes every connection and its request and never answers, as a host
// that stalls. It counts the connections open at once: each time one comes, those the client
// closed meanwhile are let go first (the client's close reached this side before its next
// connect did), so the count is exact whatever order the events come in.
class StallingHost : public QTcpServer
{
public:
    StallingHost() { listen(QHostAddress::LocalHost); }
    ~StallingHost() override { stop(); }

    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(serverPort()).arg(path);
    }
    // Connections open now, and the most open at once so far.
    int open()
    {
        sweep();
        return int(m_open.size());
    }
    int mostOpen() const { return m_mostOpen; }
    int accepted() const { return m_accepted; }
    // The paths asked for on the connections open now ("/a.png").
    QStringList openPaths()
    {
        sweep();
        QStringList paths;
        for (const QByteArray &request : std::as_const(m_open))
            paths << QString::fromLatin1(request.split(' ').value(1));
        return paths;
    }
    // Drops every connection, those not yet taken too, and takes no more: every request fails.
    void stop()
    {
        close();
        for (auto it = m_open.cbegin(); it != m_open.cend(); ++it)
            ::close(int(it.key()));
        m_open.clear();
    }

protected:
    void incomingConnection(qintptr socket) override
    {
        sweep();
        m_open.insert(socket, {});
        ++m_accepted;
        m_mostOpen = qMax(m_mostOpen, int(m_open.size()));
    }

private:
    // Reads what came on each connection; one the client closed is let go.
    void sweep()
    {
        for (auto it = m_open.begin(); it != m_open.end();) {
            char buffer[4096];
            ssize_t n;
            while ((n = ::recv(int(it.key()), buffer, sizeof buffer, MSG_DONTWAIT)) > 0)
                it.value().append(buffer, n);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
                ::close(int(it.key()));
                it = m_open.erase(it);
            } else {
                ++it;
            }
        }
    }

    QHash<qintptr, QByteArray> m_open; // what each sent
    int m_mostOpen = 0;
    int m_accepted = 0;
};
