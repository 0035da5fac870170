#include "AlertView.h"
#include "AnalyticsKit.h"
#include "AppConfig.h"
#include "AudioPlotView.h"
#include "AudioSession.h"
#include "DevService.h"
#include "Dispatch.h"
#include "KeptQueuedFile.h"
#include "KeyWindow.h"
#include "NavigationController.h"
#include "Paths.h"
#include "ProgressHUD.h"
#include "PropertyList.h"
#include "ReportingService.h"
#include "StoreHolder.h"
#include "Storyboard.h"
#include "TaskRecorderViewController.h"
#include "TestSupport.h"
#include "VRDAddition.h"
#include "UiTestSupport.h"
#include "UploadService.h"
#include "Toast.h"
#include "VRDObject.h"
#include "VRDTaskHelper.h"
#include "VRDTaskKind.h"
#include "VRDTaskFileManager.h"
#include "VRDUserManager.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QPointer>
#include <QTimer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QThread>

#include <atomic>
#include <optional>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kUser = QStringLiteral("1001");

// A 16 kHz mono take: silence, then a 440 Hz tone; the input goes quiet after it.
QString writeTake(const QString &path, double silence, double tone, int amplitude)
{
    return TestSupport::writeFile(path, TestSupport::wavOf(TestSupport::tonePcm(silence + tone, amplitude, silence)));
}

void useInput(const QString &path)
{
    qputenv("YSJ_AUDIO_INPUT_FILE", path.toLocal8Bit());
    AppConfig::instance().reload();
}

// Pauses 0.3 s to 3 s, sound between 500 and 30000, at most half of it loud.
QJsonObject voiceConfig()
{
    return {{"voice_min_mute", "0.3"},  {"voice_max_mute", 3},      {"voice_mute_treshold", "500"},
            {"voice_min_vol", "2000"}, {"voice_max_vol", "30000"}, {"voice_max_ratio", 0.5}};
}

QStringList corpus()
{
    return {"p1\t你好世界", "p2\t今天天气很好\t第二行", "p3\t再见"};
}

QString taskFile(const QString &taskId, const QString &name)
{
    return Paths::documents() + "/" + taskId + "/" + name;
}

using TestSupport::storedItem;

QString lastAlertTitle()
{
    const QList<AlertView *> alerts = AlertView::visibleAlerts();
    if (alerts.isEmpty())
        return QString();
    AlertView *alert = alerts.last();
    const QString text = alert->title().isEmpty() ? alert->message() : alert->title();
    alert->pressButton(0);
    return text;
}

QStringList toastTexts()
{
    QStringList texts;
    for (Toast *t : Toast::visibleToasts())
        texts << t->text();
    return texts;
}

// The syncs asked of the disk for the files and folders below a folder, by any thread of the
// process, while it counts: it stands in front of the C library's two calls, which the store's
// database, the saves and Qt's whole-file writes make.
namespace SyncCount {
std::atomic<bool> counting{false};
QMutex mutex;
QString below;
QStringList synced;

void note(int fd)
{
    if (!counting)
        return;
    char target[4096];
    const ssize_t size = ::readlink(QByteArray("/proc/self/fd/" + QByteArray::number(fd)).constData(), target,
                                    sizeof target);
    const QString path = size > 0 ? QFile::decodeName(QByteArray(target, int(size))) : QString();
    QMutexLocker lock(&mutex);
    if (path.startsWith(below))
        synced << path.mid(below.size());
}

void start(const QString &folder)
{
    QMutexLocker lock(&mutex);
    below = folder + '/';
    synced.clear();
    counting = true;
}

QStringList stop()
{
    counting = false;
    QMutexLocker lock(&mutex);
    return synced;
}
} // namespace SyncCount

} // namespace

extern "C" int fsync(int fd)
{
    static const auto real = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "fsync"));
    SyncCount::note(fd);
    return real(fd);
}

extern "C" int fdatasync(int fd)
{
    static const auto real = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "fdatasync"));
    SyncCount::note(fd);
    return real(fd);
}

class TestTaskRecorder : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestHome> m_home; // the shared store stays on one home for the run
    std::unique_ptr<NavigationController> m_nav;

    TaskRecorderViewController *open(const QString &taskId, const QStringList &lines = corpus(),
                                     const QString &serial = "S01", const QJsonObject &config = voiceConfig())
    {
        auto *screen = new TaskRecorderViewController;
        screen->setTid(taskId);
        screen->setSeriesNumber(serial);
        screen->setArrayContent(lines);
        screen->setUserInfoDict({{"gender", "女"}, {"age", "30"}});
        screen->setConfiguraion(config);
        m_nav->pushViewController(screen, false);
        screen->loadViewIfNeeded();
        return screen;
    }

    void close()
    {
        m_nav->popToRootViewController(false);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Records one take: start, speak (the input file), stop after `seconds`, wait for the verdict.
    static void record(TaskRecorderViewController *screen, double seconds = 1.3)
    {
        QVERIFY(screen->recordBtnTakesTouches());
        screen->recordBtn()->click();
        QVERIFY(screen->isRecording());
        QCOMPARE(screen->recordBtn()->text(), QString("结束录音"));
        QVERIFY(!screen->prevBtn()->isEnabled() && !screen->nextBtn()->isEnabled()
                && !screen->replayBtn()->isEnabled());
        QTest::qWait(int(seconds * 1000));
        screen->recordBtn()->click();
        QVERIFY(!screen->isRecording());
        QVERIFY(!screen->recordBtnTakesTouches()); // until the verdict is handled
        QTRY_VERIFY_WITH_TIMEOUT(screen->recordBtnTakesTouches(), 10000);
        QVERIFY(screen->prevBtn()->isEnabled() && screen->nextBtn()->isEnabled()
                && screen->replayBtn()->isEnabled());
    }

private slots:
    void initTestCase()
    {
        // A home with non-ASCII letters, as under /home/张三: every take passes through it.
        m_home = std::make_unique<TestHome>(QDir::tempPath() + "/张三-josé-XXXXXX");
        qputenv("YSJ_AUDIO_NULL_OUTPUT", "1");
        AppConfig::instance().reload();
        m_nav = std::make_unique<NavigationController>(new ViewController);
        m_nav->resize(375, 667);
        KeyWindow::set(m_nav.get());
        m_nav->show();
    }

    void cleanupTestCase()
    {
        m_nav.reset();
        qunsetenv("YSJ_AUDIO_NULL_OUTPUT");
        qunsetenv("YSJ_AUDIO_INPUT_FILE");
    }

    void cleanup()
    {
        close();
        while (!AlertView::visibleAlerts().isEmpty())
            AlertView::visibleAlerts().first()->pressButton(0);
    }

    void registeredAndShowsFirstPrompt()
    {
        TestLogin login(kUser);
        registerTaskRecorderScreens();
        std::unique_ptr<ViewController> made(
            Storyboard::instantiate("TaskRecorderViewController", "TaskRecorderViewController"));
        QVERIFY(qobject_cast<TaskRecorderViewController *>(made.get()));

        // A line without a tab holds no prompt and is left out.
        auto *screen = open("t-lines", {"p1\t第一句", "没有制表符的行", "p2\t第二句\t另一行", ""});
        QCOMPARE(screen->title(), QString("录音"));
        QCOMPARE(screen->contentCount(), 2L);
        QCOMPARE(screen->recordContentView()->toPlainText(), QString("第一句"));
        QCOMPARE(screen->recordBtn()->text(), QString("开始录音"));
        QCOMPARE(screen->labelProgress()->text().remove(QRegularExpression("<[^>]*>")), QString("进度：1/2"));
        QCOMPARE(screen->recordFilePath(), QString("~/Documents/t-lines/1001_t-lines_S01_p1.wav"));
        QVERIFY(QDir(Paths::documents() + "/t-lines").exists());

        // Next is refused at the recorded frontier, previous at the first prompt; no jump list yet.
        screen->nextBtn()->click();
        QVERIFY(toastTexts().contains("此句未完成，不能跳转到下一条"));
        screen->prevBtn()->click();
        QVERIFY(toastTexts().contains("已经是第一句了"));
        screen->actionJump();
        QVERIFY(!screen->jumpTableView() || !screen->jumpTableView()->isVisible());
        QCOMPARE(screen->currentIndex(), 0L);
    }

    void takeVerdicts_data()
    {
        QTest::addColumn<double>("silence");
        QTest::addColumn<int>("amplitude");
        QTest::addColumn<QString>("message");
        QTest::newRow("accepted") << 0.5 << 8000 << QString();
        QTest::newRow("speech at once") << 0.0 << 8000 << QString("开始说话前停顿时间过短，按录音键后等待1到2秒后再说话");
        QTest::newRow("too quiet") << 0.5 << 1000 << QString("音量过小，请重录本句");
    }

    void takeVerdicts()
    {
        QFETCH(double, silence);
        QFETCH(int, amplitude);
        QFETCH(QString, message);
        TestLogin login(kUser);
        const QString taskId = QStringLiteral("t-verdict-%1").arg(QTest::currentDataTag()).replace(' ', '-');
        useInput(writeTake(m_home->path() + "/take.wav", silence, 0.5, amplitude));
        const QString name = kUser + "_" + taskId + "_S01_p1.wav";
        auto *screen = open(taskId);
        record(screen);
        if (QTest::currentTestFailed())
            return;

        QCOMPARE(lastAlertTitle(), message);
        QVERIFY(!QFile::exists(TaskRecorderViewController::tmpRecordPath()));
        QFile analytics(AnalyticsKit::shared().logPath());
        QVERIFY(analytics.open(QIODevice::ReadOnly));
        const QJsonObject event = QJsonDocument::fromJson(analytics.readAll().trimmed().split('\n').last()).object();
        QCOMPARE(event.value("event").toString(), QString("record"));
        QCOMPARE(event.value("attributes").toObject().value("task").toString(), taskId);
        QCOMPARE(event.value("attributes").toObject().value("user").toString(), kUser);

        if (!message.isEmpty()) {
            QVERIFY(event.value("attributes").toObject().value("test").toString() != "0");
            QVERIFY(!QFile::exists(taskFile(taskId, name)));
            QVERIFY(!storedItem(name));
            QCOMPARE(screen->recordCount(), 0L);
            QCOMPARE(screen->currentIndex(), 0L);
            QVERIFY(!VRDObject::recordRead(taskId));
            QCOMPARE(screen->recordBtn()->text(), QString("开始录音"));
            return;
        }
        QCOMPARE(event.value("attributes").toObject().value("test").toString(), QString("0"));
        QFile take(taskFile(taskId, name));
        QVERIFY(take.open(QIODevice::ReadOnly));
        QVERIFY(take.size() > 44 + 32000);
        QCOMPARE(take.read(4), QByteArray("RIFF"));

        const VRDTaskFileItemPtr item = storedItem(name);
        QVERIFY(item);
        QCOMPARE(item->filePath(), "~/Documents/" + taskId + "/" + name);
        QCOMPARE(item->finishPath(), item->filePath() + ".uploaded");
        QCOMPARE(item->taskId(), taskId);
        QCOMPARE(item->userId(), kUser);
        const QJsonObject json = item->dataJson();
        QCOMPARE(json.keys(), QStringList({"DURATION", "defaultContent", "userinfo"}));
        QCOMPARE(json.value("defaultContent").toString(), QString("你好世界"));
        QCOMPARE(json.value("userinfo").toObject(), QJsonObject({{"gender", "女"}, {"age", "30"}}));
        const double duration = json.value("DURATION").toDouble();
        QVERIFY2(duration > 1.3 && duration < 5, qPrintable(QString::number(duration)));

        QCOMPARE(screen->recordCount(), 1L);
        QCOMPARE(screen->currentIndex(), 1L);
        QCOMPARE(screen->recordContentView()->toPlainText(), QString("今天天气很好\n第二行"));
        QCOMPARE(screen->recordBtn()->text(), QString("开始录音"));
        QCOMPARE(VRDObject::recordRead(taskId)->value("index").toString(), QString("1"));

        // Replay on the first unrecorded prompt plays the take before it.
        screen->replayBtn()->click();
        QCOMPARE(screen->currentIndex(), 0L);
        QCOMPARE(screen->recordBtn()->text(), QString("重新录音"));
        QVERIFY(screen->audioplayer() && screen->audioplayer()->isPlaying());
        QTRY_VERIFY(!screen->waveformView()->points().empty());
        screen->replayBtn()->click(); // a second tap pauses
        QVERIFY(!screen->audioplayer()->isPlaying());

        // Once uploaded, the take plays from its finished name.
        QVERIFY(QFile::rename(take.fileName(), take.fileName() + ".uploaded"));
        QFile::remove(TaskRecorderViewController::tmpRecordPath());
        screen->replayBtn()->click();
        QVERIFY(screen->audioplayer()->isPlaying());
        QVERIFY(QFile::exists(TaskRecorderViewController::tmpRecordPath()));
        // An interruption releases the player; a fresh one waits.
        AudioSession::sharedInstance().setActive(true);
        AudioSession::sharedInstance().beginInterruption();
        QTRY_VERIFY(screen->audioplayer() && !screen->audioplayer()->isPlaying());
        AudioSession::sharedInstance().endInterruption();

        // Reopening resumes at the first unrecorded prompt.
        close();
        screen = open(taskId);
        QCOMPARE(screen->recordCount(), 1L);
        QCOMPARE(screen->currentIndex(), 1L);
        screen->nextBtn()->click();
        QCOMPARE(screen->currentIndex(), 1L);
        screen->actionJump();
        QCOMPARE(screen->title(), QString("录音列表"));
        QCOMPARE(screen->jumpTableView()->count(), 1);
        QCOMPARE(screen->jumpTableView()->item(0)->text(), QString("第1句: 你好世界"));
        screen->selectJumpRow(0);
        QCOMPARE(screen->currentIndex(), 0L);
        QVERIFY(!screen->jumpTableView()->isVisible());
    }

    // The label after every tick of the running countdown, until its timer is gone.
    static void countdownTicks(TaskRecorderViewController *screen, QStringList *texts)
    {
        QPointer<QTimer> timer = screen->countDownTimer();
        QVERIFY(timer);
        connect(timer, &QTimer::timeout, timer, [texts, screen] { *texts << screen->countDownLabel()->text(); });
        QTRY_VERIFY_WITH_TIMEOUT(!timer, 5000);
    }

    // Each countdown opens with "3" and reads "2", "1" on its ticks before its last word.
    void countdownReadsThreeTwoOne()
    {
        TestLogin login(kUser);
        useInput(writeTake(m_home->path() + "/take.wav", 0.5, 0.5, 8000));
        auto *screen = open("t-countdown");
        QStringList start, stop;
        screen->recordBtn()->click();
        QCOMPARE(screen->countDownLabel()->text(), QString("3"));
        countdownTicks(screen, &start);
        QCOMPARE(start, QStringList({"2", "1", "开始", "3"}));
        screen->recordBtn()->click();
        QCOMPARE(screen->countDownLabel()->text(), QString("3"));
        countdownTicks(screen, &stop);
        QCOMPARE(stop, QStringList({"2", "1", "结束", "3"}));
        QTRY_VERIFY_WITH_TIMEOUT(screen->recordBtnTakesTouches(), 10000);
    }

    // By keys alone: Space starts a take, Space stops it, and once it is accepted the next
    // sentence waits behind the same button. The button keeps the focus all along, and a key
    // while the take is checked does nothing.
    void spaceSpaceRecordsASentence()
    {
        TestLogin login(kUser);
        useInput(writeTake(m_home->path() + "/take.wav", 0.5, 0.5, 8000));
        auto *screen = open("t-keys");
        m_nav->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_nav.get()));
        QPushButton *button = screen->recordBtn();
        // The screen opens with the record button focused.
        QCOMPARE(QApplication::focusWidget(), button);

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QVERIFY(screen->isRecording());
        QCOMPARE(QApplication::focusWidget(), button);
        QTest::qWait(1300);
        QCOMPARE(QApplication::focusWidget(), button);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QVERIFY(!screen->isRecording());
        QCOMPARE(QApplication::focusWidget(), button);
        QVERIFY(!screen->recordBtnTakesTouches()); // until the verdict is handled
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QVERIFY(!screen->isRecording());
        QCOMPARE(screen->title(), QString("录音"));

        QTRY_VERIFY_WITH_TIMEOUT(screen->recordBtnTakesTouches(), 10000);
        QCOMPARE(screen->recordCount(), 1L);
        QCOMPARE(screen->currentIndex(), 1L);
        QCOMPARE(QApplication::focusWidget(), button);
        QCOMPARE(button->text(), QString("开始录音"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QVERIFY(screen->isRecording());
        QCOMPARE(screen->currentIndex(), 1L);
        QCOMPARE(QApplication::focusWidget(), button);
        QTest::qWait(1300);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(screen->recordBtnTakesTouches(), 10000);
        QCOMPARE(screen->recordCount(), 2L);
        QCOMPARE(QApplication::focusWidget(), button);
    }

    // The take of the last sentence, by keys: the screen says the recording is done and offers
    // a retake; the time label gives the take's length, and the level bar is back at rest.
    void lastSentenceSaysItIsDone()
    {
        TestLogin login(kUser);
        useInput(writeTake(m_home->path() + "/take.wav", 0.5, 0.5, 8000));
        auto *screen = open("t-last", {"p1\t最后一句"});
        m_nav->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_nav.get()));
        screen->recordBtn()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QVERIFY(screen->isRecording());
        QTRY_VERIFY(!screen->waveformView()->points().empty());
        QTest::qWait(1300);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(screen->recordBtnTakesTouches(), 10000);
        QCOMPARE(screen->recordCount(), 1L);
        QVERIFY2(toastTexts().contains("您已经完成录音"), qPrintable(toastTexts().join(", ")));
        QCOMPARE(screen->recordBtn()->text(), QString("重新录音"));
        const VRDTaskFileItemPtr item = storedItem(kUser + "_t-last_S01_p1.wav");
        QVERIFY(item);
        QCOMPARE(screen->recordTimeLabel()->text(),
                 VRDAddition::stringWithDuration(item->dataJson().value("DURATION").toDouble()));
        QVERIFY(screen->recordTimeLabel()->text() != "00:00:00");
        QVERIFY(screen->waveformView()->points().empty());
    }

    // The completion's verdict covers the screen until it goes, so nothing is tapped meanwhile.
    void taskCompletionBlocksTheScreen()
    {
        TestLogin login(kUser);
        auto *screen = open("t-complete");
        screen->showTaskCompleteError("未能完成");
        QVERIFY(ProgressHUD::current());
        QCOMPARE(ProgressHUD::current()->maskType(), ProgressHUD::MaskBlack);
        screen->showTaskCompleteSuccess("任务完成！");
        QCOMPARE(ProgressHUD::current()->status(), QString("任务完成！"));
        QCOMPARE(ProgressHUD::current()->maskType(), ProgressHUD::MaskBlack);
        QVERIFY(!ProgressHUD::current()->testAttribute(Qt::WA_TransparentForMouseEvents));
        ProgressHUD::hide();
    }

    void progressRestored_data()
    {
        QTest::addColumn<QString>("index");
        QTest::addColumn<long>("recordCount");
        QTest::addColumn<long>("currentIndex");
        QTest::addColumn<QString>("button");
        QTest::newRow("more than the prompts") << "5" << 3L << 2L << "重新录音";
        QTest::newRow("two of three") << "2" << 2L << 2L << "开始录音";
        QTest::newRow("none") << "0" << 0L << 0L << "开始录音";
    }

    void progressRestored()
    {
        QFETCH(QString, index);
        QFETCH(long, recordCount);
        QFETCH(long, currentIndex);
        QFETCH(QString, button);
        TestLogin login(kUser);
        const QString taskId = "t-progress";
        VRDObject::createPathIfNotExists(VRDObject::taskFolder(taskId));
        QVERIFY(VRDObject::recordSave({{"index", index}}, taskId));
        auto *screen = open(taskId);
        QCOMPARE(screen->recordCount(), recordCount);
        QCOMPARE(screen->currentIndex(), currentIndex);
        QCOMPARE(screen->recordBtn()->text(), button);
        if (currentIndex == 2) {
            screen->nextBtn()->click();
            QVERIFY(toastTexts().contains("已经是最后一句了"));
        }
    }

    // A take that cannot be kept under a safe name, or without an owner, is never queued.
    void takeNotKept_data()
    {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("promptId");
        QTest::addColumn<bool>("loggedIn");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("fault"); // "store" refuses the record, "move" cannot place the take
        QTest::newRow("serial with a path") << "../S01" << "p1" << true << "语料编号无效，本句录音无法保存" << "";
        QTest::newRow("prompt id with a slash") << "S01" << "a/b" << true << "语料编号无效，本句录音无法保存" << "";
        QTest::newRow("prompt id ..") << "S01" << ".." << true << "语料编号无效，本句录音无法保存" << "";
        // Each part is a fine name; together they are longer than a file name may be.
        QTest::newRow("prompt id of 240 characters")
            << "S01" << QString(240, 'p') << true << "语料编号无效，本句录音无法保存" << "";
        QTest::newRow("no current account") << "S01" << "p1" << false
                                            << "登录信息已失效，本句录音未保存，请重新登录后再录" << "";
        // The store cannot write the record (a full disk): the take must not stay behind and
        // be counted as recorded.
        QTest::newRow("queueing fails") << "S01" << "p1" << true << "录音保存失败，请重录本句" << "store";
        // The take cannot be moved into the task folder (here a file stands in its place).
        QTest::newRow("take cannot be moved") << "S01" << "p1" << true << "录音保存失败，请重录本句" << "move";
    }

    void takeNotKept()
    {
        QFETCH(QString, serial);
        QFETCH(QString, promptId);
        QFETCH(bool, loggedIn);
        QFETCH(QString, message);
        QFETCH(QString, fault);
        TestLogin login(kUser);
        if (!loggedIn)
            VRDUserManager::sharedManager().logoutCurrentUser();
        const QString taskId = "t-refused";
        std::optional<TestSupport::StoreRefusal> full;
        if (fault == "store")
            full.emplace();
        const QString folder = Paths::documents() + "/" + taskId;
        if (fault == "move") {
            QDir(folder).removeRecursively();
            TestSupport::writeFile(folder, "not a folder");
        }
        auto removeFile = qScopeGuard([&folder, &fault] {
            if (fault == "move")
                QFile::remove(folder);
        });
        useInput(writeTake(m_home->path() + "/take.wav", 0.5, 0.5, 8000));
        const int queued = int(VRDTaskFileManager::sharedManager().uploadWaitingItems().size());
        auto *screen = open(taskId, {promptId + "\t一句话"}, serial);
        QCOMPARE(screen->recordFilePath().isEmpty(), fault.isEmpty());
        record(screen);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(lastAlertTitle(), message);
        QCOMPARE(int(VRDTaskFileManager::sharedManager().uploadWaitingItems().size()), queued);
        // Neither the take nor its frontier, nor anything staged for them.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());
        const QVariantMap counts = VRDTaskHelper::excuteInfoOfTask(VRDTaskKindSpeech, taskId, kUser);
        QCOMPARE(TaskExcuteInfo::completeCount(counts), 0u);
        QCOMPARE(screen->recordCount(), 0L);
        QCOMPARE(screen->currentIndex(), 0L);
    }

    // A sentence recorded again whose new take the store cannot queue (a full disk): the earlier
    // take stays queued as it was, its file and its row, with nothing left beside it.
    void refusedRetakeKeepsTheQueuedTake()
    {
        TestLogin login(kUser);
        const QString taskId = "t-retake";
        const QString name = kUser + "_" + taskId + "_S01_p1.wav";
        useInput(writeTake(m_home->path() + "/take.wav", 0.5, 0.5, 8000));
        auto *screen = open(taskId);
        record(screen);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(screen->currentIndex(), 1L);
        QFile take(taskFile(taskId, name));
        QVERIFY(take.open(QIODevice::ReadOnly));
        const QByteArray queued = take.readAll();
        take.close();
        QVERIFY(storedItem(name));
        const QStringList files = QDir(taskFile(taskId, {})).entryList(QDir::Files | QDir::Hidden, QDir::Name);

        screen->prevBtn()->click();
        QCOMPARE(screen->currentIndex(), 0L);
        useInput(writeTake(m_home->path() + "/take.wav", 0.4, 0.7, 9000));
        {
            TestSupport::StoreRefusal full;
            record(screen);
        }
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(lastAlertTitle(), QString("录音保存失败，请重录本句"));
        QVERIFY(take.open(QIODevice::ReadOnly));
        QCOMPARE(take.readAll(), queued);
        QCOMPARE(QDir(taskFile(taskId, {})).entryList(QDir::Files | QDir::Hidden, QDir::Name), files);
        const VRDTaskFileItemPtr item = storedItem(name);
        QVERIFY(item);
        QCOMPARE(item->state(), qint32(VRDTaskFileStateWaiting));
        QCOMPARE(screen->currentIndex(), 0L);
        QCOMPARE(screen->recordCount(), 1L);
    }

    // A sentence recorded again while the upload moves aside the earlier take the service took:
    // the loop is held between its check of the file and its move, and the new take is accepted
    // then (one that has to wait for the loop gets a few seconds to put its file in place). The
    // new take is reported too and only then moved aside and done.
    void retakeWhileTheUploadMovesTheEarlierTake()
    {
        TestLogin login(kUser);
        ReportingService reporting(kUser);
        QVERIFY(reporting.ok);
        const QString taskId = "t-race";
        const QString name = kUser + "_" + taskId + "_S01_p1.wav";
        const QString path = taskFile(taskId, name);
        useInput(writeTake(m_home->path() + "/take.wav", 0.5, 0.5, 8000));
        auto *screen = open(taskId);
        record(screen);
        if (QTest::currentTestFailed())
            return;
        const QByteArray first = TestSupport::readFile(path);
        QVERIFY(!first.isEmpty());
        screen->prevBtn()->click();
        QCOMPARE(screen->currentIndex(), 0L);
        useInput(writeTake(m_home->path() + "/take.wav", 0.4, 0.7, 9000));

        UploadService upload(&VRDTaskFileManager::sharedManager());
        HeldMove move(upload, path, first);
        std::unique_ptr<QThread> pass(uploadPass(upload, name));
        QVERIFY(QTest::qWaitFor([&move] { return move.held.load(); }, 120000));
        screen->recordBtn()->click();
        QVERIFY(screen->isRecording());
        QTest::qWait(1300);
        move.saving = true;
        screen->recordBtn()->click();
        QTRY_VERIFY_WITH_TIMEOUT(screen->recordBtnTakesTouches(), 30000);
        QCOMPARE(screen->currentIndex(), 1L);
        QVERIFY(QTest::qWaitFor([&pass] { return pass->isFinished(); }, 120000));
        QCOMPARE(reporting.service.reports().size(), 1);
        QCOMPARE(reporting.service.reports().first().file, first);

        pass.reset(uploadPass(upload, name));
        QVERIFY(QTest::qWaitFor([&pass] { return pass->isFinished(); }, 120000));
        const QList<DevService::Report> reports = reporting.service.reports();
        QCOMPARE(reports.size(), 2);
        QVERIFY(reports.last().file != first);
        QCOMPARE(reports.last().file.left(4), QByteArray("RIFF"));
        QCOMPARE(TestSupport::readFile(path + ".uploaded"), reports.last().file);
        QVERIFY(!QFile::exists(path));
        for (const VRDTaskFileItemPtr &item : VRDTaskFileManager::sharedManager().uploadingItems())
            QVERIFY(item->fileName() != name);
        const QStringList hidden = QDir(taskFile(taskId, {})).entryList({".*"}, QDir::Files | QDir::Hidden);
        QVERIFY2(hidden.filter(name).isEmpty(), qPrintable(hidden.join(' ')));
    }

    // A take is put in place and queued off the window's thread: while another writer holds the
    // store (a long clear, a listing on a slow disk), the window keeps turning and the record
    // button keeps ignoring input; once the store is free the take is queued and the next prompt
    // shown.
    void takeWaitingForTheStoreLeavesTheWindowFree()
    {
        TestLogin login(kUser);
        const QString taskId = "t-busy";
        const QString name = kUser + "_" + taskId + "_S01_p1.wav";
        useInput(writeTake(m_home->path() + "/take.wav", 0.5, 0.5, 8000));
        auto *screen = open(taskId);
        screen->recordBtn()->click();
        QVERIFY(screen->isRecording());
        QTest::qWait(1300);

        StoreHolder holder(kUser);
        QVERIFY(holder.waitUntilHolding());

        screen->recordBtn()->click();
        QVERIFY(!screen->isRecording());
        // The take leaves its temporary place before it waits for the store.
        const qint64 longest = longestTurnUntil(
            [] { return !QFile::exists(TaskRecorderViewController::tmpRecordPath()); }, 30000);
        QVERIFY2(longest < 2000, qPrintable(QString("the window stood still %1 ms").arg(longest)));
        QVERIFY(!QFile::exists(TaskRecorderViewController::tmpRecordPath()));
        QVERIFY(!screen->recordBtnTakesTouches());
        QCOMPARE(screen->currentIndex(), 0L);
        QVERIFY(!storedItem(name));

        holder.release();
        QTRY_VERIFY_WITH_TIMEOUT(screen->recordBtnTakesTouches(), 10000);
        QCOMPARE(screen->currentIndex(), 1L);
        QCOMPARE(screen->recordCount(), 1L);
        QVERIFY(storedItem(name));
        QVERIFY(QFile::exists(taskFile(taskId, name)));
    }

    // A take whose save still runs when the client quits (the main loop has ended and hands
    // nothing back to the window's thread), when the screen is taken away, or when its worker
    // logs out meanwhile: its sentence is recorded with it, in its worker's frontier, and a
    // reopened screen goes on at the next sentence.
    void takeSavedAtAQuitIsRecorded_data()
    {
        QTest::addColumn<QString>("taskId");
        QTest::addColumn<QString>("end");
        QTest::newRow("quit") << "t-quit" << "quit";
        QTest::newRow("screen gone") << "t-quit-gone" << "screen gone";
        QTest::newRow("logged out, screen gone") << "t-quit-logout" << "logout";
    }

    void takeSavedAtAQuitIsRecorded()
    {
        QFETCH(QString, taskId);
        QFETCH(QString, end);
        TestLogin login(kUser);
        const QString name = kUser + "_" + taskId + "_S01_p1.wav";
        useInput(writeTake(m_home->path() + "/take.wav", 0.5, 0.5, 8000));
        auto *screen = open(taskId);
        screen->recordBtn()->click();
        QVERIFY(screen->isRecording());
        QTest::qWait(1300);
        StoreHolder holder(kUser);
        QVERIFY(holder.waitUntilHolding());
        screen->recordBtn()->click();
        // Checked, and on its way: it waits for the store.
        QVERIFY(QTest::qWaitFor([] { return !QFile::exists(TaskRecorderViewController::tmpRecordPath()); }, 30000));
        if (end == "logout")
            VRDUserManager::sharedManager().logoutCurrentUser();
        if (end != "quit")
            close();
        // The loop turns no more from here on, as after a quit; the save ends on its own.
        holder.release();
        QVERIFY(Dispatch::drain(QDeadlineTimer(60000)));
        QVERIFY(storedItem(name));
        bool read = false;
        const QVariantMap recorded = PropertyList::readDictionary(taskFile(taskId, kUser + "_RecordInfo.txt"), &read);
        QVERIFY(read);
        QCOMPARE(recorded, (QVariantMap{{"index", "1"}}));
        QCOMPARE(QDir(taskFile(taskId, {})).entryList({".*"}, QDir::Files | QDir::Hidden), QStringList());

        close();
        if (end == "logout")
            login.switchTo(kUser);
        screen = open(taskId);
        QCOMPARE(screen->recordCount(), 1L);
        QCOMPARE(screen->currentIndex(), 1L);
    }

    // From its queueing to its report a take costs the disk at most six syncs, of which the
    // upload's steps take four (three when it reports the file itself): the save gets two, the
    // store's insert and the frontier. A take of a sentence recorded before syncs its task
    // folder first (instead of the frontier, which stays): its earlier take's record must not
    // be taken for the new one after a cut. Counted once the store's log is open.
    void takeCostsAtMostSixSyncsToItsReport_data()
    {
        QTest::addColumn<QString>("taskId");
        QTest::addColumn<bool>("again");
        QTest::newRow("first take of a sentence") << "t-syncs" << false;
        QTest::newRow("sentence recorded again") << "t-syncs-again" << true;
    }

    void takeCostsAtMostSixSyncsToItsReport()
    {
        QFETCH(QString, taskId);
        QFETCH(bool, again);
        TestLogin login(kUser);
        ReportingService reporting(kUser);
        QVERIFY(reporting.ok);
        const QString name = kUser + "_" + taskId + "_S01_" + (again ? "p1" : "p2") + ".wav";
        useInput(writeTake(m_home->path() + "/take.wav", 0.5, 0.5, 8000));
        auto *screen = open(taskId);
        record(screen);
        if (QTest::currentTestFailed())
            return;
        if (again)
            screen->prevBtn()->click();
        UploadService upload(&VRDTaskFileManager::sharedManager());

        SyncCount::start(Paths::documents());
        record(screen);
        const QStringList saved = SyncCount::stop();
        SyncCount::start(Paths::documents());
        std::unique_ptr<QThread> pass(uploadPass(upload, name));
        QVERIFY(QTest::qWaitFor([&pass] { return pass->isFinished(); }, 120000));
        const QStringList uploaded = SyncCount::stop();
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(screen->recordCount(), again ? 1L : 2L);
        QCOMPARE(reporting.service.reports().size(), 1);
        QCOMPARE(reporting.service.reports().first().fileName, name);
        QVERIFY(QFile::exists(taskFile(taskId, name + ".uploaded")));
        const QString log = saved.join(", ") + " / " + uploaded.join(", ");
        QVERIFY2(saved.size() <= 2, qPrintable(log));
        QVERIFY2(saved.size() + uploaded.size() <= 6, qPrintable(log));
        const qsizetype folder = saved.indexOf(taskId);
        QCOMPARE(folder >= 0, again);
        if (again)
            QVERIFY2(folder < saved.indexOf(".Users.sqlite-wal"), qPrintable(log));
    }

    // The temporary take may lie on another file system than the task folder (a tmpfs): it is
    // copied beside the queued file, then put in its place whole, and nothing else is left.
    void takeFromAnotherFileSystemReplacesTheQueuedOne()
    {
        QTemporaryDir elsewhere(QStringLiteral("/dev/shm/ysj-take-XXXXXX"));
        struct stat there;
        struct stat here;
        if (!elsewhere.isValid() || ::stat("/dev/shm", &there) != 0
            || ::stat(QFile::encodeName(m_home->path()).constData(), &here) != 0 || there.st_dev == here.st_dev)
            QSKIP("no second file system here");
        const QString from = TestSupport::writeFile(elsewhere.filePath("temp.wav"), QByteArray(3 << 20, 'n'));
        QVERIFY(QDir().mkpath(m_home->path() + "/task"));
        const QString to = TestSupport::writeFile(m_home->path() + "/task/take.wav", "old take");
        QString error;
        QVERIFY2(KeptQueuedFile::renameOver(from, to, &error), qPrintable(error));
        QCOMPARE(TestSupport::readFile(to), QByteArray(3 << 20, 'n'));
        QVERIFY(!QFile::exists(from));
        QCOMPARE(QDir(m_home->path() + "/task").entryList(QDir::Files | QDir::Hidden), QStringList{"take.wav"});
    }

    // out and the take reaches its check.
    void countdownRunsWithAnOddPause_data()
    {
        QTest::addColumn<QJsonValue>("pause");
        QTest::newRow("negative") << QJsonValue(-3);
        QTest::newRow("negative text") << QJsonValue("-3");
        QTest::newRow("nan text") << QJsonValue("nan");
    }
    void countdownRunsWithAnOddPause()
    {
        QFETCH(QJsonValue, pause);
        TestLogin login(kUser);
        useInput(writeTake(m_home->path() + "/take.wav", 0.5, 0.5, 8000));
        QJsonObject config = voiceConfig();
        config.insert("voice_min_mute", pause);
        auto *screen = open("t-odd-pause", corpus(), "S01", config);
        record(screen); // fails when a countdown never runs out
        lastAlertTitle();
    }
};

QTEST_MAIN(TestTaskRecorder)
#include "tst_taskrecorder.moc"
