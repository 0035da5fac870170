#include "InstanceLock.h"

#include "HandOverServer.h"
#include "VRDLog.h"

#include <QLocalSocket>
#include <QTimer>

namespace {
constexpr int kHandOverMs = 3000;
const QByteArray kActivate = "activate\n";
// A start sends its one short line at once; whoever sends more, or nothing, is dropped, so
// that no peer on the socket can fill the client's memory or hold a connection for ever.
constexpr qint64 kMaxLineBytes = 4096;
constexpr int kPeerTimeoutMs = 5000;
} // namespace

InstanceLock::InstanceLock(const QString &home, QObject *parent)
    : QObject(parent)
    , m_home(home)
    , m_lock(lockPath(home))
{
    // Only a dead owner makes a lock stale: a client may run for days.
    m_lock.setStaleLockTime(0);
}

InstanceLock::~InstanceLock()
{
    // The socket goes while the lock is still held.
    delete m_server;
}

QString InstanceLock::lockPath(const QString &home)
{
    return home + QStringLiteral("/.lock");
}

QString InstanceLock::socketPath(const QString &home)
{
    return home + QStringLiteral("/.instance");
}

bool InstanceLock::tryLock(int waitMs)
{
    if (!m_lock.tryLock(waitMs))
        return false;
    listen();
    return true;
}

void InstanceLock::stopAnswering()
{
    // The socket file goes with it.
    delete m_server;
    m_server = nullptr;
}

void InstanceLock::drop(QLocalSocket *socket)
{
    socket->abort();
    socket->deleteLater();
}

void InstanceLock::listen()
{
    m_server = new HandOverServer(this);
    connect(m_server, &HandOverServer::peerConnected, this, &InstanceLock::answer);
    // A socket file left by an owner that was killed goes; the lock says none is running now.
    if (!m_server->listen(socketPath(m_home))) {
        // The client runs on; until the socket is back a later start only says that it runs.
        VRDLogWarn(QStringLiteral("no hand-over socket in the home: %1").arg(m_server->errorString()));
    }
}

void InstanceLock::answer(QLocalSocket *socket)
{
    // Qt's buffer stops reading there: a longer line never reaches memory.
    socket->setReadBufferSize(kMaxLineBytes);
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    auto *timeout = new QTimer(socket);
    timeout->setSingleShot(true);
    connect(timeout, &QTimer::timeout, socket, [socket] { drop(socket); });
    timeout->start(kPeerTimeoutMs);
    const auto read = [this, socket] {
        if (!socket->canReadLine()) {
            if (socket->bytesAvailable() >= kMaxLineBytes)
                drop(socket);
            return;
        }
        const QByteArray line = socket->readLine(kActivate.size() + 1);
        socket->disconnectFromServer();
        if (line == kActivate)
            emit activationRequested();
    };
    connect(socket, &QLocalSocket::readyRead, this, read);
    read();
}

bool InstanceLock::activateRunning()
{
    QLocalSocket socket;
    socket.connectToServer(socketPath(m_home));
    if (!socket.waitForConnected(kHandOverMs))
        return false;
    socket.write(kActivate);
    const bool sent = socket.waitForBytesWritten(kHandOverMs);
    socket.disconnectFromServer();
    return sent;
}
