#include "DevService.h"
#include "PlatformTexts.h"
#include "ReplyLimit.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

#include <memory>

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

        QNetworkAccessManager manager;
        QNetworkRequest request(QUrl(m_service.baseUrl() + path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "text/plain");
        QElapsedTimer clock;
        clock.start();
        std::unique_ptr<QNetworkReply> reply(method == "GET" ? manager.get(request) : manager.post(request, "{}"));
        ReplyLimit *limit = ReplyLimit::watch(reply.get(), bounds);
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 20000);
        const qint64 elapsed = clock.elapsed();

        QCOMPARE(int(limit->breach()), breach);
        if (breach == ReplyLimit::NoBreach) {
            QCOMPARE(reply->error(), QNetworkReply::NoError);
            QCOMPARE(limit->takeBody(), body);
            return;
        }
        QCOMPARE(reply->error(), QNetworkReply::OperationCanceledError);
        QVERIFY(limit->takeBody().isEmpty());
        QCOMPARE(limit->failure(), breach == ReplyLimit::TooSlow ? PlatformTexts::timedOut() : QString("服务器的回复超过1 MB"));
        // Qt holds one read buffer of the reply, and the sockets hold what is under way.
        const qint64 slack = 64 * 1024;
        QVERIFY2(limit->bytesReceived() <= bounds.maxBytes + slack, qPrintable(QString::number(limit->bytesReceived())));
        const qint64 sent = m_service.endlessBytesSent(path);
        QVERIFY2(sent < 16 * bounds.maxBytes, qPrintable(QString::number(sent)));
        QVERIFY2(elapsed >= minMs && elapsed < minMs + 10000, qPrintable(QString::number(elapsed)));
        // The peer's stream ends with the reply: nothing more is taken from it.
        QTRY_COMPARE_WITH_TIMEOUT(m_service.endlessRepliesOpen(), 0, 20000);
    }

    // A body whose last piece takes it past its bound and comes with the reply's end, with no
    // readyRead of its own (here: all of it, the reply watched only once it ended), fails as
    // well; it is not handed on cut short as a success.
    void bodyPastItsBoundAtTheEndFails()
    {
        const QString path = QStringLiteral("limit/at_the_end");
        const QByteArray body(1024 * 1024 + 1, 'x');
        m_service.setSwitch(path, {200, false, false, 0, body});
        QNetworkAccessManager manager;
        std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(QUrl(m_service.baseUrl() + path))));
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 20000);
        QCOMPARE(reply->bytesAvailable(), body.size());
        ReplyLimit *limit = ReplyLimit::watch(reply.get(), {1024 * 1024, 20000});
        QVERIFY(limit->takeBody().isEmpty());
        QCOMPARE(int(limit->breach()), int(ReplyLimit::TooLarge));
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
