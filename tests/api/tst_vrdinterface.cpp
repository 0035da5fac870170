/*
 * Exercises the client's HTTP interface against a local development service. Each slot drives
 * VRDInterface calls, then reads back what the service recorded (method, headers, query, body,
 * multipart parts) and compares the returned text or VRDErrorInfo with what the caller should see.
 * initTestCase starts the service once and points the three host variables at it. init runs before
 * every slot: it empties the recorded requests and the per-path switches, and drops the login, so
 * a slot is logged out unless it calls logIn. Per-path switches force a status, an HTML page, a
 * non-JSON body, a delay, a fixed body or an endless stream. Uploads and endless streams run
 * through onWorker, since the client refuses uploads on the main thread.
 */
#include "AppDelegate.h"
#include "DevService.h"
#include "PlatformTexts.h"
#include "StallingHost.h"
#include "StorageRelay.h"
#include "TestSupport.h"
#include "VRDFileLogger.h"
#include "VRDInterface.h"
#include "VRDRequestRunner.h"
#include "VRDLog.h"
#include "VRDLogFileManager.h"
#include "VRDLogFormatter.h"
#include "VRDTaskHelper.h"
#include "VRDUserManager.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTcpServer>
#include <QThreadPool>
#include <QTemporaryDir>
#include <QTest>

#include <openssl/evp.h>

#include <atomic>
#include <functional>
#include <thread>

namespace {

// Parses bytes as a JSON document and returns its top-level object. A parse failure or a top-level
// array gives an empty object, so checks on values then see missing keys rather than crashing.
QJsonObject jsonOf(const QByteArray &data)
{
    return QJsonDocument::fromJson(data).object();
}

// Goes through UTF-8 so Chinese reply texts parse the same as raw bytes.
QJsonObject jsonOf(const QString &text)
{
    return jsonOf(text.toUtf8());
}

using TestSupport::onWorker;

// Points the auth, API and web hosts at one base URL. transportFailures uses it to aim at a closed
// port and back, and creates its VRDInterface only after the switch.
void setHosts(const QString &base)
{
    for (const char *name : {"YSJ_HOSTS_AUTH", "YSJ_HOSTS_API", "YSJ_HOSTS_WEB"})
        qputenv(name, base.toUtf8());
}

// Decrypts AES-128-ECB with the default PKCS padding. Only the final step's result decides
// success; on failure the result is empty.
QByteArray aes128EcbDecrypt(const QByteArray &data, const QByteArray &key)
{
    // Decryption may write up to one block more than its input, so the buffer has 16 spare bytes.
    QByteArray out(data.size() + 16, Qt::Uninitialized);
    int len = 0, tail = 0;
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    EVP_DecryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr, reinterpret_cast<const unsigned char *>(key.constData()), nullptr);
    EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char *>(out.data()), &len,
                      reinterpret_cast<const unsigned char *>(data.constData()), int(data.size()));
    // Final checks and strips the padding. Example: 32 bytes of ciphertext holding 24 bytes of
    // data give len 16 from the update, which holds back the last block, and tail 8 here. A wrong
    // key or a length that is not a multiple of 16 fails at this point.
    const bool ok = EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char *>(out.data()) + len, &tail) == 1;
    EVP_CIPHER_CTX_free(ctx);
    return ok ? out.left(len + tail) : QByteArray();
}

// A screen that finishes a task: records what the task helper shows and asks of it.
class RecordingTaskScreen : public QObject, public VRDTaskHelperController
{
public:
    // Each message the helper shows, prefixed "error:" or "success:", in order;
    // taskHelperCompletion compares the whole list.
    QStringList shown;
    // Counts the returns to the root screen; expected to be 1 only after a success.
    int popped = 0;
    void showTaskCompleteError(const QString &text) override { shown << "error:" + text; }
    void showTaskCompleteSuccess(const QString &text) override { shown << "success:" + text; }
    void popToRootAnimated() override { ++popped; }
};

// The exact Authorization header expected on Basic-authenticated form posts. tokenRequest checks
// that basicAuthorizationCode() equals it without its "Basic " prefix.
const char *const basicHeader = "Basic NUQwMkU3QTNDOUYxNDYwQjhFMkQ3QzVBMTNGMDhCNDY6UExPTUJFUlMtUVVJVkVSNTg=";

} // namespace

class TestVRDInterface : public QObject
{
    Q_OBJECT

    DevService service;
    // Access token of the latest logIn, empty after init; Bearer headers are compared against it.
    QString token;

    // Logs in the demo account through the real token request and installs the parsed reply as the
    // app's authorization. A failed QVERIFY here records the failure and returns from this helper
    // only.
    void logIn()
    {
        const QString reply = VRDInterface().getAuthorize(DevService::demoAccount, DevService::demoPassword);
        AppDelegate::shared().setAuthorizeInfo(AuthorizeInfo::initWithString(reply));
        QVERIFY(AppDelegate::shared().isLoggedIn());
        token = AppDelegate::shared().authorizeInfo()->access_token;
    }

    // The latest request the service recorded for the path. An empty method means none arrived,
    // and the warning makes a failing compare easier to read.
    DevService::ReceivedRequest last(const QString &path)
    {
        const DevService::ReceivedRequest r = service.lastRequest(path);
        if (r.method.isEmpty())
            qWarning() << "no request for" << path;
        return r;
    }

private slots:
    void initTestCase()
    {
        // Every slot needs the service, so a failed start fails the whole run here.
        QVERIFY(service.start());
        setHosts(service.baseUrl());
        // The transport tests compare the platform's Chinese texts, such as the refused-connection
        // and time-out messages, so these must be installed before any slot runs.
        QVERIFY(PlatformTexts::install());
    }

    void init()
    {
        // Switches and recorded requests from one slot must not leak into the next.
        service.clearRequests();
        service.clearSwitches();
        AppDelegate::shared().setAuthorizeInfo(nullptr);
        token.clear();
    }

    // An access token from a login reply that holds a line break would put a field of its own
    // on the wire, or a second request on the kept-alive connection: the request is refused
    // before anything is sent, with a text that says why and holds no part of the token.
    void tokenWithALineBreakIsNotSent()
    {
        // Installs a login whose token holds CR LF. isLoggedIn is still true, so only the header
        // check can stop the request.
        AppDelegate::shared().setAuthorizeInfo(AuthorizeInfo::initWithString(
            R"({"access_token":"abc\r\nX-Injected: yes","refresh_token":"r","expires_in":3600})"));
        QVERIFY(AppDelegate::shared().isLoggedIn());
        const QString reply = VRDInterface().personGet();
        // The refusal text names the Authorization header but carries none of the injected text.
        QVERIFY2(reply.contains("Authorization") && !reply.contains("Injected"), qPrintable(reply));
        // No request recorded proves the refusal happened before anything was sent.
        QCOMPARE(service.requestCount("api/person/get"), 0);
    }

    void tokenRequest()
    {
        // mid(6) drops the six characters of "Basic ".
        QCOMPARE(VRDInterface::basicAuthorizationCode(), QString(basicHeader).mid(6));
        // "&" and "=" in a password are encoded in the form body.
        QVERIFY(service.addAccount("amp", "p&ss=word 1"));
        const QString reply = VRDInterface().getAuthorize("amp", "p&ss=word 1");
        const auto info = AuthorizeInfo::initWithString(reply);
        QVERIFY(info && !info->access_token.isEmpty() && !info->refresh_token.isEmpty());
        const auto r = last("oauth/token");
        QCOMPARE(r.method, QString("POST"));
        QCOMPARE(r.header("Authorization"), QByteArray(basicHeader));
        QCOMPARE(r.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
        // Worked encoding: "&" becomes %26, "=" %3D and the space %20 rather than "+". The fields
        // stay in the order username, password, grant_type.
        QCOMPARE(r.body, QByteArray("username=amp&password=p%26ss%3Dword%201&grant_type=password"));

        // The token request does not check the status: an OAuth refusal comes back as its body.
        const QString refused = VRDInterface().getAuthorize("amp", "wrong");
        // A wrong password comes back as the service's OAuth error JSON, not as a status text.
        QCOMPARE(jsonOf(refused).value("error").toString(), QString("validate_failure"));
        // With the status forced to 404, the normal token body still reaches the caller, so the
        // password grant ignores the status.
        service.setSwitch("oauth/token", {404, false, false, 0, {}});
        QCOMPARE(jsonOf(VRDInterface().getAuthorize("amp", "p&ss=word 1")).value("token_type").toString(),
                 QString("bearer"));
        service.clearSwitches();

        // Refresh grant: four fields, status checked.
        const QString refreshed = VRDInterface().getAuthorizeWithToken(info->refresh_token);
        // The refresh form is parsed with QUrlQuery, so field order does not matter here, only
        // each value.
        QVERIFY(!jsonOf(refreshed).value("access_token").toString().isEmpty());
        const QUrlQuery form(QString::fromUtf8(last("oauth/token").body));
        QCOMPARE(form.queryItemValue("grant_type"), QString("refresh_token"));
        QCOMPARE(form.queryItemValue("refresh_token"), info->refresh_token);
        QCOMPARE(form.queryItemValue("client_id"), QString("5D02E7A3C9F1460B8E2D7C5A13F08B46"));
        QCOMPARE(form.queryItemValue("client_secret"), QString("PLOMBERS-QUIVER58"));
        // An unknown refresh token gets a 400; unlike the password grant, the refresh grant
        // reports it as the status text.
        QCOMPARE(VRDInterface().getAuthorizeWithToken("unknown"), QString("请求发生错误(400)"));
    }

    void noAuthorizationWithoutToken()
    {
        VRDInterface().taskInfo("1001");
        // With no login, the call goes out without any Authorization header at all, not with an
        // empty Bearer.
        QVERIFY(!last("api/task/get").hasHeader("Authorization"));
        const VRDErrorInfo e = VRDInterface().changeAccount("demo", "a", "b");
        QVERIFY(!last("api/account/change").hasHeader("Authorization"));
        // The service answers the unauthenticated change with 401. A non-2xx status counts as a
        // network error and carries the status text.
        QVERIFY(e.hasError() && e.networkErr());
        QCOMPARE(e.errorDescription(), QString("请求发生错误(401)"));
        VRDInterface().submitFeedback("1", "x");
        QVERIFY(!last("api/utils/feedback").hasHeader("Authorization"));
    }

    void publicLists()
    {
        // The banner reply is a top-level array, so it is parsed directly; jsonOf would give an
        // empty object.
        const QJsonArray banners = QJsonDocument::fromJson(VRDInterface().getBanner().toUtf8()).array();
        QCOMPARE(banners.size(), 2);
        QCOMPARE(banners.at(0).toObject().value("type").toInt(), 2);
        auto r = last("banner.json");
        QCOMPARE(r.method, QString("GET"));
        // Even a GET carries the form content type.
        QCOMPARE(r.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));

        // Page values are printed as text and escaped.
        const QJsonObject page = jsonOf(VRDInterface().taskList(2, "10", 1));
        QCOMPARE(page.value("list").toArray().size(), 3);
        QCOMPARE(page.value("paginatin").toObject().value("totalPages").toInt(), 2);
        QCOMPARE(last("api/task/list").query, QString("pageNumber=2&pageSize=10&type=1"));
        VRDInterface().taskList("1&type=2", 10, "a b");
        r = last("api/task/list");
        // Strings with "&", "=" or a space are percent-encoded, so "1&type=2" cannot add a second
        // type item. The next line checks that exactly one remains.
        QCOMPARE(r.query, QString("pageNumber=1%26type%3D2&pageSize=10&type=a%20b"));
        QCOMPARE(r.queryItems().allQueryItemValues("type").size(), 1);
    }

    void taskFlow()
    {
        logIn();
        VRDInterface api;
        const QJsonObject detail = jsonOf(api.taskInfo("3001"));
        // Task 3001 is the service's template-type-3 task.
        QCOMPARE(detail.value("taskInfo").toObject().value("templateType").toInt(), 3);
        auto r = last("api/task/get");
        QCOMPARE(r.query, QString("id=3001"));
        QCOMPARE(r.header("Authorization"), "Bearer " + token.toUtf8());
        QCOMPARE(r.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));

        // The claim's reply text is wrapped in VRDErrorInfo to read success or refusal.
        QVERIFY(!VRDErrorInfo(api.taskClaim("1001")).hasError());
        QCOMPARE(last("api/task/claim").query, QString("id=1001"));
        const QJsonObject claimed = jsonOf(api.taskInfo("1001"));
        // Only after the claim does the task detail hold an implementation with the user's invite
        // code.
        const QString invite = claimed.value("implementation").toObject().value("myInviteCode").toString();
        QVERIFY(!invite.isEmpty());

        QVERIFY(jsonOf(api.taskSeriesNumber("1001", invite)).value("Number").toInt() > 0);
        QCOMPARE(last("api/task/seriesNumber").query, "id=1001&inviteCode=" + invite);
        // An empty invite code drops the parameter entirely rather than sending "inviteCode=".
        api.taskSeriesNumber("1001", QString());
        QCOMPARE(last("api/task/seriesNumber").query, QString("id=1001"));
        api.taskSeriesNumber("1001", "a&b");
        // FullyDecoded compares the value after the round trip, showing "&" was escaped and not
        // split.
        QCOMPARE(last("api/task/seriesNumber").queryItems().queryItemValue("inviteCode", QUrl::FullyDecoded),
                 QString("a&b"));

        const QJsonObject corpus = jsonOf(api.metadataGet("1001"));
        // The corpus comes base64-encoded; its first line is an id, a tab and the sentence.
        QCOMPARE(QString::fromUtf8(QByteArray::fromBase64(corpus.value("bytes").toString().toLatin1())).split('\n').first(),
                 QString("0001\t今天天气很好。"));
        QCOMPARE(last("api/metadata/get").query, QString("id=1001"));

        QCOMPARE(jsonOf(api.taskListMy(1)).value("list").toArray().size(), 1);
        // taskState is sent as given; state 1 lists the one claimed task.
        QCOMPARE(last("api/task/list/my").query, QString("taskState=1"));
        const VRDErrorInfo done = api.taskComplete("1001");
        QVERIFY(!done.hasError());
        QCOMPARE(last("api/task/complete").query, QString("id=1001"));
        // After completion the task is listed under state "3".
        QCOMPARE(jsonOf(api.taskListMy("3")).value("list").toArray().size(), 1);
        // A refusal is a server error, not a network one.
        const VRDErrorInfo refused = api.taskComplete("2001");
        QVERIFY(refused.hasError() && !refused.networkErr());
        QCOMPARE(refused.errorDescription(), QString("未申请该任务"));
    }

    void accountCalls()
    {
        VRDInterface api;
        // Registration: Basic form post with the fixed source.
        VRDErrorInfo e = api.userGetVerifyCode(1, "13700000001");
        QVERIFY(!e.hasError());
        QJsonObject body = jsonOf(last("api/captcha/send").body);
        QCOMPARE(body.value("type").toInt(), 1);
        QCOMPARE(body.value("recipient").toString(), QString("13700000001"));
        // The client adds a 64-character sid to the JSON body.
        QCOMPARE(body.value("sid").toString().size(), 64);
        QCOMPARE(last("api/captcha/send").header("Content-Type"), QByteArray("application/json"));
        // Reads back the code the service issued, so the verify step can use the real value.
        const QString code = service.captchaCode("13700000001", 1);
        QCOMPARE(code.size(), 6);
        // A wrong code is refused before the right one is tried, which also shows a failed attempt
        // does not burn the code.
        QVERIFY(api.captchaVerify("13700000001", "x", 1).hasError());
        QVERIFY(!api.captchaVerify("13700000001", code, 1).hasError());
        QCOMPARE(jsonOf(last("api/captcha/verify").body),
                 QJsonObject({{"type", 1}, {"recipient", "13700000001"}, {"code", code}}));

        QVERIFY(!api.accountRegister("13700000001", "a=b&c", "x@y.z").hasError());
        auto r = last("api/account/register");
        QCOMPARE(r.header("Authorization"), QByteArray(basicHeader));
        // Worked encoding: "=" is %3D, "&" %26 and "@" %40. personfrom is always "mobile" for this
        // call.
        QCOMPARE(r.body, QByteArray("account=13700000001&password=a%3Db%26c&email=x%40y.z&personfrom=mobile"));
        // Registering the same account again is a service refusal, not a network error.
        e = api.accountRegister("13700000001", "z", "");
        QVERIFY(e.hasError() && !e.networkErr());
        QCOMPARE(e.errorDescription(), QString("该账号已注册"));

        logIn();
        // The password is changed and then changed back, so later logIn calls with the demo
        // password still work.
        QVERIFY(!api.changeAccount("demo", "demo123", "demo456").hasError());
        QCOMPARE(jsonOf(last("api/account/change").body),
                 QJsonObject({{"account", "demo"}, {"oldPassword", "demo123"}, {"newPassword", "demo456"}}));
        QVERIFY(!api.changeAccount("demo", "demo456", "demo123").hasError());

        QVERIFY(!api.userGetVerifyCode(2, "13900000002").hasError());
        QVERIFY(!api.bindTelephone("13900000002", service.captchaCode("13900000002", 2), "demo").hasError());
        r = last("api/user/changePhone");
        QCOMPARE(r.header("Authorization"), "Bearer " + token.toUtf8());
        // QJsonObject keys come back sorted, so this fixes the set of fields, not their order on
        // the wire.
        QCOMPARE(jsonOf(r.body).keys(), QStringList({"account", "code", "phoneNumber"}));
        QCOMPARE(service.accountValue("demo", "phone").toString(), QString("13900000002"));

        // A short byte string that starts with the JPEG start-of-image marker; the service accepts
        // it as an avatar and names the stored file .jpg.
        const QByteArray jpeg("\xff\xd8\xff\xe0 not really a jpeg \xff\xd9", 24);
        QVERIFY(!api.saveAvatar("demo", jpeg).hasError());
        // The avatar travels as base64 of the raw bytes inside the JSON body.
        QCOMPARE(jsonOf(last("api/user/saveAvatar").body).value("avatar").toString(), QString::fromLatin1(jpeg.toBase64()));
        QVERIFY(service.accountValue("demo", "avatar").toString().endsWith(".jpg"));
    }

    void personAndMoney()
    {
        logIn();
        VRDInterface api;
        QCOMPARE(jsonOf(api.personGet()).value("userName").toString(), QString("demo"));
        QVERIFY(!api.savePersonInfo("新名字", QString(), "女").hasError());
        QCOMPARE(jsonOf(last("api/person/savePerson").body),
                 QJsonObject({{"nickName", "新名字"}, {"location", QJsonValue::Null}, {"gender", "女"}}));
        QCOMPARE(jsonOf(api.personGet()).value("nickName").toString(), QString("新名字"));

        QVERIFY(!api.savePersonCardInfo("a@pay.cn", "110101199001011234", "张三").hasError());
        QCOMPARE(jsonOf(last("api/person/saveCardInfo").body),
                 QJsonObject({{"alipayNumber", "a@pay.cn"}, {"idCardNumber", "110101199001011234"}, {"realName", "张三"}}));
        // The Alipay number saved with the card info comes back as cardNumber in the money reply.
        QCOMPARE(jsonOf(api.moneyGet()).value("cardNumber").toString(), QString("a@pay.cn"));

        service.setBalance("demo", 100);
        // The float 12.3456 goes on the wire as 12.346, and 10 as 10 with no trailing zeros; the
        // next checks compare the exact bodies.
        QVERIFY(!api.withdrawMoney(12.3456f).hasError());
        QCOMPARE(last("api/money/withdrawals").body, QByteArray("{\"money\":12.346}"));
        QVERIFY(!api.withdrawMoney(10).hasError());
        QCOMPARE(last("api/money/withdrawals").body, QByteArray("{\"money\":10}"));
        // The balance drops by exactly the sent amounts: 100 − 12.346 − 10 = 77.654.
        QCOMPARE(service.accountValue("demo", "balance").toDouble(), 100 - 12.346 - 10);
        const VRDErrorInfo low = api.withdrawMoney(1);
        // This withdrawal is refused by the service in its envelope, so it is not a network error.
        QVERIFY(low.hasError() && !low.networkErr());
    }

    void thirdPartyLogin_data()
    {
        QTest::addColumn<qint64>("gender");
        QTest::addColumn<QString>("sent");
        // Gender 0 is sent as "男" and 1 as "女"; any other value, including −1, becomes "未知".
        QTest::newRow("male") << qint64(0) << "男";
        QTest::newRow("female") << qint64(1) << "女";
        QTest::newRow("other") << qint64(2) << "未知";
        QTest::newRow("negative") << qint64(-1) << "未知";
    }

    void thirdPartyLogin()
    {
        QFETCH(qint64, gender);
        QFETCH(QString, sent);
        // The nickname is an empty QString, expected as JSON null in the body below.
        const QString reply = VRDInterface().thirdPartyLogin(0, "open-1", QString(), "http://x/a.png", gender);
        QVERIFY(!jsonOf(reply).value("access_token").toString().isEmpty());
        const auto r = last("api/account/login_by_thirdParty_account");
        QCOMPARE(r.header("Content-Type"), QByteArray("application/json"));
        // Third-party login is a JSON post with no Authorization header, Basic or Bearer.
        QVERIFY(!r.hasHeader("Authorization"));
        QCOMPARE(jsonOf(r.body), QJsonObject({{"type", 0}, {"openId", "open-1"}, {"nickname", QJsonValue::Null},
                                              {"avatar", "http://x/a.png"}, {"gender", sent}}));
    }

    void feedbackAndClientReport()
    {
        VRDInterface api;
        QVERIFY(!api.submitFeedback(QString(), "很好用").hasError());
        // An empty feedback number is sent as JSON null.
        QCOMPARE(jsonOf(last("api/utils/feedback").body),
                 QJsonObject({{"number", QJsonValue::Null}, {"content", "很好用"}}));

        // The local time is expected back as "yyyy-MM-dd HH:mm:ss".
        const QDateTime when(QDate(2024, 5, 6), QTime(7, 8, 9));
        QVERIFY(!api.saveClient("{\"user\":\"demo\"}", 3, when).hasError());
        const QJsonObject report = jsonOf(last("api/person/saveClient").body);
        // Sorted keys, as QJsonObject returns them; this fixes the exact set of nine fields.
        QCOMPARE(report.keys(), QStringList({"activeTime", "activeType", "channelNo", "deviceSerial", "deviceType",
                                             "osVersion", "productCode", "productVersion", "remark"}));
        QCOMPARE(report.value("productCode").toString(), QString("云穗集_ios"));
        QCOMPARE(report.value("activeType").toInt(), 3);
        QCOMPARE(report.value("activeTime").toString(), QString("2024-05-06 07:08:09"));
        QCOMPARE(report.value("remark").toString(), QString("{\"user\":\"demo\"}"));
        // The device fields come from the running client, so only their presence is checked.
        for (const char *key : {"productVersion", "channelNo", "deviceSerial", "deviceType", "osVersion"})
            QVERIFY2(!report.value(key).toString().isEmpty(), key);
    }

    void statusTexts_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        // Texts by class: 1xx "服务器消息", 3xx "请求重定向", 4xx "请求发生错误", 5xx "服务器错误", each followed by
        // the status in parentheses.
        QTest::newRow("1xx") << 199 << "服务器消息(199)";
        QTest::newRow("301") << 301 << "请求重定向(301)";
        QTest::newRow("302") << 302 << "请求重定向(302)";
        QTest::newRow("400") << 400 << "请求发生错误(400)";
        QTest::newRow("404") << 404 << "请求发生错误(404)";
        QTest::newRow("500") << 500 << "服务器错误(500)";
        QTest::newRow("503") << 503 << "服务器错误(503)";
    }

    void statusTexts()
    {
        QFETCH(int, status);
        QFETCH(QString, text);
        // One status for a detail call, a list call and an error-info call covers the string path
        // and the VRDErrorInfo path.
        for (const char *path : {"api/task/get", "api/task/list", "api/utils/feedback"})
            service.setSwitch(path, {status, false, false, 0, {}});
        VRDInterface api;
        QCOMPARE(api.taskInfo("1001"), text);
        QCOMPARE(api.taskList(1, 10, 1), text);
        const VRDErrorInfo e = api.submitFeedback("1", "x");
        QVERIFY(e.hasError() && e.networkErr());
        QCOMPARE(e.errorDescription(), text);
        // Redirects are reported, not followed.
        QVERIFY(service.lastRequest(DevService::redirectTarget).method.isEmpty());
    }

    // A 2xx reply that is not JSON (a portal's page, a proxy's words, nothing) is no message of
    // the service's: callers get "服务器的回复无法识别" and the log keeps the body, without secrets.
    void bodiesThatAreNotJson()
    {
        QTemporaryDir logs;
        // A file logger in a temporary folder. The log file is read back below to see what the
        // rejected bodies left.
        auto logger = std::make_shared<VRDFileLogger>(std::make_shared<VRDLogFileManager>(
            logs.path(), [] { return VRDLogFileManager::Identity{"vrd", "100", "0123456789abcdef", "test"}; }));
        logger->setLogFormatter(std::make_shared<VRDLogFormatter>());
        VRDLog::addLogger(logger, VRDLogFlagError | VRDLogFlagWarning | VRDLogFlagInfo);
        // Loggers are global; the guard removes them even if a check fails, before the temporary
        // folder goes away.
        auto detach = qScopeGuard([] { VRDLog::removeAllLoggers(); });

        const QString unrecognized = QStringLiteral("服务器的回复无法识别");
        // A 200 HTML page.
        service.setSwitch("api/task/complete", {200, true, false, 0, {}});
        const VRDErrorInfo e = VRDInterface().taskComplete("1");
        QVERIFY(e.hasError() && e.networkErr());
        QCOMPARE(e.errorDescription(), unrecognized);
        // A body that is not JSON, with the status left at its normal value.
        service.setSwitch("api/task/list", {0, false, true, 0, {}});
        QCOMPARE(VRDInterface().taskList(1, 10, 1), unrecognized);
        // A 204 has no body, which is not a service message either.
        service.setSwitch("api/task/list", {204, false, false, 0, {}});
        QCOMPARE(VRDInterface().taskList(1, 10, 1), unrecognized);
        // A fixed form-encoded body holding a token-like field, to check the masking in the log.
        service.setSwitch("api/task/list", {0, false, false, 0, QByteArray("access_token=s3cret&expires_in=60")});
        QCOMPARE(VRDInterface().taskList(1, 10, 1), unrecognized);
        // JSON goes on as it came, whatever it holds.
        service.setSwitch("api/task/list", {0, false, false, 0, QByteArray("\n [1]")});
        QCOMPARE(VRDInterface().taskList(1, 10, 1), QString("\n [1]"));

        // Flushes queued log lines before the file is read.
        VRDLog::flush();
        const QString log = QString::fromUtf8(TestSupport::readFile(logger->currentLogFilePath()));
        // The text of the rejected bodies reaches the log.
        QVERIFY2(log.contains("Please sign in."), qPrintable(log));
        QVERIFY(log.contains("service temporarily unavailable"));
        // The access_token value is replaced by *** while the other fields stay readable.
        QVERIFY(log.contains("access_token=***&expires_in=60"));
        QVERIFY(!log.contains("s3cret"));
    }

    void transportFailures()
    {
        QTcpServer probe;
        // Listening and then closing gives a local port that, almost surely, refuses connections.
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const QString dead = QStringLiteral("http://127.0.0.1:%1/").arg(probe.serverPort());
        probe.close();
        setHosts(dead);
        VRDInterface api;
        const QString text = api.taskInfo("1");
        QVERIFY(!text.isEmpty());
        // The failure text is not JSON, so callers that parse replies cannot take it for data.
        QVERIFY(QJsonDocument::fromJson(text.toUtf8()).isNull());
        // The platform's text, in Chinese.
        QCOMPARE(text, QString("连接被拒绝"));
        QCOMPARE(api.getBanner(), text);
        const VRDErrorInfo e = api.captchaVerify("1", "2", 1);
        QVERIFY(e.hasError() && e.networkErr());
        QCOMPARE(e.errorDescription(), text);
        // The configuration call folds every failure into the single text "error".
        QCOMPARE(api.getConfiguration(), QString("error"));
        // Points the hosts back at the service for the slots that follow.
        setHosts(service.baseUrl());
    }

    void basicRequestTimesOut()
    {
        // The token reply is held back 15 seconds.
        service.setSwitch("oauth/token", {0, false, false, 15000, {}});
        QElapsedTimer timer;
        timer.start();
        const QString text = VRDInterface().getAuthorize("demo", "demo123");
        QCOMPARE(text, QString("网络操作超时"));
        // The Basic request gives up by its own bound, between 4.5 and 12 seconds, well before the
        // delayed reply arrives.
        QVERIFY2(timer.elapsed() >= 4500 && timer.elapsed() < 12000, qPrintable(QString::number(timer.elapsed())));
        QVERIFY(!text.isEmpty());
        // The time-out text must not parse as an authorization.
        QVERIFY(!AuthorizeInfo::initWithString(text));
    }

    // A reply that keeps coming, a byte at a time, never trips the transfer time-out: the call
    // still ends, by its overall deadline.
    void tricklingReplyEndsByDeadline()
    {
        std::thread worker;
        std::atomic<bool> done{false};
        QString text;
        // Declared after text and done, so it runs first at scope exit and the thread is joined
        // before the locals it writes are destroyed.
        auto joined = qScopeGuard([&worker] { worker.join(); });
        // 1000 spaces, matching the declared Content-Length.
        const QByteArray body(1000, ' ');
        CannedServer host("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 1000\r\n\r\n" + body,
                          200);
        VRDInterface::Request request;
        request.request = QNetworkRequest(QUrl(host.url()));
        // The transfer time-out only fires after a 1-second gap with no data. A reply that
        // trickles in never leaves such a gap.
        request.request.setTransferTimeout(1000);
        request.method = "GET";
        QElapsedTimer clock;
        clock.start();
        // The request is copied into the thread, so it does not depend on this frame's object.
        worker = std::thread([&text, &done, request] {
            text = VRDInterface().responseForRequest(request);
            done = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(done, 20000);
        QCOMPARE(text, PlatformTexts::timedOut());
        // At least 1.5 seconds shows the call outlived the 1-second transfer time-out and ended by
        // the overall deadline instead.
        QVERIFY2(clock.elapsed() >= 1500, qPrintable(QString::number(clock.elapsed())));
    }

    // A reply that never ends fails as soon as it passes its kind's bound, as a failed transfer
    // does, and its stream is dropped: the client holds no more of it than the bound.
    void endlessRepliesFail_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        // The 8 MB text is for list and envelope replies; upload reports have a 1 MB bound, and
        // configuration reports only "error".
        const QString tooLarge = QStringLiteral("服务器的回复超过8 MB");
        QTest::newRow("configuration") << "api/configuration" << "error";
        QTest::newRow("task list") << "api/task/list" << tooLarge;
        QTest::newRow("envelope") << "api/captcha/verify" << tooLarge;
        // The upload row's text is "result:error" as built in the slot below.
        QTest::newRow("upload report") << "api/source/post2" << QStringLiteral("error:服务器的回复超过1 MB");
    }

    void endlessRepliesFail()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        TestHome home;
        // Turns the path into an endless 200 stream.
        service.setSwitch(path, {200, false, false, 0, {}, 64 * 1024, 10});
        // Runs on a worker because uploads refuse the main thread; the other kinds run the same
        // way for one code path.
        const QString text = onWorker([&path] {
            VRDInterface api;
            if (path == "api/configuration")
                return api.getConfiguration();
            if (path == "api/task/list")
                return api.taskList(1, 10, 1);
            if (path == "api/captcha/verify") {
                const VRDErrorInfo e = api.captchaVerify("1", "2", 1);
                // Only the description of a network error is useful here; a service refusal would
                // mean the bound was not applied.
                return e.networkErr() ? e.errorDescription() : QStringLiteral("not a network error");
            }
            QString error;
            bool answerUnknown = false;
            const QString result = api.sourcePostCloud(QJsonObject{{"file_name", "1_x"}}, &error, &answerUnknown);
            // " (answer known)" is added unless the client flags the answer as unknown, so the
            // expected text also proves that flag was set.
            return result + ':' + error + (answerUnknown ? "" : " (answer known)");
        });
        QCOMPARE(text, expected);
        // The service sees every endless connection closed, so the client dropped the stream.
        QTRY_COMPARE_WITH_TIMEOUT(service.endlessRepliesOpen(), 0, 20000);
        // What was sent before the client let go: the bound and the loopback's buffers, no more.
        QVERIFY2(service.endlessBytesSent(path) < 64 << 20, qPrintable(QString::number(service.endlessBytesSent(path))));
    }

    void configuration()
    {
        const QJsonObject config = jsonOf(VRDInterface().getConfiguration());
        // withdrawalQuota is a plain number in the configuration.
        QCOMPARE(config.value("withdrawalQuota").toDouble(), 10.0);
        // azure_key is base64 of AES-128-ECB ciphertext. The test decrypts it with the fixed key
        // and compares the account string.
        const QByteArray plain = aes128EcbDecrypt(QByteArray::fromBase64(config.value("azure_key").toString().toLatin1()),
                                                  "quorbelindaspe59");
        QCOMPARE(plain, QByteArray("devstoreaccount1|Eby8vdM02xNOcqFlqUwJPLlmEtlCDXJ1OUzFT50uSRZ6IFsuFq2UVErCz4I6tq/"
                                   "K1SZFPTOtr/KBHBeksoGMGw=="));
        // Configuration is fetched by GET.
        QCOMPARE(last("api/configuration").method, QString("GET"));
    }

    void configurationFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("html");
        QTest::addColumn<bool>("notJson");
        QTest::newRow("404") << 404 << false << false;
        QTest::newRow("500") << 500 << false << false;
        // Only a normal success gives a configuration: a 201 fails like the 4xx, 5xx and 3xx rows.
        QTest::newRow("201") << 201 << false << false;
        QTest::newRow("302") << 302 << false << false;
        // Status 0 leaves the status at its normal value, so these two rows vary only the body.
        QTest::newRow("portal page") << 0 << true << false;
        QTest::newRow("not json") << 0 << false << true;
    }

    void configurationFailures()
    {
        QFETCH(int, status);
        QFETCH(bool, html);
        QFETCH(bool, notJson);
        service.setSwitch("api/configuration", {status, html, notJson, 0, {}});
        QCOMPARE(VRDInterface().getConfiguration(), QString("error"));
    }

    void syncCallsOnAnyThread()
    {
        // A synchronous call works from a worker thread with no event loop of the test's own.
        const QString text = onWorker([] { return VRDInterface().taskList(1, 10, 2); });
        QCOMPARE(jsonOf(text).value("list").toArray().size(), 1);
        // Two calls on one worker reuse its manager.
        const QString two = onWorker([] {
            VRDInterface api;
            // "[[" is the first character of each banner array; both calls succeed on one worker.
            return api.getBanner().left(1) + api.getBanner().left(1);
        });
        QCOMPARE(two, QString("[["));
    }

    // Screens' requests wait for their answers on threads of the client's own: however many
    // wait for a host that does not answer, Qt's global pool, on which Qt paints large fills
    // while the GUI thread waits for them, stays free.
    void screenRequestsLeaveQtsPoolFree()
    {
        QThreadPool *qtPool = QThreadPool::globalInstance();
        const int qtThreads = qtPool->maxThreadCount();
        // Shrinks Qt's pool to 4, so a few stalled waits would be enough to fill it; the guard
        // restores the old size.
        qtPool->setMaxThreadCount(4);
        auto restored = qScopeGuard([qtPool, qtThreads] { qtPool->setMaxThreadCount(qtThreads); });
        StallingHost silent;
        QVERIFY(silent.isListening());
        VRDInterface::Request request;
        request.request = QNetworkRequest(QUrl(silent.url("slow")));
        // A two-minute transfer time-out keeps every request waiting on the silent host during the
        // checks.
        request.request.setTransferTimeout(120000);
        request.method = "GET";
        // Two more requests than Qt's pool has threads: if they waited on that pool, it would be
        // full.
        const int waiting = qtPool->maxThreadCount() + 2;
        int answered = 0;
        {
            QObject screen;
            for (int i = 0; i < waiting; ++i) {
                VRDRequestRunner::onGlobalQueue(
                    &screen, [request] { return VRDInterface().responseForRequest(request); },
                    [&answered](const QString &) { ++answered; });
            }
            // At least as many connections are open as Qt's pool has threads, so the requests are
            // all truly waiting.
            QTRY_VERIFY_WITH_TIMEOUT(silent.open() >= qtPool->maxThreadCount(), 20000);

            auto ran = std::make_shared<std::atomic_bool>(false);
            // A job on Qt's pool still runs while they wait, so the pool stayed free.
            qtPool->start([ran] { *ran = true; });
            QTRY_VERIFY_WITH_TIMEOUT(*ran, 20000);
            QCOMPARE(answered, 0);
        }
        // The host goes: every request ends, and the work of the screen that went with it.
        silent.stop();
        // Waits up to 60 seconds for all queued work to finish.
        QVERIFY(Dispatch::drain(QDeadlineTimer(60000)));
        QCOMPARE(answered, 0);
    }

    void multipartReport()
    {
        TestHome home;
        QTemporaryDir dir;
        // The name starts with user id 77, which belongs to no stored account.
        const QString path = dir.path() + "/77_1001_12_G0001_0001.wav";
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("RIFF....WAVE", 12));
        file.close();
        // The demo login is current but must not be used for another user's file.
        logIn(); // the current login is not the file's owner

        QString error;
        QString result = onWorker([&] {
            return VRDInterface().sourcePost2("{\"file_name\":\"77_1001_12_G0001_0001.wav\"}", path, &error);
        });
        auto r = last("api/source/post2");
        QCOMPARE(r.method, QString("POST"));
        QVERIFY(r.header("Content-Type").startsWith("multipart/form-data; boundary="));
        // No stored account with user id 77: no token at all, and the service refuses.
        QVERIFY(!r.hasHeader("Authorization"));
        // A file upload has two parts: the json part without a file name, and the file part named
        // after the file with a WAV content type.
        QCOMPARE(r.parts.size(), 2);
        QCOMPARE(r.part("json").fileName, QString());
        QCOMPARE(r.part("json").contentType, QByteArray("application/json"));
        QCOMPARE(r.part("json").content, QByteArray("{\"file_name\":\"77_1001_12_G0001_0001.wav\"}"));
        QCOMPARE(r.part("file").fileName, QString("77_1001_12_G0001_0001.wav"));
        QCOMPARE(r.part("file").contentType, QByteArray("audio/x-wav"));
        QCOMPARE(r.part("file").content, QByteArray("RIFF....WAVE"));
        QCOMPARE(result, QString("error"));
        QVERIFY(!error.isEmpty());
        // A failed upload leaves the local file in place.
        QVERIFY(QFile::exists(path));

        // A cloud record has no local file, so only the json part is sent, and its content equals
        // the record.
        const QJsonObject record{{"file_name", "http://127.0.0.1:10000/devstoreaccount1/1001/1001_12/77_1001_12_G0001_0001.wav"},
                                 {"type", "wav"}, {"title", "t"}, {"taskId", "1001"}, {"dataJson", "{}"}};
        result = onWorker([&] { return VRDInterface().sourcePostCloud(record, &error); });
        r = last("api/source/post2");
        QVERIFY(!r.hasHeader("Authorization"));
        QCOMPARE(r.parts.size(), 1);
        QCOMPARE(QJsonDocument::fromJson(r.part("json").content).object(), record);
        QCOMPARE(result, QString("error"));
    }

    void multipartOwnerToken_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<bool>("cloud");
        QTest::addColumn<QString>("owner");
        // For a local file, the owner is the name up to its first "_".
        QTest::newRow("id before the first _") << "77_1001_12_G0001_0001.wav" << false << "77";
        // "123" and "12" are both stored, so this row shows the whole id is matched, not a prefix.
        QTest::newRow("longer id with the same start") << "123_1001_12_G0001_0001.wav" << false << "123";
        QTest::newRow("cloud record: last component only")
            << "http://127.0.0.1:10000/devstoreaccount1/1001/1001_77/12_1001_77_G0001_0001.wav" << true << "12";
        QTest::newRow("no _: the whole name") << "http://127.0.0.1:10000/devstoreaccount1/1001/88" << true << "88";
        // The last component is percent-decoded before the id is taken: %31%32 gives 12.
        QTest::newRow("cloud record: escaped id")
            << "http://127.0.0.1:10000/devstoreaccount1/1001/1001_77/%31%32_1001_77_G0001_0001.wav" << true << "12";
        // Id 55 has no stored account, so no token is sent.
        QTest::newRow("no stored account") << "55_1001_12_G0001_0001.wav" << false << "";
    }

    // The report goes out with the stored token of the file's owner, never the current login's.
    void multipartOwnerToken()
    {
        QFETCH(QString, fileName);
        QFETCH(bool, cloud);
        QFETCH(QString, owner);
        TestHome home;
        // Clears stored users so rows do not see each other's accounts.
        VRDUserManager::resetShared();
        QHash<QString, QString> tokens;
        // Four accounts on the service, each stored locally with a token the service issued for
        // it.
        for (const QString id : {"12", "77", "88", "123"}) {
            service.addAccount("owner" + id, "pw" + id);
            VRDUserInfo user;
            user.userId = id;
            user.username = "owner" + id;
            user.passwd = "pw" + id;
            user.accessToken = tokens[id] = service.issueToken("owner" + id);
            QVERIFY(!user.accessToken.isEmpty());
            QVERIFY(VRDUserManager::sharedManager().setCurrentUser(user));
        }
        // Logged in after storing, so the current login differs from every owner.
        logIn();

        QString error;
        QString result;
        if (cloud) {
            const QJsonObject record{{"file_name", fileName}, {"type", "wav"}, {"taskId", "1001"}};
            result = onWorker([&] { return VRDInterface().sourcePostCloud(record, &error); });
        } else {
            QTemporaryDir dir;
            const QString path = dir.path() + "/" + fileName;
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("RIFF....WAVE");
            file.close();
            result = onWorker([&] { return VRDInterface().sourcePost2("{}", path, &error); });
        }
        // Reset again so later slots start with no stored users.
        VRDUserManager::resetShared();

        const auto r = last("api/source/post2");
        if (owner.isEmpty()) {
            QVERIFY(!r.hasHeader("Authorization"));
            QCOMPARE(result, QString("error"));
            return;
        }
        // The owner's token differs from the login's, so the header proves which one was used.
        QVERIFY(tokens.value(owner) != token);
        QCOMPARE(r.header("Authorization"), "Bearer " + tokens.value(owner).toUtf8());
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(jsonOf(result), QJsonObject({{"hasError", false}, {"Ret", 0}}));
        // The service's own report record carries the same owner token.
        QCOMPARE(service.reports().last().authorization, "Bearer " + tokens.value(owner).toUtf8());
    }

    void taskHelperCompletion_data()
    {
        QTest::addColumn<QString>("taskId");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<bool>("reported");
        // A claimed task shows "success:任务完成！" and reports true; the unclaimed 2001 shows the
        // refusal and reports false.
        QTest::newRow("claimed task") << "1001" << QStringList{"success:任务完成！"} << true;
        QTest::newRow("refused") << "2001" << QStringList{"error:未申请该任务"} << false;
    }

    void taskHelperCompletion()
    {
        QFETCH(QString, taskId);
        QFETCH(QStringList, shown);
        QFETCH(bool, reported);
        logIn();
        // Only 1001 is claimed, so only its completion can succeed.
        VRDInterface().taskClaim("1001");
        RecordingTaskScreen screen;
        QList<bool> results;
        auto helper = VRDTaskHelper::create();
        helper->setController(&screen);
        helper->claimFinishTask(taskId, [&results](bool ok) { results << ok; });
        // Completion is asynchronous; QTRY keeps the event loop turning until the callback has
        // run.
        QTRY_COMPARE(results, QList<bool>{reported});
        QCOMPARE(screen.shown, shown);
        const auto r = last("api/task/complete");
        QCOMPARE(r.query, "id=" + taskId);
        QCOMPARE(r.header("Authorization"), "Bearer " + token.toUtf8());
        // Back to the root screen a second after a success only.
        QTest::qWait(1300);
        QCOMPARE(screen.popped, reported ? 1 : 0);

        // A server error shows its status text.
        if (!reported) {
            // A forced 500 shows the status text rather than a service message.
            service.setSwitch("api/task/complete", {500, false, false, 0, {}});
            results.clear();
            screen.shown.clear();
            helper->claimFinishTask("1001", [&results](bool ok) { results << ok; });
            QTRY_COMPARE(results, QList<bool>{false});
            QCOMPARE(screen.shown, QStringList{"error:服务器错误(500)"});
        }
    }

    void multipartFailures()
    {
        QString error;
        // A 200 HTML page is no success.
        service.setSwitch("api/source/post2", {200, true, false, 0, {}});
        QString result = onWorker([&] { return VRDInterface().sourcePostCloud(QJsonObject{{"file_name", "1_x"}}, &error); });
        QCOMPARE(result, QString("error"));
        QVERIFY(error.contains("content-type"));
        service.clearSwitches();

        // A file that cannot be read is reported, and nothing is sent.
        service.clearRequests();
        result = onWorker([&] { return VRDInterface().sourcePost2("{}", "/nonexistent/1_a.wav", &error); });
        QCOMPARE(result, QString("error"));
        // The error names the unreadable path.
        QVERIFY(error.contains("/nonexistent/1_a.wav"));
        QVERIFY(service.requests().isEmpty());

        // Never on the main thread: it would wait for itself.
        result = VRDInterface().sourcePostCloud(QJsonObject{{"file_name", "1_x"}}, &error);
        QCOMPARE(result, QString("error"));
        QVERIFY(!error.isEmpty());
        QVERIFY(service.requests().isEmpty());
    }
};

// A QTest main with no GUI application object.
QTEST_GUILESS_MAIN(TestVRDInterface)
#include "tst_vrdinterface.moc"
