/*
 * Runs a non-blocking Unix stream socket by hand under a QSocketNotifier, wraps each accepted
 * descriptor in a QLocalSocket child and hands it out through peerConnected. listen stores the
 * path and calls bindSocket, and takePeers accepts while fewer than kMaxPeers peers are alive.
 * Each peer's destroyed signal lowers that count and turns the notifier back on. On an accept
 * error, retryLater either pauses the notifier or closes the socket, and the single-shot m_retry
 * timer later binds again or resumes accepting. The destructor closes the socket and deletes the
 * peers while the counter still exists, then unlinks the socket file.
 */
#include "HandOverServer.h"

#include "VRDLog.h"

#include <QFile>
#include <QLocalSocket>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
// The pause before a failed bind or a failed accept is tried again.
constexpr int kRetryMs = 1000;
// The backlog passed to ::listen, where connections beyond the live peers wait.
constexpr int kQueued = 50;
} // namespace

HandOverServer::HandOverServer(QObject *parent)
    : QObject(parent)
{
    m_retry.setSingleShot(true);
    m_retry.setInterval(kRetryMs);
    // One timer serves both recoveries: m_fd below 0 means the socket was closed (bind failed or
    // the socket failed itself), so it binds again; otherwise the socket is intact and accepting
    // resumes.
    connect(&m_retry, &QTimer::timeout, this, [this] {
        if (m_fd < 0)
            listen(m_path);
        else
            takePeers();
    });
}

HandOverServer::~HandOverServer()
{
    m_retry.stop();
    close();
    // Before the members go: a peer that goes makes room through them.
    qDeleteAll(findChildren<QLocalSocket *>(Qt::FindDirectChildrenOnly));
    // The socket file is removed only if listen was ever given a path.
    if (!m_path.isEmpty())
        ::unlink(QFile::encodeName(m_path).constData());
}

bool HandOverServer::listen(const QString &path)
{
    m_path = path;
    if (bindSocket())
        return true;
    m_retry.start();
    return false;
}

bool HandOverServer::bindSocket()
{
    close();
    const QString &path = m_path;
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The zeroed address must keep a terminating zero in sun_path, so a name exactly as long as
    // the array is refused as well.
    if (size_t(name.size()) >= sizeof address.sun_path) {
        m_error = QStringLiteral("the path is too long for a socket");
        return false;
    }
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        m_error = qt_error_string(errno);
        return false;
    }
    // The socket file takes these rights whatever the umask: only this user may connect.
    ::fchmod(fd, S_IRUSR | S_IWUSR);
    ::unlink(name.constData());
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 || ::listen(fd, kQueued) != 0) {
        m_error = qt_error_string(errno);
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_notifier = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &HandOverServer::takePeers);
    // Accepting starts switched off if peers kept alive across a rebind already fill the limit.
    m_notifier->setEnabled(m_peers < kMaxPeers);
    return true;
}

void HandOverServer::takePeers()
{
    // Accepts until the kernel queue is empty (EAGAIN) or kMaxPeers peers are alive; with 8 alive
    // the rest stay queued.
    while (m_fd >= 0 && m_peers < kMaxPeers) {
        const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                break;
            // Out of files or memory the socket stays and its peers wait in the queue; a socket
            // that failed itself is made afresh.
            const bool shortage = errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM;
            // Only the first failure in a row is logged; m_failing resets once an accept succeeds.
            if (!m_failing)
                VRDLogWarn(QStringLiteral("the hand-over socket takes no peer for now: %1").arg(qt_error_string(errno)));
            m_failing = true;
            retryLater(!shortage);
            return;
        }
        m_failing = false;
        auto *peer = new QLocalSocket(this);
        // A descriptor the wrapper refuses is closed here, and the loop moves on to the next.
        if (!peer->setSocketDescriptor(fd)) {
            ::close(fd);
            delete peer;
            continue;
        }
        ++m_peers;
        // The notifier reopens only if no retry pause is pending, so a peer leaving does not cut a
        // shortage pause short.
        connect(peer, &QObject::destroyed, this, [this] {
            --m_peers;
            if (m_notifier && !m_retry.isActive())
                m_notifier->setEnabled(true);
        });
        emit peerConnected(peer);
    }
    // Full: the next peer is taken once one has gone.
    if (m_notifier)
        m_notifier->setEnabled(m_peers < kMaxPeers);
}

void HandOverServer::retryLater(bool listenAgain)
{
    // A shortage keeps the socket and only pauses the notifier; any other failure closes it, so
    // the timer binds afresh.
    if (listenAgain)
        close();
    else if (m_notifier)
        m_notifier->setEnabled(false);
    m_retry.start();
}

void HandOverServer::close()
{
    if (m_notifier) {
        // It may be the one that is calling.
        m_notifier->setEnabled(false);
        // deleteLater, since the notifier's own activated signal may be running this call.
        m_notifier->deleteLater();
        m_notifier = nullptr;
    }
    if (m_fd >= 0)
        ::close(m_fd);
    // m_fd of -1 is what tells the retry timer to bind again.
    m_fd = -1;
}
