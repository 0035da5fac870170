#include "AppConfig.h"
#include "DevService.h"
#include "FloodServer.h"
#include "HttpTransfer.h"
#include "ImageCache.h"
#include "PlatformTexts.h"
#include "ReplyLimit.h"
#include "TestSupport.h"
#include "VRDInterface.h"
#include "WACloudURLRequest.h"

#include <QElapsedTimer>
#include <QImage>
#include <QTest>

#include <atomic>
#include <memory>
#include <thread>

using TestSupport::onWorker;

class TestReplyLimit : public QObject
{
    Q_OBJECT

    DevService m_service;

private slots:
    void initTestCase()
    {
        QVERIFY(m_service.start());
        QVERIFY(PlatformTexts::install());
    }

    void init() { m_service.clearSwitches(); }

    // Replies as a hostile or broken peer sends them: each ends as the reply's failure within
    // its bound, having read no more than the bound (and one read buffer) of it.
    void repliesEndAtTheirBounds_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<int>("chunk");
        QTest::addColumn<int>("pauseMs");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("breach");
        QTest::addColumn<int>("maxMs");
        QTest::addColumn<int>("minMs");
        const int large = ReplyLimit::TooLarge, slow = ReplyLimit::TooSlow, none = ReplyLimit::NoBreach;
        QTest::newRow("endless, fast") << QByteArray("GET") << 0 << 64 * 1024 << 0 << QByteArray() << large << 20000
                                       << 0;
        QTest::newRow("endless, upload") << QByteArray("POST") << 0 << 64 * 1024 << 10 << QByteArray() << large << 20000
                                         << 0;
        QTest::newRow("endless, fast upload") << QByteArray("POST") << 0 << 64 * 1024 << 0 << QByteArray() << large
                                              << 20000 << 0;
        QTest::newRow("endless, a drip") << QByteArray("GET") << 0 << 100 << 20 << QByteArray() << slow << 1500 << 1500;
        // An upload's time counts from the first byte of its answer.
        QTest::newRow("endless drip, upload answered late")
            << QByteArray("POST") << 1000 << 100 << 20 << QByteArray() << slow << 1500 << 2500;
        QTest::newRow("declared too large") << QByteArray("GET") << 0 << 0 << 0 << QByteArray(1024 * 1024 + 1, 'x')
                                            << large << 20000 << 0;
        QTest::newRow("within") << QByteArray("GET") << 0 << 0 << 0 << QByteArray(1024 * 1024, 'x') << none << 20000
                                << 0;
        QTest::newRow("within, empty") << QByteArray("POST") << 0 << 0 << 0 << QByteArray() << none << 20000 << 0;
    }

    void repliesEndAtTheirBounds()
    {
        QFETCH(QByteArray, method);
        QFETCH(int, delayMs);
        QFETCH(int, chunk);
        QFETCH(int, pauseMs);
        QFETCH(QByteArray, body);
        QFETCH(int, breach);
        QFETCH(int, maxMs);
        QFETCH(int, minMs);
        const QString path = QStringLiteral("limit/%1").arg(QTest::currentDataTag()).replace(' ', '_');
        m_service.setSwitch(path, {200, false, false, delayMs, body, chunk, pauseMs});
        const ReplyLimit::Bounds bounds{1024 * 1024, maxMs};

        HttpTransfer::Request request;
        request.url = QUrl(m_service.baseUrl() + path);
        request.method = method;
        request.headers = {{"Content-Type", "text/plain"}};
        if (method == "POST")
            request.body = "{}";
        request.bounds = bounds;
        QElapsedTimer clock;
        clock.start();
        HttpTransfer transfer(request);
        transfer.start();
        QTRY_VERIFY_WITH_TIMEOUT(transfer.isFinished(), 20000);
        const qint64 elapsed = clock.elapsed();

        QCOMPARE(int(transfer.breach()), breach);
        if (breach == ReplyLimit::NoBreach) {
            QCOMPARE(transfer.error(), QNetworkReply::NoError);
            QCOMPARE(transfer.statusCode(), 200);
            QCOMPARE(transfer.takeBody(), body);
            return;
        }
        QCOMPARE(transfer.error(), QNetworkReply::OperationCanceledError);
        QVERIFY(transfer.takeBody().isEmpty());
        QCOMPARE(transfer.errorString(),
                 breach == ReplyLimit::TooSlow ? PlatformTexts::timedOut() : QString("服务器的回复超过1 MB"));
        // No more than the bound and one read of the stream reached the client.
        const qint64 slack = 64 * 1024;
        QVERIFY2(transfer.bytesReceived() <= bounds.maxBytes + slack,
                 qPrintable(QString::number(transfer.bytesReceived())));
        const qint64 sent = m_service.endlessBytesSent(path);
        QVERIFY2(sent < 16 * bounds.maxBytes, qPrintable(QString::number(sent)));
        QVERIFY2(elapsed >= minMs && elapsed < minMs + 10000, qPrintable(QString::number(elapsed)));
        // The peer's stream ends with the reply: nothing more is taken from it.
        QTRY_COMPARE_WITH_TIMEOUT(m_service.endlessRepliesOpen(), 0, 20000);
    }

    // A cancel ends the transfer at once, whatever it waits for, and deleting one under way
    // ends it too.
    void abortEndsAtOnce()
    {
        const QString path = QStringLiteral("limit/held");
        m_service.setSwitch(path, {200, false, false, 15000, {}});
        HttpTransfer::Request request;
        request.url = QUrl(m_service.baseUrl() + path);
        HttpTransfer transfer(request);
        transfer.start();
        QTest::qWait(200);
        QElapsedTimer clock;
        clock.start();
        transfer.abort();
        QTRY_VERIFY_WITH_TIMEOUT(transfer.isFinished(), 20000);
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(transfer.error(), QNetworkReply::OperationCanceledError);
        QCOMPARE(transfer.statusCode(), 0);

        clock.restart();
        {
            HttpTransfer gone(request);
            gone.start();
            QTest::qWait(200);
        }
        QVERIFY2(clock.elapsed() < 2500, qPrintable(QString::number(clock.elapsed())));
    }

    // Every kind of reply the client reads, against a peer that sends without end in each
    // framing HTTP has: the request fails as too large having taken no more of the stream than
    // its bound and what the sockets hold, and soon: a compressed bomb too.
    void everyFramingEndsAtTheBound_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("framing");
        QTest::addColumn<qint64>("bound");
        const QList<QPair<QString, qint64>> kinds{{"api", ReplyLimit::apiJson().maxBytes},
                                                  {"report", ReplyLimit::report().maxBytes},
                                                  {"picture", ReplyLimit::image().maxBytes},
                                                  {"storage xml", ReplyLimit::storageXml(60000).maxBytes}};
        const QList<QPair<QString, int>> framings{{"one huge chunk", FloodServer::HugeChunk},
                                                  {"small chunks", FloodServer::SmallChunks},
                                                  {"no length", FloodServer::NoLength},
                                                  {"declared too long", FloodServer::DeclaredTooLong},
                                                  {"compressed bomb", FloodServer::CompressedBomb}};
        for (const auto &kind : kinds) {
            for (const auto &framing : framings)
                QTest::addRow("%s, %s", qPrintable(kind.first), qPrintable(framing.first))
                    << kind.first << framing.second << kind.second;
        }
    }

    void everyFramingEndsAtTheBound()
    {
        QFETCH(QString, kind);
        QFETCH(int, framing);
        QFETCH(qint64, bound);
        TestHome home;
        // Far more than the bound and all the sockets between the two sides can hold.
        const qint64 cap = bound + (qint64(256) << 20);
        FloodServer peer(FloodServer::Framing(framing), cap);
        qputenv("YSJ_HOSTS_API", peer.url(QString()).toUtf8());
        qputenv("YSJ_HOSTS_WEB", peer.url(QString()).toUtf8());
        AppConfig::instance().reload();
        const QString tooLarge = QStringLiteral("服务器的回复超过%1 MB").arg(bound >> 20);

        QElapsedTimer clock;
        clock.start();
        if (kind == "api") {
            QCOMPARE(onWorker([] { return VRDInterface().taskList(1, 10, 0); }), tooLarge);
        } else if (kind == "report") {
            QString error;
            const QString result = onWorker([&error] {
                return VRDInterface().sourcePostCloud(QJsonObject{{"file_name", "u1_t.wav"}}, &error);
            });
            QCOMPARE(result, QString("error"));
            QCOMPARE(error, tooLarge);
        } else if (kind == "picture") {
            bool done = false;
            QImage image;
            ImageCache::shared().loadImage(QUrl(peer.url("banner.png")), nullptr, [&](const QImage &got) {
                image = got;
                done = true;
            });
            QTRY_VERIFY_WITH_TIMEOUT(done, 25000);
            QVERIFY(image.isNull());
        } else {
            bool done = false;
            WAError error;
            WACloudURLRequest::requestWithURL(QUrl(peer.url("devstoreaccount1/c?restype=container&comp=list")))
                ->fetchXMLWithCompletionHandler([&](const WACloudURLRequest::Ptr &, xmlDocPtr, const WAError &e) {
                    error = e;
                    done = true;
                });
            QTRY_VERIFY_WITH_TIMEOUT(done, 25000);
            QCOMPARE(error.localizedDescription(), tooLarge);
        }
        const qint64 elapsed = clock.elapsed();
        QCOMPARE(peer.requests(), 1);
        // What the client took: the bound, one read, and what two loopback sockets buffer at most.
        // (The bomb's few compressed bytes all fit in those buffers: its bound is the decoded size.)
        const qint64 sockets = 40 << 20;
        if (framing != FloodServer::CompressedBomb)
            QVERIFY2(peer.bodyBytesSent() <= bound + sockets, qPrintable(QString::number(peer.bodyBytesSent())));
        // Ended as it passed the bound, not by a time-out.
        QVERIFY2(elapsed < 15000, qPrintable(QString::number(elapsed)));
    }

    // What a transfer keeps of its heads counts against a small bound of its own, trailer
    // fields after a chunked body and interim heads too (libcurl's cap on one head counts
    // neither): a peer that sends them without end ends the reply there, as a body does.
    void headsAndTrailersEndAtTheirBound_data()
    {
        QTest::addColumn<int>("framing");
        QTest::newRow("endless trailers") << int(FloodServer::EndlessTrailers);
        QTest::newRow("endless interim heads") << int(FloodServer::EndlessInterimHeads);
    }

    void headsAndTrailersEndAtTheirBound()
    {
        QFETCH(int, framing);
        // Far more than the bound and all the sockets between the two sides can hold.
        FloodServer peer(FloodServer::Framing(framing), qint64(128) << 20);
        HttpTransfer::Request request;
        request.url = QUrl(peer.url("api/task/list"));
        request.bounds = ReplyLimit::apiJson();
        QElapsedTimer clock;
        clock.start();
        HttpTransfer transfer(request);
        transfer.start();
        QTRY_VERIFY_WITH_TIMEOUT(transfer.isFinished(), 60000);
        QCOMPARE(int(transfer.breach()), int(ReplyLimit::HeadTooLarge));
        QCOMPARE(transfer.error(), QNetworkReply::OperationCanceledError);
        QCOMPARE(transfer.errorString(), QString("服务器回复的头部超过256 kB"));
        QVERIFY(transfer.takeBody().isEmpty());
        const qint64 sockets = 40 << 20;
        QVERIFY2(peer.bodyBytesSent() <= ReplyLimit::kMaxHeadBytes + sockets,
                 qPrintable(QString::number(peer.bodyBytesSent())));
        QVERIFY2(clock.elapsed() < 15000, qPrintable(QString::number(clock.elapsed())));
    }

    void excerpts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("short") << "{\"Ret\":1}" << "{\"Ret\":1}";
        QTest::newRow("at the limit") << QString(300, 'a') << QString(300, 'a');
        QTest::newRow("long") << QString(100000, 'a') << QString(300, 'a') + "…(100000 characters)";
        QTest::newRow("line breaks") << "a\nb\r\nc\td" << "a b  c d";
        // A cut never splits a character.
        QTest::newRow("secrets in a form") << "access_token=abc.def&expires_in=3600&Password=x%20y"
                                           << "access_token=***&expires_in=3600&Password=***";
        QTest::newRow("secrets in JSON") << R"({"refresh_token": "r1", "error":"a"})"
                                         << R"({"refresh_token": "***", "error":"a"})";
        QTest::newRow("a header") << "Authorization: Bearer abc def" << "Authorization: *** def";
        QTest::newRow("pair at the cut") << QString(299, 'a') + QString::fromUtf8("😀") + "b"
                                         << QString(299, 'a') + "…(302 characters)";
    }

    void excerpts()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(ReplyLimit::excerpt(text), expected);
    }
};

QTEST_GUILESS_MAIN(TestReplyLimit)
#include "tst_replylimit.moc"
