/*
 * Drives the task detail screen through a fixture-run service and navigation stack, checking what
 * the screen shows, which requests it sends and which screen it pushes next. Each case opens a
 * screen with open(), waits in waitLoaded() until it accepts input again, acts on its buttons or
 * calls its handlers, then reads back messages, request counts and the top of the navigation
 * stack. Service switches give a path a delay or a canned reply. cleanup() undoes them, waits for
 * background requests, closes messages, logs out and resets the build and update address, so no
 * case leaks into the next. A few data-driven cases test the static version and corpus helpers on
 * their own.
 */
#include "AlertView.h"
#include "AppConfig.h"
#include "AppDelegate.h"
#include "AuthorizeInfo.h"
#include "DevService.h"
#include "HVNetworkTipView.h"
#include "KeyWindow.h"
#include "NavigationController.h"
#include "NotificationCenter.h"
#include "Storyboard.h"
#include "TaskDetailViewController.h"
#include "TaskRecorderViewController.h"
#include "TaskScreenFixture.h"
#include "TestSupport.h"
#include "Toast.h"
#include "UserDefaults.h"
#include "VRDInterface.h"
#include "VRDNeededInfoGetController.h"
#include "VRDObject.h"
#include "VRDTaskImaqController.h"
#include "VRDTaskStart.h"

#include <QApplication>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QElapsedTimer>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QUrlQuery>
#include <QWebEngineView>

namespace {

// Every message the screen showed: toasts, and alerts by title or message.
QStringList messages()
{
    QStringList texts;
    for (Toast *t : Toast::visibleToasts())
        texts << t->text();
    // An alert with no message body counts by its title, so messages().contains() finds a
    // title-only prompt as well.
    for (AlertView *a : AlertView::visibleAlerts())
        texts << (a->message().isEmpty() ? a->title() : a->message());
    return texts;
}

// The loop ends only when pressing a button takes that alert off the visible list, so the list is
// read again on every pass.
void closeMessages()
{
    while (!AlertView::visibleAlerts().isEmpty())
        AlertView::visibleAlerts().first()->pressButton(0);
    for (Toast *t : Toast::visibleToasts())
        delete t;
}

// Builds a compact api/task/get reply: a base task 7001 whose fields the caller's info overrides
// key by key, a formJson only when form is non-empty, and a fixed implementation block.
QByteArray detailReply(const QJsonObject &info, const QJsonObject &form = {})
{
    QJsonObject taskInfo{{"id", 7001}, {"title", "测试任务"}, {"price", 1.5}, {"templateId", 101}};
    // insert replaces an existing key and adds a new one, so {"price", 3} would replace 1.5 while
    // {"status", 2} is simply added.
    for (auto it = info.begin(); it != info.end(); ++it)
        taskInfo.insert(it.key(), it.value());
    QJsonObject reply{{"hasError", false}, {"taskInfo", taskInfo}};
    // An empty form leaves formJson out entirely rather than sending an empty object.
    if (!form.isEmpty())
        reply.insert("formJson", form);
    reply.insert("implementation", QJsonObject{{"personInProjectId", 3}, {"myInviteCode", "INV"}});
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

} // namespace

// The private slots run in declaration order, with cleanup() after each case, and all cases share
// the one fixture started in initTestCase().
class TestTaskDetail : public QObject
{
    Q_OBJECT

    TaskScreenFixture m_fixture;
    // Non-owning pointers taken from the fixture's smart pointers in initTestCase(); they are null
    // before it runs.
    DevService *m_service = nullptr;
    NavigationController *m_nav = nullptr;
    // Holds the current login; cleanup() resets it so each case starts logged out.
    std::unique_ptr<TestLogin> m_login;

    void logIn()
    {
        // Cases that need a signed-in user call this before open(), so the screen's first load
        // already sees the login.
        m_login = std::make_unique<TestLogin>("1");
        // The stand-in service knows the demo account's tokens only.
        TestSupport::holdServiceToken(*m_service, DevService::demoAccount);
    }

    TaskDetailViewController *open(const QString &taskId)
    {
        // Tid is set before the push and the load, so the detail request that loading starts uses
        // this id; callers usually follow with waitLoaded().
        auto *screen = qobject_cast<TaskDetailViewController *>(Storyboard::instantiate("Task", "TaskDetailViewController"));
        screen->setProperty("Tid", taskId);
        m_nav->pushViewController(screen, false);
        screen->loadViewIfNeeded();
        return screen;
    }

    static void waitLoaded(TaskDetailViewController *screen)
    {
        // Loaded means WA_TransparentForMouseEvents is cleared; QTRY_VERIFY keeps processing
        // events until then or its timeout, and a failure returns only from this helper, though
        // QtTest still records it.
        QTRY_VERIFY(!screen->testAttribute(Qt::WA_TransparentForMouseEvents));
    }

private slots:
    void initTestCase()
    {
        // The fixture must start before its service and stack pointers are taken, and the screens
        // are registered before any case instantiates from the storyboard.
        QVERIFY(m_fixture.start());
        m_service = m_fixture.service.get();
        m_nav = m_fixture.nav.get();
        registerTaskDetailScreens();
    }

    // Stops the fixture once, after the last case.
    void cleanupTestCase() { m_fixture.stop(); }

    void cleanup()
    {
        // Popping first leaves the stack with only its root controller, which
        // leftWhileSerialNumberPending counts on.
        m_fixture.popAll();
        // A request still out would be counted in the next case.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(20000));
        closeMessages();
        m_login.reset();
        // Clearing the stored authorization as well as m_login leaves the app logged out for the
        // logged-out startGate row and userDidLoginReloads.
        AppDelegate::shared().setAuthorizeInfo(nullptr);
        m_service->clearSwitches();
        m_service->clearRequests();
        // Unsetting the build variable takes effect only with the reload that follows, the same
        // pairing startGate uses to set it.
        qunsetenv("YSJ_APP_BUILD");
        AppConfig::instance().reload();
        // Drops the update address some startGate rows set.
        UserDefaults::standard().remove("appurl");
    }

    // Versions compare part by part as numbers, not as text: 1.9 and 1.2 fall below 1.10 though
    // they sort above it as strings, and an empty minimum admits any build.
    void versionOrder_data()
    {
        QTest::addColumn<QString>("minVersion");
        QTest::addColumn<QString>("build");
        QTest::addColumn<bool>("meets");
        QTest::newRow("1.9 below 1.10") << "1.10" << "1.9" << false;
        QTest::newRow("1.2 below 1.10") << "1.10" << "1.2" << false;
        QTest::newRow("equal") << "1.10" << "1.10" << true;
        QTest::newRow("1.11 above 1.10") << "1.10" << "1.11" << true;
        QTest::newRow("99 below 100") << "100" << "99" << false;
        QTest::newRow("no minimum") << "" << "1" << true;
    }

    void versionOrder()
    {
        QFETCH(QString, minVersion);
        QFETCH(QString, build);
        QFETCH(bool, meets);
        // meetsMinVersion takes the build first and the minimum second.
        QCOMPARE(VRDTaskStart::meetsMinVersion(build, minVersion), meets);
    }

    void corpusLines()
    {
        // Encodes the text as UTF-8 and then Base64, the form corpusLines decodes.
        const auto b64 = [](const QString &text) { return QString::fromLatin1(text.toUtf8().toBase64()); };
        // Leading blank lines and the trailing newline are dropped, so "\n\nS1\tword\n" gives
        // exactly one line.
        QCOMPARE(VRDTaskStart::corpusLines(b64("\n\nS1\tword\n")), std::optional<QStringList>(QStringList{"S1\tword"}));
        // A blank line between entries is kept, so "a\tx\n\nb\ty" gives three lines with an empty
        // middle one.
        QCOMPARE(VRDTaskStart::corpusLines(b64("a\tx\n\nb\ty")), std::optional<QStringList>(QStringList{"a\tx", "", "b\ty"}));
        // Text made only of spaces, tabs and newlines gives no value at all rather than an empty
        // list.
        QVERIFY(!VRDTaskStart::corpusLines(b64(" \n\t\n ")));
    }

    void loadShowsAndCachesDetail()
    {
        // With no login, task 1001 shows only the claim button; the do-task and status buttons
        // stay hidden.
        auto *screen = open("1001");
        waitLoaded(screen);
        QCOMPARE(screen->title(), QString("任务详情"));
        QCOMPARE(screen->titleLabel()->text(), QString("普通话朗读"));
        QCOMPARE(screen->priceLabel()->text(), QString("￥0.50"));
        QVERIFY(!screen->buttonTakeTask()->isHidden());
        QVERIFY(screen->buttonDoTask()->isHidden() && screen->excuteStatusBtn()->isHidden());
        // The loaded detail is also cached under its id and can be read without the screen.
        QVERIFY(VRDObject::taskDetailRead("1001").contains("普通话朗读"));
        QVERIFY(screen->wkWebView());
        // The description page loads in the web view, so its request arrives later; QTRY waits
        // until exactly one is counted.
        QTRY_COMPARE(m_service->requestCount("device/task_info.html"), 1);
        const QUrlQuery page = m_service->lastRequest("device/task_info.html").queryItems();
        QCOMPARE(page.queryItemValue("id"), QString("1001"));
        QCOMPARE(page.queryItemValue("os"), QString("2"));
        QCOMPARE(page.queryItemValue("version"), QString("100"));
        // t is today's date as yyMMdd, so this check can fail if the day changes between the load
        // and the comparison.
        QCOMPARE(page.queryItemValue("t"), QDate::currentDate().toString("yyMMdd"));
    }

    // Each refusal shows its message and sends nothing.
    void startGate_data()
    {
        QTest::addColumn<QString>("taskId");
        QTest::addColumn<bool>("loggedIn");
        QTest::addColumn<QString>("build");
        QTest::addColumn<QString>("appurl");
        QTest::addColumn<bool>("noDetail");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("alertButtons");
        // noDetail makes api/task/get fail, so the screen has no detail; alertButtons is the
        // button count expected on the last visible alert.
        QTest::newRow("no detail") << "1001" << true << "" << "" << true << "任务详情获取失败，可能网络状态不好导致" << 1;
        QTest::newRow("old build, no update address")
            << "4001" << true << "99" << "" << false << "请您更新应用来执行此任务" << 1;
        // Only a web address in appurl gets the two-button update alert; the javascript: address
        // is treated like no address at all.
        QTest::newRow("old build, update address")
            << "4001" << true << "99" << "https://example.com/app" << false << "需要更新到最新版才能执行该任务" << 2;
        QTest::newRow("old build, not a web address")
            << "4001" << true << "99" << "javascript:alert(1)" << false << "请您更新应用来执行此任务" << 1;
        QTest::newRow("kind 0") << "5001" << true << "" << "" << false << "该功能暂未实现，敬请期待！" << 1;
        // Logged out, the gate asks to log in with a two-button alert.
        QTest::newRow("logged out") << "1001" << false << "" << "" << false << "是否要登录" << 2;
    }

    void startGate()
    {
        QFETCH(QString, taskId);
        QFETCH(bool, loggedIn);
        QFETCH(QString, build);
        QFETCH(QString, appurl);
        QFETCH(bool, noDetail);
        QFETCH(QString, message);
        QFETCH(int, alertButtons);
        if (loggedIn)
            logIn();
        // A build override applies only after AppConfig reloads.
        if (!build.isEmpty()) {
            qputenv("YSJ_APP_BUILD", build.toUtf8());
            AppConfig::instance().reload();
        }
        if (!appurl.isEmpty())
            UserDefaults::standard().setValue("appurl", appurl);
        // Set before open() so that the very first detail load already fails.
        if (noDetail)
            m_service->setSwitch("api/task/get", {0, false, true, 0, {}});

        auto *screen = open(taskId);
        waitLoaded(screen);
        // A failed load leaves no detail and shows the network tip view.
        if (noDetail) {
            QVERIFY(!screen->taskDetail());
            QVERIFY(screen->networkTipView() && screen->networkTipView()->isVisible());
        }
        screen->actionTakeTask();
        QTRY_VERIFY(messages().contains(message));
        AlertView *alert = AlertView::visibleAlerts().isEmpty() ? nullptr : AlertView::visibleAlerts().last();
        QVERIFY(alert);
        QCOMPARE(alert->numberOfButtons(), alertButtons);
        // Only the logged-in two-button row is the update alert; the logged-out row's two buttons
        // belong to the login alert checked below.
        if (alertButtons == 2 && loggedIn)
            QCOMPARE(alert->tag(), int(TaskDetailViewController::UpdateAlertTag));
        QCOMPARE(m_service->requestCount("api/task/claim"), 0);

        if (!loggedIn) {
            // "确定" opens the login screen.
            QCOMPARE(alert->tag(), int(TaskDetailViewController::LoginAlertTag));
            // The login screen is replaced by a bare controller with a known object name,
            // registered before the press, so the push can be recognised at the top of the stack.
            Storyboard::registerScreen("User", "UserLoginViewController", [] {
                auto *login = new ViewController;
                login->setObjectName("login");
                return login;
            });
            alert->pressButton(1);
            QCOMPARE(m_nav->topViewController()->objectName(), QString("login"));
        }
    }

    void claim_data()
    {
        QTest::addColumn<QString>("taskId");
        QTest::addColumn<QByteArray>("claimReply");
        QTest::addColumn<QString>("message");
        // An empty reply means no switch is set and the service grants the claim itself; a
        // non-empty one is served as the claim reply, and its description is the message shown.
        QTest::newRow("granted") << "1002" << QByteArray() << "申请任务成功";
        QTest::newRow("refused") << "1003" << QByteArray(R"({"hasError":true,"description":"名额已满"})") << "名额已满";
    }

    void claim()
    {
        QFETCH(QString, taskId);
        QFETCH(QByteArray, claimReply);
        QFETCH(QString, message);
        const bool granted = claimReply.isEmpty();
        if (!granted)
            m_service->setSwitch("api/task/claim", {0, false, false, 0, claimReply});
        logIn();
        int reget = 0;
        // Counts VRDNeedRegetMyTaskList posts; the observer is removed once the message shows, so
        // no later post reaches the captured local after the case returns.
        NotificationCenter::defaultCenter().addObserver(this, "VRDNeedRegetMyTaskList", [&reget](const Notification &) { ++reget; });
        auto *screen = open(taskId);
        waitLoaded(screen);
        screen->buttonTakeTask()->click();
        QTRY_VERIFY(messages().contains(message));
        NotificationCenter::defaultCenter().removeObserver(this);
        // The claim button accepts input again once its request is over, whatever the outcome.
        QVERIFY(!screen->buttonTakeTask()->testAttribute(Qt::WA_TransparentForMouseEvents));
        // A grant posts one reget, hides the claim button and shows the do-task button; a refusal
        // changes neither button.
        QCOMPARE(reget, granted ? 1 : 0);
        QCOMPARE(screen->buttonTakeTask()->isHidden(), granted);
        QCOMPARE(screen->buttonDoTask()->isHidden(), !granted);
        if (granted) {
            // The detail reloads in the background and now knows the claim; the serial number follows.
            QTRY_COMPARE(m_service->requestCount("api/task/get"), 2);
            QTRY_VERIFY(screen->taskDetail()->taskInfo()->isClaim());
            QTRY_VERIFY(screen->seriesNumberModel());
            QVERIFY(!screen->seriesNumberModel()->number().isEmpty());
        }
    }

    // A claim by keys: the claim button goes, and the focus goes to the start, the next step, and
    // stays there while the detail reloads.
    void claimByKeysFocusesTheStart_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("taskId"); // one not claimed yet
        QTest::newRow("Return") << int(Qt::Key_Return) << "1010";
        QTest::newRow("Space") << int(Qt::Key_Space) << "1011";
    }
    void claimByKeysFocusesTheStart()
    {
        QFETCH(int, key);
        QFETCH(QString, taskId);
        logIn();
        auto *screen = open(taskId);
        waitLoaded(screen);
        // Key clicks need an active window for focus to be tracked, so the case waits for
        // activation before giving the button focus.
        m_nav->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_nav));
        QVERIFY(screen->buttonTakeTask()->isVisible());
        screen->buttonTakeTask()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(screen->buttonTakeTask(), Qt::Key(key));
        QTRY_VERIFY(screen->buttonTakeTask()->isHidden());
        QVERIFY(screen->buttonDoTask()->isVisible());
        // Focus has to be on the do-task button as soon as the claim button is hidden, before the
        // detail reload ends.
        QCOMPARE(QApplication::focusWidget(), screen->buttonDoTask());
        QTRY_COMPARE(m_service->requestCount("api/task/get"), 2);
        QTRY_VERIFY(screen->taskDetail()->taskInfo()->isClaim());
        QTRY_VERIFY(screen->seriesNumberModel());
        // It stays there after the reload and the serial number fetch are done.
        QCOMPARE(QApplication::focusWidget(), screen->buttonDoTask());
    }

    // Space on the button while its request is out is dropped: one claim, one start.
    void requestButtonTakesOneKeyPress_data()
    {
        QTest::addColumn<QString>("taskId");
        QTest::addColumn<bool>("claim");
        QTest::addColumn<QString>("request");
        QTest::newRow("claim") << "1002" << true << "api/task/claim";
        QTest::newRow("start") << "1001" << false << "api/task/seriesNumber";
    }
    void requestButtonTakesOneKeyPress()
    {
        QFETCH(QString, taskId);
        QFETCH(bool, claim);
        QFETCH(QString, request);
        logIn();
        // The start row claims through the interface first, so the screen opens with the do-task
        // button showing.
        if (!claim)
            QVERIFY(!VRDErrorInfo(VRDInterface().taskClaim(taskId)).hasError());
        auto *screen = open(taskId);
        waitLoaded(screen);
        if (!claim)
            QTRY_VERIFY(screen->seriesNumberModel()); // the one fetched with the detail
        DevService::Switch slow;
        // The 400 ms delay keeps the request out while the space and return presses arrive.
        slow.delayMs = 400;
        m_service->setSwitch(request, slow);
        // Counted from here because the start row already fetched a serial number with the detail.
        const int before = m_service->requestCount(request);
        QPushButton *button = claim ? screen->buttonTakeTask() : screen->buttonDoTask();
        // One click and then two key presses; only the click may send a request.
        button->click();
        QTest::keyClick(button, Qt::Key_Space);
        QTest::keyClick(button, Qt::Key_Return);
        QTRY_COMPARE(m_service->requestCount(request), before + 1);
        // Waiting past the delay lets the slow reply land, so a press that was queued and sent
        // afterwards would still be counted.
        QTest::qWait(1000);
        QCOMPARE(m_service->requestCount(request), before + 1);
    }

    void speechTaskStartsRecorder()
    {
        logIn();
        QVERIFY(!VRDErrorInfo(VRDInterface().taskClaim("1001")).hasError());
        auto *screen = open("1001");
        waitLoaded(screen);
        // A claimed task fetches its serial number with the detail.
        QTRY_VERIFY(screen->seriesNumberModel());
        // Exactly one serial fetch happens on load.
        QCOMPARE(m_service->requestCount("api/task/seriesNumber"), 1);
        QVERIFY(!screen->buttonDoTask()->isHidden() && screen->buttonDoTask()->isEnabled());

        // Starting fetches the corpus from api/metadata/get and pushes the needed-info form.
        screen->buttonDoTask()->click();
        VRDNeededInfoGetController *form = nullptr;
        QTRY_VERIFY((form = qobject_cast<VRDNeededInfoGetController *>(m_nav->topViewController())));
        QVERIFY(!screen->buttonDoTask()->testAttribute(Qt::WA_TransparentForMouseEvents));
        QCOMPARE(m_service->requestCount("api/metadata/get"), 1);
        QCOMPARE(m_service->lastRequest("api/task/seriesNumber").queryItems().queryItemValue("inviteCode"),
                 QString("I1T1001"));
        // The corpus comes as lines of number, tab and sentence, in the service's order.
        QCOMPARE(screen->arrayContent(), QStringList({"0001\t今天天气很好。", "0002\t我们一起去公园散步吧。", "0003\t请把窗户打开。"}));
        QCOMPARE(form->url().path(), QString("/template/index"));
        const QUrlQuery formQuery(form->url());
        QCOMPARE(formQuery.queryItemValue("task"), QString("1001"));
        QCOMPARE(formQuery.queryItemValue("template"), QString("101"));
        QCOMPARE(formQuery.queryItemValue("file"), QString("mobile-form.html"));
        QCOMPARE(form->taskId(), QString("1001"));
        QVERIFY(!form->allowWebkit());

        // One entry (the device model alone) does not go on.
        screen->neededInfoVC(form, {{"MobileType", "x"}});
        // The detail screen is back on top, so the button must be clicked again to get a fresh
        // form.
        QCOMPARE(m_nav->topViewController(), screen);
        screen->buttonDoTask()->click();
        QTRY_VERIFY((form = qobject_cast<VRDNeededInfoGetController *>(m_nav->topViewController())));
        const QJsonObject answers{{"age", "30"}, {"MobileType", "x"}};
        // An answer beyond the device model lets the start go on to the recorder.
        screen->neededInfoVC(form, answers);
        auto *recorder = qobject_cast<TaskRecorderViewController *>(m_nav->topViewController());
        QVERIFY(recorder);
        QCOMPARE(recorder->Tid(), QString("1001"));
        QCOMPARE(recorder->seriesNumber(), screen->seriesNumberModel()->number());
        QVERIFY(!recorder->seriesNumber().isEmpty());
        QCOMPARE(recorder->arrayContent().size(), 3);
        QCOMPARE(recorder->userInfoDict(), answers);
        // The recorder gets the form configuration under the key as spelled, configuraion, here
        // with voice_max_mute at 6.
        QCOMPARE(recorder->configuraion().value("voice_max_mute").toDouble(), 6.0);
        QCOMPARE(recorder->metadata(), screen->metadata());
        // Speech answers are saved under the task id, unlike the photo task's.
        QCOMPARE(VRDObject::userEnvInfoRead("1001").toObject(), answers);
    }

    // The worker goes back while the claimed task's serial number is still being fetched: the
    // main loop was free all along, the screen goes, and its late reply touches nothing.
    void leftWhileSerialNumberPending()
    {
        logIn();
        QVERIFY(!VRDErrorInfo(VRDInterface().taskClaim("1001")).hasError());
        DevService::Switch slow;
        // The 4000 ms delay is far longer than the back timer needs, so the elapsed check below
        // shows that waiting for the serial number did not block.
        slow.delayMs = 4000;
        m_service->setSwitch("api/task/seriesNumber", slow);
        QElapsedTimer clock;
        clock.start();
        // QPointer becomes null when the screen is deleted, which is how the case sees it go.
        QPointer<TaskDetailViewController> screen = open("1001");
        // Back as soon as the serial number is asked for, from a timer: it runs in whatever
        // the main thread is waiting in.
        QTimer back;
        // Polls every 10 ms and returns until the serial request is counted, then stops itself so
        // popAll runs once.
        connect(&back, &QTimer::timeout, this, [&] {
            if (m_service->requestCount("api/task/seriesNumber") == 0)
                return;
            back.stop();
            m_fixture.popAll();
        });
        back.start(10);
        QTRY_VERIFY_WITH_TIMEOUT(!screen, 10000);
        // Had the main loop blocked on the serial fetch, the screen could only have gone after the
        // full delay.
        QVERIFY2(clock.elapsed() < slow.delayMs, qPrintable(QString::number(clock.elapsed())));
        // The reply comes to a screen that is gone.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(20000));
        // Delivers any queued reply events before the stack is counted.
        QCoreApplication::processEvents();
        // Only the root controller is left, so the late reply pushed nothing.
        QCOMPARE(m_nav->viewControllers().size(), 1);
    }

    void serialOrCorpusRefused_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("message");
        // Each row replaces one of the two replies the start needs: a refused serial shows the
        // service's description, while an empty Number and a blank or missing corpus show fixed
        // messages.
        QTest::newRow("serial refused") << "api/task/seriesNumber"
                                        << QByteArray(R"({"hasError":true,"description":"暂停"})") << "暂停";
        QTest::newRow("no serial") << "api/task/seriesNumber" << QByteArray(R"({"hasError":false,"Number":""})")
                                   << "没有获取到授权编号";
        QTest::newRow("blank corpus") << "api/metadata/get"
                                      << QByteArray(R"({"hasError":false,"bytes":"IAogCg=="})") << "语料获取失败";
        QTest::newRow("no corpus") << "api/metadata/get" << QByteArray(R"({"hasError":false})") << "语料获取失败";
    }

    void serialOrCorpusRefused()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, reply);
        QFETCH(QString, message);
        logIn();
        VRDInterface().taskClaim("1001");
        auto *screen = open("1001");
        waitLoaded(screen);
        // Set after loading, so the detail load itself is unaffected.
        m_service->setSwitch(path, {0, false, false, 0, reply});
        screen->buttonDoTask()->click();
        QTRY_VERIFY(messages().contains(message));
        // A refusal keeps the detail screen on top and makes its button usable again.
        QCOMPARE(m_nav->topViewController(), screen);
        QVERIFY(!screen->buttonDoTask()->testAttribute(Qt::WA_TransparentForMouseEvents));
    }

    void underReviewFetchesNoSerial()
    {
        logIn();
        // With this detail, the do-task button shows disabled with the review text and no serial
        // number is asked for.
        m_service->setSwitch("api/task/get", {0, false, false, 0, detailReply({{"isClaim", 1}, {"status", 2}, {"templateType", 1}})});
        auto *screen = open("7001");
        waitLoaded(screen);
        QVERIFY(!screen->buttonDoTask()->isHidden());
        QVERIFY(!screen->buttonDoTask()->isEnabled());
        QCOMPARE(screen->buttonDoTask()->text(), QString("任务审核中"));
        QCOMPARE(m_service->requestCount("api/task/seriesNumber"), 0);
    }

    // The form page gets the bridge: a configured address that is no web page gives way to
    // the default form.
    void configuredFormAddress_data()
    {
        QTest::addColumn<QString>("configured");
        QTest::addColumn<QString>("path");
        QTest::newRow("service page") << "SERVICE/template/own.html" << "/template/own.html";
        QTest::newRow("local file") << "file:///etc/hostname" << "/template/index";
        QTest::newRow("script") << "javascript:alert(1)" << "/template/index";
    }
    void configuredFormAddress()
    {
        QFETCH(QString, configured);
        QFETCH(QString, path);
        logIn();
        VRDInterface().taskClaim("3001");
        // Starts from the service's own detail for 3001 and changes only formJson.url, so the rest
        // of the reply is what the service really sends.
        QJsonObject reply = QJsonDocument::fromJson(VRDInterface().taskInfo("3001").toUtf8()).object();
        QJsonObject formJson = reply.value("formJson").toObject();
        QVERIFY(formJson.contains("url"));
        // SERVICE/ is swapped for the service's base address, giving a page the service serves;
        // the other rows keep their text as written.
        formJson.insert("url", QString(configured).replace("SERVICE/", m_service->baseUrl()));
        reply.insert("formJson", formJson);
        // The edited reply is served for every later api/task/get until cleanup clears the
        // switches.
        m_service->setSwitch("api/task/get", {0, false, false, 0, QJsonDocument(reply).toJson()});
        auto *screen = open("3001");
        waitLoaded(screen);
        screen->buttonDoTask()->click();
        VRDNeededInfoGetController *form = nullptr;
        QTRY_VERIFY((form = qobject_cast<VRDNeededInfoGetController *>(m_nav->topViewController())));
        QCOMPARE(form->url().path(), path);
    }

    // Photo task, done once a day: today's completion stops the start; otherwise the answers
    // go on unsaved, and a missing capture screen says so.
    void photoTaskOncePerDay()
    {
        logIn();
        VRDInterface().taskClaim("3001");
        auto *screen = open("3001");
        waitLoaded(screen);
        screen->buttonDoTask()->click();
        VRDNeededInfoGetController *form = nullptr;
        QTRY_VERIFY((form = qobject_cast<VRDNeededInfoGetController *>(m_nav->topViewController())));
        // Photo tasks fetch no corpus.
        QCOMPARE(m_service->requestCount("api/metadata/get"), 0);
        screen->neededInfoVC(form, {{"age", "30"}, {"MobileType", "x"}});
        // Unlike speech answers, these answers are not saved; they are only held on the screen.
        QVERIFY(VRDObject::userEnvInfoRead("3001").isUndefined());
        QCOMPARE(screen->userInfoDict().value("age").toString(), QString("30"));
        // Without its capture screen the task says so; with it, the screen gets the inputs.
        QTRY_VERIFY(messages().contains("该功能暂未实现，敬请期待！"));
        closeMessages();
        // Registering the capture screens after the first attempt lets the same form start again,
        // and this time the photo screen is pushed.
        registerTaskImaqScreens();
        screen->neededInfoVC(form, {{"age", "31"}, {"MobileType", "x"}});
        auto *photos = qobject_cast<VRDTaskImaqController *>(m_nav->topViewController());
        QVERIFY(photos);
        QCOMPARE(photos->Tid(), QString("3001"));
        QCOMPARE(photos->title(), QString("街景拍照"));
        QCOMPARE(photos->seriesNumber(), screen->seriesNumberModel()->number());
        QCOMPARE(photos->userInfoDict().value("age").toString(), QString("31"));
        // Here the photo screen's configuration carries the once flag for this task.
        QVERIFY(photos->configuration().value("once").toBool());
        m_nav->popToViewController(screen, false);

        // Recording an upload now marks 3001 as done today, which the next start must refuse.
        QVERIFY(VRDObject::saveTaskLastUploadDate(QDateTime::currentDateTime(), "3001"));
        screen->buttonDoTask()->click();
        QTRY_VERIFY(messages().contains("今日已完成该任务 ^_^"));
        QCOMPARE(m_nav->topViewController(), screen);
    }

    // "once" is read as the service's flags are: texts by their first letter or digit.
    void oncePerDayFlag_data()
    {
        QTest::addColumn<QJsonValue>("once");
        QTest::addColumn<bool>("stopped");
        QTest::newRow("true") << QJsonValue(true) << true;
        QTest::newRow("text yes") << QJsonValue("yes") << true;
        QTest::newRow("text 1") << QJsonValue("1") << true;
        QTest::newRow("text no") << QJsonValue("no") << false;
        QTest::newRow("text false") << QJsonValue("false") << false;
        QTest::newRow("text 0") << QJsonValue("0") << false;
        QTest::newRow("number 0") << QJsonValue(0) << false;
        // Null and number 0 count as off, like the false-looking texts.
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << false;
    }

    void oncePerDayFlag()
    {
        QFETCH(QJsonValue, once);
        QFETCH(bool, stopped);
        logIn();
        VRDInterface().taskClaim("3001");
        // Only the once value under configuraion changes in the service's own reply; every row
        // also records an upload today, so the flag alone decides.
        QJsonObject reply = QJsonDocument::fromJson(VRDInterface().taskInfo("3001").toUtf8()).object();
        QJsonObject form = reply.value("formJson").toObject();
        QJsonObject configuration = form.value("configuraion").toObject();
        QVERIFY(configuration.contains("once"));
        configuration.insert("once", once);
        form.insert("configuraion", configuration);
        reply.insert("formJson", form);
        m_service->setSwitch("api/task/get", {0, false, false, 0, QJsonDocument(reply).toJson(QJsonDocument::Compact)});
        QVERIFY(VRDObject::saveTaskLastUploadDate(QDateTime::currentDateTime(), "3001"));

        auto *screen = open("3001");
        waitLoaded(screen);
        screen->buttonDoTask()->click();
        if (stopped) {
            QTRY_VERIFY(messages().contains("今日已完成该任务 ^_^"));
            QCOMPARE(m_nav->topViewController(), screen);
        } else {
            // A flag read as off lets the start go on to the form.
            QTRY_VERIFY(qobject_cast<VRDNeededInfoGetController *>(m_nav->topViewController()));
            QVERIFY(!messages().contains("今日已完成该任务 ^_^"));
        }
    }

    void userDidLoginReloads()
    {
        auto *screen = open("1001");
        waitLoaded(screen);
        // Logged out, the screen loads its detail once.
        QCOMPARE(m_service->requestCount("api/task/get"), 1);
        logIn();
        // The screen reloads its detail when VRDUserDidLogin is posted.
        NotificationCenter::defaultCenter().post("VRDUserDidLogin");
        QTRY_COMPARE(m_service->requestCount("api/task/get"), 2);
        // Waits for the reload to finish before cleanup pops the screen.
        waitLoaded(screen);
    }
};

// QTEST_MAIN creates the application object the widgets need and runs every private slot of the
// class.
QTEST_MAIN(TestTaskDetail)
#include "tst_taskdetail.moc"
