/*
 * Serves canned HTTP replies on a loopback port so tests can see exactly what a client sends. Each
 * accepted socket gets its own byte buffer: every readyRead appends to it and calls serve, which
 * cuts out as many whole requests as the buffer holds and answers each in turn. A parsed Request
 * is appended to requests before it is answered. When a request carries SharedKey authorization,
 * the signature is rebuilt from emulatorStringToSign with the account and key fields; a mismatch
 * gets a fixed 403 instead of a call to reply. Tests set reply, account or key after construction
 * and before the client sends anything.
 */
#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QHostAddress>
#include <QList>
#include <QMessageAuthenticationCode>
#include <QUrl>
#include <QMap>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <memory>

// A loopback HTTP server for replies the emulator cannot give (Atom tables, the access-control
// service): it records every request and answers it with what `reply` returns. A request signed
// with SharedKey is checked first, the way the emulator checks it (the path as received, the
// query's names lower-cased and values decoded); a wrong signature gets the emulator's 403.
class FixtureServer
{
public:
    struct Request
    {
        QByteArray method;
        QByteArray target; // path and query as sent
        QMap<QByteArray, QByteArray> headers; // names lower-cased
        QByteArray body;
    };
    struct Reply
    {
        int status = 200;
        QByteArray contentType = "application/atom+xml";
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
    };

    // Port 0 lets the system pick a free port, which url reads back through serverPort.
    FixtureServer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                // Shared into the readyRead lambda, the buffer lives as long as that connection's
                // handler and carries a partial request over from one read to the next.
                auto buffer = std::make_shared<QByteArray>();
                // With the socket as the connection's context, the handler goes away when
                // deleteLater removes the socket after a disconnect.
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    *buffer += socket->readAll();
                    serve(socket, *buffer);
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString url(const QString &path = QStringLiteral("/devstoreaccount1/")) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }

    // The default answer is a 200 with the Atom content type and an empty body.
    std::function<Reply(const Request &)> reply = [](const Request &) { return Reply(); };
    QList<Request> requests;
    QByteArray account = "devstoreaccount1";
    QByteArray key = QByteArray::fromBase64(
        "Eby8vdM02xNOcqFlqUwJPLlmEtlCDXJ1OUzFT50uSRZ6IFsuFq2UVErCz4I6tq/K1SZFPTOtr/KBHBeksoGMGw==");

    // The string the emulator signs for the request: blob and queue requests (they carry
    // x-ms-version) by the full rule, table requests by the short one.
    static QString emulatorStringToSign(const Request &request, const QByteArray &account)
    {
        // The target is split at its first '?': "/a/b?comp=list&x" gives the path "/a/b" and the
        // query "comp=list&x".
        const qsizetype mark = request.target.indexOf('?');
        const QByteArray path = mark < 0 ? request.target : request.target.left(mark);
        const QByteArray query = mark < 0 ? QByteArray() : request.target.mid(mark + 1);
        QMap<QString, QString> parameters; // the emulator keeps parts with exactly one "="
        for (const QByteArray &part : query.split('&')) {
            const qsizetype eq = part.indexOf('=');
            // Parts with no '=', more than one '=', or an empty name are dropped: "x", "a=b=c" and
            // "=v" are all left out.
            if (part.count('=') != 1 || eq == 0)
                continue;
            QByteArray value = part.mid(eq + 1);
            // '+' becomes "%20" before percent-decoding, so "a+b" decodes to "a b", while a plus
            // sent as "%2B" comes back as '+'.
            value.replace('+', "%20");
            // QMap keeps the lower-cased names sorted, and a repeated name keeps its last value.
            parameters.insert(QString::fromUtf8(part.left(eq)).toLower(), QUrl::fromPercentEncoding(value));
        }
        // The path is used as received, still encoded: account "devstoreaccount1" and path
        // "/mixed" give "/devstoreaccount1/mixed".
        QString resource = "/" + QString::fromUtf8(account) + QString::fromLatin1(path);
        const auto header = [&request](const char *name) { return QString::fromUtf8(request.headers.value(name)); };
        // The short rule keeps only the comp parameter and signs the method, content-md5,
        // content-type, the date and the resource.
        if (!request.headers.contains("x-ms-version")) {
            if (parameters.contains("comp"))
                resource += "?comp=" + parameters.value("comp");
            // The date header wins, and x-ms-date is used only when date is empty.
            const QString date = header("date").isEmpty() ? header("x-ms-date") : header("date");
            return QString::fromUtf8(request.method) + "\n" + header("content-md5") + "\n" + header("content-type")
                + "\n" + date + "\n" + resource;
        }
        // The full rule appends every kept parameter in name order, for example
        // "\ncomp:list\ninclude:metadata".
        for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
            resource += "\n" + it.key() + ":" + it.value();
        QString text = QString::fromUtf8(request.method);
        // Each of these eleven headers takes one line, which is empty when the header is absent.
        for (const char *name : {"content-encoding", "content-language", "content-length", "content-md5",
                                 "content-type", "date", "if-modified-since", "if-match", "if-none-match",
                                 "if-unmodified-since", "range"})
            text += "\n" + header(name);
        text += "\n";
        // The header map is sorted by lower-cased name, so the x-ms- headers come out in name
        // order, each ending with a newline.
        for (auto it = request.headers.cbegin(); it != request.headers.cend(); ++it) {
            if (it.key().startsWith("x-ms-"))
                text += QString::fromUtf8(it.key()) + ":" + QString::fromUtf8(it.value()) + "\n";
        }
        return text + resource;
    }

private:
    bool signatureHolds(const Request &request) const
    {
        const QByteArray authorization = request.headers.value("authorization");
        // A request without SharedKey authorization is not checked at all.
        if (!authorization.startsWith("SharedKey "))
            return true;
        // The signature is an HMAC-SHA256 of the UTF-8 string to sign, keyed with the key field
        // and written in Base64.
        const QByteArray signature = QMessageAuthenticationCode::hash(
            emulatorStringToSign(request, account).toUtf8(), key, QCryptographicHash::Sha256).toBase64();
        return authorization == "SharedKey " + account + ":" + signature;
    }

    void serve(QTcpSocket *socket, QByteArray &buffer)
    {
        for (;;) {
            // Until the blank line ending the headers arrives, the bytes stay in the buffer for
            // the next read.
            const qsizetype end = buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            Request request;
            const QList<QByteArray> lines = buffer.left(end).split('\n');
            // Lines are split on '\n', so trimmed removes each line's '\r'; "GET /x HTTP/1.1"
            // gives the method "GET" and the target "/x".
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = first.value(0);
            request.target = first.value(1);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                // The request line is skipped because the loop starts at index 1, and a colon at
                // index 0 would leave an empty name.
                if (colon > 0)
                    request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
            }
            // With no content-length header the value is empty, and toLongLong turns that into a
            // body length of 0.
            const qint64 length = request.headers.value("content-length").toLongLong();
            // When the body is still incomplete, nothing is consumed, so the headers are parsed
            // again once more bytes arrive.
            if (buffer.size() < end + 4 + length)
                return;
            request.body = buffer.mid(end + 4, length);
            // Only this request is removed, and the loop goes on, so several requests that arrive
            // in one read are each answered.
            buffer.remove(0, end + 4 + length);
            requests << request;
            const Reply answer = signatureHolds(request)
                ? reply(request)
                : Reply{403, "application/xml",
                        "<?xml version=\"1.0\" encoding=\"utf-8\"?><Error><Code>AuthorizationFailure</Code>"
                        "<Message>Server failed to authenticate the request.</Message></Error>"};
            // The reason phrase is always "X", and Content-Length comes from the answer's body.
            QByteArray out = "HTTP/1.1 " + QByteArray::number(answer.status) + " X\r\nContent-Type: "
                + answer.contentType + "\r\nContent-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
            for (const auto &header : answer.headers)
                out += header.first + ": " + header.second + "\r\n";
            socket->write(out + "\r\n" + answer.body);
        }
    }

    QTcpServer m_server;
};
