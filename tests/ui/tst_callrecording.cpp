#include "AlertView.h"
#include "AppConfig.h"
#include "AudioSession.h"
#include "AudioPlotView.h"
#include "AudioTranscoder.h"
#include "CallRecordFiles.h"
#include "EmptyListPlaceholder.h"
#include "KeyWindow.h"
#include "NavigationController.h"
#include "NotificationCenter.h"
#include "Paths.h"
#include "PropertyList.h"
#include "Storyboard.h"
#include "TestSupport.h"
#include "Toast.h"
#include "VRDAudioConverter.h"
#include "VRDCallRecordController.h"
#include "VRDRecordListCell.h"
#include "VRDRecordListController.h"
#include "VRDRecordListModel.h"
#include "VRDTaskFileManager.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QtEndian>
#include <QToolButton>


#include <atomic>
#include <cmath>
#include <optional>

namespace {

const QString kUser = QStringLiteral("1001");

using TestSupport::readFile;
using TestSupport::wavOf;
using TestSupport::writeFile;

QByteArray tonePcm(double seconds)
{
    return TestSupport::tonePcm(seconds, 6000);
}

// The visible alert with that message or tag. An alert of an earlier recording's processing
// may stand beside it.
AlertView *alertShowing(const QString &message)
{
    for (AlertView *alert : AlertView::visibleAlerts()) {
        if (alert->message() == message)
            return alert;
    }
    return nullptr;
}

AlertView *alertTagged(int tag)
{
    for (AlertView *alert : AlertView::visibleAlerts()) {
        if (alert->tag() == tag)
            return alert;
    }
    return nullptr;
}

QStringList wavFolder(const QString &taskId)
{
    return QDir(Paths::documents() + "/" + taskId + "/wav").entryList(QDir::Files | QDir::Hidden);
}

using TestSupport::storedItem;

QVariant shown(const VRDRecordListController *list, int row, int role = Qt::DisplayRole)
{
    return list->recordModel()->index(row).data(role);
}

// The rows drawn with the stop mark.
QList<int> playingRows(const VRDRecordListController *list)
{
    QList<int> rows;
    for (int row = 0; row < list->recordModel()->rowCount(); ++row)
        if (shown(list, row, VRDRecordListModel::PlayingRole).toBool())
            rows << row;
    return rows;
}

QImage drawnRow(const VRDRecordListController *list, int row)
{
    QListView *view = list->tableView();
    return view->viewport()->grab(view->visualRect(list->recordModel()->index(row))).toImage();
}

void tapSwitch(const VRDRecordListController *list, int row)
{
    QListView *view = list->tableView();
    const QRect rect = view->visualRect(list->recordModel()->index(row));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, VRDRecordListCell::switchRect(rect).center());
}

} // namespace

class TestCallRecording : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestHome> m_home; // the shared store and converter stay on one home
    std::unique_ptr<NavigationController> m_nav;
    const QJsonObject m_answers{{"gender", "女"}, {"DURATION", "form"}};

    VRDCallRecordController *openRecorder(const QString &taskId, const QString &serial = "S01")
    {
        auto *screen = qobject_cast<VRDCallRecordController *>(
            Storyboard::instantiate("Task", "VRDCallRecordController"));
        screen->setTaskId(taskId);
        screen->setSerialNo(serial);
        screen->setUserInfoDict(m_answers);
        m_nav->pushViewController(screen, false);
        screen->loadViewIfNeeded();
        return screen;
    }

    VRDRecordListController *openList(const QString &taskId)
    {
        VRDCallRecordController *recorder = openRecorder(taskId);
        recorder->fileListBtn()->click();
        auto *list = qobject_cast<VRDRecordListController *>(m_nav->topViewController());
        if (!list)
            return nullptr;
        QSignalSpy updated(list, &VRDRecordListController::recordStatusUpdated);
        if (!updated.wait(30000))
            return nullptr;
        return list;
    }

private slots:
    void initTestCase()
    {
        m_home = std::make_unique<TestHome>();
        qputenv("YSJ_AUDIO_NULL_OUTPUT", "1");
        AppConfig::instance().reload();
        registerCallRecordScreens();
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
        m_nav->popToRootViewController(false);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        while (!AlertView::visibleAlerts().isEmpty())
            AlertView::visibleAlerts().first()->pressButton(0);
    }

    // Pause and resume give one file; it is packed with its description into a ".wav.enc"
    // whose deciphered start is that WAV byte for byte, then converted.
    void recordingIsPackedAndConverted()
    {
        TestLogin login(kUser);
        const QByteArray input = tonePcm(8);
        writeFile(m_home->path() + "/input.wav", wavOf(input));
        qputenv("YSJ_AUDIO_INPUT_FILE", QFile::encodeName(m_home->path() + "/input.wav"));
        AppConfig::instance().reload();
        int regets = 0;
        NotificationCenter::defaultCenter().addObserver(this, "VRDNeedRegetMyTaskList",
                                                        [&regets](const Notification &) { ++regets; });
        QStringList converted;
        NotificationCenter::defaultCenter().addObserver(
            this, VRDAudioConverter::CompletionNotification,
            [&converted](const Notification &n) { converted << n.userInfo.value("object").toString(); });

        VRDCallRecordController *screen = openRecorder("t1");
        QCOMPARE(screen->title(), QString("通话录音"));
        QCOMPARE(screen->recordBtn()->text(), QString("开始"));
        QVERIFY(!screen->doneBtn()->isEnabled());
        screen->recordBtn()->click();
        QVERIFY(screen->active() && screen->recording());
        QCOMPARE(screen->recordBtn()->text(), QString("暂停"));
        QTest::qWait(6000);
        screen->recordBtn()->click();
        QCOMPARE(screen->recordBtn()->text(), QString("继续"));
        const int firstBytes = int(std::lround(screen->audioRecorder()->currentTime() * 32000));
        QTest::qWait(300);
        screen->recordBtn()->click();
        QVERIFY(screen->recording());
        QTest::qWait(5000);
        screen->doneBtn()->click();
        QVERIFY(!screen->active() && !screen->isEnabled()); // touches wait for 1.2 s
        QCOMPARE(screen->recordBtn()->text(), QString("开始"));
        const QString wavPath = screen->audioRecorder()->path();
        const QString base = QFileInfo(wavPath).completeBaseName();
        QVERIFY(base.startsWith("1001_t1_S01_"));
        QTRY_VERIFY_WITH_TIMEOUT(screen->isEnabled(), 30000);

        QTRY_COMPARE_WITH_TIMEOUT(converted, QStringList{base}, 60000);
        QVERIFY(regets >= 1);
        NotificationCenter::defaultCenter().removeObserver(this);
        QVERIFY(!QFile::exists(wavPath)); // the copy is made; the recording lives in the ".wav.enc"
        QVERIFY(QFile::exists(Paths::documents() + "/t1/m4a/" + base + ".m4a"));
        QCOMPARE(wavFolder("t1"), (QStringList{base + ".plist", base + ".wav.enc"})); // no raw file left

        const QByteArray recorded = input.left(firstBytes);
        const QByteArray resumed = input.left(5 * 32000 + 64000); // at least what 5 s can take
        const QByteArray plain
            = TestSupport::decipherFile(readFile(Paths::documents() + "/t1/wav/" + base + ".wav.enc"));
        QCOMPARE(plain.size() % 16, 0);
        const quint32 dataBytes = qFromLittleEndian<quint32>(plain.constData() + 40);
        QVERIFY(dataBytes > quint32(firstBytes));
        const QByteArray wav = wavOf(recorded + resumed.left(dataBytes - firstBytes));
        QCOMPARE(plain.left(wav.size()), wav);

        // Then the description JSON, then zeros to the block.
        QByteArray json = plain.mid(wav.size());
        while (json.endsWith('\0'))
            json.chop(1);
        QVERIFY(plain.size() - wav.size() - json.size() < 16);
        const QJsonObject description = QJsonDocument::fromJson(json).object();
        QCOMPARE(description.value("gender").toString(), QString("女"));
        QCOMPARE(description.value("DURATION").toString(), QString::asprintf("%.3f", dataBytes / 32000.0));
        QCOMPARE(PropertyList::readDictionary(Paths::documents() + "/t1/wav/" + base + ".plist"),
                 description.toVariantMap());
    }

    // The recorder fails mid-recording (a full disk): the screen ends the recording and says
    // so instead of offering "继续", which would start the file afresh; what was recorded stays.
    void recorderFailureEndsTheRecording()
    {
        TestLogin login(kUser);
        writeFile(m_home->path() + "/input.wav", wavOf(tonePcm(14)));
        qputenv("YSJ_AUDIO_INPUT_FILE", QFile::encodeName(m_home->path() + "/input.wav"));
        AppConfig::instance().reload();
        VRDCallRecordController *screen = openRecorder("t6");
        QString wavPath;
        const qint64 limit = 44 + 11 * 32000;
        {
            TestSupport::FileSizeLimit full(limit);
            screen->recordBtn()->click();
            QVERIFY(screen->active());
            wavPath = screen->audioRecorder()->path();
            QTRY_VERIFY_WITH_TIMEOUT(!screen->active(), 30000);
        }
        QVERIFY(QFileInfo(wavPath).size() >= limit - 16384); // at most a write buffer short
        QVERIFY(!screen->recording());
        QCOMPARE(screen->recordBtn()->text(), QString("开始"));
        QVERIFY(!screen->doneBtn()->isEnabled());
        QStringList shown;
        for (AlertView *alert : AlertView::visibleAlerts())
            shown << alert->message();
        QVERIFY2(shown.contains("录音出错已停止，已录制的部分已保存"), qPrintable(shown.join('|')));
    }

    // Back while recording asks; "确定" ends the recording, which, being short, is deleted.
    void backConfirmsAndShortRecordingIsDeleted()
    {
        TestLogin login(kUser);
        writeFile(m_home->path() + "/input.wav", wavOf(tonePcm(2)));
        qputenv("YSJ_AUDIO_INPUT_FILE", QFile::encodeName(m_home->path() + "/input.wav"));
        AppConfig::instance().reload();
        VRDCallRecordController *screen = openRecorder("t3");
        screen->recordBtn()->click();
        QTRY_VERIFY_WITH_TIMEOUT(screen->audioRecorder() && screen->audioRecorder()->currentTime() >= 1.0, 30000);
        screen->backAction();
        QCOMPARE(m_nav->topViewController(), screen);
        AlertView *ask = alertTagged(999);
        QVERIFY(ask);
        ask->pressButton(1);
        QCOMPARE(m_nav->topViewController(), m_nav->viewControllers().first());
        QTRY_VERIFY_WITH_TIMEOUT(alertShowing("录音时长小于10秒已被删除"), 30000);
        alertShowing("录音时长小于10秒已被删除")->pressButton(0);
        QVERIFY(wavFolder("t3").isEmpty());
    }

    // While recording the level view draws the microphone's level: a tone at about -18 dB
    // fills a good part of its height, where silence would leave only its middle line. The
    // time label counts, and 完成 sets it back.
    void levelViewShowsTheInputLevel()
    {
        TestLogin login(kUser);
        writeFile(m_home->path() + "/input.wav", wavOf(tonePcm(4)));
        qputenv("YSJ_AUDIO_INPUT_FILE", QFile::encodeName(m_home->path() + "/input.wav"));
        AppConfig::instance().reload();
        VRDCallRecordController *screen = openRecorder("t7");
        QVERIFY(QTest::qWaitForWindowExposed(m_nav.get()));
        AudioPlotView *view = screen->waveformView();
        QVERIFY(view->isVisible() && view->height() >= 100);
        screen->recordBtn()->click();
        // The tallest column drawn in the view's colour.
        auto drawnHeight = [view] {
            const QImage image = view->grab().toImage();
            int tallest = 0;
            for (int x = 0; x < image.width(); ++x) {
                int column = 0;
                for (int y = 0; y < image.height(); ++y)
                    column += image.pixelColor(x, y) == view->color();
                tallest = qMax(tallest, column);
            }
            return tallest;
        };
        QTRY_VERIFY_WITH_TIMEOUT(drawnHeight() >= view->height() / 4, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(screen->audioRecorder()->currentTime() >= 1.0, 30000);
        QTRY_VERIFY(screen->timeLabel()->text() != "00:00:00");
        screen->doneBtn()->click();
        // The next recording's time starts from nothing.
        QCOMPARE(screen->timeLabel()->text(), QString("00:00:00"));
        QTRY_VERIFY_WITH_TIMEOUT(alertShowing("录音时长小于10秒已被删除"), 30000);
        alertShowing("录音时长小于10秒已被删除")->pressButton(0);
    }

    // By keys: Space records, Tab and Space on 完成 finish; once the screen takes input again
    // the focus is on the record button, not nowhere.
    void doneByKeysLeavesTheRecordButtonFocused()
    {
        TestLogin login(kUser);
        writeFile(m_home->path() + "/input.wav", wavOf(tonePcm(14)));
        qputenv("YSJ_AUDIO_INPUT_FILE", QFile::encodeName(m_home->path() + "/input.wav"));
        AppConfig::instance().reload();
        VRDCallRecordController *screen = openRecorder("t-keys");
        m_nav->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_nav.get()));
        screen->recordBtn()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QTRY_VERIFY(screen->recording());
        // Long enough to be kept: no alert comes to take the focus.
        QTRY_VERIFY_WITH_TIMEOUT(screen->audioRecorder()->currentTime() >= 10.5, 30000);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), screen->doneBtn());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QVERIFY(!screen->active());
        QTRY_VERIFY_WITH_TIMEOUT(screen->isEnabled(), 30000);
        QCOMPARE(QApplication::focusWidget(), screen->recordBtn());
        QVERIFY(AlertView::visibleAlerts().isEmpty());
    }

    // A recording's file name carries its owner, task and serial: without a user or with an
    // unsafe id nothing is recorded.
    void refusesToRecordWithoutOwnerOrSafeIds_data()
    {
        QTest::addColumn<bool>("loggedIn");
        QTest::addColumn<QString>("taskId");
        QTest::addColumn<QString>("serial");
        QTest::newRow("no user") << false << "t4" << "S01";
        QTest::newRow("task id") << true << ".." << "S01";
        QTest::newRow("serial") << true << "t4" << "a/b";
    }
    void refusesToRecordWithoutOwnerOrSafeIds()
    {
        QFETCH(bool, loggedIn);
        QFETCH(QString, taskId);
        QFETCH(QString, serial);
        std::unique_ptr<TestLogin> login(loggedIn ? new TestLogin(kUser) : nullptr);
        VRDCallRecordController *screen = openRecorder(taskId, serial);
        screen->recordBtn()->click();
        QVERIFY(!screen->active());
        QVERIFY(!Toast::visibleToasts().isEmpty() || !AlertView::visibleAlerts().isEmpty());
        QVERIFY(!QDir(Paths::documents() + "/t4").exists());
    }

    // The list opened while a call is being recorded (paused) does not offer that recording:
    // its WAV is not one that the end of the process cut.
    void listLeavesTheRecordingUnderWayAlone()
    {
        TestLogin login(kUser);
        writeFile(m_home->path() + "/input.wav", wavOf(tonePcm(4)));
        qputenv("YSJ_AUDIO_INPUT_FILE", QFile::encodeName(m_home->path() + "/input.wav"));
        AppConfig::instance().reload();
        VRDCallRecordController *screen = openRecorder("t14");
        screen->recordBtn()->click();
        QTRY_VERIFY_WITH_TIMEOUT(screen->audioRecorder() && screen->audioRecorder()->currentTime() >= 1.0, 30000);
        screen->recordBtn()->click();
        QVERIFY(screen->active() && !screen->recording());
        screen->fileListBtn()->click();
        auto *list = qobject_cast<VRDRecordListController *>(m_nav->topViewController());
        QVERIFY(list);
        QSignalSpy updated(list, &VRDRecordListController::recordStatusUpdated);
        QVERIFY(updated.wait(30000));
        QCOMPARE(list->recordAssests().size(), 0);
        QCOMPARE(wavFolder("t14").size(), 1);
        m_nav->popViewController(false);
        QCOMPARE(m_nav->topViewController(), screen);
        screen->doneBtn()->click();
        QTRY_VERIFY_WITH_TIMEOUT(alertShowing("录音时长小于10秒已被删除"), 30000);
        alertShowing("录音时长小于10秒已被删除")->pressButton(0);
        QVERIFY(wavFolder("t14").isEmpty());
    }

    // What a failed packing or conversion leaves is reachable in the list: a WAV whose packing
    // failed is a row, packed when queued; deleting a row removes every file of its recording,
    // the WAV a failed conversion left included.
    void leftoversAreListedAndRemovedWhole()
    {
        TestLogin login(kUser);
        const QString task = Paths::documents() + "/t7";
        const QString unpacked = "1001_t7_S01_1", unconverted = "1001_t7_S01_2";
        const QByteArray wav = wavOf(tonePcm(11));
        for (const QString &name : {unpacked, unconverted}) {
            writeFile(task + "/wav/" + name + ".wav", wav);
            QVERIFY(PropertyList::write(task + "/wav/" + name + ".plist", QVariantMap{{"DURATION", "11.000"}}));
        }
        // A whole package is at least its WAV and a description, to the block.
        writeFile(task + "/wav/" + unconverted + ".wav.enc", QByteArray((wav.size() + 2 + 15) / 16 * 16, 'e'));

        VRDRecordListController *list = openList("t7");
        QVERIFY(list);
        QCOMPARE(list->recordAssests().size(), 2);
        QCOMPARE(list->recordAssests().at(0)->referencePath(), "~/Documents/t7/wav/" + unpacked + ".wav");
        QCOMPARE(list->recordAssests().at(1)->referencePath(), "~/Documents/t7/wav/" + unconverted + ".wav.enc");

        QSignalSpy updated(list, &VRDRecordListController::recordStatusUpdated);
        list->commitDeleteForRow(1);
        QVERIFY(updated.wait(30000));
        QCOMPARE(wavFolder("t7"), (QStringList{unpacked + ".plist", unpacked + ".wav"}));

        list->uploadBtn()->click();
        AlertView *ask = alertTagged(1999);
        QVERIFY(ask);
        const int depth = m_nav->viewControllers().size();
        ask->pressButton(1);
        QTRY_COMPARE_WITH_TIMEOUT(m_nav->viewControllers().size(), depth - 1, 30000);
        const VRDTaskFileItemPtr item = storedItem(unpacked + ".wav.enc");
        QVERIFY(item);
        QCOMPARE(item->filePath(), "~/Documents/t7/upload/" + unpacked + ".wav.enc");
        const QByteArray plain = TestSupport::decipherFile(readFile(task + "/upload/" + unpacked + ".wav.enc"));
        QCOMPARE(plain.left(wav.size()), wav);
    }

    // Overlapping listings: one that read the folders before a deletion and comes back after
    // the listing the deletion started is not shown, so the deleted recording stays gone.
    void olderListingDoesNotBringBackADeletedRecording()
    {
        TestLogin login(kUser);
        const QString task = Paths::documents() + "/t11";
        const QString kept = "1001_t11_S01_1", deleted = "1001_t11_S01_2";
        for (const QString &name : {kept, deleted})
            writeFile(task + "/wav/" + name + ".wav.enc", QByteArray(64, 'e'));
        VRDRecordListController *list = openList("t11");
        QVERIFY(list);
        QCOMPARE(list->recordAssests().size(), 2);

        // The next listing is held once it has read the folders.
        struct Gate
        {
            QSemaphore listed, resume;
            std::atomic_bool hold = true;
        };
        auto gate = std::make_shared<Gate>();
        list->setLister([gate](const QString &folder, const QString &user) {
            auto listing = CallRecordFiles::listRecordings(folder, user);
            if (gate->hold.exchange(false)) {
                gate->listed.release();
                gate->resume.acquire();
            }
            return listing;
        });
        auto resume = qScopeGuard([gate] { gate->resume.release(); });
        list->updateRecordStatus();
        QVERIFY(gate->listed.tryAcquire(1, 30000));

        QCOMPARE(list->recordAssests().at(1)->referencePath(), "~/Documents/t11/wav/" + deleted + ".wav.enc");
        QSignalSpy updated(list, &VRDRecordListController::recordStatusUpdated);
        list->commitDeleteForRow(1);
        QVERIFY(updated.wait(30000));
        QCOMPARE(list->recordAssests().size(), 1);

        resume.dismiss();
        gate->resume.release();
        QTRY_VERIFY_WITH_TIMEOUT(!list->isListing(), 30000);
        QCOMPARE(list->recordAssests().size(), 1);
        QCOMPARE(list->recordModel()->rowCount(), 1);
        QCOMPARE(list->recordAssests().at(0)->referencePath(), "~/Documents/t11/wav/" + kept + ".wav.enc");
    }

    // A re-listing while a row's menu is open (a packing that finished) shifts the rows: 删除
    // deletes the recording that was under the pointer.
    void menuDeletesTheRecordingUnderThePointer()
    {
        TestLogin login(kUser);
        const QString task = Paths::documents() + "/t9";
        const QString earlier = "1001_t9_S01_1", a = "1001_t9_S01_2", b = "1001_t9_S01_3";
        for (const QString &name : {a, b})
            writeFile(task + "/wav/" + name + ".wav.enc", QByteArray(64, 'e'));
        VRDRecordListController *list = openList("t9");
        QVERIFY(list);
        QCOMPARE(list->recordAssests().size(), 2);

        bool chosen = false;
        QTimer::singleShot(0, list, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            writeFile(task + "/wav/" + earlier + ".wav.enc", QByteArray(64, 'e')); // sorts first
            list->updateRecordStatus();
            // Earlier listings may come back first: the one that counts shows three rows.
            if (menu && QTest::qWaitFor([&] { return list->recordAssests().size() == 3; }, 30000)) {
                menu->setActiveAction(menu->actions().value(0));
                QTest::keyClick(menu, Qt::Key_Return);
                chosen = true;
            } else if (QWidget *popup = QApplication::activePopupWidget()) {
                popup->close();
            }
        });
        QListView *view = list->tableView();
        emit view->customContextMenuRequested(view->visualRect(list->recordModel()->index(1)).center());
        QVERIFY(chosen);
        QTRY_COMPARE_WITH_TIMEOUT(wavFolder("t9"), (QStringList{earlier + ".wav.enc", a + ".wav.enc"}), 30000);
    }

    // From the keyboard in an active window: Tab marks a row the worker can see, Space turns
    // that row's switch over, and the row does not play.
    void tabMarksARowAndSpaceTurnsItsSwitch()
    {
        TestLogin login(kUser);
        const QString task = Paths::documents() + "/t12";
        for (const QString &name : {QString("1001_t12_S01_1"), QString("1001_t12_S01_2")})
            writeFile(task + "/wav/" + name + ".wav.enc", QByteArray(64, 'e'));
        VRDRecordListController *list = openList("t12");
        QVERIFY(list);
        QCOMPARE(list->recordAssests().size(), 2);
        m_nav->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_nav.get()));
        QListView *view = list->tableView();
        const auto tabIn = [&] {
            list->selectAllBtn()->setFocus(Qt::TabFocusReason);
            QTest::keyClick(list->selectAllBtn(), Qt::Key_Backtab, Qt::ShiftModifier);
        };
        tabIn();
        QCOMPARE(QApplication::focusWidget(), view);
        const int row = view->currentIndex().row();
        QCOMPARE(row, 0);
        QVERIFY(view->selectionModel()->isRowSelected(row, {}));
        const QImage marked = drawnRow(list, row);
        view->clearSelection();
        QVERIFY(drawnRow(list, row) != marked); // the mark is drawn
        tabIn();
        QVERIFY(view->selectionModel()->isRowSelected(row, {}));

        QVERIFY(shown(list, 0, VRDRecordListModel::NeededRole).toBool());
        QTest::keyClick(view, Qt::Key_Space);
        QVERIFY(!shown(list, 0, VRDRecordListModel::NeededRole).toBool());
        QVERIFY(!list->recordAssests().at(0)->needed());
        QVERIFY(shown(list, 1, VRDRecordListModel::NeededRole).toBool());
        QVERIFY(!list->selectAllBtn()->isChecked());
        QCOMPARE(list->lastIndexPath(), -1); // nothing plays
    }

    // By keys: Return plays the marked row as a tap does; Delete asks first, the focus on the
    // safe button, so a Return keeps the recording; "确定" deletes it. The last one gone, "全选"
    // is no longer marked.
    void keysPlayAndDeleteAfterAsking()
    {
        TestLogin login(kUser);
        const QString task = Paths::documents() + "/t13";
        const QString a = "1001_t13_S01_1", b = "1001_t13_S01_2";
        for (const QString &name : {a, b}) {
            writeFile(task + "/wav/" + name + ".wav.enc", QByteArray(64, 'e'));
            QVERIFY(PropertyList::write(task + "/wav/" + name + ".plist", QVariantMap{{"DURATION", "3.000"}}));
        }
        VRDRecordListController *list = openList("t13");
        QVERIFY(list);
        QCOMPARE(list->recordAssests().size(), 2);
        m_nav->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_nav.get()));
        QListView *view = list->tableView();
        list->selectAllBtn()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(list->selectAllBtn(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), view);
        QVERIFY(view->selectionModel()->isRowSelected(0, {}));

        // Return plays it (no AAC copy yet: the playback's alert says so).
        QTest::keyClick(view, Qt::Key_Return);
        QCOMPARE(list->lastIndexPath(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(alertShowing("播放失败，可能音频还未转换完毕，请稍后重试。"), 30000);
        alertShowing("播放失败，可能音频还未转换完毕，请稍后重试。")->pressButton(0);
        QTRY_COMPARE(QApplication::focusWidget(), view);
        view->selectionModel()->setCurrentIndex(list->recordModel()->index(0),
                                                QItemSelectionModel::ClearAndSelect);

        // Delete asks; the safe button is first and has the focus.
        QTest::keyClick(view, Qt::Key_Delete);
        AlertView *ask = AlertView::visibleAlerts().value(0);
        QVERIFY(ask);
        QCOMPARE(ask->cancelButtonIndex(), 0);
        QCOMPARE(ask->buttonTitleAtIndex(0), QString("取消"));
        QCOMPARE(ask->buttonTitleAtIndex(1), QString("确定"));
        QCOMPARE(ask->preferredButtonIndex(), 0);
        QTRY_COMPARE(QApplication::focusWidget(), ask->buttonAtIndex(0));
        QVERIFY(QFile::exists(task + "/wav/" + a + ".wav.enc"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(AlertView::visibleAlerts().isEmpty());
        QCOMPARE(list->recordAssests().size(), 2);
        QVERIFY(QFile::exists(task + "/wav/" + a + ".wav.enc"));
        QTRY_COMPARE(QApplication::focusWidget(), view);

        // "确定" deletes the recording that was asked about.
        for (const QString &name : {a, b}) {
            QSignalSpy updated(list, &VRDRecordListController::recordStatusUpdated);
            QTest::keyClick(view, Qt::Key_Delete);
            ask = AlertView::visibleAlerts().value(0);
            QVERIFY(ask);
            QVERIFY(QFile::exists(task + "/wav/" + name + ".wav.enc"));
            ask->pressButton(1);
            QVERIFY(updated.wait(30000));
            QVERIFY(!QFile::exists(task + "/wav/" + name + ".wav.enc"));
            QVERIFY(!QFile::exists(task + "/wav/" + name + ".plist"));
            if (list->recordModel()->rowCount() > 0)
                view->selectionModel()->setCurrentIndex(list->recordModel()->index(0),
                                                        QItemSelectionModel::ClearAndSelect);
        }
        QCOMPARE(list->recordAssests().size(), 0);
        QVERIFY(!list->selectAllBtn()->isChecked());
        list->selectAllBtn()->click(); // nothing to select
        QVERIFY(!list->selectAllBtn()->isChecked());
    }

    // Deleting a row while its WAV is being converted stops the conversion: no copy is left
    // that no row lists, and no completion is announced for it.
    void deletingARowStopsItsConversion()
    {
        TestLogin login(kUser);
        const QString task = Paths::documents() + "/t10";
        const QString base = "1001_t10_S01_1";
        writeFile(task + "/wav/" + base + ".wav", wavOf(tonePcm(600)));
        writeFile(task + "/wav/" + base + ".wav.enc", QByteArray(64, 'e'));
        QVERIFY(PropertyList::write(task + "/wav/" + base + ".plist", QVariantMap{{"DURATION", "600.000"}}));
        QDir().mkpath(task + "/m4a");
        VRDRecordListController *list = openList("t10");
        QVERIFY(list);
        QCOMPARE(list->recordAssests().size(), 1);
        QStringList converted;
        NotificationCenter::defaultCenter().addObserver(
            this, VRDAudioConverter::CompletionNotification,
            [&converted](const Notification &n) { converted << n.userInfo.value("object").toString(); });
        auto stopObserving = qScopeGuard([this] { NotificationCenter::defaultCenter().removeObserver(this); });

        // An interruption holds the conversion between two packets, its copy half written.
        VRDAudioConverter &converter = VRDAudioConverter::sharedConverter();
        converter.needConvertAudio("~/Documents/t10/wav/" + base + ".wav", "~/Documents/t10/m4a/" + base + ".m4a");
        QTRY_VERIFY_WITH_TIMEOUT(converter.processing(), 30000);
        AudioSession::sharedInstance().beginInterruption();
        std::optional endInterruption = qScopeGuard([] { AudioSession::sharedInstance().endInterruption(); });
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(task + "/m4a/" + base + ".m4a"), 30000);
        QVERIFY(converter.processing());

        list->commitDeleteForRow(0);
        QVERIFY(!converter.processing());
        QVERIFY(!QFile::exists(task + "/m4a/" + base + ".m4a"));
        endInterruption.reset();
        // The queue goes on with the next recording; the deleted one is never announced.
        const QString next = "1001_t10_S01_2";
        writeFile(task + "/wav/" + next + ".wav", wavOf(tonePcm(1)));
        converter.needConvertAudio("~/Documents/t10/wav/" + next + ".wav", "~/Documents/t10/m4a/" + next + ".m4a");
        QTRY_COMPARE_WITH_TIMEOUT(converted, QStringList{next}, 60000);
        QVERIFY(!QFile::exists(task + "/m4a/" + base + ".m4a"));
        QVERIFY(QFile::exists(task + "/m4a/" + next + ".m4a"));
        QCOMPARE(wavFolder("t10"), QStringList()); // the next one's WAV goes once its copy is made
        for (const QVariant &entry : converter.pendingConvertArr())
            QVERIFY(!entry.toMap().value("SourcePath").toString().contains(base));
    }

    void emptyListShowsPlaceholderAndUploadPops()
    {
        TestLogin login(kUser);
        VRDRecordListController *list = openList("t5");
        QVERIFY(list);
        QCOMPARE(list->path(), QString("~/Documents/t5"));
        QCOMPARE(list->uploadTotalTimeLabel()->text(), QString("已上传总时长：00:00:00"));
        QCOMPARE(list->needUploadTotalTimeLabel()->text(), QString("待上传总时长：00:00:00"));
        QVERIFY(!list->selectAllBtn()->isChecked()); // nothing listed, nothing selected
        auto *placeholder = list->tableView()->findChild<EmptyListPlaceholder *>();
        QVERIFY(placeholder && placeholder->isVisible());
        QCOMPARE(placeholder->title(), QString("暂无录音文件"));
        const int depth = m_nav->viewControllers().size();
        list->uploadBtn()->click();
        QCOMPARE(m_nav->viewControllers().size(), depth - 1);
    }

    // Only the user's own recordings are listed; the selected ones move to "upload" and enter
    // the store with their finished path in "wav" and a description whose duration comes from
    // the AAC copy, or from the side list when there is no copy.
    void listPlaysDeletesAndQueuesSelected()
    {
        TestLogin login(kUser);
        const QString task = Paths::documents() + "/t2";
        const QString a = "1001_t2_S01_1", b = "1001_t2_S01_2", c = "1001_t2_S01_3", d = "1001_t2_S01_4";
        for (const QString &name : {a, b, c, d}) {
            writeFile(task + "/wav/" + name + ".wav.enc", QByteArray(64, 'e'));
            QVERIFY(PropertyList::write(task + "/wav/" + name + ".plist", QVariantMap{{"DURATION", "12.345"}}));
        }
        writeFile(task + "/wav/10012_t2_S01_5.wav.enc", QByteArray(64, 'e')); // another user
        writeFile(task + "/wav/1001_t2_S01_6.wav.enc.uploaded", QByteArray(64, 'e'));
        writeFile(task + "/upload/1002_t2_S01_7.wav.enc", QByteArray(64, 'e'));
        writeFile(m_home->path() + "/3s.wav", wavOf(tonePcm(3)));
        writeFile(m_home->path() + "/2s.wav", wavOf(tonePcm(2)));
        QDir().mkpath(task + "/m4a");
        for (const auto &[wav, copy] : {std::pair{"3s", a}, {"2s", QString("1001_t2_S01_6")},
                                        {"2s", QString("1002_t2_S01_7")}, {"3s", QString("10012_t2_S01_5")}})
            QVERIFY(AudioTranscoder::transcode(m_home->path() + "/" + wav + ".wav", task + "/m4a/" + copy + ".m4a",
                                               AudioTranscoder::Target::AacM4a));

        VRDRecordListController *list = openList("t2");
        QVERIFY(list);
        QCOMPARE(list->recordAssests().size(), 4);
        QCOMPARE(shown(list, 0).toString(), a + ".m4a");
        QCOMPARE(shown(list, 0, VRDRecordListModel::DurationTextRole).toString(), QString("00:00:03"));
        QCOMPARE(shown(list, 1, VRDRecordListModel::DurationTextRole).toString(), QString()); // no copy yet
        QCOMPARE(shown(list, 0, Qt::SizeHintRole).toSize().height(), 50);
        const QImage idle = drawnRow(list, 0);
        QCOMPARE(list->uploadTotalTimeLabel()->text(), QString("已上传总时长：00:00:02"));
        QCOMPARE(list->needUploadTotalTimeLabel()->text(), QString("待上传总时长：00:00:05"));

        // Playback of the copy, decoded off the main thread (the tap returns at once); a row
        // without one says so.
        list->didSelectRow(0);
        QVERIFY(!list->audioPlayer());
        QTRY_VERIFY_WITH_TIMEOUT(list->audioPlayer() && list->audioPlayer()->isPlaying(), 30000);
        QCOMPARE(playingRows(list), QList<int>{0});
        QVERIFY(drawnRow(list, 0) != idle); // the stop mark
        list->didSelectRow(1);
        QCOMPARE(playingRows(list), QList<int>{}); // the tap stops the first one at once
        QTRY_VERIFY_WITH_TIMEOUT(alertShowing("播放失败，可能音频还未转换完毕，请稍后重试。"), 30000);
        alertShowing("播放失败，可能音频还未转换完毕，请稍后重试。")->pressButton(0);
        QVERIFY(!list->audioPlayer());
        QCOMPARE(playingRows(list), QList<int>{});
        QCOMPARE(drawnRow(list, 0), idle);

        // A re-listing (a conversion finished) while a tap's decoding is under way: whichever
        // ends first, what plays is the row marked and the one a next tap stops.
        {
            QSignalSpy relisted(list, &VRDRecordListController::recordStatusUpdated);
            list->didSelectRow(0);
            list->updateRecordStatus();
            QVERIFY(relisted.wait(30000));
            QTest::qWait(500); // the decoding of three seconds is over
            const bool playing = list->audioPlayer() && list->audioPlayer()->isPlaying();
            QCOMPARE(playingRows(list), playing ? QList<int>{0} : QList<int>{});
            QCOMPARE(list->lastIndexPath(), playing ? 0 : -1);
        }

        // A tap on the row plays it; deleting another row while one plays stops playback and
        // no row keeps the stop mark.
        QTest::mouseClick(list->tableView()->viewport(), Qt::LeftButton, {},
                          list->tableView()->visualRect(list->recordModel()->index(0)).center());
        QCOMPARE(list->lastIndexPath(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(list->audioPlayer() && list->audioPlayer()->isPlaying(), 30000);

        // Delete d; clear c.
        QSignalSpy updated(list, &VRDRecordListController::recordStatusUpdated);
        list->commitDeleteForRow(3);
        QVERIFY(updated.wait(30000));
        QVERIFY(!QFile::exists(task + "/wav/" + d + ".wav.enc") && !QFile::exists(task + "/wav/" + d + ".plist"));
        QCOMPARE(list->recordAssests().size(), 3);
        QCOMPARE(list->recordModel()->rowCount(), 3);
        QCOMPARE(playingRows(list), QList<int>{});
        QVERIFY(!list->audioPlayer() || !list->audioPlayer()->isPlaying());

        // A tap on the switch selects without playing; "全选" turns every row over.
        tapSwitch(list, 2);
        QVERIFY(!list->recordAssests().at(2)->needed());
        QVERIFY(!shown(list, 2, VRDRecordListModel::NeededRole).toBool());
        QVERIFY(!list->selectAllBtn()->isChecked());
        QCOMPARE(list->lastIndexPath(), -1);
        list->selectAllBtn()->click();
        QVERIFY(list->selectAllBtn()->isChecked());
        QVERIFY(shown(list, 2, VRDRecordListModel::NeededRole).toBool());
        list->selectAllBtn()->click();
        QVERIFY(!shown(list, 0, VRDRecordListModel::NeededRole).toBool());
        tapSwitch(list, 0);
        list->tableView()->setCurrentIndex(list->recordModel()->index(1));
        QTest::keyClick(list->tableView(), Qt::Key_Space); // the keyboard's tap on the switch
        QVERIFY(shown(list, 0, VRDRecordListModel::NeededRole).toBool());
        QVERIFY(!list->recordAssests().at(2)->needed());

        list->uploadBtn()->click();
        AlertView *ask = alertTagged(1999);
        QVERIFY(ask);
        QCOMPARE(ask->message(), QString("我们会安静的上传选中文件，进度可以在更多－上传进度界面查看"));
        const int depth = m_nav->viewControllers().size();
        ask->pressButton(1);
        QTRY_COMPARE_WITH_TIMEOUT(m_nav->viewControllers().size(), depth - 1, 30000);

        QCOMPARE(wavFolder("t2"), (QStringList{"10012_t2_S01_5.wav.enc", c + ".plist", c + ".wav.enc",
                                               "1001_t2_S01_6.wav.enc.uploaded"}));
        for (const auto &[name, duration] : {std::pair{a, QString("3.0")}, {b, QString("12.345")}}) {
            QVERIFY(QFile::exists(task + "/upload/" + name + ".wav.enc"));
            const VRDTaskFileItemPtr item = storedItem(name + ".wav.enc");
            QVERIFY(item);
            QCOMPARE(item->filePath(), "~/Documents/t2/upload/" + name + ".wav.enc");
            QCOMPARE(item->finishPath(), "~/Documents/t2/wav/" + name + ".wav.enc.uploaded");
            QCOMPARE(item->userId(), kUser);
            QCOMPARE(item->taskId(), QString("t2"));
            QVERIFY(item->formal());
            QCOMPARE(item->dataJson().value("gender").toString(), QString("女"));
            QVERIFY2(item->dataJson().value("DURATION").toString().startsWith(duration),
                     qPrintable(item->dataJson().value("DURATION").toString()));
        }
        QVERIFY(!storedItem(c + ".wav.enc"));
    }
};

QTEST_MAIN(TestCallRecording)
#include "tst_callrecording.moc"
