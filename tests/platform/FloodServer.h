#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

// A loopback peer that answers every request with a body that does not end, framed as asked,
// sent as fast as the client takes it, up to `cap` bytes. It counts what the client took: a
// client that ends the reply at its bound leaves the count near the bound (plus what the
// sockets hold); one that keeps reading lets it run to the cap.
class FloodServer
{
public:
    enum Framing {
        HugeChunk, // one chunk of size 7FFFFFFFFFFFFFFF
        SmallChunks, // chunks of 64 KiB
        NoLength, // no length, the body ends with the connection
        DeclaredTooLong, // a Content-Length past the bound, then the bytes
        CompressedBomb, // a gzip body that inflates far past the bound
        EndlessTrailers, // a short chunked body, then trailer fields without end
        EndlessInterimHeads, // "102 Processing" heads without end
    };

    FloodServer(Framing framing, qint64 cap)
        : m_framing(framing)
        , m_cap(cap)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::listen(m_listener, 8);
        socklen_t size = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &size);
        m_port = ntohs(address.sin_port);
        if (framing == CompressedBomb)
            m_bomb = gzipOfZeros(cap);
        m_thread = std::thread([this] { serve(); });
    }

    ~FloodServer()
    {
        m_stop = true;
        ::shutdown(m_listener, SHUT_RDWR);
        m_thread.join();
        ::close(m_listener);
    }

    QString url(const QString &path) const { return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_port).arg(path); }
    // Body bytes the client took from the socket so far (the bomb: inflated bytes sent; trailers
    // and interim heads: their bytes).
    qint64 bodyBytesSent() const { return m_sent; }
    int requests() const { return m_requests; }
    // True once the client closed the connection on a reply it had not read to its end.
    bool closedByClient() const { return m_closedByClient; }

private:
    static QByteArray gzipOfZeros(qint64 size)
    {
        z_stream z{};
        deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
        const QByteArray zeros(1 << 20, '\0');
        QByteArray out;
        char buffer[1 << 16];
        for (qint64 done = 0; done < size; done += zeros.size()) {
            z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(zeros.constData()));
            z.avail_in = uInt(zeros.size());
            const int flush = done + zeros.size() >= size ? Z_FINISH : Z_NO_FLUSH;
            do {
                z.next_out = reinterpret_cast<Bytef *>(buffer);
                z.avail_out = sizeof buffer;
                deflate(&z, flush);
                out.append(buffer, qsizetype(sizeof buffer - z.avail_out));
            } while (z.avail_out == 0);
        }
        deflateEnd(&z);
        return out;
    }

    bool sendAll(int fd, const char *data, qint64 size)
    {
        while (size > 0) {
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, 200) == 0) {
                if (m_stop)
                    return false;
                continue;
            }
            const ssize_t n = ::send(fd, data, size_t(size), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            data += n;
            size -= n;
        }
        return true;
    }

    // Reads one request's head and the body it declares; false when the client went.
    bool readRequest(int fd)
    {
        QByteArray head;
        char buffer[1 << 16];
        qsizetype end = -1;
        while ((end = head.indexOf("\r\n\r\n")) < 0) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                return false;
            head.append(buffer, n);
        }
        qint64 length = 0;
        for (const QByteArray &line : head.left(end).split('\n')) {
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        }
        qint64 have = head.size() - end - 4;
        while (have < length) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                return false;
            have += n;
        }
        return true;
    }

    // Sends the same piece until the cap, counting it.
    void repeat(int fd, const QByteArray &piece)
    {
        while (m_sent < m_cap && !m_stop) {
            if (!sendAll(fd, piece.constData(), piece.size())) {
                m_closedByClient = true;
                return;
            }
            m_sent += piece.size();
        }
    }

    void flood(int fd)
    {
        const QByteArray pad(1000, 'x');
        if (m_framing == EndlessInterimHeads) {
            repeat(fd, "HTTP/1.1 102 Processing\r\nX-Pad: " + pad + "\r\n\r\n");
            return;
        }
        QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
        switch (m_framing) {
        case HugeChunk:
            head += "Transfer-Encoding: chunked\r\n\r\n7FFFFFFFFFFFFFFF\r\n";
            break;
        case SmallChunks:
            head += "Transfer-Encoding: chunked\r\n\r\n";
            break;
        case NoLength:
            head += "Connection: close\r\n\r\n";
            break;
        case DeclaredTooLong:
            head += "Content-Length: " + QByteArray::number(m_cap) + "\r\n\r\n";
            break;
        case CompressedBomb:
            head += "Content-Encoding: gzip\r\nContent-Length: " + QByteArray::number(m_bomb.size()) + "\r\n\r\n";
            break;
        case EndlessTrailers:
            head += "Transfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n";
            break;
        case EndlessInterimHeads:
            break;
        }
        if (!sendAll(fd, head.constData(), head.size()))
            return;
        if (m_framing == EndlessTrailers) {
            repeat(fd, "X-Trailer: " + pad + "\r\n");
            return;
        }
        if (m_framing == CompressedBomb) {
            // The inflated size of what went: the stream is even, so a share of it is as much
            // of the zeros.
            const qint64 piece = 16 * 1024;
            for (qint64 at = 0; at < m_bomb.size(); at += piece) {
                const qint64 n = qMin(piece, m_bomb.size() - at);
                if (!sendAll(fd, m_bomb.constData() + at, n)) {
                    m_closedByClient = true;
                    return;
                }
                m_sent = m_cap * (at + n) / m_bomb.size();
            }
            return;
        }
        const QByteArray block(64 * 1024, 'x');
        const QByteArray framed = "10000\r\n" + block + "\r\n";
        while (m_sent < m_cap && !m_stop) {
            const QByteArray &out = m_framing == SmallChunks ? framed : block;
            if (!sendAll(fd, out.constData(), out.size())) {
                m_closedByClient = true;
                return;
            }
            m_sent += block.size();
        }
    }

    void serve()
    {
        while (!m_stop) {
            const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                return;
            if (readRequest(fd)) {
                ++m_requests;
                flood(fd);
            }
            ::shutdown(fd, SHUT_RDWR);
            ::close(fd);
        }
    }

    Framing m_framing;
    qint64 m_cap;
    QByteArray m_bomb;
    int m_listener = -1;
    quint16 m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_sent{0};
    std::atomic<int> m_requests{0};
    std::atomic<bool> m_closedByClient{false};
};
