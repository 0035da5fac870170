#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

class QLocalSocket;
class QSocketNotifier;

// The owner-only local socket on which later starts find the running client. It holds only a
// few peers at once: the others wait in the system's queue rather than take the process's
// files. When taking a peer fails (no file left, say) it pauses and takes peers again later,
// listening afresh where the socket itself failed, so that it never ends by itself.
class HandOverServer : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMaxPeers = 8;

    explicit HandOverServer(QObject *parent = nullptr);
    ~HandOverServer() override;

    // Replaces what is at the path (a socket left by a client that was killed). On failure it
    // tries again later.
    bool listen(const QString &path);
    QString errorString() const { return m_error; }

signals:
    // The peer is the server's child; deleting it makes room for the next.
    void peerConnected(QLocalSocket *peer);

private:
    bool bindSocket();
    void takePeers();
    void retryLater(bool listenAgain);
    void close();

    QString m_path;
    QString m_error;
    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    QTimer m_retry;
    bool m_failing = false;
    int m_peers = 0;
};
