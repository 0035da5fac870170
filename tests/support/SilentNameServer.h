#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

// A name server on loopback that takes every query and never answers, as on a network whose
// name server is silent: a look-up of a name that is not in /etc/hosts waits its whole
// time-out (30 s here). A process sees it in place of the machine's own name server inside a
// mount namespace of its own, where a resolv.conf naming it is bound over /etc/resolv.conf;
// no query then leaves the machine. It needs root (port 53, the namespace): `ready()` is false
// elsewhere.
class SilentNameServer
{
public:
    SilentNameServer()
    {
        if (::geteuid() != 0)
            return;
        // An address of its own in 127/8, so that runs side by side never meet.
        for (int attempt = 0; attempt < 20 && m_fd < 0; ++attempt) {
            const quint32 host = 0x7f000000u | (QRandomGenerator::global()->bounded(1, 0xfffffe) & 0xffffff);
            const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(53);
            address.sin_addr.s_addr = htonl(host);
            if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
                m_fd = fd;
                m_address = QStringLiteral("%1.%2.%3.%4")
                                .arg(host >> 24)
                                .arg((host >> 16) & 0xff)
                                .arg((host >> 8) & 0xff)
                                .arg(host & 0xff);
            } else {
                ::close(fd);
            }
        }
        if (m_fd < 0)
            return;
        m_conf = QDir::tempPath() + QStringLiteral("/silent-resolv-%1.conf").arg(m_address);
        QFile conf(m_conf);
        if (!conf.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return;
        conf.write("nameserver " + m_address.toLatin1() + "\noptions timeout:30 attempts:1\n");
    }
    ~SilentNameServer()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_conf.isEmpty())
            QFile::remove(m_conf);
    }
    SilentNameServer(const SilentNameServer &) = delete;
    SilentNameServer &operator=(const SilentNameServer &) = delete;

    bool ready() const { return m_fd >= 0 && QFile::exists(m_conf); }

    // This process asks only the silent server from now on. Call it first in main(), while the
    // process has one thread: a namespace is a thread's.
    bool takeOverThisProcess()
    {
        if (!ready() || QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size() != 1)
            return false;
        if (::unshare(CLONE_NEWNS) != 0)
            return false;
        // Nothing bound here reaches the machine's other processes.
        if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return false;
        return ::mount(QFile::encodeName(m_conf).constData(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) == 0;
    }

    // A program and its arguments that run `program` seeing only the silent server, through
    // util-linux's unshare and mount.
    QStringList wrap(const QString &program, const QStringList &arguments) const
    {
        return QStringList{QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private"),
                           QStringLiteral("sh"), QStringLiteral("-c"),
                           QStringLiteral("mount --bind \"$0\" /etc/resolv.conf && exec \"$@\""), m_conf, program}
            + arguments;
    }

    // Queries taken since the last call.
    int takeQueries()
    {
        int n = 0;
        char buffer[512];
        while (m_fd >= 0 && ::recv(m_fd, buffer, sizeof buffer, 0) >= 0)
            ++n;
        return n;
    }

private:
    int m_fd = -1;
    QString m_address;
    QString m_conf;
};
