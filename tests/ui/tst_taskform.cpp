/*
 * Tests the screen that loads a task's web form and the task execution detail page, against a
 * development service started by a shared fixture. Most tests open a form with openForm and wait
 * for it with waitPage. They then drive the page with JavaScript through runScript and check what
 * the AnswerSink delegate received. cleanup pops every screen, empties the sink and removes the
 * stored coordinates, so each test starts from the same state. formAnswers checks the bridge's
 * merging of answers directly, with no page loaded.
 */
#include "AppConfig.h"
#include "DevService.h"
#include "KeyWindow.h"
#include "NavigationController.h"
#include "PlatformTexts.h"
#include "TaskDetail.h"
#include "TaskScreenFixture.h"
#include "TestSupport.h"
#include "Toast.h"
#include "UiTestSupport.h"
#include "UserDefaults.h"
#include "VDRWebBridge.h"
#include "VRDExcuteDetailWebController.h"
#include "VRDHelper.h"
#include "VRDNeededInfoGetController.h"
#include "VRDTaskNeededInfoDelegate.h"
#include "VRDTaskStart.h"

#include <QJsonDocument>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace {

// Keeps what the form hands over.
class AnswerSink : public VRDTaskNeededInfoDelegate
{
public:
    // Appends each delivery in order, so tests count posts with received.size() and read them with
    // first() or last().
    void neededInfoVC(VRDNeededInfoGetController *, const QJsonObject &answers) override { received << answers; }
    QList<QJsonObject> received;
};

} // namespace

class TestTaskForm : public QObject
{
    Q_OBJECT

    TaskScreenFixture m_fixture;
    // Non-owning pointers into the fixture, set in initTestCase and usable until cleanupTestCase
    // stops the fixture.
    DevService *m_service = nullptr;
    NavigationController *m_nav = nullptr;
    // Lives as long as the test object, because every form opened keeps its address as delegate;
    // cleanup empties it between tests.
    AnswerSink m_sink;

    // Pushes a new form for task "1001" without animation and forces its view to load so the URL
    // begins loading; the caller then waits with waitPage.
    VRDNeededInfoGetController *openForm(const QUrl &url)
    {
        auto *form = new VRDNeededInfoGetController;
        form->setUrl(url);
        form->setAllowWebkit(false);
        form->setInfoDelegate(&m_sink);
        form->setTaskId("1001");
        m_nav->pushViewController(form, false);
        form->loadViewIfNeeded();
        return form;
    }

    static bool waitPage(VRDNeededInfoGetController *form)
    {
        // A fresh spy per call sees only emissions after this point, so calling it again after a
        // navigation waits for the new page, not the old one.
        QSignalSpy finished(form, &VRDWebViewController::pageFinished);
        if (!finished.wait(20000))
            return false;
        // The first argument of the first emission tells whether the page loaded; no emission
        // within 20 seconds counts as failure.
        return finished.first().first().toBool();
    }

private slots:
    void initTestCase()
    {
        // The service and navigation pointers are taken only after the fixture has started.
        QVERIFY(m_fixture.start());
        m_service = m_fixture.service.get();
        m_nav = m_fixture.nav.get();
    }

    void cleanupTestCase() { m_fixture.stop(); }

    void cleanup()
    {
        m_fixture.popAll();
        m_sink.received.clear();
        // bridgeRoundTrip stores a fix under these keys; removing them keeps a stored location
        // from leaking into later tests.
        UserDefaults::standard().remove("latitude");
        UserDefaults::standard().remove("longitude");
    }

    void formAnswers_data()
    {
        QTest::addColumn<QString>("posted");
        QTest::addColumn<bool>("fix");
        QTest::addColumn<QJsonObject>("expected");
        // The expected MobileType is always the client's own device type, read at run time.
        const QString model = VRDHelper::deviceType();
        // Worked case: a fix at latitude 39.9 and longitude 116.4 yields gps "116.40000,39.90000",
        // longitude first with five decimals.
        QTest::newRow("one entry with a fix") << R"({"age":"30"})" << true
                                              << QJsonObject{{"age", "30"}, {"MobileType", model}, {"gps", "116.40000,39.90000"}};
        QTest::newRow("empty, no fix") << "{}" << false << QJsonObject{{"MobileType", model}};
        // A posted MobileType is overwritten by the real model, while a posted gps survives when
        // there is no fix.
        QTest::newRow("posted model replaced") << R"({"MobileType":"fake","gps":"0,0"})" << false
                                               << QJsonObject{{"MobileType", model}, {"gps", "0,0"}};
        // A JSON array is not an object, so nothing posted is kept; only the model and the fix's
        // gps remain.
        QTest::newRow("not an object") << "[1,2]" << true
                                       << QJsonObject{{"MobileType", model}, {"gps", "116.40000,39.90000"}};
    }

    void formAnswers()
    {
        QFETCH(QString, posted);
        QFETCH(bool, fix);
        QFETCH(QJsonObject, expected);
        // The invalid default QGeoCoordinate is the no-fix case.
        QCOMPARE(VDRWebBridge::formAnswers(posted, fix ? QGeoCoordinate(39.9, 116.4) : QGeoCoordinate()), expected);
    }

    // The page reads the session synchronously and posts its answers; a second page of the
    // form reaches the same screen. The last stored fix stands in when there is no source.
    void bridgeRoundTrip()
    {
        // The session values compared below (user1, token1) come from this login of user "1".
        TestLogin login("1");
        // This stored fix is where the expected gps "116.40000,39.90000" comes from, since the
        // test provides no location source.
        UserDefaults::standard().setValue("latitude", 39.9);
        UserDefaults::standard().setValue("longitude", 116.4);
        auto *form = openForm(VRDTaskStart::defaultFormUrl("1001", "101"));
        QVERIFY(waitPage(form));
        // The answers are checked only after the form reports its location answered, so gps is
        // already available to the post.
        QTRY_VERIFY(form->locationAnswered());

        // vrd.getInfo() returns a JSON string synchronously; it is parsed here into an object.
        const QJsonObject info = QJsonDocument::fromJson(
            runScript(form->webView()->page(), "vrd.getInfo()").toString().toUtf8()).object();
        QCOMPARE(info.value("userName").toString(), QString("user1"));
        QCOMPARE(info.value("userId").toString(), QString("1"));
        QCOMPARE(info.value("token").toString(), QString("token1"));
        QCOMPARE(info.value("taskId").toString(), QString("1001"));
        QVERIFY(info.value("loginTime").toDouble() > 1.6e9);
        QCOMPARE(info.value("deviceInfo").toObject().value("phoneType").toString(), VRDHelper::deviceType());
        QVERIFY(info.value("deviceInfo").toObject().contains("deviceId"));
        QVERIFY(info.value("deviceInfo").toObject().contains("deviceSoftwareVersion"));
        QCOMPARE(runScript(form->webView()->page(), "document.getElementById('who').textContent").toString(),
                 QString("user1 · 任务 1001"));

        // The page's own submit.
        runScript(form->webView()->page(), "document.querySelector('button').click()");
        QTRY_COMPARE(m_sink.received.size(), 1);
        const QJsonObject answers = m_sink.received.first();
        QCOMPARE(answers.value("age").toString(), QString("30"));
        // Equals the second argument given to defaultFormUrl above.
        QCOMPARE(answers.value("template").toString(), QString("101"));
        QCOMPARE(answers.value("MobileType").toString(), VRDHelper::deviceType());
        QCOMPARE(answers.value("gps").toString(), QString("116.40000,39.90000"));

        // Navigating inside the same web view to the form for template 102 keeps the same
        // controller and delegate, so the second post lands in the same sink.
        runScript(form->webView()->page(),
                  QString("location.href = '%1'").arg(VRDTaskStart::defaultFormUrl("1001", "102").toString()));
        QVERIFY(waitPage(form));
        runScript(form->webView()->page(), "vrd.post(JSON.stringify({second: 'yes'}))");
        QTRY_COMPARE(m_sink.received.size(), 2);
        QCOMPARE(m_sink.received.last().value("second").toString(), QString("yes"));
    }

    // A task configuration may serve its form from an address of its own: that form talks to
    // the client as the form host's does.
    void formAtTheConfiguredAddress()
    {
        TestLogin login("1");
        QUrl configured = VRDTaskStart::defaultFormUrl("1001", "101");
        configured.setHost("localhost");
        // A host other than the service's is accepted only when it is passed as the configured
        // address in the second argument.
        QVERIFY(!VRDTaskStart::isServicePage(configured));
        QVERIFY(VRDTaskStart::isServicePage(configured, configured));
        auto *form = openForm(configured);
        QVERIFY(waitPage(form));
        QWebEnginePage *page = form->webView()->page();
        QCOMPARE(runScript(page, "document.getElementById('who').textContent").toString(), QString("user1 · 任务 1001"));
        runScript(page, "vrd.post(JSON.stringify({age: '30'}))");
        QTRY_COMPARE(m_sink.received.size(), 1);
        QCOMPARE(m_sink.received.first().value("age").toString(), QString("30"));
    }

    // A page from elsewhere sees no "vrd", and what it sends over the channel is dropped.
    void foreignPageRefused()
    {
        TestLogin login("1");
        QUrl foreign = VRDTaskStart::defaultFormUrl("1001", "101");
        foreign.setHost("localhost");
        QVERIFY(!VRDTaskStart::isServicePage(foreign));
        // The form left for a page of another address.
        auto *form = openForm(VRDTaskStart::defaultFormUrl("1001", "101"));
        QVERIFY(waitPage(form));
        runScript(form->webView()->page(), QString("location.href = '%1'").arg(foreign.toString()));
        QVERIFY(waitPage(form));
        QWebEnginePage *page = form->webView()->page();
        QCOMPARE(page->url().host(), QString("localhost"));
        // The bridge object is not injected into a page whose host fails the service-page check.
        QCOMPARE(runScript(page, "typeof window.vrd").toString(), QString("undefined"));
        QVERIFY(!runScript(page, "document.documentElement.innerHTML.indexOf('token1') >= 0").toBool());
        QCOMPARE(runScript(page, "document.getElementById('who').textContent").toString(), QString("请在客户端中打开"));
        // Opens the web channel by hand to reach the bridge object anyway; window.sent proves the
        // callback ran and hasGetInfo records whether getInfo is exposed there.
        runScript(page, "new QWebChannel(qt.webChannelTransport, function(c) {"
                        " c.objects.vrd.post('{\"a\":\"1\",\"b\":\"2\"}'); window.sent = true;"
                        " window.hasGetInfo = typeof c.objects.vrd.getInfo; })");
        QTRY_VERIFY(runScript(page, "window.sent === true").toBool());
        QCOMPARE(runScript(page, "window.hasGetInfo").toString(), QString("undefined"));
        // Gives a post that was let through time to arrive before asserting the sink stayed empty.
        QTest::qWait(300);
        QVERIFY(m_sink.received.isEmpty());
    }

    void executionDetailPage()
    {
        // Worked case: id 42 with uploadedCount 1 and completeCount 3 becomes query id=42 and desc
        // {"loca_uploaded":1,"loca_data":3}.
        const QUrl url = VRDTaskStart::excuteDetailUrl(42, {{"uploadedCount", 1}, {"completeCount", 3}});
        QCOMPARE(url.path(), QString("/device/task_schedule.html"));
        const QUrlQuery query(url);
        QCOMPARE(query.queryItemValue("id"), QString("42"));
        // desc is percent-encoded in the query, so it is fully decoded before being parsed as
        // JSON.
        QCOMPARE(QJsonDocument::fromJson(query.queryItemValue("desc", QUrl::FullyDecoded).toUtf8()).object(),
                 (QJsonObject{{"loca_uploaded", 1}, {"loca_data", 3}}));

        // The page itself, with this client's counts of the task (none yet).
        TestLogin login("1");
        auto detail = std::make_shared<TaskDetail>();
        auto info = std::make_shared<TaskInfo>();
        info->setTid("1001");
        info->setTaskKind(1);
        detail->setTaskInfo(info);
        auto participation = std::make_shared<TaskParticipation>();
        // This id becomes the page's id query value, 42.
        participation->setPersonInProjectId(42);
        detail->setImplementation(participation);
        auto *page = new VRDExcuteDetailWebController;
        page->setTaskDetail(detail);
        m_nav->pushViewController(page, false);
        QCOMPARE(page->title(), QString("任务执行详情"));
        // Loading is asynchronous, so the request count is polled until exactly one request has
        // arrived.
        QTRY_COMPARE(m_service->requestCount("device/task_schedule.html"), 1);
        const QUrlQuery sent = m_service->lastRequest("device/task_schedule.html").queryItems();
        QCOMPARE(sent.queryItemValue("id"), QString("42"));
        // Both counts are 0 because this client has stored nothing for task 1001.
        QCOMPARE(QJsonDocument::fromJson(sent.queryItemValue("desc", QUrl::FullyDecoded).toUtf8()).object(),
                 (QJsonObject{{"loca_uploaded", 0}, {"loca_data", 0}}));
    }

    // A page that does not come in time is stopped, and the worker is told it timed out.
    void executionDetailPageTimesOut()
    {
        QVERIFY(PlatformTexts::install());
        TestLogin login("1");
        m_service->setSwitch("device/task_schedule.html", {0, false, false, 5000, {}});
        // Clears the service switch even when a check below fails and returns early, so later
        // tests get normal replies.
        auto restore = qScopeGuard([this] { m_service->clearSwitches(); });
        auto detail = std::make_shared<TaskDetail>();
        detail->setImplementation(std::make_shared<TaskParticipation>());
        auto *page = new VRDExcuteDetailWebController;
        // The default of 30000 ms is checked before being shortened to 300, so the test does not
        // wait half a minute.
        QCOMPARE(page->timeoutMs(), 30000);
        page->setTimeoutMs(300);
        page->setTaskDetail(detail);
        m_nav->pushViewController(page, false);
        QTRY_VERIFY(!Toast::visibleToasts().isEmpty());
        QCOMPARE(Toast::visibleToasts().constLast()->text(), QString("网络操作超时"));
    }
};

// QTEST_MAIN creates the application and runs the private slots: initTestCase first, then each
// test followed by cleanup, and cleanupTestCase last.
QTEST_MAIN(TestTaskForm)
#include "tst_taskform.moc"
