#include "AppConfig.h"
#include "DevService.h"
#include "HVNetworkTipView.h"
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
#include "Storyboard.h"
#include "TestSupport.h"
#include "Toast.h"
#include "VRDInterface.h"
#include "VRDWebViewController.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>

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

QString plainText(const QLabel *label)
{
    QTextDocument doc;
    doc.setHtml(label->text());
    return doc.toPlainText();
}

// What a label shows is its text itself, never markup rendered from it.
bool showsPlainText(const QLabel *label)
{
    return label->textFormat() == Qt::PlainText
        || (label->textFormat() == Qt::AutoText && !Qt::mightBeRichText(label->text()));
}

MainTableViewCell *cellAt(MainViewController *hall, int row)
{
    return qobject_cast<MainTableViewCell *>(hall->tableTask()->itemWidget(hall->tableTask()->item(row)));
}

void postReachability(int status)
{
    NotificationCenter::defaultCenter().post(QString::fromLatin1(Reachability::ChangedNotification),
                                             {{QStringLiteral("status"), status}});
}

// The stand-in of the task detail screen: it only shows what it was given.
class DetailStandIn : public ViewController
{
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
        if (!QTest::qWaitFor([this] { return m_hall->isViewLoaded() && !m_hall->refreshHeader()->isRefreshing(); }))
            qFatal("the hall never loaded its first page");
        return m_hall;
    }

    ViewController *top() const { return m_nav->topViewController(); }

    void clickRow(int row)
    {
        QListWidget *table = m_hall->tableTask();
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualItemRect(table->item(row)).center());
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
        QCOMPARE(hall->tableTask()->count(), 10);
        QCOMPARE(hall->curPage(), 1);
        QCOMPARE(hall->totalPage(), 2u);
        QVERIFY(hall->refreshFooter()->isEnabledFooter());
        QVERIFY(hall->segmentedControl()->isEnabled() && hall->refreshHeader()->isEnabled());

        MainTableViewCell *first = cellAt(hall, 0);
        QCOMPARE(first->stringTid(), QString("1001"));
        QCOMPARE(first->buttonTaskNameAndType()->text(), QString("普通话朗读"));
        QCOMPARE(first->labelTaskIntro()->text(), QString("用普通话朗读屏幕上的句子"));
        QCOMPARE(plainText(first->labelTaskMoney()), QString("￥0.50"));
        QCOMPARE(first->labelTaskMemberCount()->text(), QString("已参与:0人"));
        QVERIFY(!first->taskImageView()->pixmap().isNull()); // the default picture

        // Reaching the bottom loads the next page and appends it.
        QScrollBar *bar = hall->tableTask()->verticalScrollBar();
        bar->setValue(bar->maximum());
        QTRY_COMPARE(hall->tableTask()->count(), 13);
        QCOMPARE(lastListQuery(), QString("pageNumber=2&pageSize=10&type=1"));
        QCOMPARE(cellAt(hall, 0)->stringTid(), QString("1001"));
        QCOMPARE(cellAt(hall, 12)->stringTid(), QString("4001"));
        QCOMPARE(hall->curPage(), 2);
        QVERIFY(!hall->refreshFooter()->isEnabledFooter()); // the last page

        // A failed load-more keeps the rows and the higher page; the next one asks for the page after it.
        m_service.setSwitch(QStringLiteral("api/task/list"), withStatus(500));
        const int before = m_service.requestCount(QStringLiteral("api/task/list"));
        hall->nextPage();
        QTRY_COMPARE(m_service.requestCount(QStringLiteral("api/task/list")), before + 1);
        QTRY_VERIFY(hall->networkHasError());
        QCOMPARE(hall->curPage(), 3);
        QCOMPARE(hall->tableTask()->count(), 13);
        QVERIFY(!hall->emptyPlaceholder()->isVisible());
        m_service.clearSwitches();
        hall->nextPage();
        QTRY_COMPARE(lastListQuery(), QString("pageNumber=4&pageSize=10&type=1"));

        // Pull-to-refresh starts over from page 1.
        hall->refreshHeader()->beginRefreshing();
        QTRY_VERIFY(!hall->refreshHeader()->isRefreshing());
        QCOMPARE(lastListQuery(), QString("pageNumber=1&pageSize=10&type=1"));
        QCOMPARE(hall->tableTask()->count(), 10);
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
        QVERIFY(!control->isEnabled());
        QVERIFY(!hall->refreshHeader()->isEnabled());
        QVERIFY(ProgressHUD::current());
        QCOMPARE(ProgressHUD::current()->status(), QString("加载中"));
        QCOMPARE(ProgressHUD::current()->maskType(), ProgressHUD::MaskNone);
        // Rows of the old category take no taps meanwhile.
        clickRow(0);
        QCOMPARE(top(), hall);

        QTRY_VERIFY(control->isEnabled());
        QCOMPARE(lastListQuery(), QString("pageNumber=1&pageSize=10&type=%1").arg(type));
        QStringList shown;
        for (int row = 0; row < hall->tableTask()->count(); ++row)
            shown << cellAt(hall, row)->stringTid();
        QCOMPARE(shown, ids);
        QVERIFY(!ProgressHUD::current());
        QVERIFY(hall->refreshHeader()->isEnabled());
        QVERIFY(!hall->refreshFooter()->isEnabledFooter());

        clickRow(0);
        QCOMPARE(top()->property("Tid").toString(), ids.first());
        QVERIFY(top()->hidesBottomBarWhenPushed());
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
        QTest::newRow("not json") << notJson << "service temporarily unavailable" << true << "";
        DevService::Switch page;
        page.html = true;
        QTest::newRow("html page") << page
                                   << "<html><head><title>Portal</title></head><body><p>Please sign in.</p></body></html>"
                                   << true << "";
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
        QCOMPARE(hall->tableTask()->count(), 0);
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

    void introShownAsText()
    {
        QJsonObject reply = QJsonDocument::fromJson(VRDInterface().taskList(1, 10, 1).toUtf8()).object();
        QJsonArray list = reply.value("list").toArray();
        QJsonObject first = list.at(0).toObject();
        const QString intro = "<b>加粗</b><img src=\"file:///etc/passwd\">";
        first.insert("intro", intro);
        list.replace(0, first);
        reply.insert("list", list);
        m_service.setSwitch(QStringLiteral("api/task/list"), withBody(reply));
        MainViewController *hall = open();
        QCOMPARE(cellAt(hall, 0)->labelTaskIntro()->text(), intro);
        QVERIFY(showsPlainText(cellAt(hall, 0)->labelTaskIntro()));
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
        QTest::qWait(1100);
        m_service.clearSwitches();
        const int before = m_service.requestCount(QStringLiteral("api/task/list"));
        postReachability(Reachability::ReachableViaWiFi);
        QTRY_COMPARE(hall->tableTask()->count(), 10);
        QCOMPARE(m_service.requestCount(QStringLiteral("api/task/list")), before + 1);
        QVERIFY(!hall->networkHasError());

        // Losing it again keeps the rows.
        postReachability(Reachability::NotReachable);
        QTRY_VERIFY(hall->networkHasError());
        QCOMPARE(hall->tableTask()->count(), 10);
        QVERIFY(!hall->emptyPlaceholder()->isVisible());
    }

    void offlineWithoutFailureText()
    {
        m_service.setSwitch(QStringLiteral("api/task/list"), withBody(QJsonObject{{"hasError", false}, {"list", QJsonArray()}}));
        MainViewController *hall = open();
        QTRY_COMPARE(hall->emptyPlaceholder()->title(), QString("暂无任务"));
        QTest::qWait(1100);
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
