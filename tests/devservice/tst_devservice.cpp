/*
 * One DevService is started for the whole case. init clears its switches and request record so
 * each test begins from a known state. Requests travel through a real QNetworkAccessManager, and
 * wait() blocks on a local event loop until a reply finishes, then copies out status, content type
 * and body. A separate test builds two instances on one folder in sequence to check what is
 * persisted there.
 */
#include "DevService.h"

#include <QEventLoop>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTest>

// The stand-in service as other tests rely on it: its seeded data, what it keeps and its switches.
class TestDevService : public QObject
{
    Q_OBJECT

    DevService service;
    QNetworkAccessManager manager;

    // Holds copies of a finished reply's data, so the reply itself can be freed. json() gives an
    // empty object when the body is not a JSON object.
    struct Reply
    {
        int status = 0;
        QByteArray contentType;
        QByteArray body;
        QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
    };

    // finished is connected before isFinished is checked, so a reply that completes in between
    // still quits the loop. A reply that has already finished skips the loop entirely. The reply
    // is freed with deleteLater only after its data has been read.
    Reply wait(QNetworkReply *reply)
    {
        QEventLoop loop;
        connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        if (!reply->isFinished())
            loop.exec();
        Reply r{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                reply->header(QNetworkRequest::ContentTypeHeader).toByteArray(), reply->readAll()};
        reply->deleteLater();
        return r;
    }

    // baseUrl and path are joined as they stand, so paths are written without a leading slash. An
    // empty token sends no Authorization header.
    QNetworkRequest request(const QString &path, const QString &token = QString())
    {
        QNetworkRequest r(QUrl(service.baseUrl() + path));
        if (!token.isEmpty())
            r.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        return r;
    }

private slots:
    void initTestCase() { QVERIFY(service.start()); }
    void init()
    {
        service.clearSwitches();
        service.clearRequests();
    }

    void everyTaskKindIsSeeded()
    {
        // Kind 0's seeded task is 5001. Kinds 1 to 4 use kind*1000+1, so kind 3 gives 3001.
        for (int kind = 0; kind <= 4; ++kind) {
            const QString id = QString::number(kind == 0 ? 5001 : kind * 1000 + 1);
            const QJsonObject detail = wait(manager.get(request("api/task/get?id=" + id))).json();
            QCOMPARE(detail.value("taskInfo").toObject().value("templateType").toInt(), kind);
        }
        // Form settings come as an object, as JSON text, or under the "configuration" spelling.
        QVERIFY(wait(manager.get(request("api/task/get?id=1001"))).json().value("formJson").toObject().contains("configuraion"));
        QVERIFY(wait(manager.get(request("api/task/get?id=4001"))).json().value("formJson").isString());
        QVERIFY(wait(manager.get(request("api/task/get?id=2001"))).json().value("formJson").toObject().contains("configuration"));
        // Type 1 has more than ten seeded tasks, so its first page is full and reports two pages.
        const QJsonObject first = wait(manager.get(request("api/task/list?pageNumber=1&pageSize=10&type=1"))).json();
        QCOMPARE(first.value("list").toArray().size(), 10);
        QCOMPARE(first.value("paginatin").toObject(), QJsonObject({{"size", 10}, {"currentPage", 1}, {"totalPages", 2}}));
    }

    void keepsReportsAndFiles()
    {
        QVERIFY(service.addAccount("reporter", "pw"));
        const QString token = service.issueToken("reporter");
        QVERIFY(!token.isEmpty());
        // The multipart object has no parent, so it is deleted by hand once the reply has finished
        // with it.
        auto *multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        QHttpPart json;
        json.setHeader(QNetworkRequest::ContentDispositionHeader, "form-data; name=\"json\"; filename=\"\"");
        json.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        json.setBody("{\"taskId\":\"1001\"}");
        QHttpPart file;
        file.setHeader(QNetworkRequest::ContentDispositionHeader, "form-data; name=\"file\"; filename=\"9_1.wav\"");
        file.setHeader(QNetworkRequest::ContentTypeHeader, "audio/x-wav");
        // The body starts with zero bytes, so the length of 7 is given explicitly to keep all of
        // them.
        file.setBody(QByteArray("\0\1\2RIFF", 7));
        multi->append(json);
        multi->append(file);
        const Reply r = wait(manager.post(request("api/source/post2", token), multi));
        delete multi;
        QCOMPARE(r.json(), QJsonObject({{"hasError", false}, {"Ret", 0}}));
        const auto reports = service.reports();
        QCOMPARE(reports.size(), 1);
        QCOMPARE(reports.at(0).json, QByteArray("{\"taskId\":\"1001\"}"));
        QCOMPARE(reports.at(0).jsonContentType, QByteArray("application/json"));
        QCOMPARE(reports.at(0).fileName, QString("9_1.wav"));
        QCOMPARE(reports.at(0).file, QByteArray("\0\1\2RIFF", 7));
        // The stored report keeps the Authorization header exactly as it was sent.
        QCOMPARE(reports.at(0).authorization, "Bearer " + token.toUtf8());

        // Without a valid token nothing is kept.
        QCOMPARE(wait(manager.post(request("api/source/post2", "nope"), QByteArray())).status, 401);
        QCOMPARE(service.reports().size(), 1);
    }

    void refusalsComeAs200()
    {
        // demoAccount needs no addAccount, so a token can be issued for it directly.
        const QString token = service.issueToken(DevService::demoAccount);
        QNetworkRequest r = request("api/money/withdrawals", token);
        r.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        // The service refuses this withdrawal yet still answers 200, putting the refusal in
        // hasError and description.
        const Reply reply = wait(manager.post(r, QByteArray("{\"money\":100000}")));
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.json().value("hasError").toBool(), true);
        QVERIFY(!reply.json().value("description").toString().isEmpty());
    }

    void switchesFromTheAdminEndpoint()
    {
        // Makes banner.json answer 502 with an HTML content type until _admin/reset clears the
        // switch.
        const QString path = "_admin/switch?path=banner.json&status=502&html=1";
        QCOMPARE(wait(manager.post(request(path), QByteArray())).status, 200);
        const Reply r = wait(manager.get(request("banner.json")));
        QCOMPARE(r.status, 502);
        QVERIFY(r.contentType.startsWith("text/html"));
        // Every request is on record, unknown paths too.
        wait(manager.get(request("no/such/path?x=1")));
        // Requests are looked up by path without the query string, and the query is recorded
        // separately.
        QCOMPARE(service.lastRequest("no/such/path").query, QString("x=1"));
        QCOMPARE(wait(manager.post(request("_admin/reset"), QByteArray())).status, 200);
        QCOMPARE(wait(manager.get(request("banner.json"))).status, 200);
    }

    void stateSurvivesARestart()
    {
        // first is destroyed at the end of the inner block before second opens the same folder, so
        // second can only know the account from what first stored there.
        QTemporaryDir dir;
        {
            DevService first(dir.path());
            QVERIFY(first.addAccount("kept", "pw", "13600000000"));
        }
        DevService second(dir.path());
        QCOMPARE(second.accountValue("kept", "phone").toString(), QString("13600000000"));
        QVERIFY(!second.issueToken(DevService::demoAccount).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestDevService)
#include "tst_devservice.moc"
