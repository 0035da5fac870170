#include "AlertView.h"
#include "AppConfig.h"
#include "AppDelegate.h"
#include "AppStyle.h"
#include "DevService.h"
#include "HVNetworkTipView.h"
#include "MoneyGetViewController.h"
#include "NotificationCenter.h"
#include "Paths.h"
#include "Reachability.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "VRDNavigationController.h"
#include "VRDSetViewController.h"
#include "VRDUserManager.h"
#include "VRDWebViewController.h"
#include "WebPage.h"

#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QToolButton>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWheelEvent>
#include <QWebEngineView>

#include <atomic>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A small web host on loopback: pages by path, optionally dropped without an answer or
// answered late; it keeps each request's head.
class PageServer : public QTcpServer
{
public:
    PageServer()
    {
        pages["/a.html"] = "<html><head><title>Page A</title></head><body>A</body></html>";
        pages["/b.html"] = "<html><head><title>Page B</title></head><body>B</body></html>";
        pages["/untitled.html"] = "<html><body>no title</body></html>";
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection())
                serve(socket);
        });
        listen(QHostAddress::LocalHost);
    }
    QUrl url(const QString &path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path));
    }
    int hits(const QByteArray &path) const { return int(heads.value(path).size()); }
    QByteArray lastHead(const QByteArray &path) const { return heads.value(path).value(heads.value(path).size() - 1); }

    QHash<QByteArray, QByteArray> pages;
    QSet<QByteArray> dropped;
    QSet<QByteArray> cacheable; // sent with a freshness lifetime
    QHash<QByteArray, QByteArray> statuses; // answered with this status and the page, if any
    int delayMs = 0;
    QHash<QByteArray, QList<QByteArray>> heads;

private:
    void serve(QTcpSocket *socket)
    {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            QByteArray &head = buffers[socket];
            head += socket->readAll();
            if (!head.contains("\r\n\r\n"))
                return;
            const QByteArray path = head.split(' ').value(1);
            heads[path].append(head.toLower());
            buffers.remove(socket);
            if (dropped.contains(path)) {
                socket->abort();
                socket->deleteLater();
                return;
            }
            const QByteArray body = pages.value(path);
            const QByteArray status = statuses.value(path, body.isNull() ? "404 Not Found" : "200 OK");
            const QByteArray reply = "HTTP/1.1 " + status + "\r\n"
                                     + QByteArray("Content-Type: text/html; charset=utf-8\r\nContent-Length: ")
                                     + QByteArray::number(body.size()) + "\r\nConnection: close\r\n"
                                     + (cacheable.contains(path) ? "Cache-Control: max-age=3600\r\n" : "")
                                     + "\r\n" + body;
            QTimer::singleShot(delayMs, socket, [socket, reply] {
                socket->write(reply);
                socket->disconnectFromHost();
            });
        });
    }
    QHash<QTcpSocket *, QByteArray> buffers;
};

// The screen on a navigation stack in the phone-sized window, as a caller pushes it.
struct WebScreen
{
    explicit WebScreen(const QUrl &url, bool allowWebkit = true, const QString &title = QString())
    {
        nav = new VRDNavigationController(new ViewController, &keyWindow());
        nav->resize(375, 667);
        nav->show();
        web = new VRDWebViewController;
        web->setUrl(url);
        web->setAllowWebkit(allowWebkit);
        web->setTitle(title);
        finished.emplace(web, &VRDWebViewController::pageFinished);
        nav->pushViewController(web, false);
    }
    ~WebScreen()
    {
        finished.reset();
        delete nav;
    }
    VRDNavigationController *nav;
    VRDWebViewController *web;
    std::optional<QSignalSpy> finished;
};

void setNetworkStatus(const char *status)
{
    qputenv("YSJ_NETWORK_STATUS", status);
    AppConfig::instance().reload();
}

// What the application's monitor posts when the status changes.
void postReachability(const char *status)
{
    setNetworkStatus(status);
    NotificationCenter::defaultCenter().post(QString::fromLatin1(Reachability::ChangedNotification),
                                             {{"status", QByteArray(status).toInt()}});
}


constexpr int kLoadTimeout = 20000;

// The files under the folder whose bytes hold the text.
QStringList filesHolding(const QString &folder, const QByteArray &text)
{
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text))
            found << file.fileName();
    }
    return found;
}

// Stands in for the desktop's handlers of the schemes it is registered for.
class DesktopHandler : public QObject
{
    Q_OBJECT
public:
    explicit DesktopHandler(const QStringList &schemes)
        : m_schemes(schemes)
    {
        for (const QString &scheme : m_schemes)
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    ~DesktopHandler() override
    {
        for (const QString &scheme : m_schemes)
            QDesktopServices::unsetUrlHandler(scheme);
    }
    Q_INVOKABLE void open(const QUrl &url) { opened << url; }
    QList<QUrl> opened;

private:
    QStringList m_schemes;
};

} // namespace

class TestWebView : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { AppStyle::install(); }
    void init()
    {
        m_home.emplace();
        setNetworkStatus("2");
    }
    void cleanup()
    {
        qunsetenv("YSJ_NETWORK_STATUS");
        m_home.reset();
    }

    void loadsThePageWithItsTitleAndNavigates()
    {
        PageServer server;
        WebScreen s(server.url("/a.html"));
        QVERIFY(s.web->useWKWebView());
        QTRY_COMPARE_WITH_TIMEOUT(s.finished->size(), 1, kLoadTimeout);
        QCOMPARE(s.finished->first().first().toBool(), true);
        QTRY_COMPARE(s.web->title(), QString("Page A"));
        QCOMPARE(s.nav->titleLabel()->text(), QString("Page A"));
        QVERIFY(!s.web->leftBarButtonItem());
        // Online the page comes fresh.
        QVERIFY(server.lastHead("/a.html").contains("cache-control: no-cache"));
        QTRY_VERIFY(!s.web->webProgress()->isVisible());

        // Another page inside the web view: back and close appear; the title stays the first page's.
        // (A navigation that a script makes without a user's gesture is skipped by "back", so
        // the test navigates as the user would, from the browser side.)
        s.web->webView()->load(server.url("/b.html"));
        QTRY_COMPARE_WITH_TIMEOUT(s.finished->size(), 2, kLoadTimeout);
        QTRY_VERIFY(s.web->leftBarButtonItem());
        QCOMPARE(s.web->title(), QString("Page A"));
        auto *back = s.web->leftBarButtonItem()->findChild<QToolButton *>("webBack");
        auto *close = s.web->leftBarButtonItem()->findChild<QToolButton *>("webClose");
        QVERIFY(back && close);
        QCOMPARE(back->text(), QString("返回"));
        QCOMPARE(close->text(), QString("关闭"));

        back->click();
        QTRY_COMPARE_WITH_TIMEOUT(s.finished->size(), 3, kLoadTimeout);
        QTRY_VERIFY(!s.web->leftBarButtonItem());
        QCOMPARE(s.web->webView()->url(), server.url("/a.html"));

        s.web->webView()->load(server.url("/b.html"));
        QTRY_VERIFY_WITH_TIMEOUT(s.web->leftBarButtonItem(), kLoadTimeout);
        QPointer<VRDWebViewController> web = s.web;
        s.web->leftBarButtonItem()->findChild<QToolButton *>("webClose")->click();
        QCOMPARE(s.nav->viewControllers().size(), 1);
        QTRY_VERIFY(!web);
    }

    void showsAPageOfTheService()
    {
        DevService service;
        QVERIFY(service.start());
        DevService::Switch html;
        html.html = true;
        service.setSwitch("api/task/list", html);
        WebScreen s(QUrl(service.baseUrl() + "api/task/list"));
        QTRY_COMPARE_WITH_TIMEOUT(s.web->title(), QString("Portal"), kLoadTimeout);
        QCOMPARE(service.lastRequest("api/task/list").method, QString("GET"));
    }

    void callerTitleStays()
    {
        PageServer server;
        WebScreen s(server.url("/a.html"), true, "帮助");
        QTRY_COMPARE_WITH_TIMEOUT(s.finished->size(), 1, kLoadTimeout);
        QTest::qWait(100);
        QCOMPARE(s.web->title(), QString("帮助"));
    }

    // A default title names the screen until the document does, and stays when it cannot.
    void defaultTitleGivesWayToTheDocument_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("shown");
        QTest::newRow("titled page") << "/a.html" << "Page A";
        QTest::newRow("untitled page") << "/untitled.html" << "帮助";
        QTest::newRow("failed page") << "/gone.html" << "帮助";
    }
    void defaultTitleGivesWayToTheDocument()
    {
        QFETCH(QString, path);
        QFETCH(QString, shown);
        PageServer server;
        server.dropped << "/gone.html";
        WebScreen s(server.url(path));
        s.web->setDefaultTitle("帮助");
        QCOMPARE(s.nav->titleLabel()->text(), QString("帮助"));
        QTRY_VERIFY_WITH_TIMEOUT(s.finished->size() > VRDWebViewController::MaxAutoReloads
                                     || (s.finished->size() == 1 && s.finished->first().first().toBool()),
                                 kLoadTimeout);
        QTRY_COMPARE(s.web->title(), shown);
        QTest::qWait(100); // the document's title is asked for after the load
        QCOMPARE(s.web->title(), shown);
        QCOMPARE(s.nav->titleLabel()->text(), shown);
    }

    void screenGoesWhileItsTitleIsAskedFor()
    {
        PageServer server;
        std::optional<WebScreen> s(std::in_place, server.url("/b.html"));
        QPointer<VRDWebViewController> web = s->web;
        bool closed = false;
        // Right after the load, while the document's title is still on its way.
        connect(web, &VRDWebViewController::pageFinished, this, [&] {
            QTimer::singleShot(0, this, [&] {
                s.reset();
                closed = true;
            });
        });
        QTRY_VERIFY_WITH_TIMEOUT(closed, kLoadTimeout);
        QVERIFY(!web);
    }

    void noUrlNoRequest()
    {
        PageServer server;
        WebScreen s{QUrl()};
        QTest::qWait(500);
        QVERIFY(s.finished->isEmpty());
        QVERIFY(server.heads.isEmpty());
        QVERIFY(s.web->title().isEmpty());
    }

    void onlineFailureReloadsABoundedNumberOfTimes()
    {
        PageServer server;
        server.dropped << "/a.html";
        WebScreen s(server.url("/a.html"));
        QTRY_VERIFY_WITH_TIMEOUT(s.web->networkTipView() && s.web->networkTipView()->isVisible(), kLoadTimeout);
        QCOMPARE(s.web->autoReloadCount(), VRDWebViewController::MaxAutoReloads);
        QCOMPARE(s.finished->size(), VRDWebViewController::MaxAutoReloads + 1);
        QTest::qWait(500);
        QCOMPARE(s.finished->size(), VRDWebViewController::MaxAutoReloads + 1);

        // The overlay's retry starts a fresh round, and a page that answers clears it.
        server.dropped.clear();
        s.web->networkTipView()->actionBtn()->click();
        QVERIFY(!s.web->networkTipView()->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(s.web->title(), QString("Page A"), kLoadTimeout);
        QCOMPARE(s.web->autoReloadCount(), 0);
    }

    // The server answers with an error: the page could not be loaded, which is not the
    // network's fault; nothing is reloaded by itself, and the overlay's retry asks again.
    void httpErrorSaysThePageCouldNotLoad_data()
    {
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("404 without a page") << QByteArray("404 Not Found") << QByteArray();
        QTest::newRow("404 with a page") << QByteArray("404 Not Found")
                                         << QByteArray("<html><head><title>Not Found</title></head></html>");
        QTest::newRow("500") << QByteArray("500 Internal Server Error") << QByteArray("oops");
        QTest::newRow("403") << QByteArray("403 Forbidden") << QByteArray();
    }
    void httpErrorSaysThePageCouldNotLoad()
    {
        QFETCH(QByteArray, status);
        QFETCH(QByteArray, body);
        PageServer server;
        server.statuses["/gone.html"] = status;
        if (!body.isNull())
            server.pages["/gone.html"] = body;
        WebScreen s(server.url("/gone.html"));
        QTRY_VERIFY_WITH_TIMEOUT(s.web->networkTipView() && s.web->networkTipView()->isVisible(), kLoadTimeout);
        const QString tip = s.web->networkTipView()->tipLabel()->text();
        QVERIFY2(tip.contains("页面加载失败") && tip.contains(status.left(3)), qPrintable(tip));
        QVERIFY(!tip.contains("无法连接网络"));
        QTest::qWait(500);
        QCOMPARE(server.hits("/gone.html"), 1);
        QCOMPARE(s.web->autoReloadCount(), 0);
        QVERIFY(s.web->title() != "Not Found"); // an error page names no screen

        // Retry: the page is there now.
        server.statuses.remove("/gone.html");
        server.pages["/gone.html"] = server.pages["/a.html"];
        s.web->networkTipView()->actionBtn()->click();
        QTRY_COMPARE_WITH_TIMEOUT(s.web->title(), QString("Page A"), kLoadTimeout);
        QVERIFY(!s.web->networkTipView()->isVisible());

        // Offline the overlay speaks of the network again.
        setNetworkStatus("0");
        server.dropped << "/gone.html";
        s.web->reloadURLRequest();
        QTRY_VERIFY_WITH_TIMEOUT(s.web->networkTipView()->isVisible(), kLoadTimeout);
        QVERIFY(s.web->networkTipView()->tipLabel()->text().contains("无法连接网络"));
    }

    void offlineFailureShowsTheOverlayAndRetries()
    {
        PageServer server;
        server.dropped << "/a.html";
        setNetworkStatus("0");
        WebScreen s(server.url("/a.html"));
        QTRY_VERIFY_WITH_TIMEOUT(s.web->networkTipView() && s.web->networkTipView()->isVisible(), kLoadTimeout);
        QCOMPARE(s.finished->size(), 1);
        QCOMPARE(s.web->autoReloadCount(), 0);
        // Below the navigation bar, above the tab bar.
        QCOMPARE(s.web->networkTipView()->parentWidget(), s.web);
        QCOMPARE(s.web->networkTipView()->height(), 667 - 49);
        // Offline the cache may answer.
        QVERIFY(!server.lastHead("/a.html").contains("no-cache"));

        // Retry while still offline: the cache-first request again.
        s.web->networkTipView()->actionBtn()->click();
        QTRY_COMPARE_WITH_TIMEOUT(s.finished->size(), 2, kLoadTimeout);
        QTRY_VERIFY(s.web->networkTipView()->isVisible());
        QCOMPARE(server.hits("/a.html"), 2);
        QVERIFY(!server.lastHead("/a.html").contains("no-cache"));

        // Back online: the fresh request, and the page.
        server.dropped.clear();
        setNetworkStatus("2");
        s.web->networkTipView()->actionBtn()->click();
        QTRY_COMPARE_WITH_TIMEOUT(s.web->title(), QString("Page A"), kLoadTimeout);
        QVERIFY(server.lastHead("/a.html").contains("cache-control: no-cache"));
        QVERIFY(!s.web->networkTipView()->isVisible());
    }

    // A page seen online shows offline from the cache the client keeps on disk, when its
    // server lets it be kept.
    void pageSeenBeforeShowsOffline()
    {
        PageServer server;
        server.pages["/kept.html"] = "<html><head><title>Kept</title></head><body>K</body></html>";
        server.cacheable << "/kept.html";
        QString cacheFolder;
        {
            WebScreen s(server.url("/kept.html"));
            QTRY_COMPARE_WITH_TIMEOUT(s.web->title(), QString("Kept"), kLoadTimeout);
            QWebEngineProfile *profile = s.web->webView()->page()->profile();
            QVERIFY(!profile->isOffTheRecord());
            QCOMPARE(profile->httpCacheType(), QWebEngineProfile::DiskHttpCache);
            cacheFolder = profile->cachePath();
            QVERIFY(cacheFolder.startsWith(Paths::caches() + '/'));
        }
        QTRY_VERIFY_WITH_TIMEOUT(!QDir(cacheFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty(),
                                 kLoadTimeout);

        server.dropped << "/kept.html";
        setNetworkStatus("0");
        const int hits = server.hits("/kept.html");
        WebScreen s(server.url("/kept.html"));
        QTRY_COMPARE_WITH_TIMEOUT(s.finished->size(), 1, kLoadTimeout);
        QCOMPARE(s.finished->first().first().toBool(), true);
        // The title is read from the page after the load.
        QTRY_COMPARE_WITH_TIMEOUT(s.web->title(), QString("Kept"), kLoadTimeout);
        QVERIFY(!s.web->networkTipView() || !s.web->networkTipView()->isVisible());
        QCOMPARE(server.hits("/kept.html"), hits);
    }

    // A cookie and local storage that a page set for one account are gone for the next account
    // and, after a logout or "清除缓存", for the same account too.
    void accountsDoNotShareTheirPages_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("next");
        QTest::newRow("logout, another account") << "logout" << "8";
        QTest::newRow("another account without logout") << "" << "8";
        QTest::newRow("logout, same account") << "logout" << "7";
        QTest::newRow("cache cleared") << "clear" << "7";
    }
    void accountsDoNotShareTheirPages()
    {
        QFETCH(QString, change);
        QFETCH(QString, next);
        PageServer server;
        // The title comes after the writes: a title element would show before the script ran.
        server.pages["/set.html"] = "<html><head><script>document.cookie = 'mark=a; max-age=3600';"
                                    " localStorage.setItem('mark', 'a'); document.title = 'set';</script></head>"
                                    "<body></body></html>";
        server.pages["/get.html"] = "<html><head><script>document.title = 'storage:' + localStorage.getItem('mark');"
                                    "</script></head><body></body></html>";
        TestLogin login("7");
        {
            WebScreen s(server.url("/set.html"));
            QTRY_COMPARE_WITH_TIMEOUT(s.web->webView()->title(), QString("set"), kLoadTimeout);
        }
        {
            // The account's own next page has both.
            WebScreen s(server.url("/get.html"));
            QTRY_COMPARE_WITH_TIMEOUT(s.web->webView()->title(), QString("storage:a"), kLoadTimeout);
            QVERIFY(server.lastHead("/get.html").contains("cookie: mark=a"));
        }
        if (change == "logout") {
            // As the user centre logs out.
            VRDUserManager::sharedManager().logoutCurrentUser();
            NotificationCenter::defaultCenter().post("VRDUserLogout");
        } else if (change == "clear") {
            VRDSetViewController settings;
            settings.loadViewIfNeeded();
            settings.tableView_didSelectRowAtIndexPath(1, 1);
            QCOMPARE(AlertView::visibleAlerts().size(), 1);
            AlertView::visibleAlerts().constFirst()->pressButton(1);
        }
        login.switchTo(next);
        WebScreen s(server.url("/get.html"));
        QTRY_COMPARE_WITH_TIMEOUT(s.web->webView()->title(), QString("storage:null"), kLoadTimeout);
        QVERIFY(!server.lastHead("/get.html").contains("mark=a"));
    }

    // At a start only the current account's pages and the logged-out pages keep what they were
    // given; an account logged out since, whose folder the web engine may have written again as
    // it shut down, keeps nothing.
    void startKeepsOnlyTheCurrentAccountsPages()
    {
        PageServer server;
        server.pages["/set.html"] = "<html><head><script>localStorage.setItem('mark', 'a'); document.title = 'set';"
                                    "</script></head><body></body></html>";
        QStringList folders;
        TestLogin login("7");
        for (const char *account : {"7", "8"}) {
            login.switchTo(account);
            WebScreen s(server.url("/set.html"));
            QTRY_COMPARE_WITH_TIMEOUT(s.web->webView()->title(), QString("set"), kLoadTimeout);
            folders << s.web->webView()->page()->profile()->persistentStoragePath();
        }
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(folders[0]) && QFileInfo::exists(folders[1]), kLoadTimeout);
        const QString guest = QFileInfo(folders[0]).path() + "/guest";
        QVERIFY(QDir().mkpath(guest));
        WebPage::removeFoldersOfOtherAccounts();
        QVERIFY(!QFileInfo::exists(folders[0]));
        QVERIFY(QFileInfo::exists(folders[1]));
        QVERIFY(QFileInfo::exists(guest));
    }

    // Sweeping the folders of other accounts, at start or at a logout, removes a link there
    // itself and never what it points at, also when the web data folder is the link.
    void sweepFollowsNoLink_data()
    {
        QTest::addColumn<QString>("link"); // below the caches folder
        QTest::addColumn<bool>("logout");
        const QString account = "WebPages/account-0123456789abcdef01234567";
        QTest::newRow("account folder a link, at start") << account << false;
        QTest::newRow("account folder a link, at logout") << account << true;
        QTest::newRow("web data folder a link, at start") << "WebPages" << false;
        QTest::newRow("web data folder a link, at logout") << "WebPages" << true;
    }
    void sweepFollowsNoLink()
    {
        QFETCH(QString, link);
        QFETCH(bool, logout);
        QTemporaryDir outside;
        const QString kept = TestSupport::writeFile(outside.path() + "/account-76543210fedcba9876543210/Cache/index",
                                                    "kept");
        const QString path = Paths::caches() + '/' + link;
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QVERIFY(QFile::link(outside.path(), path));
        if (logout)
            WebPage::clearAllData();
        else
            WebPage::removeFoldersOfOtherAccounts();
        QCOMPARE(TestSupport::readFile(kept), QByteArray("kept"));
        QVERIFY(!QFileInfo(path).isSymLink());
    }

    // Another user who may write the folder above the web data folder swaps it for a link to
    // the app home, back and forth, while the sweeps run: what the link leads to stays whole.
    void sweepFollowsNoLinkSwappedIn()
    {
        QTemporaryDir outside;
        const QString kept = TestSupport::writeFile(outside.path() + "/Documents/7/take.wav", "kept");
        const QString pages = Paths::caches() + "/WebPages";
        const QString swapped = Paths::caches() + "/WebPages.swap";
        QVERIFY(QDir().mkpath(pages));
        QVERIFY(QFile::link(outside.path(), swapped));
        const QByteArray a = QFile::encodeName(pages);
        const QByteArray b = QFile::encodeName(swapped);
        std::atomic<bool> stop{false};
        std::thread other([&] {
            while (!stop.load()) {
                // A sweep takes a link in the folder's place away: the other user puts it back.
                struct stat st;
                if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE) != 0)
                    ::symlink(QFile::encodeName(outside.path()).constData(),
                              (::lstat(a.constData(), &st) == 0 ? b : a).constData());
            }
        });
        auto join = qScopeGuard([&] {
            stop.store(true);
            other.join();
        });
        const QDeadlineTimer deadline(3000);
        for (int round = 0; round < 20000 && !deadline.hasExpired(); ++round) {
            if (round % 2)
                WebPage::clearAllData();
            else
                WebPage::removeFoldersOfOtherAccounts();
            QVERIFY2(QFileInfo::exists(kept), qPrintable(QString("gone in round %1").arg(round)));
        }
    }

    // The money list after a withdrawal carries the access token in its address: neither the
    // page nor anything it was given is written to disk.
    void tokenAddressStaysOffTheDisk()
    {
        PageServer server;
        TestLogin login("7");
        qputenv("YSJ_HOSTS_WEB", server.url("/").toString().toUtf8());
        AppConfig::instance().reload();
        const QUrl list = MoneyGetViewController::moneyListUrl("7", AppDelegate::shared().authorizeInfo()->access_token);
        qunsetenv("YSJ_HOSTS_WEB");
        AppConfig::instance().reload();
        const QByteArray token = AppDelegate::shared().authorizeInfo()->access_token.toUtf8();
        const QByteArray path = list.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
        server.pages[path] = "<html><head><script>localStorage.setItem('seen', '1'); document.title = 'List';"
                             "</script></head><body></body></html>";
        server.pages["/plain.html"] = "<html><head><title>Plain</title></head><body></body></html>";
        server.cacheable << path << "/plain.html";
        {
            WebScreen s(list);
            QTRY_COMPARE_WITH_TIMEOUT(s.web->webView()->title(), QString("List"), kLoadTimeout);
            QCOMPARE(server.hits(path), 1);
        }
        // A page of the account that may be kept: once it is on disk, the list would be too.
        WebScreen s(server.url("/plain.html"));
        QTRY_COMPARE_WITH_TIMEOUT(s.web->webView()->title(), QString("Plain"), kLoadTimeout);
        const QString folder = Paths::caches();
        QTRY_VERIFY_WITH_TIMEOUT(!filesHolding(folder, "/plain.html").isEmpty(), kLoadTimeout);
        QCOMPARE(filesHolding(folder, token), QStringList());
        QCOMPARE(filesHolding(folder, "money_list"), QStringList());
    }

    // Once the overlay has gone, the network's comings and goings leave the page and what the
    // worker typed into it alone.
    void pageKeepsItsInputAfterTheOverlayWent()
    {
        PageServer server;
        server.pages["/form.html"] = "<html><head><title>Form</title></head><body><input id='answer'></body></html>";
        server.dropped << "/form.html";
        setNetworkStatus("0");
        WebScreen s(server.url("/form.html"));
        QTRY_VERIFY_WITH_TIMEOUT(s.web->networkTipView() && s.web->networkTipView()->isVisible(), kLoadTimeout);

        server.dropped.clear();
        postReachability("2");
        QTRY_COMPARE_WITH_TIMEOUT(s.web->title(), QString("Form"), kLoadTimeout);
        QVERIFY(!s.web->networkTipView()->isVisible());
        runScript(s.web->webView()->page(), "document.getElementById('answer').value = 'typed'");
        const int hits = server.hits("/form.html");
        const qsizetype loads = s.finished->size();

        for (const char *status : {"0", "2", "1", "2"})
            postReachability(status);
        QTest::qWait(500);
        QCOMPARE(server.hits("/form.html"), hits);
        QCOMPARE(s.finished->size(), loads);
        QCOMPARE(runScript(s.web->webView()->page(), "document.getElementById('answer').value").toString(),
                 QString("typed"));
    }

    // Pulling the page down at its top reloads it.
    void pullDownReloads()
    {
        PageServer server;
        WebScreen s(server.url("/a.html"));
        QTRY_COMPARE_WITH_TIMEOUT(s.finished->size(), 1, kLoadTimeout);
        QWidget *surface = s.web->webView()->focusProxy();
        QVERIFY(surface);
        const QPointF at(100, 100);
        QWheelEvent wheel(at, surface->mapToGlobal(at), QPoint(), QPoint(0, 480), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(surface, &wheel);
        QVERIFY(s.web->refreshHeader()->isRefreshing());
        QTRY_COMPARE_WITH_TIMEOUT(s.finished->size(), 2, kLoadTimeout);
        QVERIFY(!s.web->refreshHeader()->isRefreshing());
        QCOMPARE(server.hits("/a.html"), 2);
    }

    void classicViewSimulatesProgress()
    {
        PageServer server;
        server.delayMs = 1500;
        WebScreen s(server.url("/untitled.html"), false);
        QVERIFY(!s.web->useWKWebView());
        // Quickly at a level between 0.30 and 0.45, waiting there while the page loads.
        QTRY_VERIFY(s.web->randomNum() > 0);
        QTRY_COMPARE(s.web->progress(), double(s.web->randomNum()));
        QVERIFY(s.web->randomNum() >= 0.30f && s.web->randomNum() <= 0.45f);
        QVERIFY(s.web->webProgress()->isVisible());
        QVERIFY(s.finished->isEmpty());
        // Then it runs to the end and goes.
        QTRY_COMPARE_WITH_TIMEOUT(s.finished->size(), 1, kLoadTimeout);
        QTRY_VERIFY(!s.web->webProgress()->isVisible());
        QVERIFY(s.web->progress() >= 1.0);
        // A page without a title leaves the screen without one.
        QVERIFY(s.web->title().isEmpty());
    }

    void classicViewOnlineFailureOnlyHidesTheBar()
    {
        PageServer server;
        server.dropped << "/a.html";
        WebScreen s(server.url("/a.html"), false);
        QTRY_COMPARE_WITH_TIMEOUT(s.finished->size(), 1, kLoadTimeout);
        QVERIFY(!s.web->webProgress()->isVisible());
        QTest::qWait(300);
        QCOMPARE(server.hits("/a.html"), 1);
        QVERIFY(!s.web->networkTipView());
    }

    void progressBarGoesWhenTheScreenDisappears()
    {
        PageServer server;
        WebScreen s(server.url("/a.html"));
        QTRY_COMPARE_WITH_TIMEOUT(s.finished->size(), 1, kLoadTimeout);
        QVERIFY(s.web->webProgress());
        s.nav->pushViewController(new ViewController, false);
        QVERIFY(!s.web->webProgress());
        s.nav->popViewController(false);
        QVERIFY(!s.web->webProgress());
    }

    // A click on a link of another scheme neither loads nor reaches the desktop; the refusal
    // is no failed load either: no overlay, no reload.
    void linksStayOnTheWeb_data()
    {
        QTest::addColumn<QString>("href");
        QTest::newRow("custom scheme") << "ysjtest:hello";
        QTest::newRow("mail") << "mailto:a@example.com";
        QTest::newRow("local file") << "file:///etc/hostname";
        QTest::newRow("reset signal") << "passwd:resetSuccess";
    }
    void linksStayOnTheWeb()
    {
        QFETCH(QString, href);
        DesktopHandler desktop({"ysjtest", "mailto", "file"});
        PageServer server;
        server.pages["/links.html"] = "<html><head><title>Links</title></head><body style=\"margin:0\">"
                                      "<a href=\"" + href.toUtf8() + "\" onclick=\"document.title='clicked'\""
                                      " style=\"display:block;width:300px;height:300px\">go</a></body></html>";
        WebScreen s(server.url("/links.html"));
        QTRY_COMPARE_WITH_TIMEOUT(s.finished->size(), 1, kLoadTimeout);
        QTRY_COMPARE(s.web->webView()->title(), QString("Links"));
        // A loaded page may not take input until its first frame is up: click until the page saw one.
        const bool clicked = QTest::qWaitFor([&] {
            QTest::mouseClick(s.web->webView()->focusProxy(), Qt::LeftButton, {}, QPoint(50, 50));
            return QTest::qWaitFor([&] { return s.web->webView()->title() == "clicked"; }, 1000);
        }, kLoadTimeout);
        QVERIFY(clicked);
        QTest::qWait(1000);
        QCOMPARE(desktop.opened, QList<QUrl>());
        QCOMPARE(s.web->webView()->url(), server.url("/links.html"));
        QCOMPARE(server.hits("/links.html"), 1);
        QCOMPARE(s.finished->size(), 1);
        QCOMPARE(s.web->autoReloadCount(), 0);
        QVERIFY(!s.web->networkTipView() || !s.web->networkTipView()->isVisible());
    }

    // The forgot-password page of the service shown in the generic page: its success signal is
    // refused here, and the page stays as the worker filled it.
    void refusedSignalOfAFormKeepsThePage()
    {
        DevService service;
        QVERIFY(service.start());
        WebScreen s(QUrl(service.baseUrl() + "mobile/zh-cn/password/forget"));
        QTRY_COMPARE_WITH_TIMEOUT(s.finished->size(), 1, kLoadTimeout);
        QTRY_COMPARE(s.web->webView()->title(), QString("找回密码"));
        const QPoint at = fillPasswordResetForm(s.web->webView()->page());
        QVERIFY(!at.isNull());
        // Clicked until the page took it (its first frame may not take input yet); each
        // submission is a refused navigation.
        QSignalSpy refusedSoFar(s.web->webView()->page(), &QWebEnginePage::loadStarted);
        const bool submitted = QTest::qWaitFor([&] {
            QTest::mouseClick(s.web->webView()->focusProxy(), Qt::LeftButton, {}, at);
            return QTest::qWaitFor([&] { return refusedSoFar.size() > 0; }, 1000);
        }, kLoadTimeout);
        QVERIFY(submitted);
        QTest::qWait(1000);
        QCOMPARE(service.requestCount("mobile/zh-cn/password/forget"), 1);
        QCOMPARE(s.finished->size(), 1);
        QVERIFY(!s.web->networkTipView() || !s.web->networkTipView()->isVisible());
        QCOMPARE(runScript(s.web->webView()->page(), "document.querySelector('[name=phone]').value").toString(),
                 QString("13800138000"));
    }

private:
    std::optional<TestHome> m_home;
};

QTEST_MAIN(TestWebView)
#include "tst_webview.moc"
