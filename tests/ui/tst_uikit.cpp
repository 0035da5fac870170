/*
 * A Qt Test suite drives the app's UI kit through its public calls. It covers how messages pick a
 * toast or an alert, that outside text is drawn as plain text, the network tip view, the image
 * cache, the cropper, button styles, permission alerts, alert delegates, the message view, named
 * assets and the CJK font. The helpers at the top give each slot a key window, in-memory PNG bytes
 * and a loopback HTTP peer that counts requests per path. Alerts, the HUD, toasts and
 * ImageCache::shared() are reached through static calls, so slots cancel, hide or delete what they
 * leave on screen before the next slot runs.
 */
#include "AlertView.h"
#include "AppStyle.h"
#include "Assets.h"
#include "DevService.h"
#include "HVMessageView.h"
#include "HVNetworkTipView.h"
#include "ImageCache.h"
#include "ImageCropperView.h"
#include "KeyWindow.h"
#include "NavigationController.h"
#include "NotificationCenter.h"
#include "Paths.h"
#include "ProgressHUD.h"
#include "Reachability.h"
#include "StallingHost.h"
#include "TestSupport.h"
#include "Toast.h"
#include "UIKitVRDAddition.h"
#include "VRDHelperPermission.h"
#include "VRDImageCropController.h"
#include "VRDMessageCell.h"
#include "ViewController.h"

#include <QAudioDevice>
#include <QBuffer>
#include <QCameraDevice>
#include <QDir>
#include <QLabel>
#include <QListView>
#include <QMediaDevices>
#include <QPushButton>
#include <QScopeGuard>
#include <QSet>
#include <QStandardItemModel>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <cmath>
#include <QThread>

#include <thread>

namespace {

// A phone-sized 375x667 top-level widget. The member is built before the constructor body runs, so
// the pointer handed to KeyWindow::set is valid. It is registered before show, and its children
// die with it when the slot ends.
struct Window
{
    Window()
    {
        window.resize(375, 667);
        KeyWindow::set(&window);
        window.show();
    }
    QWidget window;
};

// Encodes a solid image of the given size and colour as PNG bytes in memory. ARGB32 keeps the
// colour's alpha. If saving fails, the returned array is empty.
QByteArray png(const QSize &size, const QColor &color)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return buffer.data();
}

// A tiny HTTP peer on loopback serving fixed bodies by path.
class ImageServer : public QTcpServer
{
public:
    // Replies are wired before listen(). listen() with no port lets the system pick one, and url()
    // reads it back through serverPort().
    ImageServer()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            // Drains every pending connection, since one newConnection signal can stand for
            // several sockets. Each socket is a child of the server.
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // One readAll is taken as the whole request. The path is the second
                    // space-separated token, so "GET /task.png HTTP/1.1" gives "/task.png".
                    const QByteArray request = socket->readAll();
                    const QByteArray path = request.split(' ').value(1);
                    // Counts every request, known or not, so tests can prove that a cached copy
                    // made no new request.
                    ++hits[path];
                    const bool known = bodies.contains(path);
                    // An unknown path gets a 404 with the 7-byte body "missing". Content-Length
                    // always matches the body sent.
                    const QByteArray body = bodies.value(path, "missing");
                    socket->write((known ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n")
                                  + QByteArray("Content-Length: ") + QByteArray::number(body.size())
                                  + "\r\nConnection: close\r\n\r\n" + body);
                    // Closing after the reply, together with "Connection: close", makes every
                    // request use a fresh connection, which is what hits counts.
                    socket->disconnectFromHost();
                });
                // Each socket frees itself once the peer is gone, so none outlive their exchange.
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        listen(QHostAddress::LocalHost);
    }
    QUrl url(const QString &path) const { return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path)); }
    QHash<QByteArray, QByteArray> bodies;
    QHash<QByteArray, int> hits;
};

// Records every image the cropper hands back, so a test can check both the count and the size.
class CropDelegate : public VRDImageCropperDelegate
{
public:
    void imageCroperDoneWithImg(const QImage &image) override { done << image; }
    QList<QImage> done;
};

// Overrides the cancel callback, so a test can tell a delegate that handles cancel apart from one
// that only sees the pop.
class CancellingDelegate : public CropDelegate
{
public:
    void imageCroperCancelCrop() override { ++cancelled; }
    int cancelled = 0;
};

// A screen that asks through alerts. Its answers are counted outside it: it may be gone.
class AskingScreen : public ViewController, public AlertViewDelegate
{
public:
    // The counter lives outside the screen, so answers stay countable after the screen is deleted.
    explicit AskingScreen(int *answers)
        : m_answers(answers)
    {
    }
    AlertView *ask()
    {
        // The screen is the alert's delegate. The alert has a cancel title and one further button,
        // and is shown at once.
        auto *alert = new AlertView("温馨提示", "确认返回？", this, "取消", {"确定"});
        alert->show();
        return alert;
    }
    // The button path and the cancel path bump the same counter, so each data row of the alert
    // test expects the same count.
    void clickedButtonAtIndex(AlertView *, int) override { ++*m_answers; }
    void alertViewCancel(AlertView *) override { ++*m_answers; }

private:
    int *m_answers;
};

} // namespace

class TestUiKit : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before any slot. The font check at the end depends on the style it installs.
    void initTestCase() { AppStyle::install(); }

    // The rows set the rule that ten characters or fewer give a toast and eleven give an alert.
    // Toast time grows with length: 3 characters give 0.6 s and 10 give 2.0 s. Chinese characters
    // count one each. An empty text shows nothing at all; seconds 0 marks that row.
    void messageRule_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("toast");
        QTest::addColumn<double>("seconds");
        QTest::newRow("empty") << QString() << true << 0.0;
        QTest::newRow("3 characters") << QString("已删除") << true << 0.6;
        QTest::newRow("10 characters") << QString("0123456789") << true << 2.0;
        QTest::newRow("10 Chinese characters") << QString("一二三四五六七八九十") << true << 2.0;
        QTest::newRow("11 characters") << QString("01234567890") << false << 0.0;
        QTest::newRow("long error") << QString("服务器开小差了，请稍后再试一次") << false << 0.0;
    }
    void messageRule()
    {
        QFETCH(QString, text);
        QFETCH(bool, toast);
        QFETCH(double, seconds);
        Window w;
        auto *view = new QWidget(&w.window);
        // The view sits below a 64 px band, so a toast centred on the window rather than on the
        // view would fail the centring check.
        view->setGeometry(0, 64, 375, 554);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));

        VRDAddition::showToastWithInformation(view, text);
        if (toast) {
            QVERIFY(AlertView::visibleAlerts().isEmpty());
            if (seconds == 0) {
                // The empty row: neither a toast nor an alert may appear.
                QTRY_VERIFY(Toast::visibleToasts().isEmpty());
                return;
            }
            const QList<Toast *> toasts = Toast::visibleToasts();
            QCOMPARE(toasts.size(), 1);
            QCOMPARE(toasts.first()->text(), text);
            QCOMPARE(toasts.first()->duration(), seconds);
            QCOMPARE(toasts.first()->parentWidget(), view);
            // The toast's geometry is in its parent's coordinates, as view->rect() is, so both
            // centres are measured from the view's origin. A 1 px slack allows for odd heights.
            QVERIFY(qAbs(toasts.first()->geometry().center().y() - view->rect().center().y()) <= 1);
        } else {
            QVERIFY(Toast::visibleToasts().isEmpty());
            const QList<AlertView *> alerts = AlertView::visibleAlerts();
            QCOMPARE(alerts.size(), 1);
            // The long-text alert has no title and a single button that is also the cancel button,
            // at index 0.
            QCOMPARE(alerts.first()->title(), QString());
            QCOMPARE(alerts.first()->message(), text);
            QCOMPARE(alerts.first()->numberOfButtons(), 1);
            QCOMPARE(alerts.first()->buttonTitleAtIndex(0), QString("确定"));
            QCOMPARE(alerts.first()->cancelButtonIndex(), 0);
            QTest::mouseClick(alerts.first()->buttonAtIndex(0), Qt::LeftButton);
            // Checked without waiting: a click on the only button closes the alert at once.
            QVERIFY(AlertView::visibleAlerts().isEmpty());
        }
    }

    // Text from outside naming a local picture: each surface shows the text, never the picture.
    void outsideTextIsPlain_data()
    {
        QTest::addColumn<QString>("surface");
        for (const char *surface : {"alert title", "alert message", "HUD", "HUD error", "toast", "message cell"})
            QTest::newRow(surface) << QString(surface);
    }
    // A real red 60x60 picture is written and named by an <img> tag. If any surface read the text
    // as rich text, red pixels would show up in the grab.
    void outsideTextIsPlain()
    {
        QFETCH(QString, surface);
        TestHome home;
        const QString picture = TestSupport::writeFile(home.path() + "/red.png", png(QSize(60, 60), Qt::red));
        const QString text = QStringLiteral("<img src=\"%1\">").arg(picture);
        Window w;
        QWidget *shown = nullptr;
        if (surface == "alert title" || surface == "alert message") {
            // Alerts here have no delegate and only a cancel button.
            auto *alert = surface == "alert title" ? new AlertView(text, "", nullptr, "确定")
                                                   : new AlertView("", text, nullptr, "确定");
            alert->show();
        } else if (surface == "HUD") {
            ProgressHUD::show(text);
        } else if (surface == "HUD error") {
            ProgressHUD::showError(text);
        } else if (surface == "toast") {
            Toast::showText(&w.window, text, 2);
        } else {
            auto *view = new QListView(&w.window);
            auto *model = new QStandardItemModel(view);
            model->appendRow(new QStandardItem(text));
            view->setModel(model);
            // For the list, the cell delegate paints the text itself, so the viewport is grabbed
            // rather than a label.
            view->setItemDelegate(new VRDMessageCell(view));
            view->resize(375, 200);
            view->show();
            shown = view->viewport();
        }
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        // Only labels under the key window are searched, so alerts, HUDs and toasts must be placed
        // under the window that Window set. Otherwise shown stays null and the check fails.
        for (QLabel *label : w.window.findChildren<QLabel *>())
            if (label->text() == text && label->isVisible())
                shown = label;
        QVERIFY(shown);
        const QImage drawn = shown->grab().toImage();
        int red = 0, dark = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x) {
                // Only exact pure-red pixels count. Anti-aliased text never matches them, but a
                // drawn picture would.
                red += drawn.pixelColor(x, y) == QColor(Qt::red);
                // Dark pixels prove the cell drew its text. Otherwise a blank cell would pass the
                // red check too.
                dark += drawn.pixelColor(x, y).lightness() < 100;
            }
        QCOMPARE(red, 0);
        if (surface == "message cell")
            QVERIFY(dark > 0); // the text itself is drawn
        // The HUD and any alert are torn down here, so they do not leak into later rows.
        ProgressHUD::hide();
        for (AlertView *alert : AlertView::visibleAlerts())
            alert->cancel();
    }

    // A toast or HUD is as wide as its text, up to most of the window, before it wraps; a
    // wrapped text shows all its lines inside the box.
    void messagesGrowWithTheirText_data()
    {
        QTest::addColumn<QString>("surface");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("oneLine");
        // Long enough to wrap at most of the window's width. The long rows repeat it three times.
        const QString upload = "我们会安静的上传选中文件，进度可以在更多－上传进度界面查看";
        for (const char *surface : {"toast", "HUD", "HUD success"}) {
            QTest::addRow("%s short", surface) << QString(surface) << QString("请输入用户名") << true;
            QTest::addRow("%s phone", surface) << QString(surface) << QString("请输入正确的手机号") << true;
            QTest::addRow("%s upload", surface) << QString(surface) << upload << false;
            QTest::addRow("%s long", surface) << QString(surface) << upload + upload + upload << false;
        }
    }
    // The toast's label is its box. For the HUD, the label holding the text is searched inside the
    // current HUD and checked against the HUD's boxRect.
    void messagesGrowWithTheirText()
    {
        QFETCH(QString, surface);
        QFETCH(QString, text);
        QFETCH(bool, oneLine);
        Window w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        QLabel *label = nullptr;
        QRect box;
        if (surface == "toast") {
            label = Toast::showText(&w.window, text, 2);
            box = label->geometry();
        } else {
            // The conditional operator is used only for its side effect of showing one kind of
            // HUD.
            surface == "HUD" ? ProgressHUD::show(text) : ProgressHUD::showSuccess(text);
            QVERIFY(ProgressHUD::current());
            for (QLabel *l : ProgressHUD::current()->findChildren<QLabel *>())
                if (l->text() == text)
                    label = l;
            box = ProgressHUD::current()->boxRect();
        }
        // The guard also runs when a failing check returns early from the slot, so the next row
        // starts with no HUD and no toast.
        auto done = qScopeGuard([] {
            ProgressHUD::hide();
            for (Toast *toast : Toast::visibleToasts())
                delete toast;
        });
        QVERIFY(label && label->isVisible());
        const QFontMetrics metrics = label->fontMetrics();
        // Lines are estimated from height. For example, a 40 px contents height with 18 px line
        // spacing gives 2.
        const int lines = label->contentsRect().height() / metrics.lineSpacing();
        if (oneLine) {
            QCOMPARE(lines, 1);
            // One line must show the whole text unclipped: the contents are at least as wide as
            // the text's advance.
            QVERIFY(label->contentsRect().width() >= metrics.horizontalAdvance(text));
        } else {
            QVERIFY(lines > 1);
            // A wrapped text must first widen the box to at least 70% of the window, 262.5 px of
            // 375, before wrapping.
            QVERIFY2(box.width() >= w.window.width() * 0.7, qPrintable(QString::number(box.width())));
            // heightForWidth is the height the wrapped text needs at the current width, so a
            // shorter label would cut off lines.
            QVERIFY(label->height() >= label->heightForWidth(label->width())); // every line shows
        }
        // The upper bound, 90% of 375 or 337.5 px, holds for every row, wrapped or not.
        QVERIFY(box.width() <= w.window.width() * 0.9);
        QVERIFY(w.window.rect().contains(box));
        if (surface != "toast")
            QVERIFY(box.contains(label->geometry()));
    }

    // Showing twice with the message reset in between must neither add a second tip nor keep a
    // stale text. An empty message falls back to the default tip text.
    void networkTipShownTwiceLiesOnceInTheView()
    {
        Window w;
        auto *view = new QWidget(&w.window);
        view->resize(375, 667);
        view->show();
        HVNetworkTipView *tip = new HVNetworkTipView(view, [] {});
        tip->showInView(view, true, true);
        tip->setMsg(QString());
        tip->showInView(view, true, true);
        QCOMPARE(view->findChildren<HVNetworkTipView *>(Qt::FindDirectChildrenOnly).size(), 1);
        QVERIFY(tip->isVisible());
        // With the last flag true the tip stops 49 px short of the view's bottom. With it false,
        // as below, the tip covers the whole view.
        QCOMPARE(tip->geometry(), QRect(0, 0, 375, 667 - 49));
        QCOMPARE(tip->tipLabel()->text(), QString("遭遇不明生物攻击 无法连接网络"));
        QCOMPARE(tip->actionBtn()->text(), QString("重新加载"));
        // While shown, the tip is registered for notifications. The network test shows it
        // unregistered once hidden.
        QVERIFY(tip->registerNotif());

        tip->setMsg("任务不存在");
        tip->showInView(view, true, false);
        QCOMPARE(tip->tipLabel()->text(), QString("任务不存在"));
        QCOMPARE(tip->geometry(), QRect(0, 0, 375, 667));
        // Above whatever the view got later.
        new QLabel("later", view);
        tip->showInView(view, true, false);
        // Re-showing raises the tip. QWidget::raise moves a widget to the end of its parent's
        // children, so the later label must not end up above it.
        QCOMPARE(view->children().last(), tip);
    }

    void networkTipRetriesOnTheButton_data()
    {
        QTest::addColumn<bool>("targetAlive");
        QTest::newRow("target alive") << true;
        QTest::newRow("target gone") << false;
    }
    // The tip's first argument is the retry target. Once that object is deleted, the button still
    // hides the tip but no retry runs.
    void networkTipRetriesOnTheButton()
    {
        QFETCH(bool, targetAlive);
        Window w;
        auto *target = new QObject;
        int retries = 0;
        HVNetworkTipView tip(target, [&] { ++retries; });
        tip.showInView(&w.window, true, true);
        if (!targetAlive)
            delete target;
        QTest::mouseClick(tip.actionBtn(), Qt::LeftButton);
        QCOMPARE(retries, targetAlive ? 1 : 0);
        QVERIFY(!tip.isVisible());
        // The target has no parent, so the alive row frees it here, after the click.
        if (targetAlive)
            delete target;
    }

    // The environment variable stands in for the network status that Reachability reports. A
    // change from 0 to 2 makes the shown tip retry. The guard clears the variable however the slot
    // ends.
    void networkTipRetriesWhenTheNetworkReturns()
    {
        qputenv("YSJ_NETWORK_STATUS", "0");
        // Cleared even on an early failure, so no other slot sees a forced network status.
        auto restore = qScopeGuard([] { qunsetenv("YSJ_NETWORK_STATUS"); });
        Window w;
        QObject target;
        int retries = 0;
        QThread *retryThread = nullptr;
        HVNetworkTipView tip(&target, [&] {
            ++retries;
            retryThread = QThread::currentThread();
        });
        tip.showInView(&w.window, true, true);
        Reachability monitor("127.0.0.1");
        // Started only after the tip is shown, so the first status change it reports finds the tip
        // watching.
        monitor.startNotifier(20);

        qputenv("YSJ_NETWORK_STATUS", "2");
        QTRY_COMPARE(retries, 1);
        QVERIFY(!tip.isVisible());
        // The retry must run on the GUI thread, because it will touch widgets.
        QCOMPARE(retryThread, QThread::currentThread());

        // Gone from the screen it does nothing more, whatever the network does.
        qputenv("YSJ_NETWORK_STATUS", "0");
        QTest::qWait(100);
        qputenv("YSJ_NETWORK_STATUS", "2");
        QTest::qWait(100);
        QCOMPARE(retries, 1);
        QVERIFY(!tip.registerNotif());

        // Shown again it watches again; a report from another thread lands on the GUI thread.
        tip.showInView(&w.window, true, true);
        // Posting from a plain std::thread checks that the centre hands the report over to the GUI
        // thread. The join ensures the post has happened before the wait begins.
        std::thread([] {
            NotificationCenter::defaultCenter().post(QString::fromLatin1(Reachability::ChangedNotification),
                                                     {{"status", 1}});
        }).join();
        QTRY_COMPARE(retries, 2);
        QCOMPARE(retryThread, QThread::currentThread());
    }

    // The placeholder is set at once and replaced when the 40x30 blue picture arrives. The decoded
    // picture is also written to disk as one file.
    void imageCacheShowsThePlaceholderThenTheImage()
    {
        TestHome home;
        ImageServer server;
        server.bodies["/task.png"] = png({40, 30}, Qt::blue);
        server.bodies["/bad.png"] = "<html>not an image</html>";
        Window w;
        QLabel label(&w.window);
        QImage placeholder = Assets::imageNamed("vrd_default");
        QVERIFY(!placeholder.isNull());

        const QUrl url = server.url("/task.png");
        ImageCache::setImageWithURL(&label, url, placeholder);
        // Checked without waiting: the placeholder is in place before any reply can arrive.
        QCOMPARE(label.pixmap().size(), placeholder.size());
        QTRY_COMPARE(label.pixmap().size(), QSize(40, 30));
        QCOMPARE(label.pixmap().toImage().pixelColor(0, 0), QColor(Qt::blue));
        QVERIFY(QDir(Paths::caches() + "/ImageCache").entryList(QDir::Files).size() == 1);

        // The disk copy serves once memory is cleared; no request is made.
        ImageCache::shared().clearMemory();
        QImage fromDisk;
        // A null context is accepted. Memory was cleared, so the answer must come from the disk
        // copy, which hits proves: it stays at 1.
        ImageCache::shared().loadImage(url, nullptr, [&](const QImage &image) { fromDisk = image; });
        QTRY_COMPARE(fromDisk.size(), QSize(40, 30));
        QCOMPARE(server.hits.value("/task.png"), 1);

        // A reply that is no image leaves the placeholder.
        QLabel other(&w.window);
        ImageCache::setImageWithURL(&other, server.url("/bad.png"), placeholder);
        // The request is awaited first, then 50 ms more, so a late decode would still have time to
        // replace the placeholder and fail the check.
        QTRY_COMPARE(server.hits.value("/bad.png"), 1);
        QTest::qWait(50);
        QCOMPARE(other.pixmap().size(), placeholder.size());

        // Only web addresses: a local picture the service names is not shown.
        const QString local = TestSupport::writeFile(home.path() + "/local.png", png({20, 20}, Qt::red));
        // A file URL and a data URL both carry a red picture. Each must still be answered, since
        // QTRY_VERIFY waits on answered, but with a null image.
        for (const QUrl &address : {QUrl::fromLocalFile(local), QUrl("data:image/png;base64,"
                                                                     + png({20, 20}, Qt::red).toBase64())}) {
            bool answered = false;
            QImage image;
            ImageCache::shared().loadImage(address, nullptr, [&](const QImage &i) {
                answered = true;
                image = i;
            });
            QTRY_VERIFY(answered);
            QVERIFY2(image.isNull(), qPrintable(address.scheme()));
        }

        // Clearing the disk removes the cache directory itself, not just its files.
        ImageCache::shared().clearDisk();
        QVERIFY(!QDir(Paths::caches() + "/ImageCache").exists());
    }

    void imageCacheJoinsRequestsAndRefreshes()
    {
        TestHome home;
        ImageServer server;
        server.bodies["/avatar.png"] = png({20, 20}, Qt::red);
        const QUrl url = server.url("/avatar.png");
        QList<QSize> first, second;
        QObject context;
        // Two loads of one URL before any reply share a single request. Each callback is still
        // called once, and hits stays 1.
        ImageCache::shared().loadImage(url, &context, [&](const QImage &i) { first << i.size(); });
        ImageCache::shared().loadImage(url, &context, [&](const QImage &i) { second << i.size(); });
        QTRY_COMPARE(first.size(), 1);
        QTRY_COMPARE(second.size(), 1);
        QCOMPARE(server.hits.value("/avatar.png"), 1);

        // Refreshing: the cached copy at once, the changed image when it arrives.
        server.bodies["/avatar.png"] = png({24, 24}, Qt::green);
        QList<QSize> refreshed;
        // With RefreshCached, the cached 20x20 copy is handed out during the call, which is why it
        // is compared without waiting. The refetched 24x24 picture comes as a second call.
        ImageCache::shared().loadImage(url, &context, [&](const QImage &i) { refreshed << i.size(); },
                                       ImageCache::RefreshCached);
        QCOMPARE(refreshed, QList<QSize>({QSize(20, 20)}));
        QTRY_COMPARE(refreshed.size(), 2);
        QCOMPARE(refreshed.last(), QSize(24, 24));
        // An unchanged reply hands out nothing more.
        QList<QSize> again;
        // The second refresh hands out 24x24 at once and makes a third request. The reply matches
        // the cached picture, so the 50 ms wait must not bring a second call.
        ImageCache::shared().loadImage(url, &context, [&](const QImage &i) { again << i.size(); },
                                       ImageCache::RefreshCached);
        QTRY_COMPARE(server.hits.value("/avatar.png"), 3);
        QTest::qWait(50);
        QCOMPARE(again, QList<QSize>({QSize(24, 24)}));
    }

    // Pictures of a host that stalls are fetched a few at a time, the rest waiting their turn;
    // when the host fails them, every load ends.
    void imageFetchesAreBoundedPerHost()
    {
        TestHome home;
        StallingHost host;
        QObject context;
        int answered = 0;
        const int pictures = 40;
        for (int i = 0; i < pictures; ++i) {
            ImageCache::shared().loadImage(QUrl(host.url(QStringLiteral("p%1.png").arg(i))), &context,
                                           [&answered](const QImage &) { ++answered; });
        }
        // 40 loads against one stalling host open exactly 6 connections. The long timeouts allow
        // for slow machines.
        QTRY_COMPARE_WITH_TIMEOUT(host.open(), 6, 20000);
        QTest::qWait(200); // none more comes
        // After 200 ms more there are still 6, so waiting loads do not leak into extra
        // connections.
        QCOMPARE(host.open(), 6);
        QCOMPARE(answered, 0);
        // Once the host fails its connections, every one of the 40 loads is answered. mostOpen
        // confirms the peak never passed 6.
        host.stop();
        QTRY_COMPARE_WITH_TIMEOUT(answered, pictures, 60000);
        QCOMPARE(host.mostOpen(), 6);
    }

    // A fetch for a place no longer shown (its row scrolled away) gives way: a running one is
    // cancelled while others wait for its host, a waiting one is dropped; neither is answered.
    void imageFetchesGiveWayToWhatIsShown()
    {
        TestHome home;
        StallingHost host;
        QObject context;
        QSet<QString> shown;
        int answered = 0;
        // Each load adds its path to shown and passes a predicate that checks membership at call
        // time. Removing a path later makes that load stop being wanted. The host's URL takes the
        // path without its slash, which is why mid(1) is used, while openPaths reports it with the
        // slash.
        const auto load = [&](int i) {
            const QString path = QStringLiteral("/p%1.png").arg(i);
            shown.insert(path);
            ImageCache::shared().loadImage(
                QUrl(host.url(path.mid(1))), &context, [&answered](const QImage &) { ++answered; },
                ImageCache::NoOption, QSize(40, 40), [&shown, path] { return shown.contains(path); });
        };
        for (int i = 0; i < 12; ++i)
            load(i);
        const auto sorted = [](QStringList paths) {
            paths.sort();
            return paths;
        };
        // 12 loads start; p0 to p5 run and p6 to p11 wait for the host.
        QTRY_COMPARE_WITH_TIMEOUT(sorted(host.openPaths()),
                                  QStringList({"/p0.png", "/p1.png", "/p2.png", "/p3.png", "/p4.png", "/p5.png"}),
                                  20000);
        // Dropping p0 to p9 from shown covers the six running fetches and four waiting ones. The
        // new load of p12 then lets the cache give way.
        for (int i = 0; i < 10; ++i)
            shown.remove(QStringLiteral("/p%1.png").arg(i));
        load(12);
        // The running six are cancelled and the waiting four dropped. p10, p11 and p12 take the
        // freed places.
        QTRY_COMPARE_WITH_TIMEOUT(sorted(host.openPaths()), QStringList({"/p10.png", "/p11.png", "/p12.png"}), 20000);
        for (int i = 0; i < 10; ++i)
            QVERIFY(!ImageCache::shared().isLoading(QUrl(host.url(QStringLiteral("p%1.png").arg(i)))));
        // Neither cancelled nor dropped loads are answered. After the stop only the 3 remaining
        // loads answer.
        QCOMPARE(answered, 0);
        host.stop();
        QTRY_COMPARE_WITH_TIMEOUT(answered, 3, 60000);
        QCOMPARE(host.mostOpen(), 6);
    }

    // A picture is decoded at the size of its place, never whole: from the network and from
    // the disk. Without a place of its own it is bounded.
    void imageDecodedAtItsPlace()
    {
        TestHome home;
        ImageServer server;
        // The check below catches a missing fixture, which would otherwise show up as a confusing
        // decode failure.
        server.bodies["/large.png"] = TestSupport::readFile(TestSupport::fixture("image/blue-5600.png"));
        QVERIFY(!server.bodies["/large.png"].isEmpty());
        const QUrl url = server.url("/large.png");
        QObject context;
        QImage fitted, own, fromDisk;
        ImageCache::shared().loadImage(url, &context, [&](const QImage &i) { fitted = i; }, ImageCache::NoOption,
                                       QSize(80, 80));
        QTRY_VERIFY_WITH_TIMEOUT(!fitted.isNull(), 20000);
        // Asked for 80x80, the picture comes back at exactly that size and still blue in the
        // middle, so it was scaled rather than cut.
        QCOMPARE(fitted.size(), QSize(80, 80));
        QCOMPARE(fitted.pixelColor(40, 40), QColor(Qt::blue));

        ImageCache::shared().loadImage(url, &context, [&](const QImage &i) { own = i; });
        QTRY_VERIFY_WITH_TIMEOUT(!own.isNull(), 20000);
        // Without a size, the picture is bounded to 2048x2048.
        QCOMPARE(own.size(), QSize(2048, 2048));

        ImageCache::shared().clearMemory();
        // After memory is cleared, the disk copy is decoded to the asked 60x30. The size is not
        // square, so the result fills the asked size rather than keeping the source's aspect.
        ImageCache::shared().loadImage(url, &context, [&](const QImage &i) { fromDisk = i; }, ImageCache::NoOption,
                                       QSize(60, 30));
        QTRY_VERIFY_WITH_TIMEOUT(!fromDisk.isNull(), 20000);
        QCOMPARE(fromDisk.size(), QSize(60, 30));
        // All three loads share one request: the later two come from memory or disk.
        QCOMPARE(server.hits.value("/large.png"), 1);
    }

    // A picture that never ends is given up at its bound: the placeholder stays, and the
    // peer's stream is dropped.
    void imageCacheGivesUpAnEndlessPicture()
    {
        TestHome home;
        DevService service;
        QVERIFY(service.start());
        // Sets the service to send an endless reply on this path, as the checks on endless replies
        // below show.
        service.setSwitch("img/banner.png", {200, false, false, 0, {}, 64 * 1024, 10});
        Window w;
        QLabel label(&w.window);
        const QImage placeholder = Assets::imageNamed("vrd_default");
        const QUrl url(service.baseUrl() + "img/banner.png");
        ImageCache::setImageWithURL(&label, url, placeholder);
        // Loading has begun by the time the call returns.
        QVERIFY(ImageCache::shared().isLoading(url));
        QTRY_VERIFY_WITH_TIMEOUT(!ImageCache::shared().isLoading(url), 20000);
        QCOMPARE(label.pixmap().size(), placeholder.size());
        // A given-up picture leaves nothing in the disk cache: the directory is either absent or
        // empty.
        QVERIFY(!QDir(ImageCache::shared().diskCachePath()).exists()
                || QDir(ImageCache::shared().diskCachePath()).isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(service.endlessRepliesOpen(), 0, 20000);
        // << binds tighter than <, so the bound is 64 << 20, which is 67,108,864 bytes. The stream
        // must have been dropped before that much was sent.
        QVERIFY2(service.endlessBytesSent("img/banner.png") < 64 << 20,
                 qPrintable(QString::number(service.endlessBytesSent("img/banner.png"))));
    }

    // With no asked rect, the crop is the largest centred square. For 400x300 the side is 300 and
    // x is (400−300)/2 = 50. A square past the edge is moved back inside: 350,250 becomes 300,200.
    // An oversize square shrinks to the shorter side. A non-square rect takes its shorter side,
    // 80.
    void cropperGivesASquareOfTheImage_data()
    {
        QTest::addColumn<QSize>("imageSize");
        QTest::addColumn<QRect>("asked");
        QTest::addColumn<QRect>("expected");
        QTest::newRow("landscape default") << QSize(400, 300) << QRect() << QRect(50, 0, 300, 300);
        QTest::newRow("portrait default") << QSize(300, 500) << QRect() << QRect(0, 100, 300, 300);
        QTest::newRow("moved square") << QSize(400, 300) << QRect(10, 20, 100, 100) << QRect(10, 20, 100, 100);
        QTest::newRow("beyond the edge") << QSize(400, 300) << QRect(350, 250, 100, 100) << QRect(300, 200, 100, 100);
        QTest::newRow("too large") << QSize(400, 300) << QRect(0, 0, 1000, 1000) << QRect(0, 0, 300, 300);
        QTest::newRow("not square") << QSize(400, 300) << QRect(0, 0, 120, 80) << QRect(0, 0, 80, 80);
    }
    // The pixels encode x and y in red and green, with x/256 in blue. Any offset in the crop
    // therefore changes the compared image. For example, x = 300 gives red 44 and blue 100.
    void cropperGivesASquareOfTheImage()
    {
        QFETCH(QSize, imageSize);
        QFETCH(QRect, asked);
        QFETCH(QRect, expected);
        QImage image(imageSize, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, qRgb(x % 256, y % 256, (x / 256) * 100));
        ImageCropperView cropper(image, QSize(200, 200));
        // The view fits inside the 200x200 it was given, whatever the image size.
        QVERIFY(cropper.width() <= 200 && cropper.height() <= 200);
        if (asked.isValid())
            cropper.setCropRect(asked);
        QCOMPARE(cropper.cropRect(), expected);
        QCOMPARE(cropper.croppedImage(), image.copy(expected));
    }

    void cropScreenDoneAndCancel()
    {
        Window w;
        auto *nav = new NavigationController(new ViewController);
        nav->setParent(&w.window);
        nav->resize(375, 667);
        nav->show();
        // The bar is hidden before the push, so the checks below prove that the crop screen shows
        // it and that popping hides it again.
        nav->setNavigationBarHidden(true, false);
        QImage image(400, 300, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);

        CropDelegate plain;
        auto *crop = new VRDImageCropController;
        crop->setImage(image);
        crop->setDelegate(&plain);
        nav->pushViewController(crop, true);
        QVERIFY(!nav->isNavigationBarHidden());
        QVERIFY(crop->imageCropper());
        QTest::mouseClick(qobject_cast<QAbstractButton *>(crop->rightBarButtonItem()), Qt::LeftButton);
        // Checked at once despite the animated push: a done tap pops the crop screen and hands
        // back the 300x300 centre of the 400x300 image.
        QCOMPARE(nav->viewControllers().size(), 1);
        QVERIFY(nav->isNavigationBarHidden());
        QCOMPARE(plain.done.size(), 1);
        QCOMPARE(plain.done.first().size(), QSize(300, 300));

        // Cancel: a delegate without its own cancel handling only sees the pop.
        crop = new VRDImageCropController;
        crop->setImage(image);
        crop->setDelegate(&plain);
        nav->pushViewController(crop, true);
        // With a delegate that has no cancel handling of its own, cancel still pops the screen but
        // adds no image.
        crop->cancelCrop();
        QCOMPARE(nav->viewControllers().size(), 1);
        QCOMPARE(plain.done.size(), 1);

        CancellingDelegate cancelling;
        crop = new VRDImageCropController;
        crop->setImage(image);
        crop->setDelegate(&cancelling);
        nav->pushViewController(crop, true);
        // The left bar button is the cancel path. It reaches the overriding delegate once and
        // gives no image.
        QTest::mouseClick(qobject_cast<QAbstractButton *>(crop->leftBarButtonItem()), Qt::LeftButton);
        QCOMPARE(cancelling.cancelled, 1);
        QVERIFY(cancelling.done.isEmpty());
    }

    void buttonStyles_data()
    {
        QTest::addColumn<uint>("style");
        QTest::addColumn<QString>("normal");
        QTest::addColumn<QString>("disabled");
        // The colour strings must match buttonStateStyle's output exactly. A disabled alpha of 115
        // of 255 fades the normal colour.
        QTest::newRow("0 red") << 0u << QString("background-color: rgba(212, 59, 51, 255); color: rgba(255, 255, 255, 255);")
                               << "212, 59, 51, 115";
        QTest::newRow("3 grey") << 3u << QString("background-color: rgba(169, 169, 169, 255); color: rgba(255, 255, 255, 255);")
                                << "169, 169, 169, 115";
        // Style 4 has its own normal colours but keeps the disabled colour of style 0.
        QTest::newRow("4 keeps the normal look")
            << 4u << QString("background-color: rgba(51, 51, 51, 255); color: rgba(255, 255, 255, 255);") << "212, 59, 51, 115";
    }
    void buttonStyles()
    {
        QFETCH(uint, style);
        QFETCH(QString, normal);
        QFETCH(QString, disabled);
        QPushButton button;
        // Style 1 is applied first, so the second call must fully replace it rather than merge
        // with it.
        VRDAddition::customAppearance(&button, 1);
        VRDAddition::customAppearance(&button, style);
        VRDAddition::needRoundCorner(&button);
        QCOMPARE(VRDAddition::buttonStateStyle(&button, "normal"), normal);
        // Pressed and checked share one colour for every style in the rows.
        QVERIFY(VRDAddition::buttonStateStyle(&button, "pressed").contains("241, 100, 93"));
        QVERIFY(VRDAddition::buttonStateStyle(&button, "checked").contains("241, 100, 93"));
        QVERIFY(VRDAddition::buttonStateStyle(&button, "disabled").contains(disabled));
        QVERIFY(button.styleSheet().contains("border-radius: 5px"));
    }

    // A disabled button is drawn fainter than a usable one of its style: its colours lie
    // nearer the white screen behind it.
    void disabledButtonsLookDisabled_data()
    {
        QTest::addColumn<uint>("style");
        QTest::newRow("0 red") << 0u;
        QTest::newRow("3 grey") << 3u;
    }
    void disabledButtonsLookDisabled()
    {
        QFETCH(uint, style);
        QWidget screen;
        QPushButton button("提交", &screen);
        button.setGeometry(0, 0, 160, 44);
        VRDAddition::customAppearance(&button, style);
        VRDAddition::needRoundCorner(&button);
        screen.resize(160, 44);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        // The button is rendered over white and the mean RGB distance from white is taken. A black
        // pixel would be about 441.7 from white and a white one 0.
        auto distanceFromWhite = [&button] {
            // As on the white screen: drawn over white.
            QImage image(button.size(), QImage::Format_RGB32);
            image.fill(Qt::white);
            button.render(&image);
            double sum = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    sum += std::hypot(255 - c.red(), 255 - c.green(), 255 - c.blue());
                }
            return sum / (image.width() * image.height());
        };
        const double usable = distanceFromWhite();
        button.setEnabled(false);
        const double unusable = distanceFromWhite();
        // A disabled button must come out below 80% of the usable one's distance.
        QVERIFY2(unusable < usable * 0.8, qPrintable(QString("%1 %2").arg(unusable).arg(usable)));
    }

    void cameraDeniedAnswersAtOnceAndAlerts()
    {
        // Only a machine with no camera gives a deterministic denial.
        if (!QMediaDevices::videoInputs().isEmpty())
            QSKIP("this machine has a camera");
        Window w;
        bool answered = false;
        bool granted = true;
        Permission::requestCameraPermission([&](bool g) {
            answered = true;
            granted = g;
        });
        // Checked without waiting: with no camera, the answer comes during the request itself, and
        // it is a denial.
        QVERIFY(answered);
        QVERIFY(!granted);

        bool dismissed = false;
        Permission::defaultHandleCameraPermissionDenyBlock([&] { dismissed = true; });
        const QList<AlertView *> alerts = AlertView::visibleAlerts();
        QCOMPARE(alerts.size(), 1);
        QCOMPARE(alerts.first()->title(), QString("温馨提示"));
        // Nobody refuses access here: a missing device is what the worker can mend.
        QCOMPARE(alerts.first()->message(), QString("未找到摄像头，请连接摄像头后再试"));
        QCOMPARE(alerts.first()->buttonTitleAtIndex(0), QString("知道了"));
        // Pressing the only button runs the deny block.
        alerts.first()->pressButton(0);
        QVERIFY(dismissed);

        Permission::defaultHandleRecordPermissionDenied();
        // Exactly one alert means the camera alert closed when its button was pressed, before the
        // microphone alert appeared.
        QCOMPARE(AlertView::visibleAlerts().size(), 1);
        QCOMPARE(AlertView::visibleAlerts().first()->message(), QString("未找到麦克风，请连接麦克风后再试"));
        AlertView::visibleAlerts().first()->pressButton(0);
    }

    // An alert answered after its screen closed calls nobody and goes away.
    void alertOfAClosedScreenCallsNobody_data()
    {
        QTest::addColumn<bool>("cancelled");
        QTest::newRow("button") << false;
        QTest::newRow("cancel") << true;
    }
    void alertOfAClosedScreenCallsNobody()
    {
        QFETCH(bool, cancelled);
        Window w;
        // Button index 1 and cancel are the two ways of answering. They are data rows so both
        // paths are checked against a deleted delegate.
        auto answer = [cancelled](AlertView *alert) { cancelled ? alert->cancel() : alert->pressButton(1); };
        int answers = 0;
        auto *screen = new AskingScreen(&answers);
        answer(screen->ask());
        // While the screen lives, an answer reaches it.
        QCOMPARE(answers, 1);

        // QPointer tracks the alert across the screen's deletion and turns null if the alert is
        // freed.
        QPointer<AlertView> alert = screen->ask();
        delete screen;
        // Deleting the screen leaves the alert alive but with its delegate cleared. Answering it
        // then counts nothing and still closes it.
        QVERIFY(alert && !alert->delegate());
        answer(alert);
        QCOMPARE(answers, 1);
        QVERIFY(AlertView::visibleAlerts().isEmpty());
    }

    // The button starts visible. setHiddenBtn hides it, and a new title shows it again.
    void messageViewTakesItsViewsBounds()
    {
        QWidget view;
        view.resize(300, 400);
        HVMessageView message("暂无任务", "刷新");
        QVERIFY(!message.hiddenBtn());
        message.setHiddenBtn(true);
        QVERIFY(message.hiddenBtn());
        message.setBtnTitle("重试");
        QVERIFY(!message.hiddenBtn());
        message.setParent(&view);
        // Once parented, the message view takes its parent's full rect, 300x400.
        QCOMPARE(message.geometry(), view.rect());
        int taps = 0;
        // The tap callback is bound to a target object, here the view, which outlives the click.
        message.addResponseTarget(&view, [&] { ++taps; });
        message.actionBtn()->click();
        QCOMPARE(taps, 1);
    }

    void everyNamedImageExists_data()
    {
        QTest::addColumn<QString>("name");
        for (const char *name :
             {"ic_tab_home_unselected", "ic_tab_home_selected", "ic_tab_mytask_unselected", "ic_tab_mytask_selected",
              "ic_tab_mine_unselected", "ic_tab_mine_selected", "ic_tab_discover_unselected",
              "ic_tab_discover_selected", "Guidance_page_1", "Guidance_page_2", "Guidance_page_3", "PageIndicator",
              "CurrentPageIndicator", "RedButtonBg", "icon_navigation_backBtn", "banner_default", "vrd_default",
              "icon_nohistory", "addimge_add", "iconfont-delete_black", "Recorder_listbtn", "scan_line",
              "icon_tableViewCell_accessoryView", "icon_audio_play_btn", "icon_audio_stop_btn",
              "icon_task_type_personal", "icon_task_type_team", "icon_textField_alipay", "icon_textField_balance",
              "icon_textField_captcha", "icon_textField_idcard", "icon_textField_password",
              "icon_textField_realname", "icon_textField_telephone", "icon_usercenter_alipay",
              "icon_usercenter_mymessage", "icon_usercenter_mymoney", "icon_usercenter_phone"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    // Each asset name from the data rows must load as a non-null image.
    void everyNamedImageExists()
    {
        QFETCH(QString, name);
        QVERIFY(!Assets::imageNamed(name).isNull());
    }

    void chineseTextHasAFont()
    {
        // Relies on the style installed in initTestCase. The application font must cover each
        // sample character; inFontUcs4 takes the code point as an integer.
        QVERIFY(!AppStyle::cjkFontFamily().isEmpty());
        const QFontMetrics metrics(QApplication::font());
        for (char32_t c : {U'云', U'穗', U'集', U'确'})
            QVERIFY(metrics.inFontUcs4(c));
    }
};

// Runs every private slot in declaration order, with data slots feeding their rows. The moc
// include is needed because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestUiKit)
#include "tst_uikit.moc"
