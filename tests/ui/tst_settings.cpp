/*
 * Tests the settings screen and the feedback form. Each test gets a fresh TestHome from init, and
 * cleanup takes things down in a set order: open alerts, the HUD, the window, the service, the
 * host variables, then the home, and finally the deferred deletions. Settings tests either call
 * the table's selection handler directly or show the screen in an active window and drive it with
 * keys. Feedback tests open the form through openFeedback, which starts a DevService and points
 * the client at it. Requests are then checked through lastRequest, and analytics through the kit's
 * log file.
 */
#include "AlertView.h"
#include "AnalyticsKit.h"
#include "AppConfig.h"
#include "ImageCache.h"
#include "NavigationController.h"
#include "NotificationCenter.h"
#include "Paths.h"
#include "ProgressHUD.h"
#include "TestSupport.h"
#include "Toast.h"
#include "VRDFeedbackController.h"
#include "VRDHelper.h"
#include "UiTestSupport.h"
#include "VRDBusinessHelper.h"
#include "VRDSetViewController.h"

#include "DevService.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <atomic>
#include <memory>

namespace {

// Creates an empty file at path, making its parent folders first; opening WriteOnly truncates a
// file that is already there. A failed open ends the whole run with qFatal, not just the current
// test.
void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write a fixture file");
}

// Returns the one visible alert, or null when there is none or more than one, so a stray extra
// alert fails the caller's QVERIFY.
AlertView *onlyAlert()
{
    const QList<AlertView *> alerts = AlertView::visibleAlerts();
    return alerts.size() == 1 ? alerts.constFirst() : nullptr;
}

// The analytics events of that name, as recorded.
QList<QJsonObject> events(const QString &name)
{
    QList<QJsonObject> found;
    QFile file(AnalyticsKit::shared().logPath());
    if (!file.open(QIODevice::ReadOnly))
        return found;
    // The log holds one JSON object per line; a blank or unparsable line becomes an empty object
    // whose "event" is empty, so it never matches a name. A missing log gives an empty list.
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QJsonObject entry = QJsonDocument::fromJson(line).object();
        if (entry.value("event").toString() == name)
            found.append(entry);
    }
    return found;
}

QJsonObject lastFeedbackBody(const DevService &service)
{
    // When no feedback request has arrived, the body is empty and parses to an empty object, so
    // later value lookups yield empty strings rather than failing here.
    return QJsonDocument::fromJson(service.lastRequest("api/utils/feedback").body).object();
}

} // namespace

// QtTest runs each private slot as a test function, with init before and cleanup after each one; a
// slot ending in _data supplies the rows for the slot of the same name.
class tst_Settings : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void gprsSwitchPersists();
    void clearUploadedFilesAsksFirst();
    void clearUploadedFilesLeavesTheWindowFree();
    void clearUploadedFilesStops();
    void clearUploadedFilesThroughLinkedDocuments_data();
    void clearUploadedFilesThroughLinkedDocuments();
    void clearCacheAsksFirst();

    void feedbackSentThenCloses();
    void feedbackRefusedStaysOpen();
    void feedbackBlankAdviceNotSent_data();
    void feedbackBlankAdviceNotSent();
    void feedbackInputLimits();
    void returnInTheContactSendsTheFeedback();
    void feedbackCutKeepsWholeCharacters_data();
    void feedbackCutKeepsWholeCharacters();

private:
    // A feedback form pushed on a navigation stack in a window.
    VRDFeedbackController *openFeedback();
    // The settings as the root of a navigation stack in an active window; null when the window
    // did not become active.
    VRDSetViewController *openSettings();

    // Rebuilt by init for every test, so each test sees its own documents, defaults and analytics
    // log.
    std::unique_ptr<TestHome> m_home;
    // Set only by openFeedback. cleanup resets it after m_nav, so the form is destroyed before the
    // server it talks to.
    std::unique_ptr<DevService> m_service;
    // Owns the window of the current test; it is replaced on each open and reset in cleanup.
    std::unique_ptr<NavigationController> m_nav;
};

VRDSetViewController *tst_Settings::openSettings()
{
    // The window size is fixed at 375x667, and the tests that find rows by index or compare
    // geometry rely on it. The result is null when the window does not become active in time, and
    // every caller checks this with QVERIFY.
    auto *screen = new VRDSetViewController;
    m_nav = std::make_unique<NavigationController>(screen);
    m_nav->resize(375, 667);
    m_nav->show();
    m_nav->activateWindow();
    return QTest::qWaitForWindowActive(m_nav.get()) ? screen : nullptr;
}

void tst_Settings::init()
{
    m_home = std::make_unique<TestHome>();
}

void tst_Settings::cleanup()
{
    // Alerts left open by a failed test are cancelled so that the next test's onlyAlert starts
    // from none.
    for (AlertView *alert : AlertView::visibleAlerts())
        alert->cancel();
    ProgressHUD::hide();
    m_nav.reset();
    m_service.reset();
    // Unsets the four host variables so that no host set during this test reaches the next one.
    for (const char *name : {"YSJ_HOSTS_AUTH", "YSJ_HOSTS_API", "YSJ_HOSTS_WEB", "YSJ_HOSTS_FORM"})
        qunsetenv(name);
    m_home.reset();
    // Objects queued with deleteLater are destroyed now, after their home is gone and before the
    // next init builds a new one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void tst_Settings::gprsSwitchPersists()
{
    {
        // This first screen lives in an inner scope and is destroyed before the second one reads
        // the stored value back from the user defaults.
        VRDSetViewController screen;
        screen.loadViewIfNeeded();
        // A fresh installation waits for Wi-Fi.
        QVERIFY(!screen.gprsSwitch()->isChecked());
        // A click toggles the switch and writes the key at once; no save step is needed.
        screen.gprsSwitch()->click();
        QVERIFY(VRDHelper::userDefaultsBoolValueForKey("AllowUploadUseGPRS"));
    }
    // As the next launch reads it.
    VRDSetViewController again;
    again.loadViewIfNeeded();
    QVERIFY(again.gprsSwitch()->isChecked());
    again.gprsSwitch()->click();
    QVERIFY(!VRDHelper::userDefaultsBoolValueForKey("AllowUploadUseGPRS"));
}

void tst_Settings::clearUploadedFilesAsksFirst()
{
    // Two uploaded files at different depths, and one plain .wav that must survive the clear
    // because it lacks the .uploaded suffix.
    const QString documents = Paths::documents();
    touch(documents + "/71/1001_71_1.wav.uploaded");
    touch(documents + "/72/sub/1001_72_1.jpg.uploaded");
    touch(documents + "/72/1001_72_2.wav");
    // Counts the task-list refresh notifications; one clear must post exactly one, not one per
    // file or folder.
    std::atomic<int> posts{0};
    NotificationCenter::defaultCenter().addObserver(this, "VRDNeedRegetMyTaskList",
                                                    [&posts](const Notification &) { ++posts; });

    VRDSetViewController screen;
    screen.loadViewIfNeeded();
    // Row (1, 0) opens the confirmation tagged 1000. Button 0 only dismisses it, so the files are
    // still there afterwards.
    screen.tableView_didSelectRowAtIndexPath(1, 0);
    AlertView *alert = onlyAlert();
    QVERIFY(alert);
    QCOMPARE(alert->title(), QString("是否清除已上传文件"));
    QCOMPARE(alert->tag(), 1000);
    alert->pressButton(0); // 取消
    QVERIFY(QFile::exists(documents + "/71/1001_71_1.wav.uploaded"));

    screen.tableView_didSelectRowAtIndexPath(0, 0); // the row index alone chooses
    // Button 1 confirms and starts the deletion; the HUD going away marks its end.
    onlyAlert()->pressButton(1);
    QTRY_VERIFY(!ProgressHUD::current()); // the deletion runs elsewhere meanwhile
    QVERIFY(!QFile::exists(documents + "/71/1001_71_1.wav.uploaded"));
    QVERIFY(!QFile::exists(documents + "/72/sub/1001_72_1.jpg.uploaded"));
    QVERIFY(QFile::exists(documents + "/72/1001_72_2.wav"));
    QCOMPARE(posts.load(), 1);
    NotificationCenter::defaultCenter().removeObserver(this);
}

// The deletion walks every task folder off the window's thread, under the HUD's mask: the
// window keeps turning meanwhile, and the HUD goes once the files have.
void tst_Settings::clearUploadedFilesLeavesTheWindowFree()
{
    const QString documents = Paths::documents();
    QStringList uploaded;
    // 300 uploaded files, 100 in each of the folders 71 to 73. For example, task 2 and n 5 give
    // documents/72/wav/1001_72_5.wav.uploaded.
    for (int task = 1; task <= 3; ++task) {
        for (int n = 1; n <= 100; ++n) {
            uploaded << QStringLiteral("%1/7%2/wav/1001_7%2_%3.wav.uploaded").arg(documents).arg(task).arg(n);
            touch(uploaded.constLast());
        }
    }
    // An upload that has not finished sits in a folder that is being cleared and must be kept.
    touch(documents + "/71/wav/1001_71_101.wav");
    std::atomic<int> posts{0};
    std::atomic<bool> postedOnMain{false};
    NotificationCenter::defaultCenter().addObserver(this, "VRDNeedRegetMyTaskList", [&](const Notification &) {
        // Stays true once any post arrives on the application thread. Both values are atomic
        // because the observer runs on whichever thread posts.
        postedOnMain = postedOnMain || QThread::currentThread() == qApp->thread();
        ++posts;
    });

    VRDSetViewController *screen = openSettings();
    QVERIFY(screen);
    QListWidget *table = screen->tableView();
    table->setFocus();
    table->setCurrentRow(3); // 清除已上传文件, below the two sections' headers and the switch
    QCOMPARE(table->currentItem()->text(), QString("清除已上传文件"));
    // Return on the current row selects it as a tap would, which opens the confirmation.
    QTest::keyClick(table, Qt::Key_Return);
    AlertView *alert = onlyAlert();
    QVERIFY(alert);
    QCOMPARE(alert->tag(), 1000);
    alert->pressButton(1);

    // Checked right after the confirm, with no event processing in between, so the busy HUD with
    // its black mask has to be shown before the work begins.
    ProgressHUD *hud = ProgressHUD::current();
    QVERIFY(hud);
    QCOMPARE(hud->kind(), ProgressHUD::Busy);
    QCOMPARE(hud->maskType(), ProgressHUD::MaskBlack);
    QTRY_VERIFY(!ProgressHUD::current());
    for (const QString &path : std::as_const(uploaded))
        QVERIFY2(!QFile::exists(path), qPrintable(path));
    QVERIFY(QFile::exists(documents + "/71/wav/1001_71_101.wav"));
    QCOMPARE(posts.load(), 1);
    // The single post came from the worker thread, never from the main one.
    QVERIFY(!postedOnMain);
    NotificationCenter::defaultCenter().removeObserver(this);
}

// A walk told to stop (as at a quit) ends where it is: what it has not reached stays.
void tst_Settings::clearUploadedFilesStops()
{
    const QString documents = Paths::documents();
    for (int n = 1; n <= 50; ++n)
        touch(QStringLiteral("%1/71/1001_71_%2.wav.uploaded").arg(documents).arg(n));
    // Counts the plain files left in folder 71; 50 are there at the start.
    const auto left = [&documents] { return int(QDir(documents + "/71").entryList(QDir::Files).size()); };
    // The predicate tells the walk to stop once 40 or fewer files remain. So the walk deletes 10,
    // stops, and returns false for an unfinished clear.
    QVERIFY(!VRDBusinessHelper::clearUploadedFiles([&left] { return left() <= 40; }));
    QCOMPARE(left(), 40);
    // With no stop predicate, the call removes the other 40 and returns true.
    QVERIFY(VRDBusinessHelper::clearUploadedFiles());
    QVERIFY(QDir(documents + "/71").entryList(QDir::Files).isEmpty());
}

void tst_Settings::clearUploadedFilesThroughLinkedDocuments_data()
{
    QTest::addColumn<bool>("reachable");
    // A link to an existing folder holding the files.
    QTest::newRow("Documents moved, a link in its place") << true;
    // A link whose target folder is never created.
    QTest::newRow("the link leads nowhere") << false;
}

// Documents is reached through the link that the worker left in its place, as at the start; a
// clear that could not open it says so rather than passing for done.
void tst_Settings::clearUploadedFilesThroughLinkedDocuments()
{
    QFETCH(bool, reachable);
    const QString documents = Paths::documents();
    // The target lies under the home but outside Documents. It exists only when touch creates
    // folders in it, so the unreachable row leaves the link dangling.
    const QString moved = m_home->path() + "/elsewhere/Documents";
    // The real Documents folder is removed and a symbolic link to moved is put at its path.
    QVERIFY(QDir(documents).removeRecursively());
    QVERIFY(QFile::link(moved, documents));
    if (reachable) {
        touch(moved + "/71/wav/1001_71_1.wav.uploaded");
        touch(moved + "/71/wav/1001_71_2.wav");
    }

    VRDSetViewController *screen = openSettings();
    QVERIFY(screen);
    QListWidget *table = screen->tableView();
    table->setFocus();
    table->setCurrentRow(3);
    QCOMPARE(table->currentItem()->text(), QString("清除已上传文件"));
    QTest::keyClick(table, Qt::Key_Return);
    QVERIFY(onlyAlert());
    // The confirmation opens with focus on the cancel button. Tab moves it to the confirm button,
    // and Return presses that button.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); // from 取消 to 确定
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // Pressing the confirm button by key closes the alert, just as a click does.
    QVERIFY(!onlyAlert());
    if (reachable) {
        QTRY_VERIFY(!ProgressHUD::current());
        QVERIFY(!QFile::exists(moved + "/71/wav/1001_71_1.wav.uploaded"));
        QVERIFY(QFile::exists(moved + "/71/wav/1001_71_2.wav"));
    } else {
        // An unopenable Documents folder ends in an error HUD with its own status text, not in a
        // success.
        QTRY_VERIFY(ProgressHUD::current() && ProgressHUD::current()->kind() == ProgressHUD::Error);
        QCOMPARE(ProgressHUD::current()->status(), QString("清除已上传文件失败"));
    }
}

void tst_Settings::clearCacheAsksFirst()
{
    // One file inside the image disk cache; it must outlive the cancel and be gone after the
    // confirm.
    const QString cached = ImageCache::shared().diskCachePath() + "/some-image";
    touch(cached);
    VRDSetViewController screen;
    screen.loadViewIfNeeded();
    // Row (1, 1) opens the cache confirmation tagged 1001, which carries a message as well as a
    // title.
    screen.tableView_didSelectRowAtIndexPath(1, 1);
    AlertView *alert = onlyAlert();
    QCOMPARE(alert->title(), QString("是否清除缓存"));
    QCOMPARE(alert->message(), QString("可能会消耗更多流量"));
    QCOMPARE(alert->tag(), 1001);
    alert->pressButton(0);
    // Cancelling shows no HUD at all.
    QVERIFY(!ProgressHUD::current());
    QVERIFY(QFile::exists(cached));

    screen.tableView_didSelectRowAtIndexPath(1, 1);
    onlyAlert()->pressButton(1);
    // The clear ends in a success HUD with a status text, unlike the uploaded-files clear, whose
    // HUD just goes away.
    QTRY_VERIFY(ProgressHUD::current() && ProgressHUD::current()->kind() == ProgressHUD::Success);
    QCOMPARE(ProgressHUD::current()->status(), QString("清除缓存成功"));
    QVERIFY(!QFile::exists(cached));
}

VRDFeedbackController *tst_Settings::openFeedback()
{
    // Starts the local service and points the client's requests at it before any form exists.
    m_service = std::make_unique<DevService>();
    m_service->start();
    TestSupport::useService(*m_service);
    // A plain root screen sits under the form, so the stack holds 2 while the form is open and 1
    // after it pops.
    m_nav = std::make_unique<NavigationController>(new ViewController);
    m_nav->resize(375, 667);
    // Shown but not activated; tests that need keyboard focus activate the window themselves.
    m_nav->show();
    auto *form = new VRDFeedbackController;
    m_nav->pushViewController(form, false);
    // Builds the form's widgets before the test touches them.
    form->loadViewIfNeeded();
    return form;
}

void tst_Settings::feedbackSentThenCloses()
{
    VRDFeedbackController *form = openFeedback();
    // Opening the form logs one "feedback" event whose action is "enter".
    QCOMPARE(events("feedback").size(), 1);
    QCOMPARE(events("feedback").constFirst().value("attributes").toObject().value("action").toString(),
             QString("enter"));
    QVERIFY(form->placeHolderLabel()->isVisible());

    // Setting text hides the placeholder. Submission trims blanks and tabs at both ends of both
    // fields and keeps the inner line break: " \t上传很快\n第二行 " is sent as "上传很快\n第二行".
    form->adviceTextView()->setPlainText(" \t上传很快\n第二行 ");
    QVERIFY(!form->placeHolderLabel()->isVisible());
    form->contactTextField()->setText("  13800000000\t");
    form->submitBtn()->click();

    QTRY_VERIFY(!Toast::visibleToasts().isEmpty());
    // The toast lasts 1 second.
    QCOMPARE(Toast::visibleToasts().constFirst()->duration(), 1.0);
    const QJsonObject body = lastFeedbackBody(*m_service);
    QCOMPARE(body.value("number").toString(), QString("13800000000"));
    QCOMPARE(body.value("content").toString(), VRDFeedbackController::contentText("上传很快\n第二行"));
    // contentText puts "<内容>" before the advice, then adds a line break and the device details.
    QVERIFY(body.value("content").toString().startsWith("<内容>上传很快\n第二行\n<设备>"));
    QCOMPARE(events("feedback").constLast().value("attributes").toObject().value("action").toString(),
             QString("send"));
    // The form closes a second later.
    QCOMPARE(m_nav->viewControllers().size(), 2);
    QTRY_COMPARE(m_nav->viewControllers().size(), 1);
}

void tst_Settings::feedbackRefusedStaysOpen()
{
    VRDFeedbackController *form = openFeedback();
    DevService::Switch refusal;
    // The Switch makes the service answer the feedback path with hasError set, and its description
    // becomes the toast text.
    refusal.body = QByteArray(R"({"hasError":true,"description":"服务器正在维护，请稍后再提交反馈"})");
    m_service->setSwitch("api/utils/feedback", refusal);
    form->adviceTextView()->setPlainText("建议");
    form->submitBtn()->click();
    // Even a long text is the plain 1-second toast, not an alert.
    QTRY_VERIFY(!Toast::visibleToasts().isEmpty());
    QCOMPARE(Toast::visibleToasts().constFirst()->text(), QString("服务器正在维护，请稍后再提交反馈"));
    QVERIFY(AlertView::visibleAlerts().isEmpty());
    // Waits past the 1-second toast and the delay after which a successful send closes the form;
    // here the form stays on the stack with its text unchanged.
    QTest::qWait(1300);
    QCOMPARE(m_nav->viewControllers().size(), 2);
    QCOMPARE(form->adviceTextView()->toPlainText(), QString("建议"));
}

void tst_Settings::feedbackBlankAdviceNotSent_data()
{
    QTest::addColumn<QString>("advice");
    QTest::addColumn<bool>("sent");
    // Text that trims to nothing is refused with a toast and never sent.
    QTest::newRow("empty") << "" << false;
    QTest::newRow("blanks and tabs") << "  \t  " << false;
    // Line breaks are not trimmed, so a text of only line breaks is sent.
    QTest::newRow("line breaks only") << "\n\n" << true;
}

void tst_Settings::feedbackBlankAdviceNotSent()
{
    QFETCH(QString, advice);
    QFETCH(bool, sent);
    VRDFeedbackController *form = openFeedback();
    form->adviceTextView()->setPlainText(advice);
    // Calls the submit handler directly instead of clicking the button.
    form->submitAdvice();
    if (sent) {
        // A non-empty path on lastRequest means the request reached the service.
        QTRY_COMPARE(m_service->lastRequest("api/utils/feedback").path, QString("api/utils/feedback"));
        return;
    }
    QTRY_VERIFY(!Toast::visibleToasts().isEmpty());
    QCOMPARE(Toast::visibleToasts().constFirst()->text(), QString("反馈信息不可以为空"));
    // A short wait lets any stray request arrive before checking that none did.
    QTest::qWait(100);
    QVERIFY(m_service->lastRequest("api/utils/feedback").path.isEmpty());
}

void tst_Settings::feedbackInputLimits()
{
    VRDFeedbackController *form = openFeedback();
    // 320 characters are pasted, and only the first 300 are kept.
    const QString pasted = QString(320, QChar(0x597D)); // 好
    form->adviceTextView()->insertPlainText(pasted);
    QCOMPARE(form->adviceTextView()->toPlainText(), pasted.left(300));

    form->contactTextField()->setText(QString(50, 'a'));
    // At 50 characters, a typed 51st key is refused.
    QTest::keyClick(form->contactTextField(), Qt::Key_B);
    QCOMPARE(form->contactTextField()->text(), QString(50, 'a'));

    // Return in the advice moves on to the contact without a line break.
    form->adviceTextView()->setPlainText("abc");
    form->activateWindow();
    form->adviceTextView()->setFocus();
    QTest::keyClick(form->adviceTextView(), Qt::Key_Return);
    QCOMPARE(form->adviceTextView()->toPlainText(), QString("abc"));
    QTRY_VERIFY(form->contactTextField()->hasFocus());

    // A keyboard over the contact field lifts the view by its height less the field's bottom.
    const double bottom = form->contactTextFieldBottom();
    // The keyboard's top is 10 above the field's bottom, and its height is bottom + 40. The shift
    // is the field's bottom minus that height: with a bottom of 300, that is 300 - 340 = -40.
    // Hiding the keyboard restores 0.
    form->UIKeyboardWillShow(QRectF(0, bottom - 10, 375, bottom + 40), 0);
    QCOMPARE(form->viewShift(), int(bottom - (bottom + 40)));
    form->UIKeyboardWillHide();
    QCOMPARE(form->viewShift(), 0);
}

void tst_Settings::returnInTheContactSendsTheFeedback()
{
    VRDFeedbackController *form = openFeedback();
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form->window()));
    form->adviceTextView()->setPlainText("建议");
    // Focus is set first so that the typed digits land in the contact field.
    form->contactTextField()->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(form->contactTextField(), "13800000000");
    // Return in the contact field submits, just as the button does.
    QTest::keyClick(form->contactTextField(), Qt::Key_Return);
    QTRY_COMPARE(m_service->lastRequest("api/utils/feedback").path, QString("api/utils/feedback"));
    QCOMPARE(lastFeedbackBody(*m_service).value("number").toString(), QString("13800000000"));
}

void tst_Settings::feedbackCutKeepsWholeCharacters_data()
{
    // The advice limit is 300 UTF-16 units and the contact limit is 50. Each row places a
    // character across the cut: 299 'a' plus a 2-unit emoji makes 301, and the whole emoji is
    // dropped, leaving 299.
    const QString smile = QString::fromUtf8("\U0001F600"); // two UTF-16 units
    const QString family = QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467"); // 8 units, one character
    const QString accented = QString::fromUtf8("e\u0301"); // e and a combining acute
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("advice");
    QTest::addColumn<QString>("typedContact");
    QTest::addColumn<QString>("contact");
    QTest::newRow("emoji across the cut") << QString(299, 'a') + smile + "b" << QString(299, 'a')
                                          << QString(49, '1') + smile << QString(49, '1');
    // 298 plus 2 makes exactly 300, so the emoji stays and only the trailing "b" goes. The contact
    // keeps its 48 + 2 = 50 units the same way.
    QTest::newRow("emoji before the cut") << QString(298, 'a') + smile + "b" << QString(298, 'a') + smile
                                          << QString(48, '1') + smile + "2" << QString(48, '1') + smile;
    // 296 plus the 8-unit joined sequence makes 304, and the whole sequence is dropped, not just
    // the units past the limit.
    QTest::newRow("joined emoji across the cut") << QString(296, 'a') + family << QString(296, 'a')
                                                 << QString(46, '1') + family << QString(46, '1');
    // 299 plus the letter and its mark makes 301. Keeping the bare e would cut the character, so
    // both are dropped and 299 remain.
    QTest::newRow("combining mark across the cut") << QString(299, 'a') + accented << QString(299, 'a')
                                                   << QString(49, '1') + accented << QString(49, '1');
}

// The limits count UTF-16 units, but a cut never leaves part of a character: half an emoji
// reaches the service as "?".
void tst_Settings::feedbackCutKeepsWholeCharacters()
{
    QFETCH(QString, pasted);
    QFETCH(QString, advice);
    QFETCH(QString, typedContact);
    QFETCH(QString, contact);
    VRDFeedbackController *form = openFeedback();
    form->adviceTextView()->insertPlainText(pasted);
    QCOMPARE(form->adviceTextView()->toPlainText(), advice);
    form->contactTextField()->setText(typedContact);
    QCOMPARE(form->contactTextField()->text(), contact);
    form->submitBtn()->click();
    QTRY_COMPARE(m_service->lastRequest("api/utils/feedback").path, QString("api/utils/feedback"));
    const QJsonObject body = lastFeedbackBody(*m_service);
    // The advice arrives exactly as cut, followed by the line break that starts the device part.
    QVERIFY(body.value("content").toString().startsWith("<内容>" + advice + "\n"));
    QCOMPARE(body.value("number").toString(), contact);
}

// Creates the application object and runs every test slot. The moc include is needed because
// Q_OBJECT classes are declared in this .cpp file.
QTEST_MAIN(tst_Settings)
#include "tst_settings.moc"
