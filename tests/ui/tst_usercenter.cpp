/*
 * Drives the user-centre screen against a local development service, covering profile loading,
 * failed fetches, logout, message badges, avatar upload and picking, keyboard navigation and the
 * phone-binding gate. initTestCase starts the service once and adds two accounts. Before each
 * test, init resets the shared managers and builds a fresh Window. cleanup undoes this afterwards,
 * closing alerts and the HUD before the window goes. Each test logs in through loginAs, which
 * records personId and holds a service token, and most then call showAndWaitForProfile before
 * touching the screen.
 */
#include "AccountSettingController.h"
#include "ActionSheet.h"
#include "AppDelegate.h"
#include "AuthorizeInfo.h"
#include "BadgeCell.h"
#include "DevService.h"
#include "KeyWindow.h"
#include "NavigationController.h"
#include "NotificationCenter.h"
#include "Person.h"
#include "ProgressHUD.h"
#include "PushKit.h"
#include "SocialLoginKit.h"
#include "Storyboard.h"
#include "TestSupport.h"
#include "UserHome.h"
#include "VRDPhoneBindController.h"
#include "UserCenterViewController.h"
#include "VRDHelper.h"
#include "VRDImageCropController.h"
#include "VRDMessageManager.h"
#include "VRDUserManager.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QSignalSpy>
#include <QTest>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVBoxLayout>

#include <memory>

namespace {

// The tab's stack: the user centre as the root of a navigation stack in a phone-sized window.
struct Window
{
    Window()
    {
        window.resize(375, 667);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        // qobject_cast gives null if the storyboard object is not a UserCenterViewController, and
        // the tests dereference center directly, so the "User" storyboard must supply that
        // identifier with that type.
        center = qobject_cast<UserCenterViewController *>(
            Storyboard::instantiate("User", "UserCenterViewController"));
        nav = new NavigationController(center);
        // Adding nav to the layout reparents it to window, so resetting a Window destroys the
        // navigation stack with it.
        layout->addWidget(nav);
        KeyWindow::set(&window);
    }
    void show()
    {
        window.show();
        // Activation matters because several tests wait for the window to become active before
        // sending keys.
        window.activateWindow();
    }
    QWidget window;
    NavigationController *nav;
    UserCenterViewController *center;
};

// Looks only at alerts that are visible now and returns the first with a matching tag. A null
// result lets tests assert that an alert did not appear.
AlertView *alertTagged(int tag)
{
    for (AlertView *alert : AlertView::visibleAlerts()) {
        if (alert->tag() == tag)
            return alert;
    }
    return nullptr;
}

// Returns the first visible alert that is an ActionSheet, in visibleAlerts order, or null if none
// is shown.
ActionSheet *visibleSheet()
{
    for (AlertView *alert : AlertView::visibleAlerts()) {
        if (auto *sheet = qobject_cast<ActionSheet *>(alert))
            return sheet;
    }
    return nullptr;
}


} // namespace

class TestUserCenter : public QObject
{
    Q_OBJECT

    DevService service;
    // These are held by unique_ptr so that init and cleanup can build and drop them in a set order
    // around each test.
    std::unique_ptr<TestHome> home;
    std::unique_ptr<TestLogin> login;
    std::unique_ptr<Window> win;
    // The account's numeric id as decimal text, used for TestLogin and as the PushKit alias.
    QString personId;

    // Stores the account and holds a token the service accepts.
    void loginAs(const QString &account, bool social = false)
    {
        // The id is read as a number and turned back into text, so an id of 42 gives "42".
        personId = QString::number(service.accountValue(account, "id").toLongLong());
        login = std::make_unique<TestLogin>(personId);
        if (social) {
            // This dereferences the stored user, so TestLogin must already have made one current.
            // The copy is changed and then written back whole.
            VRDUserInfo user = *VRDUserManager::sharedManager().currentUser();
            user.thirdPartyLogin = true;
            user.thirdPartyType = 1; // WeChat
            // A failed QVERIFY here returns only from loginAs. The failure is still recorded, but
            // the calling test goes on.
            QVERIFY(VRDUserManager::sharedManager().setCurrentUser(user));
        }
        TestSupport::holdServiceToken(service, account);
    }

    // Shows the screen and waits for the first profile.
    void showAndWaitForProfile()
    {
        // QTRY_VERIFY polls until the first profile arrives or the default timeout runs out. Only
        // then is the screen expected to be enabled.
        win->show();
        QTRY_VERIFY(win->center->person());
        QVERIFY(win->center->isEnabled());
    }

private slots:
    void initTestCase()
    {
        // The service must be running before TestSupport is pointed at it. The registrations make
        // the screens reachable by navigation.
        QVERIFY(service.start());
        TestSupport::useService(service);
        registerUserCenterScreens();
        registerAccountSettingScreens();
        registerBindingScreens();
        // alice has a phone number and bob has none, which alipayRowNeedsBoundPhone relies on.
        QVERIFY(service.addAccount("alice", "s3cret pass", "13800138000"));
        QVERIFY(service.addAccount("bob", "bob pass 1"));
    }

    void init()
    {
        home = std::make_unique<TestHome>();
        VRDUserManager::resetShared();
        VRDMessageManager::resetShared();
        PushKit::shared().reset();
        service.clearRequests();
        service.clearSwitches();
        // The Window is built last so that its controller reads the freshly reset managers. The
        // badge test depends on the message store being read at construction.
        win = std::make_unique<Window>();
    }

    void cleanup()
    {
        // Restores the default picker, because a test's picker lambda captures that test's locals
        // by reference and must not outlive them.
        UserCenterViewController::setImagePicker({});
        // Open alerts are cancelled and the HUD hidden while the window still exists. After that,
        // the window goes before the login and authorisation state it shows.
        for (AlertView *alert : AlertView::visibleAlerts())
            alert->cancel();
        ProgressHUD::hide();
        win.reset();
        login.reset();
        AppDelegate::shared().setAuthorizeInfo(nullptr);
        VRDMessageManager::resetShared();
        home.reset();
    }

    void profileShownOnAppearanceAndAfterLogin()
    {
        loginAs("alice");
        showAndWaitForProfile();
        QCOMPARE(win->center->person()->userName(), QString("alice"));
        QCOMPARE(win->center->labelNickName()->text(), win->center->person()->nickName());
        // The label's tag is checked as a plain value.
        QCOMPARE(win->center->labelNickName()->property("tag").toInt(), 8888);
        QVERIFY(win->nav->isNavigationBarHidden());
        // Appearing fetches the profile exactly once.
        QCOMPARE(service.requestCount("api/person/get"), 1);

        // A login elsewhere fetches the profile again.
        NotificationCenter::defaultCenter().post("VRDUserDidLogin");
        // The count is polled because the refetch may finish after post returns.
        QTRY_COMPARE(service.requestCount("api/person/get"), 2);
    }

    void failedProfileFetch_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::newRow("refused token") << true;
        QTest::newRow("network failure") << false;
    }
    void failedProfileFetch()
    {
        QFETCH(bool, refused);
        loginAs("alice");
        showAndWaitForProfile();
        const std::shared_ptr<Person> before = win->center->person();

        // The refused case answers with an error body carrying code 401; the network case answers
        // with something that is not JSON.
        DevService::Switch broken;
        if (refused)
            broken.body = QByteArray(R"({"hasError": true, "errorCode": 401, "description": "token expired"})");
        else
            broken.notJson = true;
        service.setSwitch("api/person/get", broken);
        // Calling getPerson directly triggers a second fetch against the broken endpoint.
        win->center->getPerson();
        if (refused) {
            QTRY_VERIFY(alertTagged(UserCenterViewController::TagLoginAgain));
            QCOMPARE(alertTagged(UserCenterViewController::TagLoginAgain)->title(), QString("请重新登录"));
            // Logged out locally; the account stays stored for the next login.
            QVERIFY(!AppDelegate::shared().isLoggedIn());
            QVERIFY(VRDUserManager::sharedManager().currentUser());
        } else {
            QTRY_COMPARE(service.requestCount("api/person/get"), 2);
            QTRY_VERIFY(win->center->isEnabled());
            QVERIFY(!alertTagged(UserCenterViewController::TagLoginAgain));
            QVERIFY(AppDelegate::shared().isLoggedIn());
        }
        // In both cases the same shared_ptr is kept, so a failed fetch leaves the earlier profile
        // in place.
        QCOMPARE(win->center->person(), before);
    }

    void logout_data()
    {
        QTest::addColumn<bool>("social");
        QTest::addColumn<bool>("confirm");
        QTest::newRow("password account") << false << true;
        QTest::newRow("WeChat account") << true << true;
        // The cancelled row uses a password account, so it checks that declining changes nothing.
        QTest::newRow("cancelled") << false << false;
    }
    void logout()
    {
        QFETCH(bool, social);
        QFETCH(bool, confirm);
        loginAs("alice", social);
        SocialLoginKit::Answer granted;
        granted.state = SocialLoginKit::Success;
        granted.user.uid = "wx-1";
        // A queued success answer makes the next authorize succeed, so WeChat counts as authorised
        // before logout whatever the account type. The callback's result is ignored.
        SocialLoginKit::shared().enqueueAnswer(granted);
        SocialLoginKit::shared().authorize(SocialLoginKit::WeChat, [](auto, auto, auto) {});
        showAndWaitForProfile();
        QVERIFY(VRDMessageManager::sharedManager().saveAps(QJsonObject{{"alert", "hello"}}));
        // One stored message shows "1" on the messages row, cell(1, 1).
        QTRY_COMPARE(win->center->cell(1, 1)->badgeValue(), QString("1"));
        // The tags hold the phone number and the build version, and the alias is personId. Logout
        // should strip all but the build version.
        PushKit::shared().setTags({"13800138000", VRDHelper::buildVersion()}, personId);

        // Every earlier step has happened by the time the logout is announced.
        int posted = 0;
        // The observer checks the state at the moment the logout is posted. posted counts how many
        // times it fires.
        NotificationCenter::defaultCenter().addObserver(this, "VRDUserLogout", [&](const Notification &) {
            ++posted;
            QVERIFY(!AppDelegate::shared().isLoggedIn());
            QVERIFY(!VRDUserManager::sharedManager().currentUser());
            QCOMPARE(VRDMessageManager::sharedManager().allMessage()->size(), 0);
            QCOMPARE(win->center->tabBarItem().badgeValue, QString());
            QCOMPARE(PushKit::shared().tags(), QSet<QString>{VRDHelper::buildVersion()});
            QCOMPARE(PushKit::shared().alias(), QString(""));
        });
        // The guard removes the observer even if a failed check returns early, because the lambda
        // captures this test's locals by reference.
        auto stopObserving = qScopeGuard([this] { NotificationCenter::defaultCenter().removeObserver(this); });

        QTest::mouseClick(win->center->logoutButton(), Qt::LeftButton);
        AlertView *question = alertTagged(UserCenterViewController::TagLogout);
        QVERIFY(question);
        QCOMPARE(question->message(), QString("确定退出云穗集？"));
        // Button 1 confirms. The cancel index leaves everything as it was.
        question->pressButton(confirm ? 1 : question->cancelButtonIndex());

        QCOMPARE(posted, confirm ? 1 : 0);
        QCOMPARE(AppDelegate::shared().isLoggedIn(), !confirm);
        // Only a social account gives up the kit's authorisation.
        QCOMPARE(SocialLoginKit::shared().hasAuthorized(SocialLoginKit::WeChat), !(confirm && social));
        QCOMPARE(win->center->cell(1, 1)->badgeValue(), confirm ? QString() : QString("1"));
        // The authorisation is dropped on every row so the kit starts unauthorised in later tests.
        SocialLoginKit::shared().cancelAuthorize(SocialLoginKit::WeChat);
    }

    // The tab counts the messages that came before the user centre was first shown: those the
    // store held when it was made and those stored since.
    void badgeCountsMessagesBeforeFirstOpening()
    {
        // The default window goes first, so the two messages are stored before any controller
        // exists.
        win.reset();
        VRDMessageManager &store = VRDMessageManager::sharedManager();
        QVERIFY(store.saveAps(QJsonObject{{"alert", "one"}}));
        QVERIFY(store.saveAps(QJsonObject{{"alert", "two"}}));
        win = std::make_unique<Window>();
        // The view is not loaded yet, but the badge is already computed from the two stored
        // messages.
        QVERIFY(!win->center->isViewLoaded());
        QCOMPARE(win->center->tabBarItem().badgeValue, QString("2"));
        QVERIFY(store.saveAps(QJsonObject{{"alert", "three"}}));
        // A third message stored after construction raises the badge to 3. The navigation
        // controller's tab item mirrors it.
        QTRY_COMPARE(win->center->tabBarItem().badgeValue, QString("3"));
        QCOMPARE(win->nav->tabBarItem().badgeValue, QString("3"));

        loginAs("alice");
        showAndWaitForProfile();
        // Once loaded, the messages row shows the same count of 3.
        QCOMPARE(win->center->cell(1, 1)->badgeValue(), QString("3"));
    }

    void badgeFollowsUnreadCount_data()
    {
        QTest::addColumn<QVariantMap>("userInfo");
        QTest::addColumn<QString>("badge");
        QTest::newRow("3") << QVariantMap{{"count", 3}} << "3";
        // A zero count and a missing count both clear the badge to an empty string.
        QTest::newRow("0") << QVariantMap{{"count", 0}} << "";
        QTest::newRow("missing") << QVariantMap{} << "";
    }
    void badgeFollowsUnreadCount()
    {
        QFETCH(QVariantMap, userInfo);
        QFETCH(QString, badge);
        loginAs("alice");
        showAndWaitForProfile();
        // Setting 7 first means each row's expected value differs from the starting one. An empty
        // badge in the "0" and "missing" rows therefore proves a change.
        NotificationCenter::defaultCenter().post("VRDNoReadChangeNotification", {{"count", 7}});
        QTRY_COMPARE(win->center->tabBarItem().badgeValue, QString("7"));
        // Posted from another thread, as the push handler does.
        std::thread([&] { NotificationCenter::defaultCenter().post("VRDNoReadChangeNotification", userInfo); }).join();
        QTRY_COMPARE(win->center->tabBarItem().badgeValue, badge);
        QCOMPARE(win->nav->tabBarItem().badgeValue, badge);
        QCOMPARE(win->center->cell(1, 1)->badgeValue(), badge);
        // Only the messages row carries the count; cell(0, 1) stays empty.
        QCOMPARE(win->center->cell(0, 1)->badgeValue(), QString());
    }

    void avatarUpload()
    {
        loginAs("alice");
        showAndWaitForProfile();
        QImage picked(400, 300, QImage::Format_RGB32);
        picked.fill(Qt::darkCyan);
        int pickerCalls = 0;
        // The stub picker hands back the 400x300 image at once and checks that the album was the
        // requested source.
        UserCenterViewController::setImagePicker([&](ViewController *, UserCenterViewController::PickerSource source,
                                                     std::function<void(const QImage &)> done) {
            ++pickerCalls;
            QCOMPARE(source, UserCenterViewController::PhotoLibrary);
            done(picked);
        });
        QTest::mouseClick(win->center->findChild<QPushButton *>("avatarButton"), Qt::LeftButton);
        ActionSheet *sheet = visibleSheet();
        QVERIFY(sheet);
        // The album choice is the sheet's destructive button.
        QCOMPARE(sheet->buttonTitleAtIndex(sheet->destructiveButtonIndex()), QString("相册"));
        sheet->pressButton(sheet->destructiveButtonIndex());
        QTRY_VERIFY(qobject_cast<VRDImageCropController *>(win->nav->topViewController()));
        QCOMPARE(pickerCalls, 1);
        auto *crop = qobject_cast<VRDImageCropController *>(win->nav->topViewController());
        QCOMPARE(crop->image().size(), picked.size());
        // Finishing the crop starts the upload, and the test then waits until the controller holds
        // the modified avatar.
        crop->doneCrop();

        QTRY_VERIFY(!win->center->modifyedAvatar().isNull());
        const DevService::ReceivedRequest upload = service.lastRequest("api/user/saveAvatar");
        const QJsonObject body = QJsonDocument::fromJson(upload.body).object();
        QCOMPARE(body.value("account").toString(), QString("alice"));
        // With AbortOnBase64DecodingErrors, the result is false on malformed base64, which the
        // next check catches before dereferencing.
        const auto jpeg = QByteArray::fromBase64Encoding(body.value("avatar").toString().toLatin1(),
                                                         QByteArray::AbortOnBase64DecodingErrors);
        QVERIFY(jpeg);
        // FF D8 is the JPEG start-of-image marker, so the upload is JPEG even though the picked
        // image was not.
        QVERIFY((*jpeg).startsWith("\xFF\xD8"));
        QVERIFY(!QImage::fromData(*jpeg, "JPEG").isNull());
        QVERIFY(!service.accountValue("alice", "avatar").toString().isEmpty());
    }

    // "相册" opens the picture picker fitted to the window, as a task's photos do: the filter
    // by its Chinese name, the folder by its own name rather than its whole path; the picture
    // typed in goes to the crop.
    void avatarAlbumOpensTheFittedPicker()
    {
        loginAs("alice");
        UserHome userHome;
        // A single PNG is placed in the Pictures folder under the test's home path, so the dialog
        // has a known file to type.
        const QString pictures = userHome.path() + "/Pictures";
        QImage face(64, 48, QImage::Format_RGB32);
        face.fill(Qt::darkCyan);
        QVERIFY(QDir().mkpath(pictures));
        QVERIFY(face.save(pictures + "/face.png"));
        showAndWaitForProfile();
        QVERIFY(QTest::qWaitForWindowActive(&win->window));

        QSize size;
        QString title, shownFilter;
        QStringList filters;
        // The dialog is reached only through activeModalWidget while it runs, so a 20 ms timer
        // checks for it and drives it from inside the event loop.
        QTimer poll;
        connect(&poll, &QTimer::timeout, &poll, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            // Checking for an active window waits until the dialog can take focus and typed keys.
            if (!dialog || !dialog->isActiveWindow())
                return;
            poll.stop();
            size = dialog->frameGeometry().size();
            title = dialog->windowTitle();
            filters = dialog->nameFilters();
            if (auto *types = dialog->findChild<QComboBox *>("fileTypeCombo"))
                shownFilter = types->currentText();
            QTest::keyClicks(QApplication::focusWidget(), "face.png");
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            // If typing the name does not close the dialog within 5 seconds, rejecting it keeps
            // the test from hanging.
            if (!QTest::qWaitFor([dialog] { return !dialog->isVisible(); }, 5000))
                dialog->reject();
        });
        poll.start(20);
        win->center->findChild<QPushButton *>("avatarButton")->click();
        ActionSheet *sheet = visibleSheet();
        QVERIFY(sheet);
        sheet->pressButton(sheet->destructiveButtonIndex()); // "相册"
        // The long timeout allows for the real file dialog opening and closing.
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<VRDImageCropController *>(win->nav->topViewController()), 30000);
        QCOMPARE(qobject_cast<VRDImageCropController *>(win->nav->topViewController())->image().size(), face.size());
        // The dialog's frame must fit within the window's frame in both width and height.
        QVERIFY2(size.width() <= win->window.frameGeometry().width(), qPrintable(QString::number(size.width())));
        QVERIFY(size.height() <= win->window.frameGeometry().height());
        QCOMPARE(title, QString("Pictures"));
        QCOMPARE(filters.size(), 1);
        // There is exactly one filter, named "图片" and listing at least *.png.
        QVERIFY2(filters.first().startsWith("图片 (") && filters.first().contains("*.png"), qPrintable(filters.first()));
        QCOMPARE(shownFilter, QString("图片"));
    }

    void socialAccountAvatarOpensPersonalInformation()
    {
        loginAs("alice", true);
        showAndWaitForProfile();
        // For a social account, the avatar action pushes the account settings screen with the same
        // person instead of showing the sheet.
        win->center->goAvatarModify();
        QVERIFY(!visibleSheet());
        auto *info = qobject_cast<AccountSettingController *>(win->nav->topViewController());
        QVERIFY(info);
        QCOMPARE(info->person(), win->center->person());
        QVERIFY(info->hidesBottomBarWhenPushed());
    }

    // Back on the profile screen, which loads each time it shows, the keys are on the row the
    // worker left, not on the first row.
    void backReturnsToTheRowLeft_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("byEscape");
        QTest::newRow("绑定手机号, Escape") << 0 << true;
        // Row 0 of section 1 is left with Escape, and row 1 with the back button.
        QTest::newRow("我的消息, back button") << 1 << false;
    }
    void backReturnsToTheRowLeft()
    {
        QFETCH(int, row);
        QFETCH(bool, byEscape);
        loginAs("alice");
        showAndWaitForProfile();
        QVERIFY(QTest::qWaitForWindowActive(&win->window));
        BadgeCell *cell = win->center->cell(1, row);
        cell->setFocus(Qt::TabFocusReason);
        QTest::keyClick(cell, Qt::Key_Return);
        // Return on the focused cell opens its screen, giving a stack of two.
        QCOMPARE(win->nav->viewControllers().size(), 2);
        if (byEscape)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        else
            QTest::mouseClick(win->nav->backButton(), Qt::LeftButton);
        QCOMPARE(win->nav->topViewController(), win->center);
        QTRY_VERIFY(win->center->isEnabled());
        // Focus must come back to the same cell after the profile reloads.
        QTRY_COMPARE(QApplication::focusWidget(), cell);
        QTest::qWait(100); // nothing moves it after the profile
        QCOMPARE(QApplication::focusWidget(), cell);
    }

    // Tab goes from the header down the rows to 退出登录, with no stop that shows nothing;
    // Up and Down move between the rows.
    void keysWalkTheScreenTopDown()
    {
        loginAs("alice");
        showAndWaitForProfile();
        QVERIFY(QTest::qWaitForWindowActive(&win->window));
        auto *avatar = win->center->findChild<QPushButton *>("avatarButton");
        auto *modify = win->center->findChild<QPushButton *>("modifyButton");
        QVERIFY(avatar && modify);
        // Starting from the avatar, seven Tab presses should visit every stop once and wrap back
        // to the avatar.
        const QList<QWidget *> expected{modify,
                                        win->center->cell(0, 0),
                                        win->center->cell(0, 1),
                                        win->center->cell(1, 0),
                                        win->center->cell(1, 1),
                                        win->center->logoutButton(),
                                        avatar};
        avatar->setFocus(Qt::TabFocusReason);
        QList<QWidget *> stops;
        for (int i = 0; i < expected.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            stops << QApplication::focusWidget();
        }
        QCOMPARE(stops, expected);

        win->center->cell(0, 0)->setFocus(Qt::TabFocusReason);
        // Rows are numbered 0 to 3 across both sections: row / 2 is the section and row % 2 the
        // row within it, so 3 means cell(1, 1). Down on the last row and Up on the first stay put.
        for (const auto &[key, row] : QList<QPair<Qt::Key, int>>{{Qt::Key_Down, 1}, {Qt::Key_Down, 2}, {Qt::Key_Down, 3},
                                                                  {Qt::Key_Down, 3}, {Qt::Key_Up, 2}, {Qt::Key_Up, 1},
                                                                  {Qt::Key_Up, 0}, {Qt::Key_Up, 0}}) {
            QTest::keyClick(QApplication::focusWidget(), key);
            QCOMPARE(QApplication::focusWidget(), win->center->cell(row / 2, row % 2));
        }
        // Arrow keys only move focus and open nothing.
        QCOMPARE(win->nav->viewControllers().size(), 1); // nothing opened
    }

    void alipayRowNeedsBoundPhone()
    {
        loginAs("bob"); // no phone
        showAndWaitForProfile();
        // Row (0, 0) needs a bound phone, so for bob it shows an alert instead of navigating.
        win->center->didSelectRow(0, 0);
        AlertView *alert = alertTagged(UserCenterViewController::TagBindPhoneFirst);
        QVERIFY(alert);
        QCOMPARE(alert->title(), QString("请先绑定手机号"));
        QCOMPARE(win->nav->viewControllers().size(), 1);
        // Button 0 opens the binding screen for the current person.
        alert->pressButton(0);
        auto *bind = qobject_cast<VRDPhoneBindController *>(win->nav->topViewController());
        QVERIFY(bind);
        QCOMPARE(bind->person(), win->center->person());

        // The balance screen is not registered here: nothing happens.
        win->nav->popToRootViewController(false);
        // Row (0, 1) leads to the unregistered balance screen, so the stack stays at its root.
        win->center->didSelectRow(0, 1);
        QCOMPARE(win->nav->viewControllers().size(), 1);
    }
};

QTEST_MAIN(TestUserCenter)
#include "tst_usercenter.moc"
