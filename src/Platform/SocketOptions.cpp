/*
 * Finds this process's TCP connections to a given peer by walking its open descriptors in /proc,
 * then acts on each through the kernel's socket calls. A descriptor counts as such a connection
 * only if it is a stream socket with a peer on the given port whose address equals one of the
 * given addresses. One walk switches off Nagle's algorithm where it is still on; the other sums
 * the bytes still held in the send queues.
 */
#include "SocketOptions.h"

#include <QDir>
#include <QStringList>

#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <functional>

namespace SocketOptions {

static bool isConnectionTo(int fd, const QList<QHostAddress> &addresses, quint16 port)
{
    int type = 0;
    socklen_t typeLength = sizeof type;
    // getsockopt fails on anything that is not a socket (files, pipes), so those are skipped here.
    if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeLength) != 0 || type != SOCK_STREAM)
        return false;
    sockaddr_storage peer{};
    socklen_t peerLength = sizeof peer;
    // getpeername fails on listening and unconnected sockets.
    if (getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &peerLength) != 0)
        return false;
    quint16 peerPort = 0;
    if (peer.ss_family == AF_INET)
        peerPort = ntohs(reinterpret_cast<const sockaddr_in *>(&peer)->sin_port);
    else if (peer.ss_family == AF_INET6)
        peerPort = ntohs(reinterpret_cast<const sockaddr_in6 *>(&peer)->sin6_port);
    // A family other than IPv4 or IPv6 leaves the port at 0, so it never matches a real port.
    if (peerPort != port) // also a local socket
        return false;
    const QHostAddress address(reinterpret_cast<const sockaddr *>(&peer));
    return std::any_of(addresses.cbegin(), addresses.cend(), [&address](const QHostAddress &wanted) {
        return address.isEqual(wanted, QHostAddress::ConvertV4MappedToIPv4 | QHostAddress::ConvertLocalHost);
    });
}

// The sockets belong to Qt's network thread; their options and counters are the kernel's,
// safe to reach from here.
static void forEachConnectionTo(const QList<QHostAddress> &addresses, quint16 port,
                                const std::function<void(int fd)> &visit)
{
    // With no address nothing could match, so the directory is not read at all.
    if (addresses.isEmpty())
        return;
    const QStringList descriptors =
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : descriptors) {
        bool isNumber = false;
        // Entries whose names are not numbers are skipped.
        const int fd = name.toInt(&isNumber);
        if (isNumber && isConnectionTo(fd, addresses, port))
            visit(fd);
    }
}

int sendWithoutDelayTo(const QList<QHostAddress> &addresses, quint16 port)
{
    int switched = 0;
    forEachConnectionTo(addresses, port, [&switched](int fd) {
        int on = 0;
        socklen_t length = sizeof on;
        // Sockets that already have it on are left alone, so the count covers only real changes: a
        // second call right after the first returns 0.
        if (getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, &length) != 0 || on)
            return;
        const int one = 1;
        if (setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) == 0)
            ++switched;
    });
    return switched;
}

qint64 unacknowledgedBytesTo(const QList<QHostAddress> &addresses, quint16 port)
{
    qint64 total = -1;
    forEachConnectionTo(addresses, port, [&total](int fd) {
        int queued = 0;
        if (ioctl(fd, SIOCOUTQ, &queued) == 0)
            total = qMax<qint64>(total, 0) + queued;
    });
    return total;
}

} // namespace SocketOptions
