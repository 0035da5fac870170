/*
 * Drives the phone-binding and Alipay cash-account screens against a local DevService and checks
 * what they show, which requests reach the service, and what ends up stored both on the service
 * and in the shared profile or card objects. The three SMS countdowns and the step-1 verified flag
 * are process-wide, so init resets them for each case and gives it a fresh account.
 * openPhoneBinding and openCashAccount build a screen from the storyboard, feed it a profile or
 * card and push it. requestCode presses get-code and waits for the outcome. Several cases slow one
 * endpoint with a service switch, which leaves time to tap again or leave the screen while the
 * request is still out.
 */
#include "AccountScreensTest.h"

#include "PersonCardInfo.h"
#include "Storyboard.h"
#include "VRDCaptchaButtonWidget.h"
#include "VRDCashAccountSetController.h"
#include "VRDInterface.h"
#include "VRDPhoneBindController.h"
#include "VRDSmsCountdown.h"

#include <QLabel>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace AccountScreensTest;

namespace {
// The cash-account screen is given this number, so its codes are looked up by it with type 6, and
// the tip label shows it masked as "138****8000".
const QString kPhone = "13800138000";
} // namespace

// Runs each private slot as a case; init and cleanup wrap every case, and initTestCase runs once
// before all of them.
class TestBindings : public QObject
{
    Q_OBJECT

    DevService service;
    // Recreated in init so each case starts from a new app home.
    std::unique_ptr<TestHome> home;
    // Holds the navigation stack that the screens are pushed onto; `top()` and `nav` are read to
    // see whether a screen has left.
    std::unique_ptr<Window> win;
    // User name of the account created for the current case, for example "worker3" in the third
    // case.
    QString account;
    // Counts the cases run so far; it also makes each case's phone numbers distinct.
    int accounts = 0;

    // Builds the screen, gives it the profile whose phone picks step 1 or step 2, and returns
    // whatever the window's push returns, which the cases treat as the screen now on top.
    VRDPhoneBindController *openPhoneBinding(const std::shared_ptr<Person> &person)
    {
        auto *screen = qobject_cast<VRDPhoneBindController *>(
            Storyboard::instantiate("AccountSetting", "VRDPhoneBindController"));
        screen->setPerson(person);
        return win->push(screen);
    }
    // The phone is set before the card, so the screen can already mask the number in its tip label
    // when it gets the card.
    VRDCashAccountSetController *openCashAccount(const std::shared_ptr<PersonCardInfo> &card)
    {
        auto *screen = qobject_cast<VRDCashAccountSetController *>(
            Storyboard::instantiate("AccountSetting", "VRDCashAccountSetController"));
        screen->setPhone(kPhone);
        screen->setCardInfo(card);
        return win->push(screen);
    }
    // Presses a get-code button and waits for the answer: a countdown, or the refusal shown.
    void requestCode(VRDCaptchaButtonWidget *button, const QString &refusal = QString())
    {
        // A countdown means the button is disabled but still takes touches; a refusal means the
        // message is shown and the button is usable again.
        QTest::mouseClick(button, Qt::LeftButton);
        if (refusal.isEmpty())
            QTRY_VERIFY(!button->isEnabled() && button->takesTouches());
        else
            QTRY_VERIFY(messages().contains(refusal) && button->isEnabled() && button->takesTouches());
    }
    // Reads the value straight from the service's account store, without going through any screen,
    // so it shows what the server really saved.
    QVariant stored(const QString &column) const { return service.accountValue(account, column); }

private slots:
    void initTestCase()
    {
        // The service starts once and keeps its state for the whole run; this is why init creates
        // a new account for every case.
        QVERIFY(service.start());
        useService(service);
        registerBindingScreens();
    }

    void init()
    {
        home = std::make_unique<TestHome>();
        // Clears the request log, so requestCount and bodyOf see only this case's traffic.
        service.clearRequests();
        // Removes the delay switches that earlier cases set on endpoints.
        service.clearSwitches();
        // A fresh account a case: the service keeps its state for the whole run.
        account = QString("worker%1").arg(++accounts);
        // The number is the case count zero-padded to four digits: for the second case it is
        // "13800130002", eleven digits.
        QVERIFY(service.addAccount(account, "password1", QString("1380013%1").arg(accounts, 4, 10, QChar('0'))));
        logIn(service, account);
        // These countdowns outlive their screens, so a countdown started in the previous case
        // would otherwise leave the get-code buttons disabled here.
        for (VRDSmsCountdown *c : {&VRDSmsCountdown::originalCountdown(), &VRDSmsCountdown::newCountdown(),
                                   &VRDSmsCountdown::cashAccountCountdown()})
            c->reset();
        // The step-1 verified flag is static; if it were left set, later screens would open on
        // step 2.
        VRDPhoneBindController::setOriginalVerified(false);
        win = std::make_unique<Window>();
    }

    void cleanup()
    {
        // Messages are dismissed before the window goes, so the next case's `messages()` checks do
        // not find stale text.
        dismissAll();
        win.reset();
        home.reset();
    }

    void phoneBindingInTwoSteps()
    {
        const QString current = stored("phone").toString();
        // The 139 prefix keeps the new number different from the current one, which starts with
        // 138.
        const QString fresh = QString("1390013%1").arg(accounts, 4, 10, QChar('0'));
        auto person = profile(account, current);
        VRDPhoneBindController *screen = openPhoneBinding(person);
        QCOMPARE(screen->title(), QString("绑定手机号"));
        QCOMPARE(screen->account(), account);
        QVERIFY(!screen->firstView()->isHidden());
        // The current number is masked to its first three and last four digits: "13800130001" is
        // shown as "138****0001".
        QCOMPARE(screen->originalphoneField()->text(), "验证当前所绑定手机号" + current.left(3) + "****" + current.right(4));
        QVERIFY(!screen->originalbindBtn()->isEnabled());

        // Step 1: a wrong code, then the one sent to the current phone.
        requestCode(screen->originalcaptchaGetBtn());
        QCOMPARE(bodyOf(service, "api/captcha/send").value("recipient").toString(), current);
        // Type 2 is the code type used for phone binding; the Alipay screen uses 6.
        QCOMPARE(bodyOf(service, "api/captcha/send").value("type").toInt(), 2);
        QVERIFY(!screen->originalcaptchaGetBtn()->isEnabled());
        QVERIFY(screen->originalbindBtn()->isEnabled());
        VRDSmsCountdown::originalCountdown().tick();
        // One tick takes the countdown down by one second, and the button's label shows the
        // remaining seconds.
        QCOMPARE(screen->originalcaptchaGetBtn()->text(), QString("59"));

        // Clears the messages from the code request, so the next check only passes on the refusal
        // of the wrong code.
        dismissAll();
        screen->originalcaptchaField()->setText("");
        QTest::mouseClick(screen->originalbindBtn(), Qt::LeftButton);
        QTRY_VERIFY(messages().contains("验证码错误"));
        // An empty code is still sent to be verified; it is the service that refuses it.
        QCOMPARE(bodyOf(service, "api/captcha/verify").value("code").toString(), QString(""));
        QVERIFY(!screen->firstView()->isHidden());

        screen->originalcaptchaField()->setText(service.captchaCode(current, 2));
        QTest::mouseClick(screen->originalbindBtn(), Qt::LeftButton);
        QTRY_VERIFY(screen->firstView()->isHidden());
        QVERIFY(VRDPhoneBindController::originalVerified());
        // The accepted code sets the countdown to 0; the next tick ends it, and the button then
        // offers a new code.
        QCOMPARE(VRDSmsCountdown::originalCountdown().count(), 0);
        VRDSmsCountdown::originalCountdown().tick();
        QCOMPARE(screen->originalcaptchaGetBtn()->text(), QString("重新获取验证码"));
        QVERIFY(screen->originalcaptchaGetBtn()->isEnabled());

        // Step 2: a trailing blank is refused here, a leading one goes to the server.
        const int sent = service.requestCount("api/captcha/send");
        screen->phoneField()->setText(fresh + " ");
        // getCaptcha is called directly; the refusal of a trailing blank happens at once, on the
        // screen, with no request.
        screen->getCaptcha();
        QVERIFY(messages().contains("请输入正确的手机号码"));
        QCOMPARE(service.requestCount("api/captcha/send"), sent);
        screen->phoneField()->setText(" " + fresh);
        // The number with a leading blank passes the screen's own check; the service then refuses
        // it with its own message.
        requestCode(screen->captchaGetBtn(), "手机号格式不正确");
        QCOMPARE(bodyOf(service, "api/captcha/send").value("recipient").toString(), " " + fresh);

        screen->phoneField()->setText(fresh);
        requestCode(screen->captchaGetBtn());
        QVERIFY(screen->bindBtn()->isEnabled());
        screen->captchaField()->setText(service.captchaCode(fresh, 2));
        QTest::mouseClick(screen->bindBtn(), Qt::LeftButton);
        // A successful binding pops the screen.
        QTRY_VERIFY(win->top() != screen);
        QCOMPARE(person->phone(), fresh);
        QCOMPARE(stored("phone").toString(), fresh);
        // A successful binding clears the verified flag, so the next binding starts again at step
        // 1.
        QVERIFY(!VRDPhoneBindController::originalVerified());
    }

    // The worker goes back while the binding is out: what the service stored still reaches
    // the shared profile, and the bind button took one tap or key only.
    void phoneBindingAppliedAfterLeaving()
    {
        const QString fresh = QString("1390013%1").arg(accounts, 4, 10, QChar('0'));
        auto person = profile(account, "");
        VRDPhoneBindController *screen = openPhoneBinding(person);
        screen->phoneField()->setText(fresh);
        requestCode(screen->captchaGetBtn());
        screen->captchaField()->setText(service.captchaCode(fresh, 2));
        DevService::Switch slow;
        slow.delayMs = 500;
        // A 500 ms delay keeps the phone-change request outstanding while the button is pressed
        // again and the screen is left.
        service.setSwitch("api/user/changePhone", slow);
        QTest::mouseClick(screen->bindBtn(), Qt::LeftButton);
        // The button is turned off as soon as it is clicked, so the Space below must not send a
        // second request.
        QVERIFY(!screen->bindBtn()->isEnabled());
        QTest::keyClick(screen->bindBtn(), Qt::Key_Space);
        win->nav->popViewController(false);
        // Deletes the popped screen at once, so the reply arrives after the screen is gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTRY_COMPARE(stored("phone").toString(), fresh);
        QTRY_COMPARE(person->phone(), fresh);
        // Exactly one request means neither the Space nor leaving the screen sent another one.
        QCOMPARE(service.requestCount("api/user/changePhone"), 1);
    }

    // A code asked for just before leaving still starts its countdown: back on the screen the
    // get-code button waits for it rather than offering a second SMS.
    void codeAskedBeforeLeavingStillCounts_data()
    {
        QTest::addColumn<bool>("currentPhone");
        QTest::newRow("current phone") << true;
        QTest::newRow("new phone") << false;
    }
    void codeAskedBeforeLeavingStillCounts()
    {
        QFETCH(bool, currentPhone);
        // A profile with the current phone opens the screen on step 1; one with no phone opens it
        // on step 2.
        auto person = profile(account, currentPhone ? stored("phone").toString() : QString());
        VRDPhoneBindController *screen = openPhoneBinding(person);
        DevService::Switch slow;
        slow.delayMs = 400;
        // The delayed reply reaches the app only after the screen has been deleted below.
        service.setSwitch("api/captcha/send", slow);
        if (currentPhone) {
            QTest::mouseClick(screen->originalcaptchaGetBtn(), Qt::LeftButton);
        } else {
            screen->phoneField()->setText(QString("1390013%1").arg(accounts, 4, 10, QChar('0')));
            QTest::mouseClick(screen->captchaGetBtn(), Qt::LeftButton);
        }
        win->nav->popViewController(false);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        VRDSmsCountdown &countdown = currentPhone ? VRDSmsCountdown::originalCountdown() : VRDSmsCountdown::newCountdown();
        // The countdown starts from the full length only when the delayed reply arrives, even
        // though no screen is left to show it.
        QTRY_COMPARE(countdown.count(), VRDSmsCountdown::Seconds);
        QVERIFY(countdown.isTicking());

        screen = openPhoneBinding(person);
        QPushButton *getCode = currentPhone ? screen->originalcaptchaGetBtn() : screen->captchaGetBtn();
        // The reopened screen reads the countdown that is already running and keeps its get-code
        // button disabled.
        QVERIFY(!getCode->isEnabled());
        QCOMPARE(service.requestCount("api/captcha/send"), 1);
    }

    // Get-code on the Alipay screen: a second tap or Space while the request is out sends no
    // second SMS; leaving during the save still updates the shared card.
    void alipayRequestsRunOnce()
    {
        // A card with all three fields empty, so nothing on the screen is masked.
        auto card = ::AccountScreensTest::card("", "", "");
        VRDCashAccountSetController *screen = openCashAccount(card);
        screen->realNameField()->setText("王五");
        screen->alipayAccountField()->setText("wangwu@example.com");
        screen->idcardField()->setText("220101199001011234");
        DevService::Switch slow;
        slow.delayMs = 400;
        service.setSwitch("api/captcha/send", slow);
        QTest::mouseClick(screen->captchaGetBtn(), Qt::LeftButton);
        // A second click and a Space while the delayed request is still out.
        QTest::mouseClick(screen->captchaGetBtn(), Qt::LeftButton);
        QTest::keyClick(screen->captchaGetBtn(), Qt::Key_Space);
        QTRY_VERIFY(!screen->captchaGetBtn()->isEnabled() && screen->captchaGetBtn()->takesTouches());
        // Waits longer than the 400 ms delay, so any second request would have reached the service
        // by the time of the count.
        QTest::qWait(600);
        QCOMPARE(service.requestCount("api/captcha/send"), 1);

        // Reuses the 400 ms delay for the save, so the screen is popped while the save is still
        // out.
        service.setSwitch("api/person/saveCardInfo", slow);
        screen->captchaField()->setText(service.captchaCode(kPhone, 6));
        QTest::mouseClick(screen->submitBtn(), Qt::LeftButton);
        QTest::keyClick(screen->submitBtn(), Qt::Key_Space);
        win->nav->popViewController(false);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTRY_COMPARE(card->alipayNumber(), QString("wangwu@example.com"));
        QCOMPARE(card->realName(), QString("王五"));
        QCOMPARE(service.requestCount("api/person/saveCardInfo"), 1);
        // The good code set the countdown to 0; a tick of its timer that comes before this check
        // (a loaded machine) ends it there, one below, with the timer stopped.
        const VRDSmsCountdown &countdown = VRDSmsCountdown::cashAccountCountdown();
        QVERIFY2(countdown.count() == 0 || (countdown.count() == -1 && !countdown.isTicking()),
                 qPrintable(QString::number(countdown.count())));
    }

    // Get-code by keys: once the countdown turns the button off, the focus is on the code
    // field beside it, not on the bar's back arrow, where the next Space would leave the form
    // and what was typed; the code typed there and Return bind the account.
    void alipayCodeByKeysLeavesTheFocusOnTheCode()
    {
        win->window.activateWindow();
        // Focus and key events only take effect in the active window.
        QVERIFY(QTest::qWaitForWindowActive(&win->window));
        auto card = ::AccountScreensTest::card("", "", "");
        VRDCashAccountSetController *screen = openCashAccount(card);
        screen->realNameField()->setFocus(Qt::TabFocusReason);
        // Each text is typed into the focused field, and Tab moves on: real name, then Alipay
        // account, then ID card, then the code field.
        for (const char *text : {"Wang Wu", "wangwu@example.com", "220101199001011234"}) {
            QTest::keyClicks(QApplication::focusWidget(), QString::fromLatin1(text));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QCOMPARE(QApplication::focusWidget(), screen->captchaField());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), screen->captchaGetBtn());
        // Space on the focused get-code button requests the code.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QTRY_VERIFY(!screen->captchaGetBtn()->isEnabled());
        QCOMPARE(QApplication::focusWidget(), screen->captchaField());
        QTest::keyClicks(QApplication::focusWidget(), service.captchaCode(kPhone, 6));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_COMPARE(card->alipayNumber(), QString("wangwu@example.com"));
    }

    // Return in a step's last field presses its button, as typed by the worker.
    void returnInTheLastFieldPressesTheButton_data()
    {
        QTest::addColumn<QString>("form");
        QTest::newRow("phone, current number") << "phone step 1";
        QTest::newRow("phone, new number") << "phone step 2";
        QTest::newRow("Alipay account") << "alipay";
    }
    void returnInTheLastFieldPressesTheButton()
    {
        QFETCH(QString, form);
        win->window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&win->window));
        QLineEdit *field = nullptr;
        QPushButton *button = nullptr;
        if (form == "alipay") {
            VRDCashAccountSetController *screen = openCashAccount(::AccountScreensTest::card("", "", ""));
            field = screen->captchaField();
            button = screen->submitBtn();
        } else {
            const bool first = form == "phone step 1";
            VRDPhoneBindController *screen = openPhoneBinding(profile(account, first ? stored("phone").toString() : ""));
            QCOMPARE(!screen->firstView()->isHidden(), first);
            field = first ? screen->originalcaptchaField() : screen->captchaField();
            button = first ? screen->originalbindBtn() : screen->bindBtn();
        }
        button->setEnabled(true); // as once a code was sent
        // Counts clicks, so a Return that pressed the button twice would show up as 2.
        QSignalSpy pressed(button, &QPushButton::clicked);
        field->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(field, "1234");
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(pressed.size(), 1);
    }

    void phoneBindingOpensOnStep2_data()
    {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<bool>("verified");
        QTest::addColumn<bool>("step1");
        // Eleven digits with the flag unset open on step 1; ten characters, no phone, or a number
        // already verified in this run open on step 2.
        QTest::newRow("11 digits") << "13800138000" << false << true;
        QTest::newRow("10 characters") << "1380013800" << false << false;
        QTest::newRow("none") << "" << false << false;
        QTest::newRow("verified in this run") << "13800138000" << true << false;
    }
    void phoneBindingOpensOnStep2()
    {
        QFETCH(QString, phone);
        QFETCH(bool, verified);
        QFETCH(bool, step1);
        VRDPhoneBindController::setOriginalVerified(verified);
        VRDPhoneBindController *screen = openPhoneBinding(profile(account, phone));
        QCOMPARE(!screen->firstView()->isHidden(), step1);
    }

    void phoneBindingCountdownSurvives()
    {
        VRDPhoneBindController *screen = openPhoneBinding(profile(account, ""));
        screen->phoneField()->setText("13900139999");
        requestCode(screen->captchaGetBtn());
        // Twenty ticks from 60 leave 40 seconds, which the reopened screen must show.
        for (int i = 0; i < 20; ++i)
            VRDSmsCountdown::newCountdown().tick();
        win->nav->popViewController(false);

        screen = openPhoneBinding(profile(account, ""));
        QVERIFY(!screen->captchaGetBtn()->isEnabled());
        QCOMPARE(screen->captchaGetBtn()->text(), QString("40"));
        // The code already sent stays usable, so the bind button is enabled on the new screen.
        QVERIFY(screen->bindBtn()->isEnabled());
        QVERIFY(VRDSmsCountdown::newCountdown().isTicking());
    }

    void alipayBinding_data()
    {
        QTest::addColumn<QString>("alipayTyped"); // empty: left masked
        QTest::addColumn<QString>("nameTyped");
        QTest::addColumn<QString>("savedAlipay");
        QTest::addColumn<QString>("savedName");
        QTest::newRow("untouched") << "" << "" << "zhangsan@example.com" << "张三丰";
        QTest::newRow("new Alipay account") << "new@example.com" << "" << "new@example.com" << "张三丰";
        QTest::newRow("name with blanks") << "" << "  李四 " << "zhangsan@example.com" << "李四";
    }
    void alipayBinding()
    {
        QFETCH(QString, alipayTyped);
        QFETCH(QString, nameTyped);
        QFETCH(QString, savedAlipay);
        QFETCH(QString, savedName);
        const QString idCard = "110101199001011234";
        auto card = ::AccountScreensTest::card("张三丰", "zhangsan@example.com", idCard);
        // Saves the card on the service first, so the stored values start out as these and the
        // "untouched" row can check that they stay.
        QVERIFY(!VRDInterface().savePersonCardInfo("zhangsan@example.com", idCard, "张三丰").hasError());

        // Focus comes and goes only in the active window, as the worker has it.
        win->window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&win->window));
        VRDCashAccountSetController *screen = openCashAccount(card);
        QCOMPARE(screen->title(), QString("绑定支付宝"));
        QCOMPARE(screen->phoneTipLabel()->text(), QString("验证码将发送到138****8000，请注意查收"));
        // Masking keeps the end of the name, the first three characters of the account name, and
        // the first ten and last four ID digits: "110101199001011234" is shown as
        // "1101011990****1234".
        QCOMPARE(screen->realNameField()->text(), QString("*三丰"));
        QCOMPARE(screen->alipayAccountField()->text(), QString("zha***@example.com"));
        QCOMPARE(screen->idcardField()->text(), QString("1101011990****1234"));
        QVERIFY(!screen->submitBtn()->isEnabled());

        // Editing a masked field starts from an empty one: a click into it, or the first key typed
        // into the field the screen focused when it opened.
        if (!alipayTyped.isEmpty()) {
            // A click into the masked field empties it before typing starts.
            QTest::mouseClick(screen->alipayAccountField(), Qt::LeftButton);
            QTRY_VERIFY(screen->alipayAccountField()->text().isEmpty());
            QTest::keyClicks(screen->alipayAccountField(), alipayTyped);
        }
        if (!nameTyped.isEmpty()) {
            // The real-name field has the focus when the screen opens, so this first key replaces
            // the masked name and leaves just " ".
            QTest::keyClick(screen->realNameField(), ' ');
            QCOMPARE(screen->realNameField()->text(), QString(" "));
            screen->realNameField()->setText(nameTyped); // Chinese text comes through an input method
        }

        // The code goes to kPhone with type 6; a running countdown enables the submit button.
        requestCode(screen->captchaGetBtn());
        QCOMPARE(bodyOf(service, "api/captcha/send").value("recipient").toString(), kPhone);
        QCOMPARE(bodyOf(service, "api/captcha/send").value("type").toInt(), 6);
        QVERIFY(screen->submitBtn()->isEnabled());
        QVERIFY(VRDSmsCountdown::cashAccountCountdown().isTicking());

        screen->captchaField()->setText(service.captchaCode(kPhone, 6));
        QTest::mouseClick(screen->submitBtn(), Qt::LeftButton);
        QTRY_VERIFY(win->top() != screen);
        // The blanks around "  李四 " are trimmed before saving, and an untouched masked field saves
        // the value it was masking.
        QCOMPARE(stored("alipayNumber").toString(), savedAlipay);
        QCOMPARE(stored("realName").toString(), savedName);
        QCOMPARE(stored("idCardNumber").toString(), idCard);
        QCOMPARE(card->alipayNumber(), savedAlipay);
        QCOMPARE(card->realName(), savedName);
        // The accepted code sets the shared countdown to 0.
        QCOMPARE(VRDSmsCountdown::cashAccountCountdown().count(), 0);
    }

    void alipayLocalRefusals_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("alipay");
        QTest::addColumn<QString>("idCard");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        // Each row breaks one rule and expects that rule's message: name under two characters,
        // blank account, ID under ten characters, or a code under two characters.
        QTest::newRow("one-character name") << "李" << "a@b.cn" << "1234567890" << "123456" << "请输入真实姓名";
        QTest::newRow("no Alipay account") << "李四" << "  " << "1234567890" << "123456" << "请输入正确的支付宝账号";
        QTest::newRow("9-character ID") << "李四" << "a@b.cn" << "123456789" << "123456" << "请输入正确的身份证号码";
        QTest::newRow("one-character code") << "李四" << "a@b.cn" << "1234567890" << "1" << "请输入验证码";
    }
    void alipayLocalRefusals()
    {
        QFETCH(QString, name);
        QFETCH(QString, alipay);
        QFETCH(QString, idCard);
        QFETCH(QString, code);
        QFETCH(QString, message);
        VRDCashAccountSetController *screen = openCashAccount(card("", "", ""));
        screen->realNameField()->setText(name);
        screen->alipayAccountField()->setText(alipay);
        screen->idcardField()->setText(idCard);
        screen->captchaField()->setText(code);
        // Called directly; the refusal happens on the screen, so the message can be checked
        // without waiting.
        screen->submitCashInfo();
        QVERIFY(messages().contains(message));
        // A refused form never reaches the verify endpoint.
        QCOMPARE(service.requestCount("api/captcha/verify"), 0);
        // The values are kept even when refused.
        QCOMPARE(VRDCashAccountSetController::cashAccountRealName(), name.trimmed());
    }

    void alipayWrongCodeAndFieldLength()
    {
        VRDCashAccountSetController *screen = openCashAccount(card("", "", ""));
        QLineEdit *field = screen->alipayAccountField();
        // Inserting text stops at 50 characters, so the extra "b" is dropped.
        field->insert(QString(50, 'a'));
        QCOMPARE(field->text().size(), 50);
        field->insert("b");
        QCOMPARE(field->text().size(), 50);
        field->clear();
        field->insert(QString(60, 'a') + "\n");
        QCOMPARE(field->text().size(), 61);

        field->setText("a@b.cn");
        screen->realNameField()->setText("李四");
        screen->idcardField()->setText("1234567890");
        // A code the service never sent fails verification; the save is never requested and the
        // screen stays on top.
        screen->captchaField()->setText("999999");
        screen->submitCashInfo();
        QTRY_VERIFY(messages().contains("验证码错误"));
        QCOMPARE(service.requestCount("api/person/saveCardInfo"), 0);
        QCOMPARE(win->top(), screen);
    }

    void alipayCountdownKeepsTheTypedIdentity()
    {
        VRDCashAccountSetController *screen = openCashAccount(card("", "", ""));
        // The typed name, account and ID are kept with the shared countdown, not in the screen, so
        // they outlive it.
        screen->realNameField()->setText("王五");
        screen->alipayAccountField()->setText("wangwu@example.com");
        screen->idcardField()->setText("220101199001011234");
        requestCode(screen->captchaGetBtn());
        // Five ticks leave 55 seconds, which the reopened screen shows together with the typed
        // identity.
        for (int i = 0; i < 5; ++i)
            VRDSmsCountdown::cashAccountCountdown().tick();
        win->nav->popViewController(false);

        screen = openCashAccount(card("", "", ""));
        QCOMPARE(screen->realNameField()->text(), QString("王五"));
        QCOMPARE(screen->alipayAccountField()->text(), QString("wangwu@example.com"));
        QCOMPARE(screen->idcardField()->text(), QString("220101199001011234"));
        QVERIFY(!screen->captchaGetBtn()->isEnabled());
        QCOMPARE(screen->captchaGetBtn()->text(), QString("55"));
        QVERIFY(screen->submitBtn()->isEnabled());
    }
};

// Creates the application and runs the private slots of TestBindings in the order they are
// declared.
QTEST_MAIN(TestBindings)
#include "tst_bindings.moc"
