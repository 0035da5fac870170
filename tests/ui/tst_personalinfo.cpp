/*
 * Tests the account settings screen against a local development service: nickname, password and
 * city edits, the city picker's section index, and which sections show. Before each test, init
 * rebuilds the home, logs in as "carol" with the service's token, clears recorded requests and
 * switches, and fetches a Person from the service. It then shows a window whose navigation
 * controller holds a root with a label tagged 8888, with the settings screen pushed on top.
 * Cleanup undoes this in reverse. Tests judge results by the service's recorded requests and
 * account values, the Person shared with the screen, and shownMessage.
 */
#include "AccountSettingController.h"
#include "AlertView.h"
#include "AppDelegate.h"
#include "AuthorizeInfo.h"
#include "DevService.h"
#include "KeyWindow.h"
#include "NavigationController.h"
#include "Person.h"
#include "ProgressHUD.h"
#include "SectionIndexView.h"
#include "Storyboard.h"
#include "TestSupport.h"
#include "Toast.h"
#include "VRDCityPickerController.h"
#include "VRDInterface.h"
#include "VRDNicknameModifyController.h"
#include "VRDParser.h"
#include "VRDPasswordModifyController.h"
#include "VRDUserManager.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <memory>

namespace {

// What the worker was last told: a toast's or an alert's text.
QString shownMessage()
{
    // Toasts are checked first, so when a toast and an alert are both up the toast's text is
    // returned; with neither, the empty QString matches the accepting rows' empty refusal.
    const QList<Toast *> toasts = Toast::visibleToasts();
    if (!toasts.isEmpty())
        return toasts.constLast()->text();
    const QList<AlertView *> alerts = AlertView::visibleAlerts();
    return alerts.isEmpty() ? QString() : alerts.constLast()->message();
}

// Toasts are deleted but alerts are cancelled; run from cleanup so no message from one test is
// read by shownMessage in the next.
void dismissMessages()
{
    for (Toast *toast : Toast::visibleToasts())
        delete toast;
    for (AlertView *alert : AlertView::visibleAlerts())
        alert->cancel();
}

} // namespace

class TestPersonalInfo : public QObject
{
    Q_OBJECT

    DevService service;
    // Held by unique_ptr so init can rebuild them per test and cleanup can reset them in a set
    // order: login first, then the authorize info, then home.
    std::unique_ptr<TestHome> home;
    std::unique_ptr<TestLogin> login;
    // The raw pointers here are reassigned in every init, after cleanup has deleted window and the
    // navigation tree under it.
    QWidget *window = nullptr;
    NavigationController *nav = nullptr;
    QLabel *headerName = nullptr; // the user centre's nickname label
    AccountSettingController *info = nullptr;
    // Shared with the screen through setPerson; the nickname editor holds the same pointer, so
    // saved edits show up here without a new fetch.
    std::shared_ptr<Person> person;

    // A body that does not parse as a JSON object gives an empty object, so the value() read after
    // it comes back undefined and its comparison fails.
    QJsonObject lastBody(const QString &path) const
    {
        return QJsonDocument::fromJson(service.lastRequest(path).body).object();
    }

    // Clicks the screen's row for the segue and returns the new top controller cast to Editor;
    // null when nothing of that type was pushed, which callers check.
    template<typename Editor>
    Editor *openEditor(const QString &segue)
    {
        QTest::mouseClick(info->row(segue), Qt::LeftButton);
        return qobject_cast<Editor *>(nav->topViewController());
    }

private slots:
    void initTestCase()
    {
        // The service must be running before the client is pointed at it; carol is added once for
        // the run, so the password test restores "old pass 1" after each change.
        QVERIFY(service.start());
        TestSupport::useService(service);
        registerAccountSettingScreens();
        QVERIFY(service.addAccount("carol", "old pass 1"));
    }

    void init()
    {
        home = std::make_unique<TestHome>();
        // The login is keyed by carol's numeric id from the service, written as a decimal string.
        login = std::make_unique<TestLogin>(QString::number(service.accountValue("carol", "id").toLongLong()));
        TestSupport::holdServiceToken(service, "carol");
        service.clearRequests();
        service.clearSwitches();
        // Fetched after the token is held, so the request is made as carol; a failed fetch stops
        // the test here.
        person = VRDParser::parserPerson(VRDInterface().personGet());
        QVERIFY(!person->hasError());

        // A stand-in user centre at the root with the tagged nickname label, then the screen.
        window = new QWidget;
        // Phone-sized, 375 by 667.
        window->resize(375, 667);
        auto *root = new ViewController;
        headerName = new QLabel(root);
        // The settings screen is expected to find the user centre's label by this tag; the
        // nickname test checks that the label follows a saved name.
        headerName->setProperty("tag", 8888);
        nav = new NavigationController(root, window);
        (new QVBoxLayout(window))->addWidget(nav);
        KeyWindow::set(window);
        window->show();
        info = qobject_cast<AccountSettingController *>(
            Storyboard::instantiate("AccountSetting", "AccountSettingController"));
        info->setPerson(person);
        // Pushed without animation so topViewController is info as soon as init returns.
        nav->pushViewController(info, false);
    }

    void cleanup()
    {
        dismissMessages();
        ProgressHUD::hide();
        delete window;
        login.reset();
        // Cleared after the login is reset so the next init starts with no authorize info.
        AppDelegate::shared().setAuthorizeInfo(nullptr);
        home.reset();
    }

    void nickname_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("refusal");
        // Lengths count characters, not bytes: ten CJK characters plus "abc" is 13 and refused,
        // plus "ab" is 12 and accepted. An empty refusal marks a row that should save.
        QTest::newRow("empty") << "" << "请输入昵称";
        QTest::newRow("13 characters") << "一二三四五六七八九十abc" << "昵称过长";
        QTest::newRow("inner blank") << "a b" << "请不要包含空格";
        QTest::newRow("12 characters") << "一二三四五六七八九十ab" << "";
    }
    void nickname()
    {
        QFETCH(QString, typed);
        QFETCH(QString, refusal);
        auto *editor = openEditor<VRDNicknameModifyController>("NicknameModifySegue");
        QVERIFY(editor);
        QCOMPARE(editor->personSaveInfo(), person);
        // setText bypasses the typing limit, so empty, over-long and blank-containing names reach
        // the button's own checks.
        editor->nicknameField()->setText(typed); // as pasted
        QTest::mouseClick(editor->modifyBtn(), Qt::LeftButton);
        // A refused name sends no request and leaves the editor on top.
        if (!refusal.isEmpty()) {
            QCOMPARE(shownMessage(), refusal);
            QCOMPARE(service.requestCount("api/person/savePerson"), 0);
            QCOMPARE(nav->topViewController(), editor);
            return;
        }
        // The save is asynchronous, so QTRY waits for the pop; after it the request body, the
        // service's record, the Person, the header label and the screen's label must all carry the
        // typed name.
        QTRY_COMPARE(nav->topViewController(), info);
        QCOMPARE(lastBody("api/person/savePerson").value("nickName").toString(), typed);
        QCOMPARE(service.accountValue("carol", "nickName").toString(), typed);
        QCOMPARE(person->nickName(), typed);
        QCOMPARE(headerName->text(), typed);
        QCOMPARE(info->nicknameLabel()->text(), typed);
    }

    void refusedNicknameKeepsTheOldOne()
    {
        const QString old = person->nickName();
        DevService::Switch refuse;
        // The service answers the save with hasError set; its description is what the user should
        // be shown.
        refuse.body = QByteArray(R"({"hasError": true, "errorCode": 1, "description": "昵称已被使用"})");
        service.setSwitch("api/person/savePerson", refuse);
        auto *editor = openEditor<VRDNicknameModifyController>("NicknameModifySegue");
        editor->nicknameField()->setText("taken");
        QTest::mouseClick(editor->modifyBtn(), Qt::LeftButton);
        QTRY_COMPARE(shownMessage(), QString("昵称已被使用"));
        QCOMPARE(person->nickName(), old);
        QCOMPARE(nav->topViewController(), editor);
    }

    void typingStopsAtTwelveCharacters()
    {
        auto *editor = openEditor<VRDNicknameModifyController>("NicknameModifySegue");
        editor->nicknameField()->setFocus();
        // Thirteen key presses, "a" to "m"; the field keeps the first twelve.
        QTest::keyClicks(editor->nicknameField(), "abcdefghijklm");
        QCOMPARE(editor->nicknameField()->text(), QString("abcdefghijkl"));
    }

    void password_data()
    {
        QTest::addColumn<QString>("old");
        QTest::addColumn<QString>("fresh");
        QTest::addColumn<QString>("repeated");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("changed");
        // Rows follow the checks in order: missing old password, new password too short at 5
        // characters, mismatched repeat, then the service refusing a wrong old password. Only the
        // last row changes anything.
        QTest::newRow("no old password") << "" << "newpass" << "newpass" << "请输入原始密码" << false;
        QTest::newRow("5 characters") << "old pass 1" << "abcde" << "abcde" << "请输入新密码" << false;
        QTest::newRow("differ") << "old pass 1" << "abcdef" << "abcdeg" << "两次密码输入不同" << false;
        QTest::newRow("wrong old password") << "nope" << "abcdef" << "abcdef" << "原密码错误" << false;
        QTest::newRow("changed") << "old pass 1" << "abcdef" << "abcdef" << "" << true;
    }
    void password()
    {
        QFETCH(QString, old);
        QFETCH(QString, fresh);
        QFETCH(QString, repeated);
        QFETCH(QString, shown);
        QFETCH(bool, changed);
        auto *editor = openEditor<VRDPasswordModifyController>("PasswordModifySegue");
        QVERIFY(editor);
        QCOMPARE(editor->userName(), QString("carol"));
        editor->originPasswdField()->setText(old);
        editor->modifiedPasswdField()->setText(fresh);
        editor->repeatedPasswdField()->setText(repeated);
        QTest::mouseClick(editor->modifyBtn(), Qt::LeftButton);
        if (changed) {
            QTRY_COMPARE(nav->topViewController(), info);
        } else {
            QTRY_COMPARE(shownMessage(), shown);
            QCOMPARE(nav->topViewController(), editor);
        }
        // The service now takes exactly the password it should.
        const QString works = changed ? fresh : "old pass 1";
        // An empty error means the service accepted carol with this password, proving it changed
        // exactly when the row expected.
        QVERIFY(AuthorizeInfo::initWithString(VRDInterface().getAuthorize("carol", works))->error.isEmpty());
        if (changed) {
            const QJsonObject body = lastBody("api/account/change");
            QCOMPARE(body.value("account").toString(), QString("carol"));
            // Back to the old one for the next rows.
            QVERIFY(!VRDInterface().changeAccount("carol", fresh, "old pass 1").hasError());
        }
    }

    void passwordFieldsRefuseATypedBlank()
    {
        auto *editor = openEditor<VRDPasswordModifyController>("PasswordModifySegue");
        editor->originPasswdField()->setFocus();
        // The typed space is dropped, so "ab c" becomes "abc".
        QTest::keyClicks(editor->originPasswdField(), "ab c");
        QCOMPARE(editor->originPasswdField()->text(), QString("abc"));
    }

    void city()
    {
        auto *picker = openEditor<VRDCityPickerController>("CityChooseSegue");
        QVERIFY(picker);
        // The first key is the hot section, and Beijing comes first in it.
        QCOMPARE(picker->keys().first(), QString("热"));
        QCOMPARE(picker->matchedDict().value("热").first(), QString("北京市"));

        // A text no city contains leaves every section, all empty; cancel shows them all again.
        picker->searchTextDidChange("不存在");
        // A search with no match keeps one header per key, each with no children.
        QCOMPARE(picker->tableView()->topLevelItemCount(), picker->keys().size());
        for (int i = 0; i < picker->tableView()->topLevelItemCount(); ++i)
            QCOMPARE(picker->tableView()->topLevelItem(i)->childCount(), 0);
        picker->searchTextDidChange("长");
        QCOMPARE(picker->matchedDict().value("C"), (QStringList{"长沙市", "长春市"}));
        picker->searchBarCancelButtonClicked();
        // Cancelling the search restores the full dictionary.
        QCOMPARE(picker->matchedDict(), picker->cityDict());

        // Section 0 is the hot section, since it comes first in keys.
        const int hot = 0;
        picker->didSelectRow(hot, picker->arrayHotCity().indexOf("上海市"));
        QTRY_COMPARE(service.accountValue("carol", "location").toString(), QString("上海市"));
        QCOMPARE(person->location(), QString("上海市"));
        QTRY_COMPARE(nav->topViewController(), info);
        QCOMPARE(info->cityLabel()->text(), QString("上海市"));

        // The city already set sends nothing.
        service.clearRequests();
        // Choosing the city already set must send nothing; the short wait gives any asynchronous
        // request time to be recorded.
        info->cityPickerFinishWithCity("上海市");
        QTest::qWait(50);
        QCOMPARE(service.requestCount("api/person/savePerson"), 0);

        // A refusal puts the old city back.
        DevService::Switch refuse;
        refuse.body = QByteArray(R"({"hasError": true, "errorCode": 1, "description": "保存失败"})");
        service.setSwitch("api/person/savePerson", refuse);
        // After this refusal the Person keeps Shanghai.
        info->cityPickerFinishWithCity("北京市");
        QTRY_COMPARE(shownMessage(), QString("保存失败"));
        QCOMPARE(person->location(), QString("上海市"));
    }

    // The section index down the right edge: a tap on a key brings its section to the top,
    // a drag follows the finger.
    void cityIndexJumpsToItsSection()
    {
        auto *picker = openEditor<VRDCityPickerController>("CityChooseSegue");
        QVERIFY(picker);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        SectionIndexView *index = picker->sectionIndexView();
        QTreeWidget *table = picker->tableView();
        QVERIFY(index && index->isVisible());
        QCOMPARE(index->titles(), picker->keys());
        // On the right, beside the list, each key readable.
        const QRect indexRect(index->mapTo(picker, QPoint(0, 0)), index->size());
        const QRect tableRect(table->mapTo(picker, QPoint(0, 0)), table->size());
        // The index may overlap the table only within the last index-width of the table's right
        // side.
        QVERIFY(indexRect.left() >= tableRect.right() - index->width());
        // The index's right edge is within 2 pixels of the picker's right edge.
        QVERIFY(picker->width() - indexRect.right() <= 2);
        QVERIFY(indexRect.top() >= tableRect.top() && indexRect.bottom() <= tableRect.bottom());
        for (int i = 0; i < index->titles().size(); ++i) {
            QVERIFY(index->titleRect(i).height() >= index->fontMetrics().height());
            QVERIFY(index->titleRect(i).width() >= index->fontMetrics().horizontalAdvance(index->titles().at(i)));
            QVERIFY(index->rect().contains(index->titleRect(i)));
        }

        // The y of a section header in the table's viewport; 0 means the section is at the top.
        auto headerTop = [table, picker](const QString &key) {
            return table->visualItemRect(table->topLevelItem(int(picker->keys().indexOf(key)))).top();
        };
        auto tap = [index, picker](const QString &key) {
            QTest::mouseClick(index, Qt::LeftButton, {}, index->titleRect(int(picker->keys().indexOf(key))).center());
        };
        QCOMPARE(headerTop("热"), 0);
        tap("B");
        QTRY_COMPARE(headerTop("B"), 0);
        // "W" is near the end, where the list may not scroll far enough to bring it to the top, so
        // only visibility is required.
        tap("W");
        QTRY_VERIFY(table->viewport()->rect().contains(
            table->visualItemRect(table->topLevelItem(int(picker->keys().indexOf("W"))))));
        tap("热");
        QTRY_COMPARE(headerTop("热"), 0);

        // Pressing on "热" and dragging down to "B" follows the finger.
        QTest::mousePress(index, Qt::LeftButton, {}, index->titleRect(0).center());
        QCOMPARE(headerTop("热"), 0);
        const QPointF below(index->titleRect(1).center());
        // Built by hand so that the move reports LeftButton as held, as a drag does.
        QMouseEvent move(QEvent::MouseMove, below, index->mapToGlobal(below), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(index, &move);
        QTest::mouseRelease(index, Qt::LeftButton, {}, below.toPoint());
        QTRY_COMPARE(headerTop("B"), 0);
    }

    void sectionsAndAlipayGate()
    {
        // Three sections for an account that signs in with a password, the password row among
        // them.
        QCOMPARE(info->numberOfSections(), 3);
        QVERIFY(info->row("PasswordModifySegue"));
        // No bound phone: the Alipay row refuses to open.
        QTest::mouseClick(info->row("CashAccountModifySegue"), Qt::LeftButton);
        QCOMPARE(AlertView::visibleAlerts().size(), 1);
        QCOMPARE(AlertView::visibleAlerts().first()->title(), QString("请先绑定手机号"));
        QCOMPARE(nav->topViewController(), info);

        // A copy of the current user marked as a third-party login; only a controller created
        // after this change is checked, with two sections and no password row.
        VRDUserInfo social = *VRDUserManager::sharedManager().currentUser();
        social.thirdPartyLogin = true;
        QVERIFY(VRDUserManager::sharedManager().setCurrentUser(social));
        auto *other = new AccountSettingController;
        other->setPerson(person);
        nav->pushViewController(other, false);
        QCOMPARE(other->numberOfSections(), 2);
        QVERIFY(!other->row("PasswordModifySegue"));
    }
};

// Creates the application and runs each private slot, with init and cleanup around every test.
QTEST_MAIN(TestPersonalInfo)
#include "tst_personalinfo.moc"
