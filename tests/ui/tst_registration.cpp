/*
 * A Qt Test suite that drives the registration screen against a local DevService stub, which is
 * started once for the whole run. Before each test, init builds a fresh TestHome and Window,
 * clears the service's recorded requests and switches, and resets the shared register and withdraw
 * countdowns. Tests push the screen with open() and get codes through requestCode, which reads
 * what the service recorded. They advance the countdown by hand with tick() rather than waiting on
 * its timer; only realTimerTicksEverySecond waits for real seconds. Assertions read messages(),
 * events(), request counts and the service's stored accounts.
 */
#include "AccountScreensTest.h"

#include "Storyboard.h"
#include "UserDefaults.h"
#include "UserRegisterViewController.h"
#include "VRDCaptchaButtonWidget.h"
#include "VRDHelper.h"
#include "VRDPhoneBindController.h"
#include "VRDSmsCountdown.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace AccountScreensTest;

class TestRegistration : public QObject
{
    Q_OBJECT

    DevService service;
    // Both are rebuilt in init and dropped in cleanup, with the window released before home.
    std::unique_ptr<TestHome> home;
    std::unique_ptr<Window> win;

    UserRegisterViewController *open()
    {
        // qobject_cast yields null if the storyboard entry is not a UserRegisterViewController.
        return win->push(qobject_cast<UserRegisterViewController *>(
            Storyboard::instantiate("User", "UserRegisterViewController")));
    }
    // Types the phone and asks for a code; the code the service sent.
    QString requestCode(UserRegisterViewController *screen, const QString &phone)
    {
        screen->txtPhone()->setText(phone);
        // Sends are counted before the click, so a refusal that makes no request returns an empty
        // string rather than an older code.
        const int before = service.requestCount("api/captcha/send");
        QTest::mouseClick(screen->buttonGetVerify(), Qt::LeftButton);
        // The lambda is needed because QTRY_VERIFY returns from its enclosing function on failure,
        // which cannot compile inside a function returning QString. It waits until the button
        // takes touches again, meaning the request has finished.
        [&] { QTRY_VERIFY(screen->buttonGetVerify()->takesTouches()); }();
        // Type 1 is the type the screen sends, as codeRequest checks in the request body.
        return service.requestCount("api/captcha/send") > before ? service.captchaCode(phone.trimmed(), 1) : QString();
    }
    // Ticking the singleton directly lets a test step through a 60-second count at once.
    void tick(int times = 1)
    {
        for (int i = 0; i < times; ++i)
            VRDSmsCountdown::registerCountdown().tick();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(service.start());
        useService(service);
        registerRegistrationScreens();
    }

    void init()
    {
        home = std::make_unique<TestHome>();
        service.clearRequests();
        service.clearSwitches();
        // The countdowns are singletons that outlive screens, so a count left running by the
        // previous test would leak into this one.
        for (VRDSmsCountdown *c : {&VRDSmsCountdown::registerCountdown(), &VRDSmsCountdown::withdrawCountdown()})
            c->reset();
        win = std::make_unique<Window>();
    }

    void cleanup()
    {
        dismissAll();
        win.reset();
        home.reset();
    }

    // Return in a step's fields presses its button once it can be pressed.
    void returnPressesTheStepsButton_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("phone, no code yet") << 1 << false;
        QTest::newRow("code") << 1 << true;
        QTest::newRow("password") << 2 << true;
    }
    void returnPressesTheStepsButton()
    {
        QFETCH(int, step);
        QFETCH(bool, enabled);
        UserRegisterViewController *screen = open();
        // Waiting for activation makes setFocus take effect before keys are sent.
        win->window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&win->window));
        // Step 2 is shown by hand instead of passing a real code check.
        if (step == 2) {
            screen->viewStep1()->hide();
            screen->viewStep2()->show();
        }
        QPushButton *button = step == 1 ? screen->nextBtn() : screen->finishRegisterBtn();
        button->setEnabled(enabled);
        // With no code yet, Return is pressed in the phone field while the button is disabled.
        QLineEdit *field = step == 2 ? screen->txtPassword() : enabled ? screen->txtVerify() : screen->txtPhone();
        QSignalSpy pressed(button, &QPushButton::clicked);
        field->setFocus(Qt::TabFocusReason);
        // Eight characters also meet the shortest password length accepted in passwordLength.
        QTest::keyClicks(field, "12345678");
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(pressed.size(), enabled ? 1 : 0);
    }

    void countdownForms_data()
    {
        QTest::addColumn<int>("form");
        QTest::addColumn<int>("firstShown");
        QTest::addColumn<int>("finishingTick");
        QTest::newRow("registration") << int(VRDSmsCountdown::ShowThenCount) << 60 << 61;
        QTest::newRow("other screens") << int(VRDSmsCountdown::CountThenShow) << 59 << 60;
    }
    void countdownForms()
    {
        QFETCH(int, form);
        QFETCH(int, firstShown);
        QFETCH(int, finishingTick);
        // The two forms are tested through the countdown singletons that use them.
        VRDSmsCountdown &countdown = form == VRDSmsCountdown::ShowThenCount ? VRDSmsCountdown::registerCountdown()
                                                                            : VRDSmsCountdown::withdrawCountdown();
        QSignalSpy shown(&countdown, &VRDSmsCountdown::countShown);
        QSignalSpy finished(&countdown, &VRDSmsCountdown::finished);
        countdown.start();
        QVERIFY(countdown.isTicking());
        int ticks = 0;
        // The cap of 100 makes a countdown that never finishes fail the comparison instead of
        // hanging.
        while (finished.isEmpty() && ticks < 100) {
            countdown.tick();
            ++ticks;
        }
        // ShowThenCount shows 60 on the first tick and 1 on tick 60, then finishes on tick 61.
        // CountThenShow shows 59 first and 1 on tick 59, then finishes on tick 60.
        QCOMPARE(ticks, finishingTick);
        QCOMPARE(shown.size(), firstShown);
        QCOMPARE(shown.first().first().toInt(), firstShown);
        QCOMPARE(shown.last().first().toInt(), 1);
        QVERIFY(!countdown.isTicking());

        // A good code check sets 0: the next tick ends it.
        countdown.start();
        countdown.tick();
        // After one tick, forcing the count to 0 makes the next tick finish in either form,
        // bringing finished to 2.
        countdown.setCount(0);
        countdown.tick();
        QCOMPARE(finished.size(), 2);
        QVERIFY(!countdown.isTicking());
    }

    void phoneBindingCountdownsShareOneTimer()
    {
        VRDSmsCountdown &original = VRDSmsCountdown::originalCountdown();
        VRDSmsCountdown &fresh = VRDSmsCountdown::newCountdown();
        original.start();
        fresh.start();
        // Both were started, yet only the newer one ticks, and original still holds its starting
        // count of 60.
        QVERIFY(!original.isTicking());
        QVERIFY(fresh.isTicking());
        QCOMPARE(original.count(), 60);
        // init does not reset these two, so they are reset here.
        original.reset();
        fresh.reset();
    }

    void realTimerTicksEverySecond()
    {
        VRDSmsCountdown &countdown = VRDSmsCountdown::withdrawCountdown();
        countdown.start();
        // A drop of two counts needs just over two real seconds; the 3500 ms timeout leaves
        // headroom.
        QTRY_COMPARE_WITH_TIMEOUT(countdown.count(), 58, 3500);
        // This stops the live timer before the next test.
        countdown.reset();
    }

    void codeRequest()
    {
        const QString phone = "13900000001";
        UserRegisterViewController *screen = open();
        QVERIFY(screen->agree());
        QVERIFY(!screen->nextBtn()->isEnabled());

        // Checked trimmed, sent as typed: the service refuses the blank and its text shows.
        QVERIFY(requestCode(screen, " " + phone).isEmpty());
        // The leading blank passes the local check, yet it reaches the service unchanged.
        QCOMPARE(bodyOf(service, "api/captcha/send").value("recipient").toString(), " " + phone);
        QCOMPARE(bodyOf(service, "api/captcha/send").value("type").toInt(), 1);
        // The message arrives with the service's reply, so the check must retry.
        QTRY_VERIFY(messages().contains("手机号格式不正确"));
        QVERIFY(screen->buttonGetVerify()->isEnabled());
        QVERIFY(!VRDSmsCountdown::registerCountdown().isTicking());

        QVERIFY(!requestCode(screen, phone).isEmpty());
        QVERIFY(!screen->smsTipLabel()->isHidden());
        QVERIFY(screen->nextBtn()->isEnabled());
        QVERIFY(!screen->buttonGetVerify()->isEnabled());
        QVERIFY(VRDSmsCountdown::registerCountdown().isTicking());
        tick();
        // Under ShowThenCount, the first tick shows 60 before counting down.
        QCOMPARE(screen->buttonGetVerify()->text(), QString("60"));
        QCOMPARE(events("register"), (QList<QVariantMap>{{{"action", "getCaptcha"}, {"success", "NO"}},
                                                         {{"action", "getCaptcha"}, {"success", "YES"}}}));

        // Local refusals make no request.
        const int sent = service.requestCount("api/captcha/send");
        screen->txtPhone()->setText("12345");
        // The slot is called directly because the button is disabled while the countdown runs.
        screen->actionGetVerify();
        QVERIFY(messages().contains("请输入正确的手机号"));
        QCOMPARE(service.requestCount("api/captcha/send"), sent);
    }

    void countdownSurvivesLeaving()
    {
        const QString phone = "13900000002";
        UserRegisterViewController *screen = open();
        QVERIFY(!requestCode(screen, phone).isEmpty());
        // Ten ticks show 60 down to 51 and leave the count at 50.
        tick(10);
        win->nav->popViewController(false);
        // This gives the event loop a moment to finish the pop before the screen is reopened.
        QTest::qWait(10);

        screen = open();
        QCOMPARE(screen->txtPhone()->text(), phone);
        QVERIFY(!screen->buttonGetVerify()->isEnabled());
        // A reopened screen picks up the running count and the typed phone.
        QCOMPARE(screen->buttonGetVerify()->text(), QString("50"));
        QVERIFY(screen->nextBtn()->isEnabled());
        QVERIFY(VRDSmsCountdown::registerCountdown().isTicking());
        tick();
        // Under ShowThenCount, this tick shows 50 again, and the next shows 49.
        QCOMPARE(screen->buttonGetVerify()->text(), QString("50"));
        tick();
        QCOMPARE(screen->buttonGetVerify()->text(), QString("49"));
    }

    void registration()
    {
        const QString phone = "13900000003";
        UserRegisterViewController *screen = open();
        const QString code = requestCode(screen, phone);
        QVERIFY(!code.isEmpty());

        // A wrong code is picked so that it never equals the real one.
        screen->txtVerify()->setText("000000" == code ? "111111" : "000000");
        QTest::mouseClick(screen->nextBtn(), Qt::LeftButton);
        QTRY_VERIFY(messages().contains("验证错误"));
        QVERIFY(!screen->viewStep1()->isHidden());

        screen->txtVerify()->setText(code);
        QTest::mouseClick(screen->nextBtn(), Qt::LeftButton);
        QTRY_VERIFY(screen->viewStep1()->isHidden());
        QVERIFY(!screen->viewStep2()->isHidden());
        QVERIFY(screen->txtPhone()->isReadOnly());
        QCOMPARE(screen->phoneNumberLabel()->text(), phone);
        QCOMPARE(screen->phone(), phone);
        // The check ended the countdown: the button comes back at the next tick.
        tick();
        QVERIFY(screen->buttonGetVerify()->isEnabled());
        QCOMPARE(screen->buttonGetVerify()->text(), QString("获取验证码"));

        screen->txtPassword()->setText("s3cret-pass");
        QTest::mouseClick(screen->finishRegisterBtn(), Qt::LeftButton);
        QTRY_VERIFY(messages().contains("注册成功"));
        QVERIFY(service.accountValue(phone, "id").isValid());
        // VRDUSERS stores phones encoded through VRDHelper, not as plain text.
        QCOMPARE(UserDefaults::standard().value("VRDUSERS").toStringList(),
                 QStringList{VRDHelper::encodeByBase64StringWithString(phone)});
        // mid(1) skips the getCaptcha event logged by requestCode.
        QCOMPARE(events("register").mid(1),
                 (QList<QVariantMap>{{{"action", "verifyPhone"}, {"success", "NO"}},
                                     {{"action", "verifyPhone"}, {"success", "YES"}},
                                     {{"action", "finish"}, {"success", "YES"}}}));
        // Back to the opener a second later.
        QCOMPARE(win->top(), screen);
        QTRY_VERIFY(win->top() != screen);

        // The same phone is refused at once from now on.
        VRDSmsCountdown::registerCountdown().reset();
        screen = open();
        const int sent = service.requestCount("api/captcha/send");
        screen->txtPhone()->setText(phone);
        screen->actionGetVerify();
        QVERIFY(messages().contains("该手机号已经注册过"));
        // The refusal is made locally, so no new send is recorded.
        QCOMPARE(service.requestCount("api/captcha/send"), sent);
    }

    void passwordLength_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("taken");
        QTest::newRow("7") << 7 << false;
        QTest::newRow("8") << 8 << true;
        QTest::newRow("16") << 16 << true;
        // Lengths 8 through 16 are accepted; 7 and 17 are refused before any request is made.
        QTest::newRow("17") << 17 << false;
    }
    void passwordLength()
    {
        QFETCH(int, length);
        QFETCH(bool, taken);
        UserRegisterViewController *screen = open();
        // The finish action is called directly, without passing step 1.
        screen->txtPassword()->setText(QString(length, 'p'));
        screen->actionFinishRegister();
        QCOMPARE(messages().contains("请输入合适的密码"), !taken);
        if (taken)
            QTRY_COMPARE(service.requestCount("api/account/register"), 1);
        else
            QCOMPARE(service.requestCount("api/account/register"), 0);
    }

    void refusedRegistration_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<bool>("remembered");
        QTest::newRow("duplicate name") << "用户名重复" << true;
        QTest::newRow("other") << "服务器繁忙" << false;
    }
    void refusedRegistration()
    {
        QFETCH(QString, description);
        QFETCH(bool, remembered);
        DevService::Switch refusal;
        // The switch makes the register endpoint answer with this error body.
        refusal.body = QJsonDocument(QJsonObject{{"hasError", true}, {"errorCode", 1}, {"description", description}})
                           .toJson();
        service.setSwitch("api/account/register", refusal);
        UserRegisterViewController *screen = open();
        screen->txtPhone()->setText("13900000004");
        screen->actionNext(); // no code: refused locally
        QVERIFY(messages().contains("请输入验证码"));
        // The wrong code is refused, but the test goes on to finish directly.
        screen->txtVerify()->setText("1");
        screen->actionNext();
        QTRY_VERIFY(messages().contains("验证错误"));
        screen->txtPassword()->setText("password1");
        screen->actionFinishRegister();
        QTRY_VERIFY(messages().contains(description));
        QCOMPARE(events("register").last(), (QVariantMap{{"action", "finish"}, {"success", "NO"}}));
        // Only the duplicate-name refusal keeps the phone, both on the screen and in VRDUSERS.
        QCOMPARE(screen->phoneArr().contains("13900000004"), remembered);
        QCOMPARE(UserDefaults::standard().value("VRDUSERS").toStringList().size(), remembered ? 1 : 0);
        // Unlike a success, a refusal leaves the screen on top.
        QCOMPARE(win->top(), screen);
    }
};

// QTEST_MAIN runs the private slots in order, and the moc include is needed because this Q_OBJECT
// class is declared in a .cpp file.
QTEST_MAIN(TestRegistration)
#include "tst_registration.moc"
