/*
 * Drives the my-tasks screen (VRDUploadStatusController) in a real, shown window against a local
 * DevService. The tests check what each of its two segments fetches and lists, how focus and keys
 * move through it, and how it handles failed replies, notifications and logging out. They also
 * check how rows draw their task's fields. Each test gets a fresh TestHome, a started DevService
 * and a login in init(). open() wraps a new screen in a NavigationController that becomes the key
 * window, then waits until no progress HUD is current; answerWithCopies installs a switch so the
 * list path answers with rows built from a real claimed task. cleanup tears down the navigation,
 * HUD, toasts, login, service and home in that order.
 */
#include "AppConfig.h"
#include "AppDelegate.h"
#include "AuthorizeInfo.h"
#include "DevService.h"
#include "HVNetworkTipView.h"
#include "KeyWindow.h"
#include "NavigationController.h"
#include "NotificationCenter.h"
#include "ProgressHUD.h"
#include "SegmentedControl.h"
#include "Storyboard.h"
#include "TaskListModel.h"
#include "TestSupport.h"
#include "Toast.h"
#include "UiTestSupport.h"
#include "VRDInterface.h"
#include "VRDUploadStatusController.h"

#include <QApplication>
#include <QLabel>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <thread>

// Lets DevService::Switch be a QTest data column in failures_data and be read back with QFETCH.
Q_DECLARE_METATYPE(DevService::Switch)

namespace {

// Takes the focus as the detail's buttons do.
class DetailStandIn : public ViewController
{
public:
    DetailStandIn() { (new QVBoxLayout(this))->addWidget(new QPushButton(QStringLiteral("领取任务"), this)); }
};

// Reads one role of the screen's model at the given row; the default role is the row's name as
// rowNames collects it.
QVariant shown(VRDUploadStatusController *screen, int row, int role = Qt::DisplayRole)
{
    return screen->taskListModel()->index(row).data(role);
}

int rowCount(VRDUploadStatusController *screen)
{
    return screen->taskListModel()->rowCount();
}

// Collects every row's display text in order; an empty model yields an empty list, which equals
// QStringList().
QStringList rowNames(VRDUploadStatusController *screen)
{
    QStringList names;
    for (int row = 0; row < rowCount(screen); ++row)
        names << shown(screen, row).toString();
    return names;
}

// The row as the list draws it.
QImage rowImage(QListView *table, int row)
{
    // Grabs only that row's rectangle from the viewport, so two images differ only where the rows
    // are painted differently.
    return table->viewport()->grab(table->visualRect(table->model()->index(row, 0))).toImage();
}

void postFromWorker(const QString &name)
{
    // Posts on a fresh thread and join waits until the post returns, so the notification crosses
    // threads; the screen's reaction can come later, which is why callers wait with QTRY macros.
    std::thread([name] { NotificationCenter::defaultCenter().post(name); }).join();
}

} // namespace

class TestMyTasks : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;
    // Recreated in every init and reset in cleanup after m_nav, so the screen is gone before the
    // service it fetches from.
    std::unique_ptr<DevService> m_service;
    std::unique_ptr<NavigationController> m_nav;

    static constexpr const char *listPath = "api/task/list/my";

    // Number of requests the service received on the list path, used as the count of fetches sent
    // so far.
    int fetches() const { return m_service->requestCount(QString::fromLatin1(listPath)); }

    void logIn()
    {
        // Gives the service a token for the demo account so list requests are authorized;
        // loggedOut calls it again after clearing the login.
        TestSupport::holdServiceToken(*m_service, QString::fromLatin1(DevService::demoAccount));
    }

    // Waits for the replies of all fetches sent so far to be shown.
    VRDUploadStatusController *open()
    {
        auto *screen = new VRDUploadStatusController;
        // The navigation takes screen as its root; replacing m_nav destroys the previous
        // navigation and its screen.
        m_nav = std::make_unique<NavigationController>(screen);
        m_nav->resize(KeyWindow::screenSize());
        // Sized to the screen and made the key window before show, so the first layout matches the
        // app's.
        KeyWindow::set(m_nav.get());
        m_nav->show();
        // The first fetch starts on show behind a HUD; no current HUD means its reply is shown.
        // After 20 s qFatal stops the whole run rather than failing one test.
        if (!QTest::qWaitFor([] { return !ProgressHUD::current(); }, 20000))
            qFatal("my tasks never showed their first list");
        return screen;
    }

    // The service answers the list with copies of the first task claimed, one for each change:
    // the change's fields set, and without a picture (the default one, none to wait for).
    // Returns that task as claimed.
    QJsonObject answerWithCopies(const QList<QJsonObject> &changes)
    {
        // Starts from the service's real answer for the state the first segment asks for
        // (taskState=1).
        QJsonObject reply = QJsonDocument::fromJson(VRDInterface().taskListMy("1").toUtf8()).object();
        // Needs a claimed task in that answer: every caller claims 1001 first, otherwise at(0)
        // yields an empty object.
        const QJsonObject claimed = reply.value("list").toArray().at(0).toObject();
        QJsonArray list;
        for (const QJsonObject &change : changes) {
            QJsonObject row = claimed;
            // An empty image keeps the default picture, so nothing must load before rowImage grabs
            // a row.
            row.insert("image", "");
            // The change's keys override the claimed task's; for example {"id", 5003} makes a copy
            // that opens with Tid 5003.
            for (auto it = change.begin(); it != change.end(); ++it)
                row.insert(it.key(), it.value());
            list.append(row);
        }
        reply.insert("list", list);
        DevService::Switch body;
        body.body = QJsonDocument(reply).toJson();
        // From here every request on the list path gets this body until clearSwitches is called.
        m_service->setSwitch(QString::fromLatin1(listPath), body);
        return claimed;
    }

    void waitForList(VRDUploadStatusController *screen, int sent)
    {
        // First waits until exactly sent requests have arrived, then until the HUD is gone and the
        // control takes touches again, which the tests treat as the reply being shown.
        QTRY_COMPARE(fetches(), sent);
        QTRY_VERIFY(!ProgressHUD::current() && screen->segmentedControl()->isUserInteractionEnabled());
    }

private slots:
    void initTestCase()
    {
        // Any push of the task detail builds a DetailStandIn, so opening a row needs no detail
        // requests.
        Storyboard::registerScreen(QStringLiteral("Task"), QStringLiteral("TaskDetailViewController"),
                                   [] { return new DetailStandIn; });
    }

    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_service = std::make_unique<DevService>();
        // start must succeed before useService points the app's requests at this service.
        QVERIFY(m_service->start());
        TestSupport::useService(*m_service);
        logIn();
    }

    void cleanup()
    {
        m_nav.reset();
        ProgressHUD::hide();
        for (Toast *t : Toast::visibleToasts())
            delete t;
        // Clears the login so nothing authorized carries into the next test.
        AppDelegate::shared().setAuthorizeInfo(nullptr);
        m_service.reset();
        m_home.reset();
    }

    void segmentsShowTheirTasks()
    {
        VRDInterface api;
        // 1001 stays in progress while 3001 is claimed and then completed, so the first segment
        // lists only one task and the second only the other.
        QVERIFY(!VRDErrorInfo(api.taskClaim("1001")).hasError());
        QVERIFY(!VRDErrorInfo(api.taskClaim("3001")).hasError());
        QVERIFY(!api.taskComplete("3001").hasError());

        VRDUploadStatusController *screen = open();
        QCOMPARE(screen->title(), QString("我的任务"));
        QCOMPARE(m_service->lastRequest(listPath).query, QString("taskState=1"));
        QCOMPARE(rowNames(screen), QStringList{"普通话朗读"});
        QCOMPARE(shown(screen, 0, TaskListModel::MoneyTextRole).toString(), QString("￥0.50"));
        // Only non-empty is checked, because the value comes from the moment of the claim.
        QVERIFY(!shown(screen, 0, TaskListModel::ParticipationTimeRole).toString().isEmpty()); // the claim's time
        QCOMPARE(screen->tableView()->visualRect(screen->taskListModel()->index(0)).height(),
                 VRDUploadStatusController::RowHeight);
        QVERIFY(screen->isScrollEnabled());

        // While a segment loads the control takes no second change.
        DevService::Switch slow;
        // The 400 ms delay keeps the segment loading long enough for the second click to land
        // while the control is disabled.
        slow.delayMs = 400;
        m_service->setSwitch(listPath, slow);
        SegmentedControl *control = screen->segmentedControl();
        QTest::mouseClick(control, Qt::LeftButton, {}, control->segmentRect(1).center());
        QVERIFY(!control->isUserInteractionEnabled());
        QCOMPARE(ProgressHUD::current()->status(), QString("加载中"));
        QCOMPARE(ProgressHUD::current()->maskType(), ProgressHUD::MaskNone);
        QTest::mouseClick(control, Qt::LeftButton, {}, control->segmentRect(0).center());
        // The click on segment 0 during loading was ignored.
        QCOMPARE(screen->segmentIndex(), 1);
        // Two fetches: the one from open and the one for segment 1.
        waitForList(screen, 2);
        QCOMPARE(m_service->lastRequest(listPath).query, QString("taskState=3"));
        QCOMPARE(rowNames(screen), QStringList{"街景拍照"});

        // A row opens the task's detail.
        QListView *table = screen->tableView();
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(table->model()->index(0, 0)).center());
        ViewController *detail = m_nav->topViewController();
        QVERIFY(dynamic_cast<DetailStandIn *>(detail));
        QCOMPARE(detail->property("Tid").toString(), QString("3001"));
        QVERIFY(detail->hidesBottomBarWhenPushed());
        // The tap that opens the detail leaves nothing selected on the list.
        QVERIFY(table->selectionModel()->selectedIndexes().isEmpty());
    }

    // Back from a task the list is where the worker left it, in an active window as the worker
    // meets it, whichever way back: scrolled as it was, the list's focus on the opened row
    // rather than on the first one, and that row marked, so Return opens it again.
    void backKeepsThePlace_data() { addOpeningAndWayBackRows(); }

    void backKeepsThePlace()
    {
        // byKeys chooses arrowing down or wheeling to reach a row; way picks how the test goes
        // back, both from addOpeningAndWayBackRows.
        QFETCH(bool, byKeys);
        QFETCH(WayBack, way);
        QVERIFY(!VRDErrorInfo(VRDInterface().taskClaim("1001")).hasError());
        QList<QJsonObject> tasks;
        // Thirty copies with ids 5000 to 5029, so row r opens Tid 5000 + r; that many rows
        // overflow the window, so the list can scroll.
        for (int i = 0; i < 30; ++i)
            tasks.append({{"id", 5000 + i}});
        answerWithCopies(tasks);

        VRDUploadStatusController *screen = open();
        QCOMPARE(rowCount(screen), 30);
        // Key clicks and focus need an active window to behave as the worker meets them.
        m_nav->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_nav.get()));
        QListView *table = screen->tableView();
        QScrollBar *scroll = table->verticalScrollBar();
        int opened = -1;
        if (byKeys) {
            table->setFocus(Qt::TabFocusReason);
            // Twelve Down presses should move the current row to 11 or beyond and scroll the list
            // with it.
            for (int i = 0; i < 12; ++i)
                QTest::keyClick(table, Qt::Key_Down);
            opened = table->currentIndex().row();
            QVERIFY(opened >= 11);
        } else {
            // Wheels until scrolled past five rows, at most 200 steps so a list that cannot scroll
            // ends the loop; the row under the viewport's centre is then opened.
            for (int i = 0; i < 200 && scroll->value() < 5 * VRDUploadStatusController::RowHeight; ++i)
                wheelDown(table->viewport());
            opened = table->indexAt(table->viewport()->rect().center()).row();
        }
        QVERIFY(scroll->value() > 0);
        // A row past the first two keeps a restored focus distinguishable from focus on the first
        // row.
        QVERIFY(opened > 1);
        // Scroll position when the row is opened, compared once back.
        const int place = scroll->value();
        openRow(table, opened, byKeys);
        QCOMPARE(m_nav->topViewController()->property("Tid").toString(), QString::number(5000 + opened));

        QVERIFY(backToList(m_nav.get(), table, way));
        QCOMPARE(m_nav->topViewController(), screen);
        QCOMPARE(scroll->value(), place);
        QCOMPARE(table->currentIndex().row(), opened);
        // Exactly the current row is selected, so Return acts on it.
        QCOMPARE(table->selectionModel()->selectedRows(), QModelIndexList{table->currentIndex()});
        QTest::keyClick(table, Qt::Key_Return);
        QCOMPARE(m_nav->topViewController()->property("Tid").toString(), QString::number(5000 + opened));
    }

    // Tab from the top of the window reaches the segments first, then the list under them.
    void tabReachesTheSegmentsBeforeTheList()
    {
        VRDUploadStatusController *screen = open();
        m_nav->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_nav.get()));
        // With no widget focused, the first Tab starts from the top of the window.
        if (QWidget *focus = m_nav->window()->focusWidget())
            focus->clearFocus();
        QTest::keyClick(m_nav.get(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), screen->segmentedControl());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), screen->tableView());
    }

    // The segments take the focus and the arrows switch them; while a segment's list loads the
    // arrows switch nothing and the focus stays.
    void keysSwitchTheSegment()
    {
        QVERIFY(!VRDErrorInfo(VRDInterface().taskClaim("1001")).hasError());
        VRDUploadStatusController *screen = open();
        m_nav->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_nav.get()));
        SegmentedControl *control = screen->segmentedControl();
        QListView *table = screen->tableView();
        table->setFocus(Qt::TabFocusReason);
        // Shift+Tab from the list reaches the control and Tab returns to the list; the second
        // Shift+Tab leaves focus on the control for the arrow keys.
        QTest::keyClick(table, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), control);
        QTest::keyClick(control, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), table);
        QTest::keyClick(table, Qt::Key_Backtab, Qt::ShiftModifier);

        DevService::Switch slow;
        slow.delayMs = 400;
        m_service->setSwitch(listPath, slow);
        // Right moves to segment 1 and starts the slow load.
        QTest::keyClick(control, Qt::Key_Right);
        QCOMPARE(screen->segmentIndex(), 1);
        // Sent to whatever holds focus, so the check below that the control still has it is
        // meaningful; Left changes nothing while loading.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
        QCOMPARE(screen->segmentIndex(), 1);
        QCOMPARE(QApplication::focusWidget(), control);
        waitForList(screen, 2);
        QCOMPARE(m_service->lastRequest(listPath).query, QString("taskState=3"));
        QCOMPARE(QApplication::focusWidget(), control);
        QTest::keyClick(control, Qt::Key_Left);
        QCOMPARE(screen->segmentIndex(), 0);
        // Third fetch, for segment 0 again.
        waitForList(screen, 3);
        QCOMPARE(m_service->lastRequest(listPath).query, QString("taskState=1"));
        QCOMPARE(rowNames(screen), QStringList{"普通话朗读"});
    }

    // Return and Space open the selected row; back on the list that row is marked and the key
    // opens it again.
    void keysOpenTheSelectedRow_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("return") << int(Qt::Key_Return);
        QTest::newRow("space") << int(Qt::Key_Space);
    }

    void keysOpenTheSelectedRow()
    {
        QFETCH(int, key);
        QVERIFY(!VRDErrorInfo(VRDInterface().taskClaim("1001")).hasError());
        VRDUploadStatusController *screen = open();
        QCOMPARE(rowCount(screen), 1);
        QListView *table = screen->tableView();
        // Focus and current row are set directly; this test does not wait for an active window.
        table->setFocus();
        table->setCurrentIndex(table->model()->index(0, 0));
        QTest::keyClick(table, Qt::Key(key));
        QCOMPARE(m_nav->topViewController()->property("Tid").toString(), QString("1001"));

        // Without animation, so the list is on top at once.
        m_nav->popViewController(false);
        QCOMPARE(m_nav->topViewController(), screen);
        QCOMPARE(table->selectionModel()->selectedRows(), QModelIndexList{table->model()->index(0, 0)});
        QTest::keyClick(table, Qt::Key(key));
        QCOMPARE(m_nav->topViewController()->property("Tid").toString(), QString("1001"));
    }

    void emptySegments_data()
    {
        QTest::addColumn<int>("segment");
        QTest::addColumn<QString>("title");
        QTest::newRow("in progress") << 0 << "暂无任务";
        QTest::newRow("completed") << 1 << "暂无已完成的任务";
    }

    void emptySegments()
    {
        QFETCH(int, segment);
        QFETCH(QString, title);
        VRDUploadStatusController *screen = open();
        // Segment 0 is shown on open; only segment 1 needs a click and a second fetch.
        if (segment) {
            SegmentedControl *control = screen->segmentedControl();
            QTest::mouseClick(control, Qt::LeftButton, {}, control->segmentRect(segment).center());
            waitForList(screen, 2);
        }
        QVERIFY(screen->emptyPlaceholder()->isVisible());
        QCOMPARE(screen->emptyPlaceholder()->title(), title);
        // With no rows the list does not scroll.
        QVERIFY(!screen->isScrollEnabled());

        // A tap on the placeholder fetches again behind a blocking HUD.
        const int before = fetches();
        // With no position the click lands at the viewport's centre.
        QTest::mouseClick(screen->tableView()->viewport(), Qt::LeftButton);
        QVERIFY(ProgressHUD::current());
        QCOMPARE(ProgressHUD::current()->status(), QString("刷新中"));
        // MaskClear blocks touches while refreshing, unlike the segment load's MaskNone.
        QCOMPARE(ProgressHUD::current()->maskType(), ProgressHUD::MaskClear);
        waitForList(screen, before + 1);
        // The refetch asks for the segment it stands on, using the controller's own
        // segment-to-state mapping.
        QCOMPARE(m_service->lastRequest(listPath).query,
                 "taskState=" + VRDUploadStatusController::taskStateForSegment(segment));
    }

    void failures_data()
    {
        QTest::addColumn<DevService::Switch>("reply");
        QTest::addColumn<bool>("overlay");
        QTest::addColumn<QString>("message");
        DevService::Switch down;
        // Status 503 plays a network failure: an overlay, no toast.
        down.status = 503;
        DevService::Switch refused;
        // A body that reports hasError plays a refusal: no overlay, and the description as the
        // only toast.
        refused.body = QByteArray("{\"hasError\":true,\"errorCode\":1,\"description\":\"服务维护中\"}");
        QTest::newRow("network failure") << down << true << "";
        QTest::newRow("refusal") << refused << false << "服务维护中";
    }

    void failures()
    {
        QFETCH(DevService::Switch, reply);
        QFETCH(bool, overlay);
        QFETCH(QString, message);
        QVERIFY(!VRDErrorInfo(VRDInterface().taskClaim("1001")).hasError());
        // Set before open, so the very first fetch already fails.
        m_service->setSwitch(listPath, reply);
        VRDUploadStatusController *screen = open();
        QCOMPARE(rowCount(screen), 0);
        QCOMPARE(bool(screen->networkTipView()), overlay);
        QStringList toasts;
        for (Toast *t : Toast::visibleToasts())
            toasts << t->text();
        QCOMPARE(toasts, message.isEmpty() ? QStringList() : QStringList{message});
        QVERIFY(!screen->isScrollEnabled());
        if (!overlay)
            return;

        // A second failure replaces the overlay rather than stacking another.
        QPointer<HVNetworkTipView> first = screen->networkTipView();
        postFromWorker(QStringLiteral("VRDNeedRegetMyTaskList"));
        QTRY_VERIFY(!first);
        QCOMPARE(fetches(), 2);
        // Exactly one overlay among the screen's children after the second failure.
        QCOMPARE(screen->findChildren<HVNetworkTipView *>().size(), 1);
        HVNetworkTipView *tip = screen->networkTipView();
        QVERIFY(tip);
        QVERIFY(!tip->tipLabel()->text().isEmpty());

        // Its reload fetches the selected segment and shows it.
        m_service->clearSwitches();
        tip->actionBtn()->click();
        QTRY_COMPARE(rowNames(screen), QStringList{"普通话朗读"});
        // Three fetches: open, the notification and the reload.
        QCOMPARE(fetches(), 3);
        QVERIFY(!screen->networkTipView());
        QVERIFY(screen->isScrollEnabled());
    }

    void notificationsRefetch()
    {
        VRDUploadStatusController *screen = open();
        // Nothing is claimed yet, so the first list is empty.
        QCOMPARE(rowCount(screen), 0);

        // A claim elsewhere, reported from another thread.
        QVERIFY(!VRDErrorInfo(VRDInterface().taskClaim("1001")).hasError());
        postFromWorker(QStringLiteral("VRDNeedRegetMyTaskList"));
        QTRY_COMPARE(rowNames(screen), QStringList{"普通话朗读"});
        QCOMPARE(fetches(), 2);

        // The login notification fetches again behind the loading HUD.
        postFromWorker(QStringLiteral("VRDUserDidLogin"));
        QTRY_VERIFY(ProgressHUD::current());
        QCOMPARE(ProgressHUD::current()->status(), QString("加载中"));
        waitForList(screen, 3);
    }

    // Another screen's blocking overlay (the photo upload's) stays when a list reply comes in,
    // and when this screen goes away.
    void closesOnlyItsOwnOverlay()
    {
        VRDUploadStatusController *screen = open();
        // Stands in for another screen's blocking HUD, with MaskBlack; the list reply must not
        // hide it.
        ProgressHUD::show(QStringLiteral("我们会安静的上传选中文件"), ProgressHUD::MaskBlack);
        // A model reset marks the reply as shown, since the HUD cannot serve as that sign here.
        QSignalSpy shownReply(screen->taskListModel(), &QAbstractItemModel::modelReset);
        postFromWorker(QStringLiteral("VRDNeedRegetMyTaskList"));
        QTRY_COMPARE(fetches(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(!shownReply.isEmpty(), 20000);
        QVERIFY(screen->segmentedControl()->isUserInteractionEnabled());
        QVERIFY(ProgressHUD::current());
        QCOMPARE(ProgressHUD::current()->status(), QString("我们会安静的上传选中文件"));
        QCOMPARE(ProgressHUD::current()->maskType(), ProgressHUD::MaskBlack);
        // Pushing another screen over this one must leave the other HUD current.
        m_nav->pushViewController(new ViewController, false);
        QVERIFY(ProgressHUD::current());
    }

    void loggedOut()
    {
        QVERIFY(!VRDErrorInfo(VRDInterface().taskClaim("1001")).hasError());
        // The claim is made while logged in, then the login is cleared, so any fetch would list a
        // row.
        AppDelegate::shared().setAuthorizeInfo(nullptr);
        VRDUploadStatusController *screen = open();
        // Logged out, open sends no fetch.
        QCOMPARE(fetches(), 0);
        QCOMPARE(screen->emptyPlaceholder()->title(), QString("暂无任务"));
        QVERIFY(!screen->networkTipView());
        // Logged out the list is emptied at once, without a fetch.
        QSignalSpy shownReply(screen->taskListModel(), &QAbstractItemModel::modelReset);
        postFromWorker(QStringLiteral("VRDNeedRegetMyTaskList"));
        QTRY_VERIFY(!shownReply.isEmpty());
        QCOMPARE(fetches(), 0);

        // Logs in again before the login notification, so its fetch is authorized.
        logIn();
        postFromWorker(QStringLiteral("VRDUserDidLogin"));
        waitForList(screen, 1);
        QCOMPARE(rowNames(screen), QStringList{"普通话朗读"});

        // The worker who left leaves nothing on the screen.
        AppDelegate::shared().setAuthorizeInfo(nullptr);
        // Posted on the main thread directly, unlike the worker posts above; the login is cleared
        // first.
        NotificationCenter::defaultCenter().post(QStringLiteral("VRDUserLogout"));
        QTRY_COMPARE(rowCount(screen), 0);
        QCOMPARE(screen->emptyPlaceholder()->title(), QString("暂无任务"));
    }

    // What a row draws comes from its task: the reward with two decimals, and the name as its
    // text even when it looks like markup. The rows differ in the given field only.
    void rowsShowTheirTask_data()
    {
        // task changes row 0 and other changes row 1; money is the text expected for row 0.
        QTest::addColumn<QJsonObject>("task");
        QTest::addColumn<QJsonObject>("other");
        QTest::addColumn<QString>("money");
        QTest::newRow("half") << QJsonObject{{"money", 0.5}} << QJsonObject{{"money", 12}} << "￥0.50";
        QTest::newRow("whole") << QJsonObject{{"money", 12}} << QJsonObject{{"money", 0.5}} << "￥12.00";
        // As markup the two would draw alike.
        QTest::newRow("markup name") << QJsonObject{{"title", "<span>街景</span>"}}
                                     << QJsonObject{{"title", "街景"}} << "￥0.50";
    }

    void rowsShowTheirTask()
    {
        QFETCH(QJsonObject, task);
        QFETCH(QJsonObject, other);
        QFETCH(QString, money);
        QVERIFY(!VRDErrorInfo(VRDInterface().taskClaim("1001")).hasError());
        // Row 0 is built from task and row 1 from other.
        const QJsonObject claimed = answerWithCopies({task, other});

        VRDUploadStatusController *screen = open();
        QCOMPARE(rowCount(screen), 2);
        // The expected name is the task's title when the change gives one, else the claimed task's
        // title.
        QCOMPARE(shown(screen, 0).toString(), task.value("title").toString(claimed.value("title").toString()));
        QCOMPARE(shown(screen, 0, TaskListModel::MoneyTextRole).toString(), money);
        // The rows differ in one field only, so different images show that field is drawn; for the
        // markup name they would match if drawn as markup.
        QVERIFY(rowImage(screen->tableView(), 0) != rowImage(screen->tableView(), 1));
    }

    // The claim's time as the other lists show times: local, "yyyy-MM-dd HH:mm:ss"; what is
    // no time is shown as it came.
    void rowsShowAReadableTime_data()
    {
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QString>("shownTime");
        // Expected values for zoned inputs are computed in the test's own zone, so the rows hold
        // in any local time zone.
        const auto local = [](const char *iso) {
            return QDateTime::fromString(iso, Qt::ISODate).toLocalTime().toString("yyyy-MM-dd HH:mm:ss");
        };
        // Without an offset the time is taken as local and shown unchanged.
        QTest::newRow("local, no offset") << "2026-12-14T05:42:11" << "2026-12-14 05:42:11";
        QTest::newRow("UTC") << "2026-12-14T05:42:11Z" << local("2026-12-14T05:42:11Z");
        QTest::newRow("offset") << "2026-12-14T13:42:11.250+08:00" << local("2026-12-14T13:42:11.250+08:00");
        QTest::newRow("already readable") << "2026-12-14 05:42:11" << "2026-12-14 05:42:11";
        // A value that is not a date-time passes through as sent.
        QTest::newRow("no time") << "20160101" << "20160101";
    }

    void rowsShowAReadableTime()
    {
        QFETCH(QString, sent);
        QFETCH(QString, shownTime);
        QVERIFY(!VRDErrorInfo(VRDInterface().taskClaim("1001")).hasError());
        // One copy with only participationTime changed.
        answerWithCopies({{{"participationTime", sent}}});
        VRDUploadStatusController *screen = open();
        QCOMPARE(rowCount(screen), 1);
        QCOMPARE(shown(screen, 0, TaskListModel::ParticipationTimeRole).toString(), shownTime);
    }
};

QTEST_MAIN(TestMyTasks)
#include "tst_mytasks.moc"
