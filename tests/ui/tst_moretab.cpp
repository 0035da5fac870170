/*
 * Tests the More tab: reading QR and other barcodes from images, the scanner and album paths
 * behind the first row, the version alert, the web pages and the titles they keep when they fail,
 * opening rows by keyboard, and the shared text inset of the rows. Each test builds a fresh
 * TestHome and a VRDNavigationController rooted at the storyboard's SystemSettingController
 * screen, shown at 375×667 as the key window. Cleanup cancels leftover alerts, destroys the stack
 * and the home, then flushes deferred deletions so no deleteLater object survives into the next
 * test. Anonymous-namespace helpers draw barcodes with ZXing, read qr_code actions from the
 * analytics log and record scanner delegate calls, while environment variables plus
 * AppConfig::reload steer network status and the web host.
 */
#include "ActionSheet.h"
#include "AlertView.h"
#include "AnalyticsKit.h"
#include "AppConfig.h"
#include "HVNetworkTipView.h"
#include "KeyWindow.h"
#include "QRCodeDetector.h"
#include "QRCodeScannerController.h"
#include "Storyboard.h"
#include "TestSupport.h"
#include "Toast.h"
#include "UiTestSupport.h"
#include "VRDHelper.h"
#include "VRDMoreViewController.h"
#include "VRDNavigationController.h"
#include "VRDSetViewController.h"
#include "VRDWebViewController.h"

#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QCameraDevice>
#include <QMediaDevices>
#include <QTest>
#include <QScopeGuard>
#include <QTcpServer>
#include <QUrlQuery>

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <memory>

namespace {

// A barcode drawn black on white, as a photo of it would be read.
QImage barcode(ZXing::BarcodeFormat format, const QString &text, int width, int height)
{
    // UTF-8 encoding lets the Chinese text in the QR tests come back unchanged; the 10-module
    // margin gives the quiet zone a reader needs.
    const ZXing::BitMatrix matrix = ZXing::MultiFormatWriter(format)
                                        .setEncoding(ZXing::CharacterSet::UTF8)
                                        .setMargin(10)
                                        .encode(text.toStdString(), width, height);
    // Grayscale8 stores one byte per pixel, so x indexes the scan line directly.
    QImage image(matrix.width(), matrix.height(), QImage::Format_Grayscale8);
    for (int y = 0; y < matrix.height(); ++y) {
        uchar *line = image.scanLine(y);
        for (int x = 0; x < matrix.width(); ++x)
            line[x] = matrix.get(x, y) ? 0 : 255;
    }
    return image;
}

QImage qrImage(const QString &text)
{
    return barcode(ZXing::BarcodeFormat::QRCode, text, 240, 240);
}

QImage blankImage()
{
    // A plain white image that has no code to find.
    QImage image(240, 240, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

AlertView *onlyAlert()
{
    const QList<AlertView *> alerts = AlertView::visibleAlerts();
    // Null when no alert or several show, so a test that checks the result also catches a stray
    // second alert.
    return alerts.size() == 1 ? alerts.constFirst() : nullptr;
}

QStringList qrCodeActions()
{
    QStringList actions;
    QFile file(AnalyticsKit::shared().logPath());
    // A missing log yields no actions.
    if (!file.open(QIODevice::ReadOnly))
        return actions;
    for (const QByteArray &line : file.readAll().split('\n')) {
        // A line that is not JSON, such as the empty line after the last newline, parses to an
        // empty object and is skipped.
        const QJsonObject entry = QJsonDocument::fromJson(line).object();
        if (entry.value("event").toString() == "qr_code")
            actions.append(entry.value("attributes").toObject().value("action").toString());
    }
    return actions;
}

// Records what the scanner reports: each decoded text in order, and the number of cancels.
struct ScanRecorder : QRCodeScannerDelegate
{
    void qrcodeScanner(QRCodeScannerController *, const QString &text) override { texts.append(text); }
    void qrcodeScannerCanceled(QRCodeScannerController *) override { ++canceled; }
    QStringList texts;
    int canceled = 0;
};

} // namespace

class tst_MoreTab : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void detectImage_data();
    void detectImage();
    void pickedImageShowsResultAndCopies();
    void pickedImageWithoutCode();
    void scannerFrameEndsScan();
    void emptyScanClosesWithoutAlert();
    void cameraChoiceWithoutCamera();
    void albumChoiceOpensPicker();
    void versionRow();
    void webPages();
    void failedPageKeepsItsTitle_data();
    void failedPageKeepsItsTitle();
    void keysOpenTheSelectedRow_data();
    void keysOpenTheSelectedRow();
    void rowsShareOneInset();

private:
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<VRDNavigationController> m_nav;
    // Set in init to the screen m_nav is built on.
    VRDMoreViewController *m_more = nullptr;
};

void tst_MoreTab::initTestCase()
{
    registerMoreScreens();
    // Checks that the screen exists before init instantiates it.
    QVERIFY(Storyboard::contains("Main", "SystemSettingController"));
}

void tst_MoreTab::init()
{
    m_home = std::make_unique<TestHome>();
    m_more = static_cast<VRDMoreViewController *>(Storyboard::instantiate("Main", "SystemSettingController"));
    m_nav = std::make_unique<VRDNavigationController>(m_more);
    m_nav->resize(375, 667);
    KeyWindow::set(m_nav.get());
    m_nav->show();
    // Waiting for exposure makes the grabs and clicks in the tests land on a painted window.
    QVERIFY(QTest::qWaitForWindowExposed(m_nav.get()));
}

void tst_MoreTab::cleanup()
{
    for (AlertView *alert : AlertView::visibleAlerts())
        alert->cancel();
    m_nav.reset();
    m_home.reset();
    // Deletions scheduled with deleteLater run here, not during a later test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void tst_MoreTab::detectImage_data()
{
    QTest::addColumn<QImage>("image");
    // An empty optional means no code was found.
    QTest::addColumn<std::optional<QString>>("text");
    QTest::newRow("QR code") << qrImage("https://example.com/任务?id=7") << std::optional<QString>("https://example.com/任务?id=7");
    // Other barcode kinds the reader knows are read as well.
    QTest::newRow("Code 128") << barcode(ZXing::BarcodeFormat::Code128, "VRD-2024-0042", 400, 120)
                              << std::optional<QString>("VRD-2024-0042");
    QTest::newRow("no code") << blankImage() << std::optional<QString>();
    // A null image gives no result, the same as an image without a code.
    QTest::newRow("no image") << QImage() << std::optional<QString>();
}

void tst_MoreTab::detectImage()
{
    QFETCH(QImage, image);
    QFETCH(std::optional<QString>, text);
    QCOMPARE(QRCodeDetector::detectImage(image), text);
}

void tst_MoreTab::pickedImageShowsResultAndCopies()
{
    // A known clipboard text shows that cancelling leaves the clipboard alone.
    QGuiApplication::clipboard()->setText("before");
    m_more->imagePickerController(qrImage("扫码内容 123"));
    AlertView *alert = onlyAlert();
    QVERIFY(alert);
    QCOMPARE(alert->title(), QString("结果"));
    QCOMPARE(alert->message(), QString("扫码内容 123"));
    QCOMPARE(alert->tag(), 999);
    // Button 0 closes the alert without copying.
    alert->pressButton(0); // 取消
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("before"));

    // A second pick raises a new alert; its button 1 copies the text and the screen also keeps it
    // as qrcodeText.
    m_more->imagePickerController(qrImage("扫码内容 123"));
    QCOMPARE(onlyAlert()->buttonTitleAtIndex(1), QString("复制"));
    onlyAlert()->pressButton(1);
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("扫码内容 123"));
    QCOMPARE(m_more->qrcodeText(), QString("扫码内容 123"));
}

void tst_MoreTab::pickedImageWithoutCode()
{
    m_more->imagePickerController(blankImage());
    // No code gives a single toast and no alert.
    QVERIFY(AlertView::visibleAlerts().isEmpty());
    QCOMPARE(Toast::visibleToasts().size(), 1);
    QCOMPARE(Toast::visibleToasts().constFirst()->text(), QString("未检测到二维码"));
}

void tst_MoreTab::scannerFrameEndsScan()
{
    ScanRecorder recorder;
    // Not shown; frames are fed by hand through captureOutput.
    QRCodeScannerController scanner;
    scanner.setDelegate(&recorder);
    scanner.loadViewIfNeeded();
    QCOMPARE(scanner.title(), QString("扫描二维码"));

    scanner.captureOutput(blankImage());
    // Frames may be decoded away from the calling path, so the test waits before concluding that
    // nothing was read.
    QTest::qWait(200);
    QVERIFY(recorder.texts.isEmpty());
    scanner.captureOutput(qrImage("http://127.0.0.1/a"));
    QTRY_COMPARE(recorder.texts, QStringList({"http://127.0.0.1/a"}));
    // One code ends the scan.
    scanner.captureOutput(qrImage("http://127.0.0.1/b"));
    QTest::qWait(200);
    QCOMPARE(recorder.texts.size(), 1);
    QVERIFY(!scanner.captureSession());
}

void tst_MoreTab::emptyScanClosesWithoutAlert()
{
    auto *scanner = new QRCodeScannerController;
    m_more->presentViewController(new VRDNavigationController(scanner), false);
    for (AlertView *alert : AlertView::visibleAlerts()) // the camera's answer, whatever it is
        alert->setCompletionBlock({});
    for (AlertView *alert : AlertView::visibleAlerts())
        alert->dismissWithClickedButtonIndex(0, false);
    QVERIFY(m_more->presentedViewController());
    // An empty text stands for a scan that ended with nothing read.
    m_more->qrcodeScanner(scanner, QString());
    // The scanner must be dismissed with no result alert.
    QTRY_VERIFY(!m_more->presentedViewController());
    QVERIFY(AlertView::visibleAlerts().isEmpty());
}

void tst_MoreTab::cameraChoiceWithoutCamera()
{
    if (!QMediaDevices::videoInputs().isEmpty())
        QSKIP("this machine has a camera");
    // Section 0, row 0 raises the sheet that offers camera or album.
    m_more->tableView_didSelectRowAtIndexPath(0, 0);
    auto *sheet = qobject_cast<ActionSheet *>(onlyAlert());
    QVERIFY(sheet);
    QCOMPARE(sheet->title(), QString("扫描二维码"));
    QCOMPARE(sheet->buttonTitleAtIndex(0), QString("打开相机"));
    QCOMPARE(sheet->buttonTitleAtIndex(1), QString("打开相册"));
    sheet->pressButton(0);

    QTRY_VERIFY(m_more->presentedViewController());
    // The camera choice logs a "scan" action before the scanner appears.
    QCOMPARE(qrCodeActions(), QStringList({"scan"}));
    // No camera: the fixed denial alert, then the scanner goes.
    QTRY_VERIFY(onlyAlert());
    // The scanner only goes once the denial alert's first button is pressed.
    onlyAlert()->pressButton(0);
    QTRY_VERIFY(!m_more->presentedViewController());
}

void tst_MoreTab::albumChoiceOpensPicker()
{
    m_more->tableView_didSelectRowAtIndexPath(0, 0);
    onlyAlert()->pressButton(1);
    QFileDialog *picker = nullptr;
    // The inner parentheses assign inside the poll; the dialog is a child of the More screen and
    // may appear later.
    QTRY_VERIFY((picker = m_more->findChild<QFileDialog *>()));
    QCOMPARE(qrCodeActions(), QStringList({"parse"}));
    // A chosen file is read like a photo.
    const QString path = m_home->path() + "/code.png";
    QVERIFY(qrImage("picked").save(path));
    // Emitting fileSelected stands in for choosing a file in the dialog.
    emit picker->fileSelected(path);
    QCOMPARE(onlyAlert()->message(), QString("picked"));
    // Rejecting closes the picker so it does not linger.
    picker->reject();
}

void tst_MoreTab::versionRow()
{
    // Section 1, row 3 is the version row.
    m_more->tableView_didSelectRowAtIndexPath(1, 3);
    AlertView *alert = onlyAlert();
    QCOMPARE(alert->title(), QString("当前版本"));
    QCOMPARE(alert->message(), VRDHelper::releaseVersion());
}

// The row the worker has selected opens by its key as by a click; back on the tab, whichever
// way, that row is marked and the key opens it again.
void tst_MoreTab::keysOpenTheSelectedRow_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<WayBack>("way");
    // Two keys times three ways back gives six rows.
    for (const auto &[name, key] : {std::pair{"return", Qt::Key_Return}, std::pair{"space", Qt::Key_Space}}) {
        QTest::addRow("%s, back button", name) << int(key) << WayBack::BackButton;
        QTest::addRow("%s, Escape", name) << int(key) << WayBack::Escape;
        QTest::addRow("%s, Alt+Left", name) << int(key) << WayBack::AltLeft;
    }
}

void tst_MoreTab::keysOpenTheSelectedRow()
{
    QFETCH(int, key);
    QFETCH(WayBack, way);
    m_nav->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_nav.get()));
    QListWidget *list = m_more->tableView();
    list->setFocus();
    QListWidgetItem *settings = list->findItems("设置", Qt::MatchExactly).value(0);
    QVERIFY(settings);
    list->setCurrentItem(settings);
    // The key opens the current row, just as a click would.
    QTest::keyClick(list, Qt::Key(key));
    QCOMPARE(m_nav->topViewController()->metaObject()->className(), "VRDSetViewController");

    QVERIFY(backToList(m_nav.get(), list, way));
    QCOMPARE(m_nav->topViewController(), m_more);
    // After the return the opened row is still the only selection, so the same key opens it again.
    QCOMPARE(list->selectedItems(), QList<QListWidgetItem *>{settings});
    QTest::keyClick(list, Qt::Key(key));
    QCOMPARE(m_nav->topViewController()->metaObject()->className(), "VRDSetViewController");
}

namespace {
// Where a row's text starts: the first column, left of the middle, with a dark pixel.
int textStart(QListWidget *list, QListWidgetItem *item)
{
    const QRect rect = list->visualItemRect(item);
    const QImage row = list->viewport()->grab(rect).toImage();
    // Scans columns left to right over the left half, each from top to bottom, and returns the
    // first column holding a pixel darker than mid-grey; text starting 16 pixels in gives 16, and
    // a row with no dark pixel there gives -1.
    for (int x = 0; x < row.width() / 2; ++x) {
        for (int y = 0; y < row.height(); ++y) {
            if (qGray(row.pixel(x, y)) < 128)
                return x;
        }
    }
    return -1;
}
} // namespace

// The More and the settings rows start their texts at one inset.
void tst_MoreTab::rowsShareOneInset()
{
    QListWidget *more = m_more->tableView();
    const int moreInset = textStart(more, more->findItems("帮助", Qt::MatchExactly).value(0));
    // Text must be inset, not flush with the row's edge.
    QVERIFY2(moreInset > 5, qPrintable(QString::number(moreInset)));
    // Section 2, row 2 pushes the settings screen.
    m_more->tableView_didSelectRowAtIndexPath(2, 2);
    auto *settings = qobject_cast<VRDSetViewController *>(m_nav->topViewController());
    QVERIFY(settings);
    QListWidget *list = settings->tableView();
    // The grab needs the list to be shown and laid out.
    QTRY_VERIFY(list->isVisible());
    // Glyphs differ in their side bearings by a pixel or two.
    const int rowInset = textStart(list, list->findItems("清除缓存", Qt::MatchExactly).value(0));
    QVERIFY2(qAbs(rowInset - moreInset) <= 2, qPrintable(QString("%1 %2").arg(rowInset).arg(moreInset)));
    // The row with the switch, whose label is a widget in the row.
    const int switchInset = textStart(list, list->item(1));
    QVERIFY2(qAbs(switchInset - moreInset) <= 2, qPrintable(QString("%1 %2").arg(switchInset).arg(moreInset)));
}

// A page that could not load still names the screen in the bar, not the empty document.
void tst_MoreTab::failedPageKeepsItsTitle_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<bool>("online");
    for (const char *row : {"帮助", "关于云穗集"}) {
        QTest::addRow("%s, offline", row) << QString::fromUtf8(row) << false;
        QTest::addRow("%s, host refuses", row) << QString::fromUtf8(row) << true;
    }
}

void tst_MoreTab::failedPageKeepsItsTitle()
{
    QFETCH(QString, row);
    QFETCH(bool, online);
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    // online chooses one of the two status values, and the web host points at the closed port;
    // reload makes AppConfig read both.
    qputenv("YSJ_NETWORK_STATUS", online ? "2" : "0");
    qputenv("YSJ_HOSTS_WEB", QString("http://127.0.0.1:%1/").arg(closedPort).toUtf8());
    AppConfig::instance().reload();
    // The guard clears the variables and reloads even when a check returns from the test early.
    auto restore = qScopeGuard([] {
        qunsetenv("YSJ_NETWORK_STATUS");
        qunsetenv("YSJ_HOSTS_WEB");
        AppConfig::instance().reload();
    });
    m_nav->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_nav.get()));
    QListWidget *list = m_more->tableView();
    QListWidgetItem *item = list->findItems(row, Qt::MatchExactly).value(0);
    QVERIFY(item);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
    auto *page = qobject_cast<VRDWebViewController *>(m_nav->topViewController());
    QVERIFY(page);
    // Allows up to 30 seconds for a refused connection to end in the network tip.
    QTRY_VERIFY_WITH_TIMEOUT(page->networkTipView() && page->networkTipView()->isVisible(), 30000);
    // The bar keeps the row's name rather than the failed document's title.
    QTRY_COMPARE(m_nav->titleLabel()->text(), row);
    QVERIFY(m_nav->titleLabel()->isVisible());
}

void tst_MoreTab::webPages()
{
    // A fixed date makes the t parameter deterministic: 5 March 2024 gives "240305".
    const QUrl about = VRDMoreViewController::aboutUrl(QDate(2024, 3, 5));
    QCOMPARE(about.path(), QString("/device/about.html"));
    const QUrlQuery query(about);
    QCOMPARE(query.queryItemValue("os"), QString("2"));
    QCOMPARE(query.queryItemValue("version"), VRDHelper::releaseVersion());
    QCOMPARE(query.queryItemValue("build"), VRDHelper::buildVersion());
    QCOMPARE(query.queryItemValue("t"), QString("240305"));
    QVERIFY(VRDMoreViewController::aboutUrl(QDate(2024, 3, 6)) != about); // changes once a day

    // Offline, so the pages show the network overlay rather than reach out.
    qputenv("YSJ_NETWORK_STATUS", "0");
    AppConfig::instance().reload();
    // Section 1, row 2 opens the about page with today's date in its URL.
    m_more->tableView_didSelectRowAtIndexPath(1, 2);
    auto *page = qobject_cast<VRDWebViewController *>(m_nav->topViewController());
    QVERIFY(page);
    QCOMPARE(page->url(), VRDMoreViewController::aboutUrl(QDate::currentDate()));
    QCOMPARE(page->title(), QString("关于云穗集"));
    m_nav->popViewController(false);

    // Section 1, row 0 opens help under the configured web host.
    m_more->tableView_didSelectRowAtIndexPath(1, 0);
    page = qobject_cast<VRDWebViewController *>(m_nav->topViewController());
    QVERIFY(page);
    QCOMPARE(page->url(), QUrl(AppConfig::instance().value("hosts.web") + "device/help.html"));
    m_nav->popViewController(false);

    // A row without code leads on by its segue and hides the tab bar.
    m_more->tableView_didSelectRowAtIndexPath(2, 2);
    QCOMPARE(m_nav->topViewController()->metaObject()->className(), "VRDSetViewController");
    QVERIFY(m_nav->topViewController()->hidesBottomBarWhenPushed());
    // Unset at the end so later tests do not see the offline status.
    qunsetenv("YSJ_NETWORK_STATUS");
}

QTEST_MAIN(tst_MoreTab)
#include "tst_moretab.moc"
