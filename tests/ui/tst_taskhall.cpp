#include "AppConfig.h"
#include "DevService.h"
#include "HVNetworkTipView.h"
#include "KeyboardFocus.h"
#include "ImageCache.h"
#include "KeyWindow.h"
#include "MainTableViewCell.h"
#include "MainViewController.h"
#include "NavigationController.h"
#include "NotificationCenter.h"
#include "PageControl.h"
#include "ProgressHUD.h"
#include "Reachability.h"
#include "RefreshFooter.h"
#include "RefreshHeader.h"
#include "SegmentedControl.h"
#include "StallingHost.h"
#include "Storyboard.h"
#include "TaskListModel.h"
#include "TestSupport.h"
#include "Toast.h"
#include "UiTestSupport.h"
#include "VRDInterface.h"
#include "VRDWebViewController.h"

#include <QApplication>
#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

Q_DECLARE_METATYPE(DevService::Switch)

namespace {

DevService::Switch withStatus(int status)
{
    DevService::Switch s;
    s.status = status;
    return s;
}

DevService::Switch withBody(const QJsonValue &body)
{
    DevService::Switch s;
    s.body = body.isArray() ? QJsonDocument(body.toArray()).toJson() : QJsonDocument(body.toObject()).toJson();
    return s;
}

QJsonObject banner(int type, const QString &url)
{
    return {{"type", type}, {"url", url}, {"img", ""}};
}

// What a label shows is its text itself, never markup rendered from it.
bool showsPlainText(const QLabel *label)
{
    return label->textFormat() == Qt::PlainText
        || (label->textFormat() == Qt::AutoText && !Qt::mightBeRichText(label->text()));
}

QVariant shown(MainViewController *hall, int row, int role = Qt::DisplayRole)
{
    return hall->taskListModel()->index(row).data(role);
}

int rowCount(MainViewController *hall)
{
    return hall->taskListModel()->rowCount();
}

QStringList shownIds(MainViewController *hall)
{
    QStringList ids;
    for (int row = 0; row < rowCount(hall); ++row)
        ids << shown(hall, row, TaskListModel::TaskIdRole).toString();
    return ids;
}

// The row as the list draws it.
QImage rowImage(QListView *table, int row)
{
    return table->viewport()->grab(table->visualRect(table->model()->index(row, 0))).toImage();
}

// A page of the service's list holding the given tasks, each the service's first task without
// a picture (none to wait for) and with the given fields changed.
QJsonObject pageOf(const QList<QJsonObject> &changes)
{
    const QJsonObject page = QJsonDocument::fromJson(VRDInterface().taskList(1, 10, 1).toUtf8()).object();
    const QJsonObject first = page.value("list").toArray().at(0).toObject();
    QJsonArray list;
    for (const QJsonObject &change : changes) {
        QJsonObject task = first;
        task.insert("image", "");
        for (auto it = change.begin(); it != change.end(); ++it)
            task.insert(it.key(), it.value());
        list.append(task);
    }
    return {{"hasError", false},
            {"list", list},
            {"paginatin", QJsonObject{{"size", 10}, {"currentPage", 1}, {"totalPages", 1}}}};
}

void postReachability(int status)
{
    NotificationCenter::defaultCenter().post(QString::fromLatin1(Reachability::ChangedNotification),
                                             {{QStringLiteral("status"), status}});
}

// The stand-in of the task detail screen: it only shows what it was given, and takes the focus
// as the detail's buttons do.
class DetailStandIn : public ViewController
{
public:
    DetailStandIn() { (new QVBoxLayout(this))->addWidget(new QPushButton(QStringLiteral("领取任务"), this)); }
};

} // namespace

class TestTaskHall : public QObject
{
    Q_OBJECT

    DevService m_service;
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<NavigationController> m_nav;
    MainViewController *m_hall = nullptr;

    QString lastListQuery() const { return m_service.lastRequest(QStringLiteral("api/task/list")).query; }

    // Opens the hall and waits for its first reply.
    MainViewController *open()
    {
        m_hall = new MainViewController;
        m_nav = std::make_unique<NavigationController>(m_hall);
        m_nav->resize(KeyWindow::screenSize());
        KeyWindow::set(m_nav.get());
        m_nav->show();
        if (!QTest::qWaitFor([this] { return m_hall->isViewLoaded() && !m_hall->refreshHeader()->isRefreshing(); }, 20000))
            qFatal("the hall never loaded its first page");
        return m_hall;
    }

    ViewController *top() const { return m_nav->topViewController(); }

    // Waits for the hall to observe the reachability monitor.
    static bool listening(MainViewController *hall)
    {
        return QTest::qWaitFor([hall] {
            return NotificationCenter::defaultCenter().isObserving(
                hall, QString::fromLatin1(Reachability::ChangedNotification));
        }, 10000);
    }

    bool activate()
    {
        m_nav->activateWindow();
        return QTest::qWaitForWindowActive(m_nav.get());
    }

    void clickRow(int row)
    {
        QListView *table = m_hall->tableTask();
        const QModelIndex index = table->model()->index(row, 0);
        table->scrollTo(index);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(index).center());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_service.start());
        TestSupport::useService(m_service);
        Storyboard::registerScreen(QStringLiteral("Task"), QStringLiteral("TaskDetailViewController"),
                                   [] { return new DetailStandIn; });
    }

    void init()
    {
        m_home = std::make_unique<TestHome>();
        AppConfig::instance().reload();
        m_service.clearSwitches();
        m_service.clearRequests();
    }

    void cleanup()
    {
        m_nav.reset();
        ProgressHUD::hide();
        for (Toast *t : Toast::visibleToasts())
            delete t;
        m_home.reset();
    }

    void pagesAppendUntilTheLast()
    {
        MainViewController *hall = open();
        QCOMPARE(lastListQuery(), QString("pageNumber=1&pageSize=10&type=1"));
        QCOMPARE(rowCount(hall), 10);
        QCOMPARE(hall->curPage(), 1);
        QCOMPARE(hall->totalPage(), 2u);
        QVERIFY(hall->refreshFooter()->isEnabledFooter());
        QVERIFY(hall->segmentedControl()->isUserInteractionEnabled() && hall->refreshHeader()->isEnabled());

        QCOMPARE(shown(hall, 0, TaskListModel::TaskIdRole).toString(), QString("1001"));
        QCOMPARE(shown(hall, 0).toString(), QString("普通话朗读"));
        QCOMPARE(shown(hall, 0, TaskListModel::IntroRole).toString(), QString("用普通话朗读屏幕上的句子"));
        QCOMPARE(shown(hall, 0, TaskListModel::MoneyTextRole).toString(), QString("￥0.50"));
        QCOMPARE(shown(hall, 0, TaskListModel::MemberCountTextRole).toString(), QString("已参与:0人"));
        QCOMPARE(hall->tableTask()->visualRect(hall->taskListModel()->index(0)).height(), MainViewController::RowHeight);

        // Reaching the bottom loads the next page and appends it.
        QScrollBar *bar = hall->page()->verticalScrollBar();
        // Once the page has been laid out to its rows.
        QTRY_VERIFY(bar->maximum() > 0);
        bar->setValue(bar->maximum());
        QTRY_COMPARE(rowCount(hall), 13);
        QCOMPARE(lastListQuery(), QString("pageNumber=2&pageSize=10&type=1"));
        QCOMPARE(shown(hall, 0, TaskListModel::TaskIdRole).toString(), QString("1001"));
        QCOMPARE(shown(hall, 12, TaskListModel::TaskIdRole).toString(), QString("4001"));
        QCOMPARE(hall->curPage(), 2);
        QVERIFY(!hall->refreshFooter()->isEnabledFooter()); // the last page

        // A failed load-more keeps the rows and the higher page; the next one asks for the page after it.
        m_service.setSwitch(QStringLiteral("api/task/list"), withStatus(500));
        const int before = m_service.requestCount(QStringLiteral("api/task/list"));
        hall->nextPage();
        QTRY_COMPARE(m_service.requestCount(QStringLiteral("api/task/list")), before + 1);
        QTRY_VERIFY(hall->networkHasError());
        QCOMPARE(hall->curPage(), 3);
        QCOMPARE(rowCount(hall), 13);
        QVERIFY(!hall->emptyPlaceholder()->isVisible());
        m_service.clearSwitches();
        hall->nextPage();
        QTRY_COMPARE(lastListQuery(), QString("pageNumber=4&pageSize=10&type=1"));

        // Pull-to-refresh starts over from page 1.
        hall->refreshHeader()->beginRefreshing();
        QTRY_VERIFY(!hall->refreshHeader()->isRefreshing());
        QCOMPARE(lastListQuery(), QString("pageNumber=1&pageSize=10&type=1"));
        QCOMPARE(rowCount(hall), 10);
        QVERIFY(hall->refreshFooter()->isEnabledFooter());
    }

    void categorySwitch_data()
    {
        QTest::addColumn<int>("segment");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("image tasks") << 1 << "2" << QStringList{"3001"};
        QTest::newRow("other tasks") << 2 << "0" << QStringList{"2001", "5001"};
    }

    void categorySwitch()
    {
        QFETCH(int, segment);
        QFETCH(QString, type);
        QFETCH(QStringList, ids);
        MainViewController *hall = open();
        QTRY_VERIFY(hall->tableHeaderView()->isVisible());

        DevService::Switch slow;
        slow.delayMs = 400;
        m_service.setSwitch(QStringLiteral("api/task/list"), slow);
        SegmentedControl *control = hall->segmentedControl();
        QTest::mouseClick(control, Qt::LeftButton, {}, control->segmentRect(segment).center());
        QVERIFY(!control->isUserInteractionEnabled());
        QVERIFY(!hall->refreshHeader()->isEnabled());
        QVERIFY(ProgressHUD::current());
        QCOMPARE(ProgressHUD::current()->status(), QString("加载中"));
        QCOMPARE(ProgressHUD::current()->maskType(), ProgressHUD::MaskNone);
        // The old category's rows do not stay under the new one, and the list, still loading,
        // says nothing of being empty; nothing there takes a tap.
        QCOMPARE(rowCount(hall), 0);
        QVERIFY(!hall->emptyPlaceholder()->isVisible());
        clickRow(0);
        QCOMPARE(top(), hall);

        QTRY_VERIFY(control->isUserInteractionEnabled());
        QCOMPARE(lastListQuery(), QString("pageNumber=1&pageSize=10&type=%1").arg(type));
        QCOMPARE(shownIds(hall), ids);
        QVERIFY(!ProgressHUD::current());
        QVERIFY(hall->refreshHeader()->isEnabled());
        QVERIFY(!hall->refreshFooter()->isEnabledFooter());

        clickRow(0);
        QCOMPARE(top()->property("Tid").toString(), ids.first());
        QVERIFY(top()->hidesBottomBarWhenPushed());
    }

    // A page asked for before the list started over (a pull, another category) answers while the
    // new first page is still on its way: it neither ends the loading nor joins the new rows.
    void answerOfAnEarlierListIsDropped_data()
    {
        QTest::addColumn<int>("segment");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("pull to refresh") << -1 << QStringList();
        QTest::newRow("other category") << 1 << QStringList{"3001"};
    }
    void answerOfAnEarlierListIsDropped()
    {
        QFETCH(int, segment);
        QFETCH(QStringList, ids);
        MainViewController *hall = open();
        if (ids.isEmpty())
            ids = shownIds(hall);
        const QString list = QStringLiteral("api/task/list");
        DevService::Switch delay;
        delay.delayMs = 300;
        m_service.setSwitch(list, delay);
        const int asked = m_service.requestCount(list);
        hall->nextPage();
        QTRY_COMPARE(m_service.requestCount(list), asked + 1);
        delay.delayMs = 1500;
        m_service.setSwitch(list, delay);
        if (segment < 0) {
            hall->refreshHeader()->beginRefreshing();
        } else {
            SegmentedControl *control = hall->segmentedControl();
            QTest::mouseClick(control, Qt::LeftButton, {}, control->segmentRect(segment).center());
        }
        QTRY_COMPARE(m_service.requestCount(list), asked + 2);
        QVERIFY(m_service.lastRequest(list).query.startsWith("pageNumber=1&"));

        QTRY_VERIFY_WITH_TIMEOUT(!hall->refreshHeader()->isRefreshing() && hall->segmentedControl()->isUserInteractionEnabled(), 10000);
        QCOMPARE(shownIds(hall), ids);
        QCOMPARE(hall->curPage(), 1);
    }

    void emptyList_data()
    {
        QTest::addColumn<DevService::Switch>("reply");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("offline");
        QTest::addColumn<QString>("toast");
        DevService::Switch notJson;
        notJson.notJson = true;
        QTest::newRow("no tasks")
            << withBody(QJsonObject{{"hasError", false},
                                 {"list", QJsonArray()},
                                 {"paginatin", QJsonObject{{"size", 10}, {"currentPage", 1}, {"totalPages", 0}}}})
            << "暂无任务" << false << "";
        QTest::newRow("refusal") << withBody(QJsonObject{{"hasError", true}, {"errorCode", 1}, {"description", "服务维护中"}})
                                 << "暂无任务" << false << "服务维护中";
        // A portal's page or a proxy's words are no message of the service's; a status is told.
        QTest::newRow("not json") << notJson << "服务器的回复无法识别" << true << "";
        DevService::Switch page;
        page.html = true;
        QTest::newRow("html page") << page << "服务器的回复无法识别" << true << "";
        DevService::Switch failing;
        failing.status = 502;
        QTest::newRow("server error") << failing << "服务器错误(502)" << true << "";
    }

    void emptyList()
    {
        QFETCH(DevService::Switch, reply);
        QFETCH(QString, title);
        QFETCH(bool, offline);
        QFETCH(QString, toast);
        m_service.setSwitch(QStringLiteral("api/task/list"), reply);
        MainViewController *hall = open();
        QTRY_VERIFY(hall->emptyPlaceholder()->isVisible());
        QCOMPARE(rowCount(hall), 0);
        QCOMPARE(hall->emptyPlaceholder()->title(), title);
        for (const QLabel *label : hall->emptyPlaceholder()->findChildren<QLabel *>())
            QVERIFY2(showsPlainText(label), qPrintable(label->text()));
        QCOMPARE(hall->networkHasError(), offline);
        QVERIFY(!hall->refreshFooter()->isEnabledFooter());
        QStringList toasts;
        for (Toast *t : Toast::visibleToasts())
            toasts << t->text();
        QCOMPARE(toasts, toast.isEmpty() ? QStringList() : QStringList{toast});
    }

    // The intro is drawn as its text: markup in it draws as the characters it is, and a long one
    // stays within its lines. The rows differ in their intro only.
    void introDrawnAsItsText()
    {
        const QString markup = "<span>朗读</span><img src=\"file:///etc/passwd\">";
        const QString plain = "朗读";
        m_service.setSwitch(QStringLiteral("api/task/list"),
                            withBody(pageOf({{{"intro", markup}}, {{"intro", plain}}, {{"intro", plain.repeated(300)}},
                                             {{"intro", "<span>朗读</span>"}}})));
        MainViewController *hall = open();
        QCOMPARE(rowCount(hall), 4);
        QCOMPARE(shown(hall, 0, TaskListModel::IntroRole).toString(), markup);

        QListView *table = hall->tableTask();
        table->clearSelection();
        const QImage plainRow = rowImage(table, 1);
        // Without an address the default picture fills the picture's square, left in the row.
        QSet<QRgb> colours;
        for (int y = 20; y < 100; ++y)
            for (int x = 20; x < 95; ++x)
                colours.insert(plainRow.pixel(x, y));
        QVERIFY(colours.size() > 2);
        QVERIFY(rowImage(table, 0) != plainRow);
        QVERIFY(rowImage(table, 3) != plainRow); // a tag that would not change the look as markup
        // The long intro leaves the name line and the reward line as they are.
        const QImage longRow = rowImage(table, 2);
        QVERIFY(longRow != plainRow);
        const int strip = 30;
        QCOMPARE(longRow.copy(0, 0, longRow.width(), strip), plainRow.copy(0, 0, plainRow.width(), strip));
        QCOMPARE(longRow.copy(0, longRow.height() - strip, longRow.width(), strip),
                 plainRow.copy(0, plainRow.height() - strip, plainRow.width(), strip));
    }

    // A task's picture is drawn once it arrives; one that did not come is asked for again by the
    // next reload. The two rows differ in their picture only.
    void taskPicture()
    {
        const QString path = "device/task_schedule.html"; // a page of the web host that answers with a picture
        m_service.setSwitch(path, withStatus(500));
        m_service.setSwitch(QStringLiteral("api/task/list"),
                            withBody(pageOf({{{"image", m_service.baseUrl() + path}}, {}})));
        MainViewController *hall = open();
        QListView *table = hall->tableTask();
        table->clearSelection();
        QTRY_COMPARE(m_service.requestCount(path), 1);
        // The failure is in: a reload before it would join the same fetch and ask for nothing.
        QTRY_VERIFY(!ImageCache::shared().isLoading(QUrl(m_service.baseUrl() + path)));
        QCOMPARE(rowImage(table, 0), rowImage(table, 1)); // the default picture

        QImage blue(40, 30, QImage::Format_RGB32);
        blue.fill(Qt::blue);
        QBuffer png;
        png.open(QIODevice::WriteOnly);
        blue.save(&png, "PNG");
        DevService::Switch picture;
        picture.body = png.data();
        m_service.setSwitch(path, picture);
        hall->refreshHeader()->beginRefreshing();
        QTRY_VERIFY(!hall->refreshHeader()->isRefreshing());
        QTRY_COMPARE(m_service.requestCount(path), 2);
        QTRY_COMPARE(rowImage(table, 0).pixelColor(57, 58), QColor(Qt::blue));
    }

    // Scrolling through many tasks whose picture host stalls keeps a few fetches open at a
    // time, and those for rows on screen: the rows scrolled away give way to them.
    void picturesFetchedForTheRowsShown()
    {
        StallingHost pictures;
        QList<QJsonObject> tasks;
        for (int i = 0; i < 300; ++i)
            tasks.append({{"id", 500000 + i}, {"image", pictures.url(QStringLiteral("t%1.png").arg(i))}});
        m_service.setSwitch(QStringLiteral("api/task/list"), withBody(pageOf(tasks)));
        MainViewController *hall = open();
        QCOMPARE(rowCount(hall), 300);
        QScrollBar *bar = hall->page()->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        for (int value = 0; value < bar->maximum(); value += 300) {
            bar->setValue(value);
            QTest::qWait(10);
        }
        bar->setValue(bar->maximum());
        QListView *table = hall->tableTask();
        const QRect area = table->viewport()->visibleRegion().boundingRect();
        QSet<QString> onScreen;
        for (int row = 0; row < rowCount(hall); ++row) {
            if (table->visualRect(table->model()->index(row, 0)).intersects(area))
                onScreen.insert(QUrl(shown(hall, row, TaskListModel::ImageRole).toString()).path());
        }
        QVERIFY(onScreen.size() >= 4);
        const auto fetchingOnScreen = [&] {
            const QStringList open = pictures.openPaths();
            return open.size() == qMin(6, int(onScreen.size()))
                && std::all_of(open.cbegin(), open.cend(), [&](const QString &p) { return onScreen.contains(p); });
        };
        QTRY_VERIFY_WITH_TIMEOUT(fetchingOnScreen(), 20000);
        QVERIFY2(pictures.mostOpen() <= 6, qPrintable(QString::number(pictures.mostOpen())));
    }

    void reloadOfManyRows()
    {
        MainViewController *hall = open();
        for (const auto &[count, prefix] : {std::pair{2000, QString("9")}, std::pair{700, QString("8")}}) {
            m_service.clearSwitches();
            QList<QJsonObject> tasks;
            QStringList ids;
            for (int i = 0; i < count; ++i) {
                ids << prefix + QString::number(100000 + i);
                tasks.append({{"id", ids.last().toLongLong()}, {"title", "任务" + ids.last()}});
            }
            m_service.setSwitch(QStringLiteral("api/task/list"), withBody(pageOf(tasks)));
            hall->refreshHeader()->beginRefreshing();
            QTRY_VERIFY(!hall->refreshHeader()->isRefreshing());
            QCOMPARE(shownIds(hall), ids);
            QCOMPARE(shown(hall, count - 1).toString(), "任务" + ids.last());
            QVERIFY(!hall->emptyPlaceholder()->isVisible());

            const int row = count - 3;
            clickRow(row);
            QCOMPARE(top()->property("Tid").toString(), ids.at(row));
            m_nav->popViewController(false);
            QCOMPARE(top(), hall);
        }
    }

    void networkLostAndBack()
    {
        m_service.setSwitch(QStringLiteral("api/task/list"), withStatus(500));
        MainViewController *hall = open();
        QTRY_VERIFY(hall->emptyPlaceholder()->isVisible());
        QVERIFY(hall->networkHasError());
        QVERIFY(!hall->errorMsg().isEmpty());
        QCOMPARE(hall->emptyPlaceholder()->title(), hall->errorMsg());

        // The hall listens to the monitor from one second after loading.
        QVERIFY(listening(hall));
        m_service.clearSwitches();
        const int before = m_service.requestCount(QStringLiteral("api/task/list"));
        postReachability(Reachability::ReachableViaWiFi);
        QTRY_COMPARE(rowCount(hall), 10);
        QCOMPARE(m_service.requestCount(QStringLiteral("api/task/list")), before + 1);
        QVERIFY(!hall->networkHasError());

        // Losing it again keeps the rows.
        postReachability(Reachability::NotReachable);
        QTRY_VERIFY(hall->networkHasError());
        QCOMPARE(rowCount(hall), 10);
        QVERIFY(!hall->emptyPlaceholder()->isVisible());
    }

    void offlineWithoutFailureText()
    {
        m_service.setSwitch(QStringLiteral("api/task/list"), withBody(QJsonObject{{"hasError", false}, {"list", QJsonArray()}}));
        MainViewController *hall = open();
        QTRY_COMPARE(hall->emptyPlaceholder()->title(), QString("暂无任务"));
        QVERIFY(listening(hall));
        postReachability(Reachability::NotReachable);
        QTRY_COMPARE(hall->emptyPlaceholder()->title(), QString("无法连接网络"));
    }

    void banners_data()
    {
        QTest::addColumn<DevService::Switch>("reply");
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("tap");
        QTest::addColumn<QString>("opens"); // "" nothing, "task:<id>", "web:<url>"
        const DevService::Switch shortUrl = withBody(QJsonArray{banner(1, "abcd")});
        const DevService::Switch fileUrl =
            withBody(QJsonArray{banner(1, "file:///etc/passwd"), banner(3, "1001")});
        QTest::newRow("task banner") << DevService::Switch{} << 2 << 0 << "task:1001";
        QTest::newRow("web banner") << DevService::Switch{} << 2 << 1 << "web:device/help.html";
        QTest::newRow("short address") << shortUrl << 1 << 0 << "";
        QTest::newRow("local file") << fileUrl << 2 << 0 << "";
        QTest::newRow("other type") << fileUrl << 2 << 1 << "";
        QTest::newRow("failure") << withStatus(500) << 2 << 1 << "";
    }

    void banners()
    {
        QFETCH(DevService::Switch, reply);
        QFETCH(int, pages);
        QFETCH(int, tap);
        QFETCH(QString, opens);
        m_service.setSwitch(QStringLiteral("banner.json"), reply);
        MainViewController *hall = open();
        QTRY_VERIFY(hall->tableHeaderView()->isVisible());
        QCOMPARE(hall->pageControl()->numberOfPages(), pages);
        QCOMPARE(hall->bannerScrollView()->numberOfPages(), pages);
        QVERIFY(hall->isCarouselRunning());

        // One carousel step; a single banner stays.
        hall->changePageIndex();
        const int stepped = pages > 1 ? 1 : 0;
        QCOMPARE(hall->pageControl()->currentPage(), stepped);
        QCOMPARE(hall->bannerScrollView()->currentPageIndex(), stepped);
        hall->changePageIndex();
        QCOMPARE(hall->bannerScrollView()->currentPageIndex(), 0);

        hall->bannerScrollView()->scrollToPage(tap);
        QCOMPARE(hall->pageControl()->currentPage(), tap);
        QTest::mouseClick(hall->bannerScrollView(), Qt::LeftButton);
        if (opens.startsWith("task:")) {
            QCOMPARE(top()->property("Tid").toString(), opens.mid(5));
        } else if (opens.startsWith("web:")) {
            auto *web = qobject_cast<VRDWebViewController *>(top());
            QVERIFY(web);
            QCOMPARE(web->url(), QUrl(m_service.baseUrl() + opens.mid(4)));
        } else {
            QCOMPARE(top(), hall);
        }
        if (hall->bannerItems().value(tap).url().isEmpty())
            return;
        // A tap holds the carousel back for half a second.
        QVERIFY(!hall->bannerScrollView()->isEnabled());
        QTRY_VERIFY(hall->bannerScrollView()->isEnabled());
    }

    void carouselRunsOnlyWhileShown()
    {
        MainViewController *hall = open();
        QVERIFY(hall->isCarouselRunning());
        m_nav->hide();
        QVERIFY(!hall->isCarouselRunning());
        m_nav->show();
        QVERIFY(hall->isCarouselRunning());
    }

    // The banners and the categories are the list's header: they scroll away with the rows,
    // and the whole window then shows rows.
    void headerScrollsAwayWithTheRows()
    {
        MainViewController *hall = open();
        QTRY_VERIFY(hall->tableHeaderView()->isVisible());
        QCOMPARE(rowCount(hall), 10);
        QWidget *header = hall->tableHeaderView();
        QListView *table = hall->tableTask();
        auto top = [hall](QWidget *w, const QPoint &p = {}) { return w->mapTo(hall, p).y(); };
        QCOMPARE(top(header), 0);
        const int firstRow = top(table->viewport(), table->visualRect(hall->taskListModel()->index(0)).topLeft());
        QCOMPARE(firstRow, header->height());

        // The wheel over the rows moves header and rows together.
        for (int i = 0; i < 200 && top(header) + header->height() > 0; ++i)
            wheelDown(table->viewport());
        QVERIFY(top(header) + header->height() <= 0);
        const int moved = firstRow
            - top(table->viewport(), table->visualRect(hall->taskListModel()->index(0)).topLeft());
        QCOMPARE(moved, -top(header));

        // The window's height is all rows now: more than four of them show whole.
        int whole = 0;
        for (int row = 0; row < rowCount(hall); ++row) {
            const QRect r = table->visualRect(hall->taskListModel()->index(row));
            const int y = top(table->viewport(), r.topLeft());
            whole += y >= 0 && y + r.height() <= hall->height();
        }
        QVERIFY2(whole >= 4, qPrintable(QString::number(whole)));
        // The last rows are reached: the next page loads.
        for (int i = 0; i < 200 && rowCount(hall) < 13; ++i) {
            wheelDown(table->viewport());
            QCoreApplication::processEvents();
        }
        QTRY_COMPARE(rowCount(hall), 13);
    }

    // An intro shows the whole lines that fit, the last one ended with "…" when text is left.
    void introLines_data()
    {
        QTest::addColumn<QString>("intro");
        QTest::addColumn<bool>("cut");
        QTest::newRow("one line") << "用普通话朗读屏幕上的句子" << false;
        QTest::newRow("long") << QString("用普通话朗读屏幕上的句子").repeated(30) << true;
        QTest::newRow("latin words") << QString("Read the sentence aloud ").repeated(20) << true;
        QTest::newRow("newlines") << "第一行\n第二行\n第三行\n第四行" << true;
        QTest::newRow("empty") << "" << false;
    }

    void introLines()
    {
        QFETCH(QString, intro);
        QFETCH(bool, cut);
        const QFont font = MainTableViewCell::introFont(QApplication::font());
        const QSize box = MainTableViewCell::introBox(375);
        const QFontMetrics metrics(font);
        const QStringList lines = MainTableViewCell::introLines(intro, font, box);
        QVERIFY(lines.size() * metrics.lineSpacing() <= box.height());
        for (const QString &line : lines)
            QVERIFY2(metrics.horizontalAdvance(line) <= box.width(), qPrintable(line));
        QCOMPARE(!lines.isEmpty() && lines.last().endsWith(QChar(0x2026)), cut);
        if (!cut)
            QCOMPARE(lines.join(QString()), QString(intro).remove('\n'));
        QVERIFY(lines.size() >= (intro.isEmpty() ? 0 : 1));
    }

    // Return, Enter and Space open the selected row; coming back finds the opened row marked and
    // current, so the key opens it again, and the arrows go on from it.
    void keysOpenTheSelectedRow_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("return") << int(Qt::Key_Return);
        QTest::newRow("enter") << int(Qt::Key_Enter);
        QTest::newRow("space") << int(Qt::Key_Space);
    }

    void keysOpenTheSelectedRow()
    {
        QFETCH(int, key);
        MainViewController *hall = open();
        QListView *table = hall->tableTask();
        table->setFocus();
        table->setCurrentIndex(hall->taskListModel()->index(2));
        QTest::keyClick(table, Qt::Key(key));
        QCOMPARE(top()->property("Tid").toString(), shown(hall, 2, TaskListModel::TaskIdRole).toString());

        m_nav->popViewController(false);
        QCOMPARE(top(), hall);
        QCOMPARE(table->selectionModel()->selectedRows(), QModelIndexList{hall->taskListModel()->index(2)});
        QTest::keyClick(table, Qt::Key(key));
        QCOMPARE(top()->property("Tid").toString(), shown(hall, 2, TaskListModel::TaskIdRole).toString());
        m_nav->popViewController(false);
        QCOMPARE(table->currentIndex().row(), 2);
        QTest::keyClick(table, Qt::Key_Down);
        QTest::keyClick(table, Qt::Key_Return);
        QCOMPARE(top()->property("Tid").toString(), shown(hall, 3, TaskListModel::TaskIdRole).toString());
    }

    // A row opened by a click is the one marked when the worker comes back, as in every list.
    void clickedRowMarkedOnReturn()
    {
        MainViewController *hall = open();
        QListView *table = hall->tableTask();
        clickRow(1);
        QCOMPARE(top()->property("Tid").toString(), shown(hall, 1, TaskListModel::TaskIdRole).toString());
        m_nav->popViewController(false);
        QCOMPARE(table->selectionModel()->selectedRows(), QModelIndexList{table->model()->index(1, 0)});
    }

    // Back from a task the hall is where the worker left it, in an active window as the worker
    // meets it, whichever way back: the page scrolled as it was, the list's focus on the row that
    // was opened (not on the first one, which would scroll the page up to it), and that row
    // marked, so Return opens it again.
    void backKeepsThePlace_data() { addOpeningAndWayBackRows(); }

    void backKeepsThePlace()
    {
        QFETCH(bool, byKeys);
        QFETCH(WayBack, way);
        MainViewController *hall = open();
        QVERIFY(activate());
        QTRY_VERIFY(hall->tableHeaderView()->isVisible());
        QListView *table = hall->tableTask();
        QScrollBar *scroll = hall->page()->verticalScrollBar();
        int opened = -1;
        if (byKeys) {
            // Keys come once the page is laid out to its rows, as the worker sees them.
            QTRY_VERIFY(scroll->maximum() > 0);
            table->setFocus(Qt::TabFocusReason);
            for (int i = 0; i < 5; ++i)
                QTest::keyClick(table, Qt::Key_Down);
            opened = table->currentIndex().row();
            QCOMPARE(opened, 5);
            QVERIFY(scroll->value() > 0);
        } else {
            const int below = hall->tableHeaderView()->height() + 2 * MainViewController::RowHeight;
            for (int i = 0; i < 200 && scroll->value() < below; ++i)
                wheelDown(table->viewport());
            QVERIFY(scroll->value() >= below);
            const QPoint middle = table->viewport()->mapFrom(hall->page()->viewport(),
                                                             hall->page()->viewport()->rect().center());
            opened = table->indexAt(middle).row();
            QVERIFY(opened > 1);
        }
        const int place = scroll->value();
        const QString task = shown(hall, opened, TaskListModel::TaskIdRole).toString();
        openRow(table, opened, byKeys);
        QCOMPARE(top()->property("Tid").toString(), task);
        QCOMPARE(scroll->value(), place);

        QVERIFY(backToList(m_nav.get(), table, way));
        QCOMPARE(top(), hall);
        QCOMPARE(scroll->value(), place);
        QCOMPARE(table->currentIndex().row(), opened);
        QCOMPARE(table->selectionModel()->selectedRows(), QModelIndexList{table->currentIndex()});
        QTest::keyClick(table, Qt::Key_Return);
        QCOMPARE(top()->property("Tid").toString(), task);
    }

    // The categories take the focus, in the Tab round of the hall (帮助, the categories, the rows:
    // the scrolled page is no stop of its own), with the ring once the keys moved it; the
    // arrows choose a category, and while its list loads they choose nothing.
    void keysChooseTheCategory()
    {
        MainViewController *hall = open();
        QVERIFY(activate());
        QTRY_VERIFY(hall->tableHeaderView()->isVisible());
        SegmentedControl *control = hall->segmentedControl();
        hall->helpBarButton()->setFocus(Qt::TabFocusReason);
        QList<QWidget *> stops;
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            stops << QApplication::focusWidget();
        }
        QCOMPARE(stops, (QList<QWidget *>{control, hall->tableTask(), hall->helpBarButton()}));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), control);
        QVERIFY(KeyboardFocus::ring());
        QVERIFY(KeyboardFocus::ring()->geometry().intersects(control->geometry()));

        DevService::Switch slow;
        slow.delayMs = 400;
        m_service.setSwitch(QStringLiteral("api/task/list"), slow);
        QTest::keyClick(control, Qt::Key_Right);
        QCOMPARE(control->selectedSegmentIndex(), 1);
        QVERIFY(ProgressHUD::current());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right); // while the list loads
        QCOMPARE(control->selectedSegmentIndex(), 1);
        QCOMPARE(QApplication::focusWidget(), control);
        QTRY_VERIFY(!ProgressHUD::current() && control->isUserInteractionEnabled());
        QCOMPARE(lastListQuery(), QString("pageNumber=1&pageSize=10&type=2"));
        QCOMPARE(QApplication::focusWidget(), control);

        QTest::keyClick(control, Qt::Key_Right);
        QTRY_VERIFY(!ProgressHUD::current() && control->isUserInteractionEnabled());
        QCOMPARE(lastListQuery(), QString("pageNumber=1&pageSize=10&type=0"));
        QTest::keyClick(control, Qt::Key_Right); // the last one: nothing further
        QCOMPARE(control->selectedSegmentIndex(), 2);
        QVERIFY(!ProgressHUD::current());
        QTest::keyClick(control, Qt::Key_Home);
        QTRY_VERIFY(!ProgressHUD::current() && control->isUserInteractionEnabled());
        QCOMPARE(lastListQuery(), QString("pageNumber=1&pageSize=10&type=1"));
    }

    // Back from the questions page the focus is on 帮助 again, however the worker came back.
    void backFromHelpReturnsToHelp_data()
    {
        QTest::addColumn<WayBack>("way");
        QTest::newRow("back button") << WayBack::BackButton;
        QTest::newRow("Escape") << WayBack::Escape;
    }
    void backFromHelpReturnsToHelp()
    {
        QFETCH(WayBack, way);
        MainViewController *hall = open();
        QVERIFY(activate());
        QToolButton *help = hall->helpBarButton();
        help->setFocus(Qt::TabFocusReason);
        QTest::keyClick(help, Qt::Key_Return);
        QVERIFY(qobject_cast<VRDWebViewController *>(top()));
        if (way == WayBack::Escape)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        else
            QTest::mouseClick(m_nav->backButton(), Qt::LeftButton);
        QCOMPARE(top(), hall);
        QTRY_COMPARE(QApplication::focusWidget(), help);
        QVERIFY(!hall->tableTask()->selectionModel()->hasSelection());
        QVERIFY(help->isEnabled());
    }

    void helpOpensTheQuestionsPage()
    {
        MainViewController *hall = open();
        hall->helpBarButton()->click();
        auto *web = qobject_cast<VRDWebViewController *>(top());
        QVERIFY(web);
        QCOMPARE(web->url(), QUrl(m_service.baseUrl() + "device/question_ios.html"));
        QCOMPARE(web->title(), QString("常见问题"));
        QVERIFY(hall->helpBarButton()->isEnabled());
    }
};

QTEST_MAIN(TestTaskHall)
#include "tst_taskhall.moc"
