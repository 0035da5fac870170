/*
 * Qt Test suite that drives the balance screen, the withdrawal form and the success screen against
 * a local DevService, whose per-path switches inject failures, delays or odd bodies and whose
 * request counts show what the app sent. Each test gets a fresh earner account from init: the
 * account is logged in, its card info is saved and the shared withdrawal SMS countdown is reset
 * before a new Window is built. cleanup then tears these down in reverse order. boundProfile,
 * openBalance and openWithdrawal build on one another, so most tests reach the form the way a user
 * does: through the balance screen's withdraw action. Codes are read back from the service with
 * captchaCode, so no real SMS is needed.
 */
#include "AccountScreensTest.h"

#include "MoneyGet.h"
#include "MoneyGetViewController.h"
#include "PersonCardInfo.h"
#include "Storyboard.h"
#include "VRDAccountWithdrawController.h"
#include "VRDAccountWithdrawSuccessController.h"
#include "VRDCaptchaButtonWidget.h"
#include "VRDCashAccountSetController.h"
#include "VRDInterface.h"
#include "VRDPhoneBindController.h"
#include "VRDSmsCountdown.h"
#include "HVNetworkTipView.h"
#include "VRDWebViewController.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QUrlQuery>

using namespace AccountScreensTest;

// Registers the switch type with the meta-type system so it can be a QTest data column and be read
// back with QFETCH in balanceNotFetched.
Q_DECLARE_METATYPE(DevService::Switch)

class TestWithdrawal : public QObject
{
    Q_OBJECT

    DevService service;
    // Owned per test: init creates home, login and win in that order, and cleanup resets them in
    // the reverse order.
    std::unique_ptr<TestHome> home;
    std::unique_ptr<TestLogin> login;
    std::unique_ptr<Window> win;
    // Name and phone of the account init created for the running test; the helpers below read
    // them.
    QString account;
    QString phone;
    // Pre-incremented in each init, so every test in a run gets its own account and phone, and the
    // counter is never 0 when used. For example, the third test gets "earner3" and phone "1370013"
    // + "0003" = "13700130003", because the number is padded to four digits with zeros.
    int accounts = 0;

    // Builds the test account's Person with a card carrying the given Alipay account. Its person
    // id is the service's numeric id for the account, printed in decimal, so pages opened with it
    // use the same uid the service knows.
    std::shared_ptr<Person> boundProfile(const QString &alipay = "zhangsan@example.com")
    {
        auto person = profile(account, phone, card("张三丰", alipay, "110101199001011234"));
        person->setPersonId(QString::number(service.accountValue(account, "id").toLongLong()));
        return person;
    }
    // Creates the balance screen from the storyboard, hands it the person and returns whatever
    // win->push returns for it.
    MoneyGetViewController *openBalance(const std::shared_ptr<Person> &person)
    {
        auto *screen = qobject_cast<MoneyGetViewController *>(Storyboard::instantiate("MyMoney", "MoneyGetViewController"));
        screen->setPerson(person);
        return win->push(screen);
    }
    void setBalance(double balance)
    {
        service.setBalance(account, balance);
    }
    // Reaches the withdrawal form through the balance screen. It first waits for a nonzero fetched
    // balance, because the withdraw action judges no balance it does not yet know (see
    // balanceNotFetched).
    VRDAccountWithdrawController *openWithdrawal(double balance)
    {
        setBalance(balance);
        MoneyGetViewController *money = openBalance(boundProfile());
        // QTRY_VERIFY returns from the enclosing function on failure, and this helper returns a
        // pointer. The immediately called void lambda gives the macro a function it can leave. The
        // failure is still recorded, and the helper then returns whatever is on top, which
        // qobject_cast turns into null unless it is the form.
        [&] { QTRY_VERIFY(money->userFinance()->balance() > 0); }();
        // actionBack is the balance screen's withdraw action, as minimum() shows: it leads to the
        // form or to the minimum-balance message.
        money->actionBack();
        [&] { QTRY_VERIFY(win->top() != money); }();
        return qobject_cast<VRDAccountWithdrawController *>(win->top());
    }
    // Taps get-code and waits until the button turns off, which is the sign that the shared
    // countdown has started.
    void requestCode(VRDAccountWithdrawController *screen)
    {
        QTest::mouseClick(screen->captchaGetBtn(), Qt::LeftButton);
        QTRY_VERIFY(!screen->captchaGetBtn()->isEnabled());
    }

private slots:
    // Runs once for the whole suite. The service must be up before any screen talks to it, and the
    // screen sets must be registered before Storyboard or navigation can reach them.
    void initTestCase()
    {
        QVERIFY(service.start());
        useService(service);
        registerMoneyScreens();
        registerBindingScreens();
    }

    // The order is deliberate. Request counts and switches are cleared first so no count or
    // injected failure leaks from the previous test; the account is then created and logged in;
    // the window is built last.
    void init()
    {
        home = std::make_unique<TestHome>();
        service.clearRequests();
        service.clearSwitches();
        // Set before every test so no test inherits a value another one changed.
        service.setWithdrawalQuota(5);
        // Drops any cloud config a previous test left in the shared delegate.
        AppDelegate::shared().setCloudConfig(nullptr);
        account = QString("earner%1").arg(++accounts);
        phone = QString("1370013%1").arg(accounts, 4, 10, QChar('0'));
        QVERIFY(service.addAccount(account, "password1", phone));
        login = std::make_unique<TestLogin>(QString::number(service.accountValue(account, "id").toLongLong()));
        logIn(service, account);
        // Gives the account a saved, bound card. Tests that need an unbound one pass a different
        // Alipay account to boundProfile instead.
        QVERIFY(!VRDInterface().savePersonCardInfo("zhangsan@example.com", "110101199001011234", "张三丰").hasError());
        // The withdrawal countdown is shared across form instances, as withdrawal() shows after
        // leaving and reopening the form, so it must be reset or one test's countdown would
        // disable the next test's button.
        VRDSmsCountdown::withdrawCountdown().reset();
        win = std::make_unique<Window>();
    }

    // Alerts are dismissed while their window still exists; then the objects init built are
    // released in reverse order.
    void cleanup()
    {
        dismissAll();
        win.reset();
        login.reset();
        home.reset();
    }

    void balanceShown()
    {
        // The label rounds to two places: a balance of 12.345 must show as 12.35.
        setBalance(12.345);
        MoneyGetViewController *screen = openBalance(boundProfile());
        QCOMPARE(screen->title(), QString("我的余额"));
        QTRY_VERIFY(screen->labelBalance()->text().contains("12.35"));
        QVERIFY(screen->labelBalance()->text().contains("元"));
        // With no income recorded the total reads 0.00 here, unlike the failure cases below, where
        // no 0.00 may appear at all.
        QCOMPARE(screen->labelProfit()->text(), QString("您的累计收入:0.00元"));
        QCOMPARE(screen->cashApplyBtn()->text(), QString("点击提现"));
        QVERIFY(screen->labelWaring()->isHidden());
        QVERIFY(screen->moneyListBtn()->isEnabled());
        // The bar's right item is the payment questions, in a 14-pixel title.
        QCOMPARE(screen->rightBarButtonItem(), screen->helpBarBtnItem());
        QCOMPARE(screen->helpBarBtnItem()->text(), QString("常见问题"));
        QCOMPARE(screen->helpBarBtnItem()->font().pixelSize(), 14);
        QVERIFY(screen->helpBarBtnItem()->isEnabled());
    }

    // A summary that cannot be fetched is no empty account: the screen says so and why (the
    // network's or the server's words, as plain text), offers a retry and lets no withdrawal be
    // judged by it.
    void balanceNotFetched_data()
    {
        QTest::addColumn<DevService::Switch>("failing");
        QTest::addColumn<QString>("reason");
        // Builds a switch from a status, an HTML flag and a body. An empty body leaves the
        // switch's default body in place rather than setting an empty one.
        const auto with = [](int status, bool html, const QByteArray &body) {
            DevService::Switch failing;
            failing.status = status;
            failing.html = html;
            if (!body.isEmpty())
                failing.body = body;
            return failing;
        };
        QTest::newRow("server error") << with(500, false, {}) << "服务器错误(500)";
        // A portal's page or a proxy's words are no message of the service's.
        QTest::newRow("HTML page") << with(0, true, {}) << "服务器的回复无法识别";
        DevService::Switch text;
        text.notJson = true;
        QTest::newRow("plain text") << text << "服务器的回复无法识别";
        QTest::newRow("refusal") << with(0, false, R"({"hasError":true,"errorDescription":"系统繁忙"})") << "系统繁忙";
        QTest::newRow("refusal in the envelope's words")
            << with(0, false, R"({"hasError":true,"errorCode":1,"description":"服务维护中"})") << "服务维护中";
        QTest::newRow("token refused") << with(401, false, {}) << "请求发生错误(401)";
        // A reply that parses but has no balance field is still a failure; the reason line is then
        // empty.
        QTest::newRow("no balance in the reply") << with(0, false, R"({"profit":3})") << "";
        DevService::Switch endless;
        // Streams 64 KiB chunks with a 10 ms pause and never ends. Reaching the 8 MB limit takes 8
        // × 1024 / 64 = 128 chunks, so at least about 1.3 s, which is well inside the 30 s wait
        // below.
        endless.endlessChunk = 64 * 1024;
        endless.endlessPauseMs = 10;
        QTest::newRow("reply too large") << endless << "服务器的回复超过8 MB";
    }
    void balanceNotFetched()
    {
        QFETCH(DevService::Switch, failing);
        QFETCH(QString, reason);
        setBalance(20);
        service.setSwitch("api/money/get", failing);
        // Activating the window lets retryBtn()->isVisible() become true; a widget in a window
        // that was never shown reports it as not visible.
        win->window.activateWindow();
        MoneyGetViewController *screen = openBalance(boundProfile());
        // The long timeout covers the endless row, which fails only after the size limit is
        // reached.
        QTRY_VERIFY_WITH_TIMEOUT(screen->retryBtn()->isVisible(), 30000);
        // Exactly one request: a failed fetch is not retried on its own.
        QCOMPARE(service.requestCount("api/money/get"), 1);
        QVERIFY2(screen->labelBalance()->text().contains("余额获取失败"), qPrintable(screen->labelBalance()->text()));
        QCOMPARE(screen->labelProfit()->text(), reason);
        QCOMPARE(screen->labelProfit()->textFormat(), Qt::PlainText);
        // Neither label may show 0.00, so a failed fetch never looks like an empty account.
        QVERIFY(!screen->labelBalance()->text().contains("0.00"));
        QVERIFY(!screen->labelProfit()->text().contains("0.00"));
        // "点击提现" judges no balance it does not know.
        QCOMPARE(screen->cashApplyBtn()->text(), QString("点击提现"));
        QTest::mouseClick(screen->cashApplyBtn(), Qt::LeftButton);
        screen->actionBack();
        // Half a second is given for any message or navigation the taps might still cause; none
        // may appear, and the configuration must not have been requested.
        QTest::qWait(500);
        QVERIFY(!messages().contains("请在余额5元以上提现"));
        QCOMPARE(win->top(), screen);
        QCOMPARE(service.requestCount("api/configuration"), 0);

        // The retry asks again and shows the balance.
        service.clearSwitches();
        QTest::mouseClick(screen->retryBtn(), Qt::LeftButton);
        QTRY_VERIFY(screen->labelBalance()->text().contains("20.00"));
        // The retry is the second request, and once it succeeds the retry button hides again and
        // the withdraw button works.
        QCOMPARE(service.requestCount("api/money/get"), 2);
        QVERIFY(!screen->retryBtn()->isVisible());
        QCOMPARE(screen->labelProfit()->text(), QString("您的累计收入:0.00元"));
        QVERIFY(screen->cashApplyBtn()->isEnabled());
        QTest::mouseClick(screen->cashApplyBtn(), Qt::LeftButton);
        QTRY_VERIFY(qobject_cast<VRDAccountWithdrawController *>(win->top()));
    }

    // Until the first answer the screen shows no balance at all; a late failing answer does
    // not replace a newer one.
    void onlyTheNewestFetchApplies()
    {
        setBalance(20);
        DevService::Switch slowFailure;
        // A 500 that arrives only after 2 s, so a newer fetch can be answered first.
        slowFailure.status = 500;
        slowFailure.delayMs = 2000;
        service.setSwitch("api/money/get", slowFailure);
        MoneyGetViewController *screen = openBalance(boundProfile());
        QTRY_COMPARE(service.requestCount("api/money/get"), 1);
        QVERIFY(!screen->labelBalance()->text().contains("0.00"));
        // Before any answer arrives, neither a balance nor the retry button is shown.
        QVERIFY(!screen->retryBtn()->isVisible());
        // The first request is already waiting on the slow failure; clearing here lets the next
        // fetch be answered at once.
        service.clearSwitches();
        // Back from another screen: a new fetch, answered first.
        win->push(new ViewController);
        win->nav->popViewController(false);
        QTRY_VERIFY(screen->labelBalance()->text().contains("20.00"));
        QTRY_COMPARE(service.requestCount("api/money/get"), 2);
        // Longer than the 2 s delay, so the stale failure has arrived by now; it must change
        // neither the label nor the retry button.
        QTest::qWait(2500);
        QVERIFY(screen->labelBalance()->text().contains("20.00"));
        QVERIFY(!screen->retryBtn()->isVisible());
    }

    void unboundAlipay_data()
    {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("opened");
        // This phone differs from every phone init generates, because init's counter is never 0.
        QTest::newRow("with a phone") << "13700130000" << "VRDCashAccountSetController";
        QTest::newRow("without a phone") << "" << "VRDPhoneBindController";
    }
    // An unbound account turns the withdraw button into a bind button. With a phone, the button
    // opens the cash-account form directly; without one, an alert comes first, and its first
    // button leads to phone binding.
    void unboundAlipay()
    {
        QFETCH(QString, phone);
        QFETCH(QString, opened);
        auto person = boundProfile("abc"); // 3 characters count as not bound
        person->setPhone(phone);
        MoneyGetViewController *screen = openBalance(person);
        QCOMPARE(screen->cashApplyBtn()->text(), QString("点击绑定"));
        QCOMPARE(screen->labelWaring()->text(), QString("您还未绑定支付宝无法提现"));
        // The bar's item waits for a bound account.
        QVERIFY(!screen->helpBarBtnItem()->isEnabled());
        QVERIFY(screen->moneyListBtn()->isEnabled());

        QTest::mouseClick(screen->cashApplyBtn(), Qt::LeftButton);
        if (phone.isEmpty()) {
            QCOMPARE(AlertView::visibleAlerts().size(), 1);
            QCOMPARE(AlertView::visibleAlerts().first()->title(), QString("请先绑定手机号"));
            QCOMPARE(win->top(), screen);
            AlertView::visibleAlerts().first()->pressButton(0);
        }
        // Compares class names, so the test does not depend on which concrete controller type came
        // up.
        QCOMPARE(win->top()->metaObject()->className(), opened.toLatin1());
        if (auto *bind = qobject_cast<VRDPhoneBindController *>(win->top()))
            QCOMPARE(bind->person(), person);
        if (auto *cash = qobject_cast<VRDCashAccountSetController *>(win->top())) {
            QCOMPARE(cash->phone(), phone);
            QCOMPARE(cash->cardInfo(), person->cardInfo());
            // A binding saved there shows here once the worker is back.
            cash->realNameField()->setText("张三丰");
            cash->alipayAccountField()->setText("zhangsan@example.com");
            cash->idcardField()->setText("110101199001011234");
            cash->getCaptcha();
            QTRY_VERIFY(!cash->captchaGetBtn()->isEnabled());
            // Uses the code the service issued to this phone for type 6. The withdrawal tests use
            // 5, the type withdrawal() finds in the send request.
            cash->captchaField()->setText(service.captchaCode(phone, 6));
            QTest::mouseClick(cash->submitBtn(), Qt::LeftButton);
            // Submitting pops back to the balance screen, which must now treat the account as
            // bound: withdraw text, no warning and an enabled help item.
            QTRY_COMPARE(win->top(), screen);
            QCOMPARE(screen->cashApplyBtn()->text(), QString("点击提现"));
            QVERIFY(screen->labelWaring()->isHidden());
            QVERIFY(screen->helpBarBtnItem()->isEnabled());
        }
    }

    void minimum_data()
    {
        QTest::addColumn<double>("balance");
        QTest::addColumn<bool>("allowed");
        // Tests the boundary: 4.99 is refused, while exactly 5.00 opens the form.
        QTest::newRow("4.99") << 4.99 << false;
        QTest::newRow("5.00") << 5.0 << true;
    }
    void minimum()
    {
        QFETCH(double, balance);
        QFETCH(bool, allowed);
        setBalance(balance);
        MoneyGetViewController *screen = openBalance(boundProfile());
        QTRY_VERIFY(screen->userFinance()->balance() > 0);
        screen->actionBack();
        // A refused balance shows the minimum message and stays on the balance screen.
        if (!allowed) {
            QTRY_VERIFY(messages().contains("请在余额5元以上提现"));
            QCOMPARE(win->top(), screen);
            return;
        }
        QTRY_VERIFY(win->top() != screen);
        auto *withdraw = qobject_cast<VRDAccountWithdrawController *>(win->top());
        QVERIFY(withdraw);
        QCOMPARE(withdraw->phone(), phone);
        // The placeholder reports the balance that can be withdrawn, with two decimals.
        QCOMPARE(withdraw->moneyField()->placeholderText(), QString("金额(元)    当前可提现金额 ¥5.00"));
        QCOMPARE(withdraw->alipayAccountField()->text(), QString("支付宝账户：(*三丰)zha***@example.com"));
        // The tip shows the phone with its middle hidden: for example, "13700130001" becomes
        // "137****0001".
        QCOMPARE(withdraw->captchaTipLabel()->text(), "验证码将发送到：" + phone.left(3) + "****" + phone.right(4));
    }

    // "点击提现" asks for the configuration off the main thread: the window answers meanwhile, and
    // the button is off until the answer; a second press sends nothing.
    void minimumFetchLeavesWindowFree()
    {
        setBalance(20);
        MoneyGetViewController *screen = openBalance(boundProfile());
        QTRY_VERIFY(screen->userFinance()->balance() > 0);
        DevService::Switch slow;
        // Three seconds is long enough to check the window and the button while the request is
        // still out.
        slow.delayMs = 3000;
        service.setSwitch("api/configuration", slow);
        QTest::mouseClick(screen->cashApplyBtn(), Qt::LeftButton);
        // Right after the tap nothing has been pushed, so the tap did not block waiting for the
        // configuration.
        QCOMPARE(win->top(), screen);
        QVERIFY(!screen->cashApplyBtn()->isEnabled());
        // A second press while the button is off; the count staying at 1 below shows it sent
        // nothing.
        screen->actionBack();
        QTRY_COMPARE(service.requestCount("api/configuration"), 1);
        // The form comes up only after the delayed answer, so the wait allows well over the 3 s
        // delay.
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<VRDAccountWithdrawController *>(win->top()), 10000);
        QVERIFY(screen->cashApplyBtn()->isEnabled());
        QCOMPARE(service.requestCount("api/configuration"), 1);
    }

    void withdrawal()
    {
        VRDAccountWithdrawController *screen = openWithdrawal(20);
        QVERIFY(screen);
        requestCode(screen);
        // The code goes to the account's phone, and the send request carries type 5, the type
        // whose code captchaCode(phone, 5) returns later.
        QCOMPARE(bodyOf(service, "api/captcha/send").value("recipient").toString(), phone);
        QCOMPARE(bodyOf(service, "api/captcha/send").value("type").toInt(), 5);
        VRDSmsCountdown::withdrawCountdown().tick();
        // One tick shows 59. Twenty ticks in all show 40 below, so each tick takes one off the
        // count.
        QCOMPARE(screen->captchaGetBtn()->text(), QString("59"));

        // Leaving and coming back finds the countdown running.
        for (int i = 0; i < 19; ++i)
            VRDSmsCountdown::withdrawCountdown().tick();
        // Leaves the form and opens a new one from the balance screen; the new form must read the
        // shared countdown, not start its own.
        win->nav->popViewController(false);
        auto *money = qobject_cast<MoneyGetViewController *>(win->top());
        money->actionBack();
        QTRY_VERIFY(win->top() != money);
        screen = qobject_cast<VRDAccountWithdrawController *>(win->top());
        QVERIFY(!screen->captchaGetBtn()->isEnabled());
        QCOMPARE(screen->captchaGetBtn()->text(), QString("40"));
        QVERIFY(VRDSmsCountdown::withdrawCountdown().isTicking());

        // Local checks, then a wrong code: nothing is withdrawn.
        screen->actionWithdrawMoney();
        QVERIFY(messages().contains("请输入正确的金额"));
        // Trailing text after the number is accepted; amountAsTyped covers how the amount is read.
        screen->moneyField()->setText("12.5元");
        screen->actionWithdrawMoney();
        QVERIFY(messages().contains("请输入验证码"));
        screen->captchaField()->setText("x");
        screen->actionWithdrawMoney();
        QTRY_COMPARE(AlertView::visibleAlerts().size(), 1);
        QCOMPARE(AlertView::visibleAlerts().first()->title(), QString("提现失败"));
        QCOMPARE(AlertView::visibleAlerts().first()->message(), QString("验证码错误"));
        // The wrong code is refused with an alert, and no request reaches api/money/withdrawals.
        QCOMPARE(service.requestCount("api/money/withdrawals"), 0);
        dismissAll();

        screen->captchaField()->setText(service.captchaCode(phone, 5));
        screen->actionWithdrawMoney();
        // With the right code, one withdrawal is sent carrying the parsed 12.5.
        QTRY_COMPARE(service.requestCount("api/money/withdrawals"), 1);
        QTRY_VERIFY(screen->submitBtn()->isEnabled());
        QCOMPARE(bodyOf(service, "api/money/withdrawals").value("money").toDouble(), 12.5);
        // A successful withdrawal ends the countdown at once.
        QCOMPARE(VRDSmsCountdown::withdrawCountdown().count(), 0);
        // Right after the reply the form is still on top; the success screen is pushed only later.
        QCOMPARE(win->top(), screen);
        QTRY_VERIFY(qobject_cast<VRDAccountWithdrawSuccessController *>(win->top()));
        // The service balance is now 20 − 12.5 = 7.5.
        QCOMPARE(service.accountValue(account, "balance").toDouble(), 7.5);

        // The records page opens above the balance screen.
        qobject_cast<VRDAccountWithdrawSuccessController *>(win->top())->lookBtnAction();
        const QList<ViewController *> stack = win->nav->viewControllers();
        QCOMPARE(stack.size(), 3);
        QCOMPARE(stack.at(1), money);
        auto *page = qobject_cast<VRDWebViewController *>(stack.at(2));
        QVERIFY(page);
        QCOMPARE(page->url().path(), QString("/device/money_list.html"));
        const QUrlQuery query(page->url());
        QCOMPARE(query.queryItemValue("uid"), money->person()->personId());
        // The records page is addressed by the person id and the current access token.
        QCOMPARE(query.queryItemValue("key"), AppDelegate::shared().authorizeInfo()->access_token);
    }

    // A second tap or key while a request is out is dropped: one withdrawal, one SMS.
    void requestButtonsRunOnce_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("input");
        // Two buttons times three inputs makes six rows.
        for (const char *button : {"withdraw", "get code"}) {
            QTest::addRow("%s: two taps", button) << button << "taps";
            QTest::addRow("%s: two queued taps", button) << button << "queued taps";
            QTest::addRow("%s: tap, then Space", button) << button << "tap and Space";
        }
    }
    void requestButtonsRunOnce()
    {
        QFETCH(QString, button);
        QFETCH(QString, input);
        const bool withdraw = button == "withdraw";
        DevService::Switch slow;
        // Holds the request out for 400 ms, so the second input arrives while the first request is
        // still pending.
        slow.delayMs = 400;
        service.setSwitch(withdraw ? "api/money/withdrawals" : "api/captcha/send", slow);
        VRDAccountWithdrawController *screen = openWithdrawal(30);
        // The withdraw rows first need a code, an amount and the code typed in. Their code request
        // goes to the path that is not slowed.
        if (withdraw) {
            requestCode(screen);
            screen->moneyField()->setText("12");
            screen->captchaField()->setText(service.captchaCode(phone, 5));
        }
        QPushButton *target = withdraw ? screen->submitBtn() : screen->captchaGetBtn();
        const QString path = withdraw ? "api/money/withdrawals" : "api/captcha/send";
        // Counted after the setup, so the code request made for the withdraw rows does not count
        // against the button under test.
        const int before = service.requestCount(path);
        const QPoint centre = target->rect().center();
        // Both press and release pairs are posted before either is handled. They are then
        // delivered one after another when the event loop next runs, with no test code between
        // them.
        if (input == "queued taps") {
            for (int i = 0; i < 2; ++i) {
                for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
                    QCoreApplication::postEvent(target, new QMouseEvent(type, centre, target->mapToGlobal(centre),
                                                                        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
            }
        } else {
            QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, centre);
            if (input == "taps")
                QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, centre);
            else
                QTest::keyClick(target, Qt::Key_Space);
        }
        QTRY_COMPARE(service.requestCount(path), before + 1);
        // Covers the 400 ms reply and any queued input handled after it; the count must still be
        // one more than before.
        QTest::qWait(1500); // the reply and anything replayed after it
        QCOMPARE(service.requestCount(path), before + 1);
        if (withdraw) {
            // Exactly one withdrawal of 12 from 30 leaves 18.
            QCOMPARE(service.accountValue(account, "balance").toDouble(), 18.0);
            QTRY_VERIFY(qobject_cast<VRDAccountWithdrawSuccessController *>(win->top()));
            // Gives a second success screen time to be pushed; the stack must hold only one.
            QTest::qWait(1200);
            int successes = 0;
            for (ViewController *pushed : win->nav->viewControllers())
                successes += qobject_cast<VRDAccountWithdrawSuccessController *>(pushed) ? 1 : 0;
            QCOMPARE(successes, 1);
        }
    }

    // Return in the amount field moves on to the code field and sends nothing; Return in the
    // code field withdraws, as the button does.
    void returnMovesOnThenWithdraws()
    {
        VRDAccountWithdrawController *screen = openWithdrawal(30);
        // Key events reach the focused widget only while the window is active, so the test waits
        // for that.
        win->window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&win->window));
        requestCode(screen);
        screen->moneyField()->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(screen->moneyField(), "12");
        QTest::keyClick(screen->moneyField(), Qt::Key_Return);
        // Return in the amount field only moves the focus; 300 ms later no code message has
        // appeared and no request has been sent.
        QCOMPARE(QApplication::focusWidget(), screen->captchaField());
        QTest::qWait(300);
        QVERIFY(!messages().contains("请输入验证码"));
        QCOMPARE(service.requestCount("api/money/withdrawals"), 0);

        // Types into whatever has the focus, so this also checks that the focus really is on the
        // code field.
        QTest::keyClicks(QApplication::focusWidget(), service.captchaCode(phone, 5));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_COMPARE(service.accountValue(account, "balance").toDouble(), 18.0);
        QCOMPARE(service.requestCount("api/money/withdrawals"), 1);
    }

    // A withdrawal by keys alone: the form opens on the amount (the account above it is only
    // shown); get-code by Space leaves the focus on the code field beside it, not on 提现;
    // back on the balance the focus is on 点击提现 again.
    void withdrawalByKeys()
    {
        setBalance(30);
        win->window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&win->window));
        MoneyGetViewController *money = openBalance(boundProfile());
        QTRY_VERIFY(money->cashApplyBtn()->isEnabled());
        // Tab focus as a keyboard user would give it; Space then presses the button.
        money->cashApplyBtn()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QTRY_VERIFY(qobject_cast<VRDAccountWithdrawController *>(win->top()));
        auto *form = qobject_cast<VRDAccountWithdrawController *>(win->top());
        // The form opens with the amount field focused, skipping the read-only account line above
        // it.
        QCOMPARE(QApplication::focusWidget(), form->moneyField());
        QTest::keyClicks(QApplication::focusWidget(), "12");
        QCOMPARE(form->moneyField()->text(), QString("12"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), form->captchaField());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), form->captchaGetBtn());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QTRY_VERIFY(!form->captchaGetBtn()->isEnabled());
        // After get-code by Space the focus moves back to the code field, not on to the withdraw
        // button.
        QCOMPARE(QApplication::focusWidget(), form->captchaField());

        // Escape pops the form and returns the focus to the withdraw button.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(win->top(), money);
        QTRY_COMPARE(QApplication::focusWidget(), money->cashApplyBtn());
        // The balance is fetched again on return; its answer must not move the focus.
        QTest::qWait(300); // the balance fetched again moves nothing
        QCOMPARE(QApplication::focusWidget(), money->cashApplyBtn());
    }

    // Back from the success screen the form tells the balance that is left, not the one spent.
    void formShowsTheBalanceLeft()
    {
        VRDAccountWithdrawController *screen = openWithdrawal(30);
        // Before the withdrawal the placeholder shows the full ¥30.00.
        QVERIFY2(screen->moneyField()->placeholderText().endsWith("当前可提现金额 ¥30.00"),
                 qPrintable(screen->moneyField()->placeholderText()));
        requestCode(screen);
        screen->moneyField()->setText("12");
        screen->captchaField()->setText(service.captchaCode(phone, 5));
        QTest::mouseClick(screen->submitBtn(), Qt::LeftButton);
        QTRY_VERIFY(qobject_cast<VRDAccountWithdrawSuccessController *>(win->top()));
        QCOMPARE(service.accountValue(account, "balance").toDouble(), 18.0);
        QTest::mouseClick(win->nav->backButton(), Qt::LeftButton);
        QTRY_COMPARE(win->top(), screen);
        // After withdrawing 12 the form must show 30 − 12 = 18.00, read again when it reappears.
        QTRY_VERIFY2(screen->moneyField()->placeholderText().endsWith("当前可提现金额 ¥18.00"),
                     qPrintable(screen->moneyField()->placeholderText()));
    }

    // Back from the success screen the form holds nothing to send again: the button and Return
    // withdraw no second time, though this service would take the spent code again.
    void aWithdrawalIsSentOnce_data()
    {
        QTest::addColumn<bool>("byReturn");
        QTest::newRow("button") << false;
        QTest::newRow("Return in the code field") << true;
    }
    void aWithdrawalIsSentOnce()
    {
        QFETCH(bool, byReturn);
        VRDAccountWithdrawController *screen = openWithdrawal(30);
        win->window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&win->window));
        requestCode(screen);
        // Uses real clicks and keys, so the fields are filled the way a user would fill them.
        QTest::mouseClick(screen->moneyField(), Qt::LeftButton);
        QTest::keyClicks(screen->moneyField(), "12");
        QTest::mouseClick(screen->captchaField(), Qt::LeftButton);
        QTest::keyClicks(screen->captchaField(), service.captchaCode(phone, 5));
        QTest::mouseClick(screen->submitBtn(), Qt::LeftButton);
        QTRY_VERIFY(qobject_cast<VRDAccountWithdrawSuccessController *>(win->top()));
        QCOMPARE(service.requestCount("api/money/withdrawals"), 1);

        QTest::mouseClick(win->nav->backButton(), Qt::LeftButton);
        QTRY_COMPARE(win->top(), screen);
        QTRY_VERIFY(screen->submitBtn()->isVisible());
        if (byReturn) {
            QTest::mouseClick(screen->captchaField(), Qt::LeftButton);
            QTest::keyClick(screen->captchaField(), Qt::Key_Return);
        } else {
            QTest::mouseClick(screen->submitBtn(), Qt::LeftButton);
        }
        // Waits for whichever comes first, the amount message or a second request; the checks
        // after it require the message.
        QTRY_VERIFY(messages().contains("请输入正确的金额") || service.requestCount("api/money/withdrawals") > 1);
        QCOMPARE(service.requestCount("api/money/withdrawals"), 1);
        // The form was emptied after the success, so there is no amount or code left to send
        // again.
        QVERIFY(screen->moneyField()->text().isEmpty());
        QVERIFY(screen->captchaField()->text().isEmpty());
        // Long enough for a stray request to be sent and answered; the count and the balance must
        // stay unchanged.
        QTest::qWait(1500); // a request would be out and answered by now
        QCOMPARE(service.requestCount("api/money/withdrawals"), 1);
        QCOMPARE(service.accountValue(account, "balance").toDouble(), 18.0);
        QCOMPARE(win->top(), screen);
    }

    void refusedWithdrawalEndsTheCountdown()
    {
        // A balance of 8 with an amount of 100 makes the service refuse the withdrawal.
        VRDAccountWithdrawController *screen = openWithdrawal(8);
        requestCode(screen);
        screen->moneyField()->setText("100");
        screen->captchaField()->setText(service.captchaCode(phone, 5));
        screen->actionWithdrawMoney();
        QTRY_VERIFY(messages().contains("余额不足"));
        // One tick after the refusal finds the button enabled with its re-request text rather than
        // a number, so the refusal ended the countdown.
        VRDSmsCountdown::withdrawCountdown().tick();
        QVERIFY(screen->captchaGetBtn()->isEnabled());
        QCOMPARE(screen->captchaGetBtn()->text(), QString("重新获取验证码"));
        // No success screen appears, and the balance stays at 8.
        QTest::qWait(1200);
        QCOMPARE(win->top(), screen);
        QCOMPARE(service.accountValue(account, "balance").toDouble(), 8.0);
    }

    void pages()
    {
        MoneyGetViewController *screen = openBalance(boundProfile());
        QCOMPARE(screen->moneyListBtn()->text(), QString("收支明细"));
        QTest::mouseClick(screen->moneyListBtn(), Qt::LeftButton);
        auto *page = qobject_cast<VRDWebViewController *>(win->top());
        QVERIFY(page);
        const QUrlQuery query(page->url());
        QCOMPARE(query.queryItemValue("uid"), screen->person()->personId());
        // The key is a number of seconds. It plus 978307200 must come within 5 seconds of the
        // current Unix time, and it is printed with exactly six decimals.
        const double key = query.queryItemValue("key").toDouble();
        QVERIFY(qAbs(key + 978307200.0 - QDateTime::currentSecsSinceEpoch()) < 5);
        QVERIFY(query.queryItemValue("key").contains(QRegularExpression("^\\d+\\.\\d{6}$")));
        win->nav->popViewController(false);

        QCOMPARE(screen->helpBarBtnItem()->text(), QString("常见问题"));
        QTest::mouseClick(screen->helpBarBtnItem(), Qt::LeftButton);
        page = qobject_cast<VRDWebViewController *>(win->top());
        QVERIFY(page);
        // Scheme and host are stripped, so only the path and the payment query are compared.
        QCOMPARE(page->url().toString(QUrl::RemoveScheme | QUrl::RemoveAuthority),
                 QString("/device/question_ios.html?type=payment"));
        QCOMPARE(page->title(), QString("常见问题"));
        // Opening the help page leaves the help item enabled.
        QVERIFY(screen->helpBarBtnItem()->isEnabled());
    }

    void amountAsTyped_data()
    {
        QTest::addColumn<QString>("text");
        // A float column, matching what amountOf returns.
        QTest::addColumn<float>("amount");
        QTest::newRow("plain") << "12.5" << 12.5f;
        // A leading blank is skipped and the text after the number is ignored, so " 8元" gives 8.
        QTest::newRow("leading blank, trailing text") << " 8元" << 8.0f;
        // Text with no leading number gives 0.
        QTest::newRow("not a number") << "abc" << 0.0f;
        QTest::newRow("fraction only") << ".5" << 0.5f;
    }
    void amountAsTyped()
    {
        QFETCH(QString, text);
        QFETCH(float, amount);
        QCOMPARE(VRDAccountWithdrawController::amountOf(text), amount);
    }
};

// QTEST_MAIN supplies main. It builds the application object and runs each private slot in
// declaration order, calling init before and cleanup after each test slot.
QTEST_MAIN(TestWithdrawal)
#include "tst_withdrawal.moc"
