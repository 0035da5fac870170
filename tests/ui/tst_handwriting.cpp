#include "AlertView.h"
#include "AppConfig.h"
#include "DevService.h"
#include "Dispatch.h"
#include "HVDrawingView.h"
#include "KeyWindow.h"
#include "Metadata.h"
#include "NavigationController.h"
#include "Paths.h"
#include "ProgressHUD.h"
#include "PropertyList.h"
#include "ReportingService.h"
#include "StagedFiles.h"
#include "StoreHolder.h"
#include "Storyboard.h"
#include "TaskHandwritingController.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "Toast.h"
#include "UploadService.h"
#include "VRDTaskFileManager.h"
#include "VRDUserManager.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QToolButton>
#include <QTest>
#include <QThread>

#include <atomic>
#include <cstdio>

#include <sqlite3.h>

namespace {

const QString kUser = QStringLiteral("1001");
const QByteArray kRecordKey = "hnd@vrd#14"; // the key the service reads the records with

std::shared_ptr<Metadata> corpus(const QString &text, const QString &fileName = "words.txt")
{
    auto metadata = std::make_shared<Metadata>();
    metadata->setFileName(fileName);
    metadata->setBytes(QString::fromLatin1(text.toUtf8().toBase64()));
    return metadata;
}

QString taskFile(const QString &taskId, const QString &name)
{
    return Paths::documents() + "/" + taskId + "/" + name;
}

using TestSupport::readFile;

using TestSupport::storedItem;

// The message of the alert shown last (the message rule shows the long texts as alerts); closes it.
QString takeAlert()
{
    const QList<AlertView *> alerts = AlertView::visibleAlerts();
    if (alerts.isEmpty())
        return QString();
    const QString text = alerts.last()->message();
    alerts.last()->pressButton(0);
    return text;
}

// The text of the toast shown last (the message rule's short texts); hides it.
QString takeToast()
{
    const QList<Toast *> toasts = Toast::visibleToasts();
    if (toasts.isEmpty())
        return QString();
    toasts.last()->hide();
    return toasts.last()->text();
}

// The strokes of a record, as its "data" holds them.
QStringList strokesOf(const QByteArray &scrambled)
{
    QByteArray plain = scrambled;
    for (qsizetype i = 0; i < plain.size(); ++i)
        plain[i] = char(plain[i] ^ kRecordKey[i % kRecordKey.size()]);
    QStringList paths;
    for (const QJsonValue &line : QJsonDocument::fromJson(plain).object().value("data").toArray())
        paths << line.toObject().value("path").toString();
    return paths;
}

void stroke(QWidget *canvas, const QList<QPoint> &points)
{
    QTest::mousePress(canvas, Qt::LeftButton, {}, points.first());
    for (qsizetype i = 1; i + 1 < points.size(); ++i)
        QTest::mouseMove(canvas, points.at(i));
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, points.last());
}

const QList<QPoint> kNewStroke{{30, 30}, {60, 80}, {90, 40}};
const QString kNewStrokeText = QStringLiteral("30.0,30.0;60.0,80.0;90.0,40.0;");

TaskHandwritingController *makeScreen(const QString &taskId, const QString &text, const QString &serial = "S01")
{
    auto *screen = new TaskHandwritingController;
    screen->setMetadata(corpus(text));
    screen->setTaskId(taskId);
    screen->setSerialNo(serial);
    screen->setUserInfoDict({{"gender", "女"}, {"age", "30"}});
    QDir().mkpath(Paths::documents() + "/" + taskId);
    return screen;
}

// The files beside the pages that only a save leaves for a while.
QStringList hiddenFiles(const QString &taskId)
{
    return QDir(taskFile(taskId, {})).entryList({".*"}, QDir::Files | QDir::Hidden);
}

} // namespace

class TestHandwriting : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<NavigationController> m_nav;

    TaskHandwritingController *open(const QString &taskId, const QString &text, const QString &serial = "S01")
    {
        auto *screen = makeScreen(taskId, text, serial);
        m_nav->pushViewController(screen, false);
        screen->loadViewIfNeeded();
        return screen;
    }

    void close()
    {
        m_nav->popToRootViewController(false);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static void write(TaskHandwritingController *screen)
    {
        stroke(screen->drawingView(), {{10, 10}, {20, 20}});
        QVERIFY(screen->drawingView()->hasDrawSomething());
    }

    static QPushButton *button(TaskHandwritingController *screen, const char *text)
    {
        for (QPushButton *b : screen->findChildren<QPushButton *>())
            if (b->text() == QString::fromUtf8(text) && b->isVisible())
                return b;
        return nullptr;
    }

    // The worker reaches the button by keys and presses it, on the active window; a save it
    // starts runs off the window's thread, and is waited for.
    void pressByKeys(TaskHandwritingController *screen, const char *text)
    {
        m_nav->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_nav.get()));
        QPushButton *b = button(screen, text);
        QVERIFY2(b, text);
        b->setFocus(Qt::TabFocusReason);
        QVERIFY(b->hasFocus());
        QTest::keyClick(b, Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(!screen->isSaving(), 20000);
    }

    // 下一个 pressed by keys, not waiting for what it starts.
    void pressNextByKeys(TaskHandwritingController *screen)
    {
        m_nav->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_nav.get()));
        QPushButton *b = button(screen, "下一个");
        QVERIFY(b);
        b->setFocus(Qt::TabFocusReason);
        QTest::keyClick(b, Qt::Key_Space);
    }

    // "下一个" and "上一个", and the save either starts, waited for.
    static void next(TaskHandwritingController *screen)
    {
        screen->hanldleNext();
        QTRY_VERIFY_WITH_TIMEOUT(!screen->isSaving(), 20000);
    }
    static void prev(TaskHandwritingController *screen)
    {
        screen->handlePrev();
        QTRY_VERIFY_WITH_TIMEOUT(!screen->isSaving(), 20000);
    }

private slots:
    void initTestCase()
    {
        m_home = std::make_unique<TestHome>();
        m_nav = std::make_unique<NavigationController>(new ViewController);
        m_nav->resize(375, 667);
        KeyWindow::set(m_nav.get());
        m_nav->show();
    }

    void cleanupTestCase() { m_nav.reset(); }

    void cleanup()
    {
        ProgressHUD::hide();
        close();
        while (!AlertView::visibleAlerts().isEmpty())
            AlertView::visibleAlerts().first()->pressButton(0);
    }

    void corpusLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("prompts");
        QTest::addColumn<QStringList>("numbers");
        QTest::newRow("numbered") << "A01\tHello\textra\nA02\tWorld" << QStringList{"Hello", "World"}
                                  << QStringList{"A01", "A02"};
        QTest::newRow("plain lines, blank inner line, trimmed ends")
            << "\n  first\n\nthird  \n\n" << QStringList{"first", "", "third"}
            << QStringList{"S0000", "S0001", "S0002"};
    }

    void corpusLines()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, prompts);
        QFETCH(QStringList, numbers);
        TestLogin login(kUser);
        registerTaskHandwritingScreens();
        QVERIFY(Storyboard::contains("Task", "TaskHandwritingController"));

        auto *screen = open("t-lines", text);
        QCOMPARE(screen->title(), QString("手写"));
        QCOMPARE(screen->contentArray().size(), prompts.size());
        for (uint i = 0; i < uint(prompts.size()); ++i) {
            QCOMPARE(screen->contentOfIndex(i), prompts.at(i));
            QCOMPARE(screen->fileNumberOfIndex(i), numbers.at(i));
        }
        QCOMPARE(screen->textLabel()->text(), prompts.first());
        QCOMPARE(screen->progressLabel()->text(), QString("1/%1").arg(prompts.size()));
    }

    // A key set empty falls back to the built-in one instead of saving the record unscrambled.
    void recordKeyNeverEmpty_data()
    {
        QTest::addColumn<bool>("set");
        QTest::addColumn<QByteArray>("configured");
        QTest::addColumn<QByteArray>("key");
        QTest::newRow("unset") << false << QByteArray() << kRecordKey;
        QTest::newRow("empty") << true << QByteArray() << kRecordKey;
        QTest::newRow("own key, zero-filled") << true << QByteArray("abc") << QByteArray("abc\0\0\0\0\0\0\0", 10);
    }
    void recordKeyNeverEmpty()
    {
        QFETCH(bool, set);
        QFETCH(QByteArray, configured);
        QFETCH(QByteArray, key);
        if (set)
            qputenv("YSJ_SECRETS_HANDWRITING_KEY", configured);
        auto unset = qScopeGuard([] { qunsetenv("YSJ_SECRETS_HANDWRITING_KEY"); });
        QCOMPARE(TaskHandwritingController::recordKey(), key);
    }

    void savedRecordDescramblesToStrokes()
    {
        TestLogin login(kUser);
        // A progress file with a key of its own, which must survive the rewrite.
        const QString progress = taskFile("t-rec", "1001_t-rec_S01_words_ExcuteInfo.plist");
        QDir().mkpath(Paths::documents() + "/t-rec");
        QVERIFY(PropertyList::write(progress, QVariantMap{{"note", "kept"}}));

        auto *screen = open("t-rec", "A01\tHello\nA02\tWorld");
        QVERIFY(screen->drawingView()->isEnabled());
        stroke(screen->drawingView(), {{10, 12}, {20, 15}, {31, 40}});
        stroke(screen->drawingView(), {{50, 60}, {50, 60}}); // a tap
        next(screen);
        QCOMPARE(screen->curIndex(), 1u);
        QCOMPARE(screen->finishedCount(), 1u);

        const QString stem = "1001_t-rec_S01_words_A01";
        QVERIFY(!QImage(taskFile("t-rec", stem + ".jpg")).isNull());
        const QByteArray scrambled = readFile(taskFile("t-rec", stem + ".hnd.enc"));
        QByteArray plain = scrambled;
        for (qsizetype i = 0; i < plain.size(); ++i)
            plain[i] = char(plain[i] ^ kRecordKey[i % kRecordKey.size()]);
        const QJsonObject record = QJsonDocument::fromJson(plain).object();
        QCOMPARE(plain, QJsonDocument(record).toJson(QJsonDocument::Compact)); // compact, no white space
        QCOMPARE(record.keys(), QStringList({"data", "text", "userinfo"}));
        QCOMPARE(record.value("text").toString(), QString("Hello"));
        QCOMPARE(record.value("userinfo").toObject(), (QJsonObject{{"gender", "女"}, {"age", "30"}}));
        const QJsonArray data = record.value("data").toArray();
        QCOMPARE(data.size(), 2);
        QCOMPARE(data.at(0).toObject().value("path").toString(), QString("10.0,12.0;20.0,15.0;31.0,40.0;"));
        QCOMPARE(data.at(1).toObject().value("path").toString(), QString("50.0,60.0;50.0,60.0;"));

        const VRDTaskFileItemPtr item = storedItem(stem + ".hnd.enc");
        QVERIFY(item);
        QCOMPARE(item->filePath(), QString("~/Documents/t-rec/" + stem + ".hnd.enc"));
        QCOMPARE(item->finishPath(), item->filePath() + ".uploaded");
        QCOMPARE(item->taskId(), QString("t-rec"));
        QCOMPARE(item->userId(), kUser);
        QCOMPARE(item->dataJson(), (QJsonObject{{"gender", "女"}, {"age", "30"}}));
        QVERIFY(item->formal());

        const QVariantMap info = PropertyList::readDictionary(progress);
        QCOMPARE(info.value("curIndex").toUInt(), 0u);
        QCOMPARE(info.value("finishedCount").toUInt(), 1u);
        QCOMPARE(info.value("note").toString(), QString("kept"));

        // Reopening restores where the worker stood.
        close();
        QVERIFY(PropertyList::write(progress, QVariantMap{{"curIndex", 1}, {"finishedCount", 1}}));
        screen = open("t-rec", "A01\tHello\nA02\tWorld");
        QCOMPARE(screen->curIndex(), 1u);
        QCOMPARE(screen->finishedCount(), 1u);
        QCOMPARE(screen->textLabel()->text(), QString("World"));
        QCOMPARE(screen->progressLabel()->text(), QString("2/2"));
    }

    void navigationRules()
    {
        TestLogin login(kUser);
        auto *screen = open("t-nav", "P0\tzero\nP1\tone\nP2\ttwo\nP3\tthree");
        const QString recordOf0 = taskFile("t-nav", "1001_t-nav_S01_words_P0.hnd.enc");

        // Nothing written: no save, no move.
        next(screen);
        QCOMPARE(takeToast(), QString("无法跳到下一条"));
        prev(screen);
        QCOMPARE(takeToast(), QString("已经是第一条"));
        QVERIFY(!QFile::exists(recordOf0));

        // Undo drops the last stroke only.
        write(screen);
        write(screen);
        screen->handleUndo();
        QCOMPARE(screen->drawingView()->lineArray().size(), 1);
        next(screen); // 0 saved and counted
        QCOMPARE(screen->curIndex(), 1u);

        // 1 written and left backwards: queued, not counted; 0 shows its preview read-only.
        write(screen);
        prev(screen);
        QCOMPARE(screen->curIndex(), 0u);
        QCOMPARE(screen->finishedCount(), 1u);
        QVERIFY(storedItem("1001_t-nav_S01_words_P1.hnd.enc"));
        QVERIFY(!screen->drawingView()->isEnabled());
        QVERIFY(!screen->drawingView()->hasDrawSomething());
        QVERIFY(!screen->drawingView()->loadedImage().isNull());
        QFile marker(recordOf0);
        QVERIFY(marker.open(QIODevice::WriteOnly) && marker.write("X") == 1);
        marker.close();
        screen->handleUndo(); // read-only: nothing to undo, no stroke appears
        stroke(screen->drawingView(), {{5, 5}, {6, 6}});
        QVERIFY(!screen->drawingView()->hasDrawSomething());

        // Passing the saved prompts read-only writes nothing; the uncounted one blocks the next.
        next(screen);
        QCOMPARE(screen->curIndex(), 1u);
        next(screen);
        QCOMPARE(screen->curIndex(), 2u);
        write(screen);
        next(screen);
        QCOMPARE(takeToast(), QString("无法跳到下一条"));
        QCOMPARE(screen->curIndex(), 2u);
        QCOMPARE(readFile(recordOf0), QByteArray("X"));

        // Rewriting 1 and saving it through "next" counts it.
        prev(screen);
        screen->hanldleRewrite();
        QVERIFY(screen->drawingView()->isEnabled());
        write(screen);
        next(screen);
        QCOMPARE(screen->finishedCount(), 2u);
        QCOMPARE(screen->curIndex(), 2u);
        next(screen); // 2 was saved: read-only at the count, so it may be left
        QCOMPARE(screen->curIndex(), 3u);
        write(screen);
        next(screen);
        QCOMPARE(takeToast(), QString("无法跳到下一条"));
        prev(screen);
        screen->hanldleRewrite();
        write(screen);
        next(screen); // 2 counted
        next(screen); // 3 read-only → count 3 of 4, 3 is the last
        QCOMPARE(takeToast(), QString("已经是最后一条"));
        QCOMPARE(screen->curIndex(), 3u);
        screen->hanldleRewrite();
        write(screen);
        next(screen);
        QCOMPARE(screen->finishedCount(), 4u);
        QCOMPARE(takeToast(), QString("已经是最后一条"));
        prev(screen);
        prev(screen);
        next(screen);
        QCOMPARE(takeToast(), QString("已经是最后一条"));
        QCOMPARE(screen->curIndex(), 1u);
    }

    // The store cannot take the record (a full disk): the page is not saved and says so, its
    // strokes stay, and the next save queues it.
    void refusedRecordIsSavedAgain()
    {
        TestLogin login(kUser);
        auto *screen = open("t-full", "P0\tzero\nP1\tone");
        const QString stem = "1001_t-full_S01_words_P0";
        write(screen);
        {
            TestSupport::StoreRefusal full;
            next(screen);
        }
        QCOMPARE(takeAlert(), QString("书写内容保存失败，请重试"));
        QCOMPARE(screen->curIndex(), 0u);
        QCOMPARE(screen->finishedCount(), 0u);
        QVERIFY(screen->drawingView()->isEnabled() && screen->drawingView()->hasDrawSomething());
        QVERIFY(!storedItem(stem + ".hnd.enc"));
        // Nothing of the page is left to pass for saved.
        QVERIFY(!QFile::exists(taskFile("t-full", stem + ".hnd.enc")));
        QVERIFY(!QFile::exists(taskFile("t-full", stem + ".jpg")));
        // Nor counted, nor anything staged for it.
        QVERIFY(!QFile::exists(taskFile("t-full", "1001_t-full_S01_words_ExcuteInfo.plist")));
        QCOMPARE(hiddenFiles("t-full"), QStringList());

        next(screen);
        QCOMPARE(screen->curIndex(), 1u);
        QCOMPARE(screen->finishedCount(), 1u);
        const VRDTaskFileItemPtr item = storedItem(stem + ".hnd.enc");
        QVERIFY(item);
        QVERIFY(QFile::exists(Paths::expandTilde(item->filePath())));
    }

    // A queued page written anew whose new record the store refuses stays queued as it was:
    // its files and row, which the upload then takes. The next save replaces it.
    void refusedResaveKeepsTheQueuedPage()
    {
        TestLogin login(kUser);
        auto *screen = open("t-again", "P0\tzero\nP1\tone");
        const QString stem = "1001_t-again_S01_words_P0";
        const QString record = taskFile("t-again", stem + ".hnd.enc");
        const QString preview = taskFile("t-again", stem + ".jpg");
        write(screen);
        next(screen);
        QCOMPARE(screen->finishedCount(), 1u);
        const QByteArray queuedRecord = readFile(record);
        const QByteArray queuedPreview = readFile(preview);
        QVERIFY(!queuedRecord.isEmpty() && !queuedPreview.isEmpty());
        const QStringList files = QDir(taskFile("t-again", {})).entryList(QDir::Files | QDir::Hidden, QDir::Name);

        prev(screen);
        screen->hanldleRewrite();
        stroke(screen->drawingView(), {{30, 30}, {60, 80}, {90, 40}});
        {
            TestSupport::StoreRefusal full;
            next(screen);
        }
        QCOMPARE(takeAlert(), QString("书写内容保存失败，请重试"));
        QCOMPARE(screen->curIndex(), 0u);
        QVERIFY(screen->drawingView()->isEnabled() && screen->drawingView()->hasDrawSomething());
        QCOMPARE(readFile(record), queuedRecord);
        QCOMPARE(readFile(preview), queuedPreview);
        QCOMPARE(QDir(taskFile("t-again", {})).entryList(QDir::Files | QDir::Hidden, QDir::Name), files); // nothing beside
        QVERIFY(storedItem(stem + ".hnd.enc"));

        // The upload finds the queued page's file and reports it as it was queued.
        DevService service;
        QVERIFY(service.start());
        TestSupport::useService(service);
        auto restore = qScopeGuard([] {
            for (const char *name : {"YSJ_HOSTS_API", "YSJ_HOSTS_AUTH", "YSJ_HOSTS_WEB", "YSJ_HOSTS_FORM"})
                qunsetenv(name);
            AppConfig::instance().reload();
        });
        // The account's token is one the service issued (the report goes with it).
        VRDUserInfo user = *VRDUserManager::sharedManager().personWithId(kUser);
        user.accessToken = service.issueToken(DevService::demoAccount);
        QVERIFY(VRDUserManager::sharedManager().setCurrentUser(user));
        VRDTaskFileItemPtr queued;
        for (const VRDTaskFileItemPtr &item : VRDTaskFileManager::sharedManager().uploadingItems())
            if (item->fileName() == stem + ".hnd.enc")
                queued = item;
        QVERIFY(queued);
        UploadService upload(&VRDTaskFileManager::sharedManager());
        std::unique_ptr<QThread> pass(QThread::create([&upload, queued] { upload.uploadFileItem(queued); }));
        pass->start();
        QVERIFY(QTest::qWaitFor([&pass] { return pass->isFinished(); }, 120000));
        const QList<DevService::Report> reports = service.reports();
        QCOMPARE(reports.size(), 1);
        QVERIFY(reports.first().hasFile);
        QCOMPARE(reports.first().file, queuedRecord);
        QCOMPARE(readFile(record + ".uploaded"), queuedRecord);

        // Saved again with the store taking it: the new record and preview replace the old ones.
        next(screen);
        QCOMPARE(screen->curIndex(), 1u);
        QVERIFY(storedItem(stem + ".hnd.enc"));
        QVERIFY(readFile(record) != queuedRecord);
        QVERIFY(readFile(preview) != queuedPreview);
        QStringList expected = files + QStringList{stem + ".hnd.enc.uploaded"};
        expected.sort();
        QCOMPARE(QDir(taskFile("t-again", {})).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
    }

    // 完成 on a page with strokes not yet saved saves it as 下一个 does, before the task is
    // reported complete; when the store refuses it, the worker is told as 下一个 tells it and
    // nothing is reported. A page already saved is not saved again.
    void finishSavesTheCanvas_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::addColumn<bool>("savedBefore");
        QTest::newRow("strokes on the last page") << false << false;
        QTest::newRow("the store refuses the page") << true << false;
        QTest::newRow("the page saved by 下一个 before") << false << true;
    }
    void finishSavesTheCanvas()
    {
        QFETCH(bool, refused);
        QFETCH(bool, savedBefore);
        TestLogin login(kUser);
        const QString taskId = QString("t-finish%1%2").arg(refused).arg(savedBefore);
        auto *screen = open(taskId, "P0\t山\nP1\t水\nP2\t云");
        QTRY_VERIFY(screen->isVisible());
        const QString prefix = "1001_" + taskId + "_S01_words_";
        for (int page = 0; page < 2; ++page) {
            write(screen);
            pressByKeys(screen, "下一个");
        }
        QCOMPARE(screen->curIndex(), 2u);
        QCOMPARE(screen->finishedCount(), 2u);
        write(screen);
        const QString last = taskFile(taskId, prefix + "P2.hnd.enc");
        QByteArray savedRecord;
        if (savedBefore) {
            pressByKeys(screen, "下一个");
            QCOMPARE(takeToast(), QString("已经是最后一条"));
            savedRecord = readFile(last);
            QVERIFY(!savedRecord.isEmpty());
            QVERIFY(QFile::remove(last)); // a second save would bring it back
        }
        QVERIFY(!ProgressHUD::current());
        {
            std::unique_ptr<TestSupport::StoreRefusal> full(refused ? new TestSupport::StoreRefusal : nullptr);
            pressByKeys(screen, "完成");
        }
        if (refused) {
            QCOMPARE(takeAlert(), QString("书写内容保存失败，请重试"));
            QVERIFY(!ProgressHUD::current()); // not reported complete
            QVERIFY(!storedItem(prefix + "P2.hnd.enc"));
            QVERIFY(screen->drawingView()->hasDrawSomething()); // the strokes stay for another try
            QCOMPARE(screen->finishedCount(), 2u);
            return;
        }
        QVERIFY(ProgressHUD::current());
        ProgressHUD::hide();
        QCOMPARE(screen->finishedCount(), 3u);
        if (savedBefore) {
            QVERIFY(!QFile::exists(last));
        } else {
            QVERIFY(storedItem(prefix + "P2.hnd.enc"));
            QVERIFY(QFile::exists(last));
            QVERIFY(QFile::exists(taskFile(taskId, prefix + "P2.jpg")));
        }
        for (const char *page : {"P0", "P1"})
            QVERIFY2(storedItem(prefix + page + ".hnd.enc"), page);
        const QVariantMap info = PropertyList::readDictionary(taskFile(taskId, prefix + "ExcuteInfo.plist"));
        QCOMPARE(info.value("finishedCount").toUInt(), 3u);
        QCOMPARE(info.value("curIndex").toUInt(), 2u);
    }

    // A page written anew while the upload moves aside the earlier one the service took: the
    // loop is held between its check of the file and its move, and the save comes then (a save
    // that has to wait for the loop gets a few seconds to put its file in place). The new
    // strokes are reported too and only then moved aside and done.
    void resaveWhileTheUploadMovesTheEarlierPage()
    {
        TestLogin login(kUser);
        ReportingService reporting(kUser);
        QVERIFY(reporting.ok);
        auto *screen = open("t-race", "P0\tzero\nP1\tone");
        QTRY_VERIFY(screen->isVisible());
        const QString name = "1001_t-race_S01_words_P0.hnd.enc";
        const QString record = taskFile("t-race", name);
        write(screen);
        pressByKeys(screen, "下一个");
        const QByteArray first = readFile(record);
        QVERIFY(!first.isEmpty());
        pressByKeys(screen, "上一个");
        pressByKeys(screen, "重写");
        stroke(screen->drawingView(), kNewStroke);

        UploadService upload(&VRDTaskFileManager::sharedManager());
        HeldMove move(upload, record, first);
        std::unique_ptr<QThread> pass(uploadPass(upload, name));
        QVERIFY(QTest::qWaitFor([&move] { return move.held.load(); }, 120000));
        move.saving = true;
        pressByKeys(screen, "下一个");
        QVERIFY(QTest::qWaitFor([&pass] { return pass->isFinished(); }, 120000));
        QCOMPARE(screen->curIndex(), 1u);
        QCOMPARE(reporting.service.reports().size(), 1);
        QCOMPARE(reporting.service.reports().first().file, first);

        pass.reset(uploadPass(upload, name));
        QVERIFY(QTest::qWaitFor([&pass] { return pass->isFinished(); }, 120000));
        const QList<DevService::Report> reports = reporting.service.reports();
        QCOMPARE(reports.size(), 2);
        QCOMPARE(strokesOf(reports.last().file), QStringList{kNewStrokeText});
        QCOMPARE(readFile(record + ".uploaded"), reports.last().file);
        QVERIFY(!QFile::exists(record));
        for (const VRDTaskFileItemPtr &item : VRDTaskFileManager::sharedManager().uploadingItems())
            QVERIFY(item->fileName() != name);
        QCOMPARE(hiddenFiles("t-race"), QStringList());
    }

    // A page saved anew after its earlier strokes went up, the client killed between putting
    // the new record in place and queueing it. The next start queues the new record, whose
    // strokes then go up; with the page's row cleared meanwhile, the page is put back as it was.
    void resaveCutBeforeItsInsert_data()
    {
        QTest::addColumn<bool>("cleared");
        QTest::newRow("row of the upload kept") << false;
        QTest::newRow("row of the upload cleared") << true;
    }
    void resaveCutBeforeItsInsert()
    {
        QFETCH(bool, cleared);
        TestLogin login(kUser);
        ReportingService reporting(kUser);
        QVERIFY(reporting.ok);
        qputenv("YSJ_NETWORK_STATUS", "2");
        AppConfig::instance().reload();
        auto online = qScopeGuard([] {
            qunsetenv("YSJ_NETWORK_STATUS");
            AppConfig::instance().reload();
        });
        const QString taskId = cleared ? "t-cut-cleared" : "t-cut";
        const QString name = "1001_" + taskId + "_S01_words_P0.hnd.enc";
        const QString record = taskFile(taskId, name);
        auto *screen = open(taskId, "P0\tzero\nP1\tone");
        QTRY_VERIFY(screen->isVisible());
        write(screen);
        pressByKeys(screen, "下一个");
        const QByteArray first = readFile(record);
        {
            UploadService upload(&VRDTaskFileManager::sharedManager());
            std::unique_ptr<QThread> pass(uploadPass(upload, name));
            QVERIFY(QTest::qWaitFor([&pass] { return pass->isFinished(); }, 120000));
        }
        QCOMPARE(readFile(record + ".uploaded"), first);
        if (cleared) {
            VRDTaskFileItemList done;
            for (const VRDTaskFileItemPtr &item : VRDTaskFileManager::sharedManager().userHasUploadTaskFileItems())
                if (item->fileName() == name)
                    done << item;
            QCOMPARE(done.size(), 1);
            QVERIFY(VRDTaskFileManager::sharedManager().removeUploadedFileItems(done));
        }
        close();

        // The page written anew in a client of its own, which is killed while the store's
        // write lock, held here, keeps its insert waiting.
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("YSJ_HANDWRITING_CHILD", taskId);
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForStarted());
        QVERIFY(QTest::qWaitFor([&child] { return child.canReadLine() || child.state() == QProcess::NotRunning; },
                                120000));
        QCOMPARE(child.readLine(), QByteArray("ready\n"));
        sqlite3 *lock = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(VRDTaskFileManager::databasePath()).constData(), &lock), SQLITE_OK);
        auto unlock = qScopeGuard([lock] { sqlite3_close(lock); });
        QCOMPARE(sqlite3_exec(lock, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        child.write("go\n");
        // The store waits 5 s for the lock before it gives up: the record is in place well before.
        QVERIFY(QTest::qWaitFor([&record] { return QFile::exists(record); }, 4000));
        child.kill();
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        QCOMPARE(sqlite3_exec(lock, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
        QCOMPARE(strokesOf(readFile(record)), QStringList{kNewStrokeText});
        const QByteArray second = readFile(record);
        QVERIFY(reporting.holdToken()); // the child logged the account in with a token of its own
        // The page's new preview is staged beside the earlier one, not yet in place.
        const QString preview = taskFile(taskId, "1001_" + taskId + "_S01_words_P0.jpg");
        const QByteArray earlierPreview = readFile(preview);
        const QRegularExpression stagedPreview("^\\.1001_.+_P0\\.jpg\\.[A-Za-z0-9]{6}$");
        const QStringList staged = hiddenFiles(taskId).filter(stagedPreview);
        QCOMPARE(staged.size(), 1);
        const QByteArray newPreview = readFile(taskFile(taskId, staged.constFirst()));
        QVERIFY(!earlierPreview.isEmpty() && !newPreview.isEmpty() && newPreview != earlierPreview);

        // The next start: its sweep of what cut saves left may come before the upload sets the
        // save right; the preview staged for the page is the set right's, not the sweep's.
        StagedFiles::removeLeftovers(QDateTime::currentDateTimeUtc());
        UploadService next(&VRDTaskFileManager::sharedManager());
        std::atomic<bool> passed{false};
        std::unique_ptr<QThread> pass(QThread::create([&next, &passed] { passed = next.uploadOnce(); }));
        pass->start();
        QVERIFY(QTest::qWaitFor([&pass] { return pass->isFinished(); }, 120000));
        QVERIFY(passed);
        QList<QByteArray> sent;
        for (const DevService::Report &report : reporting.service.reports())
            if (report.fileName == name)
                sent << report.file;
        QVERIFY(!QFile::exists(record));
        QCOMPARE(hiddenFiles(taskId).filter(name), QStringList());
        // The page shows the preview of the record queued: the new one, or, with the save
        // undone, the earlier one; the staged preview goes with the setting right either way.
        QCOMPARE(readFile(preview), cleared ? earlierPreview : newPreview);
        QCOMPARE(hiddenFiles(taskId).filter(stagedPreview), QStringList());
        if (cleared) {
            QCOMPARE(sent, QList<QByteArray>{first});
            QCOMPARE(readFile(record + ".uploaded"), first);
            QVERIFY(!storedItem(name));
            return;
        }
        QCOMPARE(sent, (QList<QByteArray>{first, second}));
        QCOMPARE(readFile(record + ".uploaded"), second);
    }

    // A page is saved off the window's thread: while another writer holds the store, 下一个
    // returns at once and the window keeps turning; once the store is free the page is queued
    // and the next prompt shown.
    void pageWaitingForTheStoreLeavesTheWindowFree()
    {
        TestLogin login(kUser);
        auto *screen = open("t-busy", "P0\tzero\nP1\tone");
        write(screen);
        StoreHolder holder(kUser);
        QVERIFY(holder.waitUntilHolding());

        QElapsedTimer stood;
        stood.start();
        pressNextByKeys(screen);
        const qint64 longest = std::max(stood.elapsed(), longestTurnUntil([] { return false; }, 300));
        QVERIFY2(longest < 2000, qPrintable(QString("the window stood still %1 ms").arg(longest)));
        QCOMPARE(screen->curIndex(), 0u);
        QVERIFY(!storedItem("1001_t-busy_S01_words_P0.hnd.enc"));
        // The screen stays until its page is saved and counted.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(m_nav->topViewController(), screen);

        holder.release();
        QTRY_COMPARE_WITH_TIMEOUT(screen->curIndex(), 1u, 10000);
        QVERIFY(m_nav->backButton()->isEnabled());
        QCOMPARE(screen->finishedCount(), 1u);
        QVERIFY(storedItem("1001_t-busy_S01_words_P0.hnd.enc"));
    }

    // A screen taken away while its page is saved (a logout goes back to the start) leaves the
    // way back to the screens that come after it; the page is still queued.
    void screenGoneDuringASaveLeavesTheWayBack()
    {
        TestLogin login(kUser);
        auto *screen = open("t-gone", "P0\tzero\nP1\tone");
        write(screen);
        StoreHolder holder(kUser);
        QVERIFY(holder.waitUntilHolding());
        pressNextByKeys(screen);
        QVERIFY(screen->isSaving());
        close();
        holder.release();
        QTRY_VERIFY(storedItem("1001_t-gone_S01_words_P0.hnd.enc"));
        open("t-next", "P0\tzero");
        QVERIFY(m_nav->backButton()->isVisible());
        QVERIFY(m_nav->backButton()->isEnabled());
    }

    // A page whose save still runs when the client quits (the main loop has ended and hands
    // nothing back to the window's thread) or when the screen is taken away is counted with
    // its save: reopened, the screen stands at that page with the count past it, and 下一个
    // goes on.
    void pageSavedAtAQuitIsCounted_data()
    {
        QTest::addColumn<QString>("taskId");
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("screenGone");
        QTest::newRow("下一个, quit") << "t-quit-next" << "下一个" << false;
        QTest::newRow("下一个, screen gone") << "t-gone-next" << "下一个" << true;
        QTest::newRow("完成, quit") << "t-quit-finish" << "完成" << false;
    }

    void pageSavedAtAQuitIsCounted()
    {
        QFETCH(QString, taskId);
        QFETCH(QString, button);
        QFETCH(bool, screenGone);
        TestLogin login(kUser);
        const QString stem = kUser + "_" + taskId + "_S01_words_";
        auto *screen = open(taskId, "P0\tzero\nP1\tone\nP2\ttwo");
        write(screen);
        StoreHolder holder(kUser);
        QVERIFY(holder.waitUntilHolding());
        m_nav->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_nav.get()));
        QPushButton *b = TestHandwriting::button(screen, button.toUtf8().constData());
        QVERIFY(b);
        b->setFocus(Qt::TabFocusReason);
        QTest::keyClick(b, Qt::Key_Space);
        QVERIFY(screen->isSaving());
        if (screenGone)
            close();
        // The loop turns no more from here on, as after a quit; the save ends on its own.
        holder.release();
        QVERIFY(Dispatch::drain(QDeadlineTimer(60000)));
        QVERIFY(storedItem(stem + "P0.hnd.enc"));
        bool read = false;
        const QVariantMap progress = PropertyList::readDictionary(taskFile(taskId, stem + "ExcuteInfo.plist"), &read);
        QVERIFY(read);
        QCOMPARE(progress.value("finishedCount").toUInt(), 1u);
        QCOMPARE(progress.value("curIndex").toUInt(), 0u);
        QCOMPARE(hiddenFiles(taskId), QStringList());

        close();
        screen = open(taskId, "P0\tzero\nP1\tone\nP2\ttwo");
        QCOMPARE(screen->finishedCount(), 1u);
        QCOMPARE(screen->curIndex(), 0u);
        QVERIFY(!screen->drawingView()->isEnabled()); // saved: shown read-only
        next(screen);
        QCOMPARE(screen->curIndex(), 1u);
    }

    // The buttons speak the worker's language, each acts when clicked, and the prompt to copy
    // is drawn large and whole.
    void buttonsAndPromptAsTheWorkerSeesThem_data()
    {
        QTest::addColumn<QString>("prompt");
        QTest::newRow("one character") << QString("永");
        QTest::newRow("a line of verse") << QString("床前明月光，疑是地上霜。举头望明月，低头思故乡。");
    }
    void buttonsAndPromptAsTheWorkerSeesThem()
    {
        QFETCH(QString, prompt);
        TestLogin login(kUser);
        auto *screen = open(QString("t-look%1").arg(prompt.size()), "P0\t" + prompt + "\nP1\tone");
        QTRY_VERIFY(screen->isVisible());
        auto button = [screen](const char *text) {
            for (QPushButton *b : screen->findChildren<QPushButton *>())
                if (b->text() == QString::fromUtf8(text) && b->isVisible())
                    return b;
            return static_cast<QPushButton *>(nullptr);
        };
        for (const char *text : {"上一个", "撤销", "重写", "下一个", "完成"})
            QVERIFY2(button(text), text);
        for (QPushButton *b : screen->findChildren<QPushButton *>())
            QVERIFY2(b->text().contains(QRegularExpression("^[^A-Za-z]*$")), qPrintable(b->text()));

        QLabel *label = screen->textLabel();
        QCOMPARE(label->text(), prompt);
        QVERIFY2(label->fontMetrics().height() >= 36, qPrintable(QString::number(label->fontMetrics().height())));
        QVERIFY(label->height() >= label->heightForWidth(label->width()));
        QVERIFY(label->width() >= label->fontMetrics().horizontalAdvance(prompt.left(5)));
        QVERIFY(screen->drawingView()->height() >= 200); // room left to write in

        write(screen);
        write(screen);
        QTest::mouseClick(button("撤销"), Qt::LeftButton);
        QCOMPARE(screen->drawingView()->lineArray().size(), 1);
        QTest::mouseClick(button("下一个"), Qt::LeftButton);
        QTRY_COMPARE(screen->curIndex(), 1u); // once saved
        QTest::mouseClick(button("上一个"), Qt::LeftButton);
        QCOMPARE(screen->curIndex(), 0u);
        QVERIFY(!screen->drawingView()->isEnabled());
        QTest::mouseClick(button("重写"), Qt::LeftButton);
        QVERIFY(screen->drawingView()->isEnabled());
        QTest::mouseClick(button("完成"), Qt::LeftButton);
        QTRY_VERIFY(ProgressHUD::current());
        ProgressHUD::hide();
    }

    void noRecordWithoutOwnerOrSafeName_data()
    {
        QTest::addColumn<bool>("loggedIn");
        QTest::addColumn<QString>("taskId");
        QTest::addColumn<QString>("line");
        QTest::newRow("nobody logged in") << false << "t-safe" << "P0\tzero";
        QTest::newRow("task id leaves Documents") << true << ".." << "P0\tzero";
        QTest::newRow("prompt number is a path") << true << "t-safe" << "a/../../b\tzero";
        QTest::newRow("prompt number too long for a file name") << true << "t-safe" << QString(225, 'n') + "\tzero";
    }

    void noRecordWithoutOwnerOrSafeName()
    {
        QFETCH(bool, loggedIn);
        QFETCH(QString, taskId);
        QFETCH(QString, line);
        std::unique_ptr<TestLogin> login(loggedIn ? new TestLogin(kUser) : nullptr);
        const QStringList before = QDir(Paths::home()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        auto *screen = open(taskId, line + "\nP1\tone");
        write(screen);
        next(screen);
        QCOMPARE(takeAlert(), QString("书写内容保存失败，请重试"));
        QCOMPARE(screen->curIndex(), 0u);
        QCOMPARE(screen->finishedCount(), 0u);
        QVERIFY(screen->drawingView()->hasDrawSomething()); // the strokes stay
        QVERIFY(QDir(Paths::documents() + "/t-safe").entryList(QDir::Files).isEmpty());
        QCOMPARE(QDir(Paths::home()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    }
};

// The child of resaveCutBeforeItsInsert: reopens the page, writes it anew and, once told,
// saves it. It is killed during the save; returns only when it was not.
int runResaveChild(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestLogin login(kUser);
    NavigationController nav(new ViewController);
    nav.resize(375, 667);
    KeyWindow::set(&nav);
    nav.show();
    auto *screen = makeScreen(qEnvironmentVariable("YSJ_HANDWRITING_CHILD"), "P0\tzero\nP1\tone");
    nav.pushViewController(screen, false);
    screen->loadViewIfNeeded();
    screen->hanldleRewrite();
    stroke(screen->drawingView(), kNewStroke);
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    char line[16];
    if (!std::fgets(line, sizeof line, stdin))
        return 2;
    screen->hanldleNext();
    QDeadlineTimer saved(60000);
    while (screen->isSaving() && !saved.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return 3;
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet("YSJ_HANDWRITING_CHILD"))
        return runResaveChild(argc, argv);
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestHandwriting test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_handwriting.moc"
