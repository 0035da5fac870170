#include "HttpTransfer.h"
#include "PlatformTexts.h"
#include "ScriptedPeer.h"
#include "SilentNameServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTest>

#include <memory>

namespace {

const char *const kProxyVariables[] = {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                                       "no_proxy", "NO_PROXY"};

HttpTransfer::Request requestOf(const QString &url)
{
    HttpTransfer::Request request;
    request.url = QUrl(url);
    request.bounds = {1 << 20, 0};
    return request;
}

// The transfer once it has finished, or once it has had the given time.
std::unique_ptr<HttpTransfer> finishedTransfer(HttpTransfer::Request request, int waitMs = 60000)
{
    auto transfer = std::make_unique<HttpTransfer>(std::move(request));
    transfer->start();
    (void)QTest::qWaitFor([&transfer] { return transfer->isFinished(); }, waitMs);
    return transfer;
}

} // namespace

// One HTTP transfer over libcurl, against peers on loopback that send what real peers may.
class TestHttpTransfer : public QObject
{
    Q_OBJECT

public:
    // `silent`: this process's names are looked up at a name server that never answers.
    explicit TestHttpTransfer(bool silent)
        : m_silent(silent)
    {
    }

private:
    bool m_silent = false;

private slots:
    void initTestCase()
    {
        QVERIFY(PlatformTexts::install());
        for (const char *name : kProxyVariables)
            qunsetenv(name);
    }

    // Each transfer has a handle of its own: a reply whose first field line is folded, right
    // after other replies, is refused as malformed and breaks nothing (libcurl 7.88 unfolds it
    // into a header that the previous transfer on a shared handle freed). The replies around
    // it still come whole, over one kept-alive connection.
    void foldedFirstFieldAfterAnotherReply()
    {
        ScriptedPeer plain({"HTTP/1.1 200 OK\r\nX-First: 1\r\nContent-Length: 2\r\n\r\nok"});
        ScriptedPeer folded({"HTTP/1.1 200 OK\r\n X-Folded: yes\r\nContent-Length: 2\r\n\r\nok"});
        for (int round = 0; round < 3; ++round) {
            const auto first = finishedTransfer(requestOf(plain.url("a")));
            QVERIFY(first->isFinished());
            QCOMPARE(first->error(), QNetworkReply::NoError);
            QCOMPARE(first->statusCode(), 200);
            QCOMPARE(first->rawHeader("X-First"), QByteArray("1"));
            QCOMPARE(first->takeBody(), QByteArray("ok"));

            const auto second = finishedTransfer(requestOf(folded.url("b")));
            QVERIFY(second->isFinished());
            QVERIFY2(second->error() == QNetworkReply::ProtocolFailure, qPrintable(second->errorString()));
            QCOMPARE(second->statusCode(), 0);
            QVERIFY(second->takeBody().isEmpty());
        }
        QCOMPARE(plain.heads.size(), 3);
        QCOMPARE(plain.connections, 1);
    }

    // The status is the one libcurl read from the final head, whatever lines stand where a
    // status line could: blanks of the wire, a folded field, a trailer, an interim head.
    void statusIsTheWires_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reason");
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("two blanks before the code")
            << QByteArray("HTTP/1.1  500 Internal Server Error\r\nX-A: 1\r\nContent-Length: 0\r\n\r\n") << 500
            << QByteArray("Internal Server Error") << QByteArray("X-A") << QByteArray("1");
        QTest::newRow("folded line shaped as a status line")
            << QByteArray("HTTP/1.1 500 Server Error\r\nX-A: 1\r\n HTTP/1.1 201 Created: x\r\nContent-Length: 0\r\n\r\n")
            << 500 << QByteArray("Server Error") << QByteArray("Content-Length") << QByteArray("0");
        QTest::newRow("trailer shaped as a status line")
            << QByteArray("HTTP/1.1 500 Server Error\r\nTransfer-Encoding: chunked\r\nX-A: 1\r\n\r\n"
                          "2\r\nok\r\n0\r\nHTTP/1.1 201 Created: x\r\nX-A: 2\r\n\r\n")
            << 500 << QByteArray("Server Error") << QByteArray("X-A") << QByteArray("1");
        QTest::newRow("interim head, then the final one")
            << QByteArray("HTTP/1.1 100 Continue\r\nX-A: interim\r\n\r\n"
                          "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n")
            << 404 << QByteArray("Not Found") << QByteArray("X-A") << QByteArray();
    }

    void statusIsTheWires()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, status);
        QFETCH(QByteArray, reason);
        QFETCH(QByteArray, field);
        QFETCH(QByteArray, value);
        ScriptedPeer peer({reply});
        const auto transfer = finishedTransfer(requestOf(peer.url("s")));
        QVERIFY(transfer->isFinished());
        QCOMPARE(transfer->error(), QNetworkReply::NoError);
        QCOMPARE(transfer->statusCode(), status);
        QCOMPARE(transfer->reasonPhrase(), reason);
        QCOMPARE(transfer->rawHeader(field), value);
    }

    // A header field whose name or value holds CR, LF or NUL would end its line early: another
    // field, or a second request on the kept-alive connection. Such a request is refused with
    // a clear error, and nothing of it is sent.
    void lineBreaksInHeadersAreNotSent_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QByteArray>("partType");
        const QByteArray none;
        QTest::newRow("CR LF in a value") << QByteArray("Authorization") << QByteArray("Bearer a\r\nX-Injected: yes")
                                          << none;
        QTest::newRow("LF in a value") << QByteArray("Authorization") << QByteArray("Bearer a\nX-Injected: yes")
                                       << none;
        QTest::newRow("NUL in a value") << QByteArray("x-ms-date") << QByteArray("Mon\0X", 5) << none;
        QTest::newRow("CR in a name") << QByteArray("X-Name\rX-Injected") << QByteArray("yes") << none;
        QTest::newRow("LF in a part's type") << QByteArray("X-Plain") << QByteArray("yes")
                                             << QByteArray("application/json\r\nX-Injected: yes");
    }

    void lineBreaksInHeadersAreNotSent()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, value);
        QFETCH(QByteArray, partType);
        ScriptedPeer peer({"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"});
        HttpTransfer::Request request = requestOf(peer.url("h"));
        request.method = "POST";
        request.headers = {{"X-Plain", "1"}, {name, value}};
        if (!partType.isEmpty())
            request.parts = {HttpTransfer::Part{"json", {}, true, partType, "{}", {}}};
        else
            request.body = "{}";
        const auto transfer = finishedTransfer(request);
        QVERIFY(transfer->isFinished());
        QCOMPARE(transfer->error(), QNetworkReply::ProtocolInvalidOperationError);
        QVERIFY2(transfer->errorString().contains("换行"), qPrintable(transfer->errorString()));
        // It names the field, never its value: that may be a credential.
        const QByteArray named = partType.isEmpty() ? name.left(6) : QByteArray("Content-Type");
        QVERIFY2(transfer->errorString().contains(QString::fromLatin1(named)), qPrintable(transfer->errorString()));
        QVERIFY2(!transfer->errorString().contains(QString::fromLatin1(value)), qPrintable(transfer->errorString()));
        QCOMPARE(transfer->statusCode(), 0);
        QTest::qWait(100);
        QCOMPARE(peer.connections, 0);
    }

    // The proxy the environment names carries requests to other hosts, as it does for the
    // worker's other programs; this machine's own peers are reached directly all the same.
    void theEnvironmentsProxyIsUsed()
    {
        if (!m_silent)
            QSKIP("needs root for a name server that never answers (no look-up may leave this machine)");
        ScriptedPeer proxy({"HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\nproxied"});
        ScriptedPeer direct({"HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\ndirect"});
        const auto unset = qScopeGuard([] {
            for (const char *name : kProxyVariables)
                qunsetenv(name);
        });
        qputenv("http_proxy", proxy.url().toUtf8());
        qputenv("https_proxy", proxy.url().toUtf8());

        HttpTransfer::Request away = requestOf("http://service.example.invalid/api/task/list?pageNumber=1");
        // A look-up would never end: a transfer that makes one runs out of time.
        away.idleTimeoutMs = 10000;
        const auto proxied = finishedTransfer(away);
        QVERIFY(proxied->isFinished());
        QCOMPARE(proxied->error(), QNetworkReply::NoError);
        QCOMPARE(proxied->takeBody(), QByteArray("proxied"));
        QCOMPARE(proxy.heads.size(), 1);
        QVERIFY2(proxy.heads.first().startsWith("GET http://service.example.invalid/api/task/list?pageNumber=1 HTTP/1.1\r\n"),
                 proxy.heads.first().constData());

        for (const QString &host : {QString("127.0.0.1"), QString("localhost")}) {
            const auto local = finishedTransfer(requestOf(QString(direct.url("d")).replace("127.0.0.1", host)));
            QVERIFY(local->isFinished());
            QCOMPARE(local->error(), QNetworkReply::NoError);
            QCOMPARE(local->takeBody(), QByteArray("direct"));
        }
        QCOMPARE(direct.heads.size(), 2);
        QCOMPARE(proxy.heads.size(), 1);
    }

    // A transfer cancelled or deleted while its host name is looked up ends at once: it does
    // not wait for a name server that does not answer.
    void endsWithoutWaitingForALookup_data()
    {
        QTest::addColumn<bool>("deleted");
        QTest::newRow("cancelled") << false;
        QTest::newRow("deleted") << true;
    }

    void endsWithoutWaitingForALookup()
    {
        QFETCH(bool, deleted);
        if (!m_silent)
            QSKIP("needs root for a name server that never answers");
        auto transfer = std::make_unique<HttpTransfer>(requestOf("http://silent.example.invalid/banner.json"));
        transfer->start();
        // Well into the look-up.
        QTest::qWait(500);
        QVERIFY(!transfer->isFinished());
        QElapsedTimer clock;
        clock.start();
        if (deleted) {
            transfer.reset();
        } else {
            transfer->abort();
            QTRY_VERIFY_WITH_TIMEOUT(transfer->isFinished(), 60000);
            QCOMPARE(transfer->error(), QNetworkReply::OperationCanceledError);
        }
        // The look-up itself lasts 30 s; what is allowed here is only a loaded machine's slack.
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    }
};

int main(int argc, char *argv[])
{
    // Before any thread starts: a namespace is a thread's.
    SilentNameServer nameServer;
    const bool silent = nameServer.takeOverThisProcess();
    QCoreApplication app(argc, argv);
    TestHttpTransfer test(silent);
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_httptransfer.moc"
