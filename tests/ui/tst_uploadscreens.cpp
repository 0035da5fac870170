/*
 * Qt widget tests for two screens that share one upload store: the progress screen and the
 * uploaded-files screen. The progress screen has a waiting segment and a failed segment, and shows
 * progress reports, a speed meter and a network tip. The uploaded-files screen groups finished
 * files by task and deletes a task's files or all of them. Each test starts from a store that init
 * has emptied for both users. addRecord then writes real files and records, and the test drives a
 * controller through its model roles, widgets and alert dialogs. StoreLock holds the store's
 * SQLite database so a test can block the store's work, and listed waits for the uploaded-files
 * screen's background reloads.
 */
#include "AlertView.h"
#include "AppConfig.h"
#include "DateFormatterHelper.h"
#include "EmptyListPlaceholder.h"
#include "NetworkCounters.h"
#include "NotificationCenter.h"
#include "Paths.h"
#include "SegmentedControl.h"
#include "TestSupport.h"
#include "UserDefaults.h"
#include "VRDBusinessHelper.h"
#include "VRDCustomColor.h"
#include "VRDHasUploadedCell.h"
#include "VRDHasUploadedController.h"
#include "VRDHasUploadedModel.h"
#include "VRDHelper.h"
#include "VRDObject.h"
#include "VRDTaskFileManager.h"
#include "VRDUploadListModel.h"
#include "VRDUploadProgressCell.h"
#include "VRDUploadProgressController.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <memory>
#include <optional>
#include <thread>
#include <utility>

#include <sqlite3.h>

namespace {

// The logged-in user for the whole run: addRecord defaults to it, clearStore returns to it, and
// every file name here starts with it.
const QString kUser = QStringLiteral("1001");

// Every test and every screen reaches this same singleton, so records added here are what the
// controllers read.
VRDTaskFileManager &store()
{
    return VRDTaskFileManager::sharedManager();
}

// A captured file of bytes bytes in its task folder, recorded in the given state. A finished
// one sits at its finished path with its report date.
VRDTaskFileItemPtr addRecord(const QString &taskId, const QString &name, int bytes, qint32 state = 0,
                             const QString &userId = kUser)
{
    // mkpath also succeeds when the folder already exists, so several records may share a task
    // folder.
    QDir().mkpath(Paths::documents() + "/" + taskId);
    // The record keeps the tilde form of the path, and only file operations expand it; the
    // finished path is this path with ".uploaded" appended.
    const QString path = "~/Documents/" + taskId + "/" + name;
    QFile file(Paths::expandTilde(path));
    // The whole run stops if the file can't be written, since tests compare sizes derived from
    // these byte counts, for example 1000 + 2000 + 3000 shown as readableFileSize(6000).
    if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(bytes, 'x')) != bytes)
        qFatal("cannot write a record's file");
    file.close();
    auto item = std::make_shared<VRDTaskFileItem>(name, path, path + ".uploaded", taskId, userId, QJsonObject{},
                                                  true);
    if (!store().addFileItem(item))
        qFatal("cannot add a record");
    // A waiting record is returned as addFileItem stored it, with no state, count or date written
    // back.
    if (state == VRDTaskFileStateWaiting)
        return item;
    // A finished record's file is moved to the ".uploaded" path, so deletion tests find it there
    // through fullPath.
    if (state == VRDTaskFileStateDone)
        QFile::rename(Paths::expandTilde(path), Paths::expandTilde(path + ".uploaded"));
    item->setState(state);
    // Given-up records get count 31 and all others get 1; tappingFailedRecordRetriesIt checks that
    // 31 survives a retry.
    item->setCount(state == VRDTaskFileStateGivenUp ? 31 : 1);
    // A fixed last date makes the uploaded list's date text reproducible through the same
    // formatter the test compares with.
    item->setLastDate(QDateTime(QDate(2024, 3, 5), QTime(14, 7)));
    // Writes the state, count and date set just above to the store.
    store().updateFileItem(item);
    return item;
}

// Taps the delete button drawn on a section's header in the uploaded-files list; true when
// that brought up the question.
bool tapDeleteButton(VRDHasUploadedController &screen, int section)
{
    // The header's model row comes from headerRow, because files and headers share one flat list.
    QListView *view = screen.tableView();
    const QModelIndex header = screen.uploadedModel()->index(screen.uploadedModel()->headerRow(section));
    // Scrolling first matters when the header lies below the fold, as in
    // deletingOneOfThreeSections with a 200 px window.
    view->scrollTo(header);
    const QRect row = view->visualRect(header);
    // The click lands at the centre of the rect that the cell itself reports for its button inside
    // the row.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, VRDHasUploadedCell::deleteButtonRect(row).center());
    // Fails when the header row had no visible rect, or when anything other than exactly one alert
    // is up.
    return row.isValid() && AlertView::visibleAlerts().size() == 1;
}

// What the uploaded-files list shows, a row a line: headers as they read, files by name.
QStringList shownRows(const VRDHasUploadedController &screen)
{
    QStringList lines;
    const VRDHasUploadedModel *model = screen.uploadedModel();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row);
        // Header rows are told apart by HeaderRole and marked "# ", so a whole list compares as
        // one QStringList.
        lines << (index.data(VRDHasUploadedModel::HeaderRole).toBool() ? "# " : "") + index.data().toString();
    }
    return lines;
}

// Waits until the uploaded-files list shows what the screen's last deletion or read found.
bool listed(const VRDHasUploadedController &screen)
{
    // Returns false after 20 s of reloading, so a QVERIFY on it fails rather than hangs; that is
    // longer than the store's own lock wait.
    return QTest::qWaitFor([&screen] { return !screen.isReloading(); }, 20000);
}

// Holds the store's database locked, as another writer would, until released: the store's
// statements wait meanwhile.
class StoreLock
{
public:
    StoreLock()
    {
        // Opens a second connection to the store's database file and takes an exclusive
        // transaction; any failure, such as a lock already held elsewhere, stops the run.
        if (sqlite3_open(QFile::encodeName(VRDTaskFileManager::databasePath()).constData(), &m_db) != SQLITE_OK
            || sqlite3_exec(m_db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK)
            qFatal("cannot lock the store");
    }
    // Releasing in the destructor means a lock never outlives its test, even when a failed check
    // returns early.
    ~StoreLock() { release(); }
    // Copies are forbidden, since two owners would close one handle twice.
    StoreLock(const StoreLock &) = delete;
    StoreLock &operator=(const StoreLock &) = delete;
    // release can be called more than once: exchange leaves null behind, so a later call or the
    // destructor does nothing.
    void release()
    {
        if (m_db)
            sqlite3_close_v2(std::exchange(m_db, nullptr)); // rolls the open transaction back
    }

private:
    sqlite3 *m_db = nullptr;
};

// What a row of the upload-progress screen shows.
QVariant shown(const VRDUploadProgressController &screen, int row, int role)
{
    // Reads one role of one row of the progress screen's model, as the delegate would paint it.
    return screen.uploadModel()->index(row).data(role);
}

int rows(const VRDUploadProgressController &screen)
{
    return screen.uploadModel()->rowCount();
}

// A file name in the store's fresh reading of its table, with its state.
std::optional<qint32> storedState(const QString &fileName)
{
    // A separate manager instance, not the shared one, so the answer comes from the table rather
    // than from the shared instance's lists.
    VRDTaskFileManager reread;
    // Looks in the waiting list, then the failed list, and returns the first record with that
    // name; nullopt when neither list has it.
    for (const auto &list : {reread.uploadWaitingItems(), reread.uploadFieldItems()})
        for (const VRDTaskFileItemPtr &item : list)
            if (item->fileName() == fileName)
                return item->state();
    return std::nullopt;
}

} // namespace

// Test cases run in declaration order, each between init and cleanup, all against the one store
// and home set up in initTestCase.
class tst_UploadScreens : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void segmentsListWaitingAndFailed();
    void keysSwitchTheSegment();
    void progressFromWorkerThreadUpdatesRow();
    void progressUpdatesItsRowOnly();
    void givenUpWhileShownKeepsItsRow();
    void reportedAwaitingMoveShowsSent();
    void tappingFailedRecordRetriesIt();
    void headerAndPlaceholderLook();
    void tipFollowsNetworkAndSwitch_data();
    void tipFollowsNetworkAndSwitch();
    void speedMeter_data();
    void speedMeter();
    void sentBytesFromProcNetDev();

    void uploadedGroupedByTask();
    void deletingSectionKeepsOtherTask();
    void deletingOneOfThreeSections_data();
    void deletingOneOfThreeSections();
    void deletingAllEmptiesList();
    void uploadedListShowsWhatIsOnTheDisk();
    void uploadedRowsShowWhatTellsThemApart();
    void uploadedReadOffGuiThread();
    void uploadedScreenGoneDuringWork_data();
    void uploadedScreenGoneDuringWork();

private:
    void clearStore();
    std::unique_ptr<TestHome> m_home; // the shared store stays on one home for the run
    // Switches the logged-in user; clearStore needs it because the uploaded-files query is scoped
    // to the current user.
    std::unique_ptr<TestLogin> m_login;
};

void tst_UploadScreens::initTestCase()
{
    // The home is created before the login and destroyed after it, in cleanupTestCase.
    m_home = std::make_unique<TestHome>();
    m_login = std::make_unique<TestLogin>(kUser);
}

void tst_UploadScreens::cleanupTestCase()
{
    m_login.reset();
    m_home.reset();
}

void tst_UploadScreens::clearStore()
{
    // Records still uploading are removed for any user; the finished ones are removed per user, by
    // logging in as each user in turn.
    for (const VRDTaskFileItemPtr &item : store().uploadingItems())
        store().removeFileItem(item);
    for (const QString &user : {kUser, QStringLiteral("2002")}) {
        m_login->switchTo(user);
        for (const VRDTaskFileItemPtr &item : store().userHasUploadTaskFileItems())
            store().removeFileItem(item);
    }
    // Ends logged in as kUser, which addRecord's default and the screens rely on.
    m_login->switchTo(kUser);
}

void tst_UploadScreens::init()
{
    clearStore();
    // Drops any network status a tipFollowsNetworkAndSwitch row set, and reloads the config so the
    // value is really gone.
    qunsetenv("YSJ_NETWORK_STATUS");
    AppConfig::instance().reload();
}

void tst_UploadScreens::cleanup()
{
    // Alerts that a failed check left open are cancelled, so the next test's count of visible
    // alerts starts at zero.
    for (AlertView *alert : AlertView::visibleAlerts())
        alert->cancel();
    // Runs pending deleteLater calls now, so widgets from this test are gone before the next test
    // builds its own.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void tst_UploadScreens::segmentsListWaitingAndFailed()
{
    // Three waiting records of 1000, 2000 and 3000 bytes, plus one given up, so the first segment
    // reads three records and 6000 bytes in total.
    addRecord("51", "1001_51_1.wav", 1000);
    addRecord("51", "1001_51_2.wav", 2000);
    addRecord("52", "1001_52_1.wav", 3000);
    addRecord("52", "1001_52_2.wav", 500, VRDTaskFileStateGivenUp);

    VRDUploadProgressController screen;
    screen.show();
    QCOMPARE(screen.segmentHeaderView()->titles(), QStringList({"未上传(3条)", "上传失败"}));
    QCOMPARE(rows(screen), 3);
    QCOMPARE(screen.footerLabelFilesSizeTitile()->text(), QString("未上传："));
    QCOMPARE(screen.footerLabelFilesSize()->text(), VRDHelper::readableFileSize(6000));
    QCOMPARE(screen.uploadTableView()->itemDelegate()->objectName(), QString("UploadProgressCell"));
    QCOMPARE(shown(screen, 0, Qt::DisplayRole).toString(), QString("1001_51_1.wav"));
    QCOMPARE(shown(screen, 0, VRDUploadListModel::StatusRole).toInt(), int(VRDUploadProgressCell::Waiting));
    // A waiting row shows nothing sent yet: "0KB/" followed by its size, and no progress bar.
    QCOMPARE(shown(screen, 0, VRDUploadListModel::SizeTextRole).toString(), "0KB/" + VRDHelper::readableFileSize(1000));
    QVERIFY(!shown(screen, 0, VRDUploadListModel::ProgressVisibleRole).toBool());

    // The test sets the index and also emits valueChanged, the signal the screen reloads on.
    screen.segmentHeaderView()->setSelectedSegmentIndex(1);
    emit screen.segmentHeaderView()->valueChanged(1);
    QTRY_COMPARE(rows(screen), 1);
    // Waits until the control is enabled again, once the reload of the failed segment is done.
    QTRY_VERIFY(screen.segmentHeaderView()->isEnabled());
    QCOMPARE(screen.footerLabelFilesSizeTitile()->text(), QString("上传失败："));
    QCOMPARE(screen.uploadTableView()->itemDelegate()->objectName(), QString("UploadFieldCell"));
    QCOMPARE(shown(screen, 0, Qt::DisplayRole).toString(), QString("1001_52_2.wav"));
    QCOMPARE(shown(screen, 0, VRDUploadListModel::SizeTextRole).toString(), VRDHelper::readableFileSize(500));
    // A failed row is 60 px high; elsewhere a waiting row is 50 and a sending row 63.
    QCOMPARE(shown(screen, 0, Qt::SizeHintRole).toSize().height(), 60);

    // A record queued meanwhile shows in the count once the first segment is back.
    addRecord("52", "1001_52_3.wav", 10);
    screen.segmentHeaderView()->setSelectedSegmentIndex(0);
    emit screen.segmentHeaderView()->valueChanged(0);
    QTRY_COMPARE(rows(screen), 4);
    QCOMPARE(screen.segmentHeaderView()->titles().constFirst(), QString("未上传(4条)"));
}

// Left and Right switch the segment by keys, and the control keeps the focus while the list
// reloads, so the next key lands there too.
void tst_UploadScreens::keysSwitchTheSegment()
{
    addRecord("51", "1001_51_1.wav", 1000);
    addRecord("52", "1001_52_2.wav", 500, VRDTaskFileStateGivenUp);
    VRDUploadProgressController screen;
    screen.show();
    screen.activateWindow();
    // Key events reach the control only once the window is active.
    QVERIFY(QTest::qWaitForWindowActive(&screen));
    SegmentedControl *control = screen.segmentHeaderView();
    control->setFocus(Qt::TabFocusReason);
    QCOMPARE(QApplication::focusWidget(), control);

    QTest::keyClick(control, Qt::Key_Right);
    QCOMPARE(QApplication::focusWidget(), control);
    QTRY_COMPARE(screen.footerLabelFilesSizeTitile()->text(), QString("上传失败："));
    QCOMPARE(rows(screen), 1);
    QCOMPARE(QApplication::focusWidget(), control);
    // The key goes to whatever widget has focus, so the check after it passes only if the control
    // kept the focus through the reload.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    QTRY_COMPARE(screen.footerLabelFilesSizeTitile()->text(), QString("未上传："));
    QCOMPARE(rows(screen), 1);
    QCOMPARE(shown(screen, 0, Qt::DisplayRole).toString(), QString("1001_51_1.wav"));
    QCOMPARE(QApplication::focusWidget(), control);
}

void tst_UploadScreens::progressFromWorkerThreadUpdatesRow()
{
    addRecord("51", "1001_51_1.wav", 100);
    addRecord("51", "1001_51_2.wav", 4000);
    VRDUploadProgressController screen;
    screen.show();
    // The screen becomes the store's delegate once it is shown; the report below would not reach
    // it before then.
    QTRY_VERIFY(store().delegate() == &screen);

    // As the storage client reports a block found in its cache: on the uploading thread.
    std::thread worker([] {
        NotificationCenter::defaultCenter().post(
            "WACloudFileUploadProgressNotification",
            {{"path", Paths::documents() + "/51/1001_51_2.wav"}, {"totalBytesWritten", 1000},
             {"totalBytesExpectedToWrite", 4000}});
    });
    worker.join();
    // 1000 of 4000 bytes makes row 1 the one uploading, with progress 1000 / 4000 = 0.25.
    QTRY_COMPARE(screen.uploadingIndex(), 1);
    QCOMPARE(shown(screen, 1, VRDUploadListModel::StatusRole).toInt(), int(VRDUploadProgressCell::Sending));
    QVERIFY(shown(screen, 1, VRDUploadListModel::ProgressVisibleRole).toBool());
    QCOMPARE(shown(screen, 1, VRDUploadListModel::SizeTextRole).toString(),
             VRDHelper::readableFileSize(1000) + "/" + VRDHelper::readableFileSize(4000));
    QTRY_COMPARE(shown(screen, 1, VRDUploadListModel::ProgressRole).toDouble(), 0.25);
    // The sending row grows to 63 px for its bar, while the waiting row 0 stays at 50, and the
    // view's layout follows the new height.
    QCOMPARE(shown(screen, 1, Qt::SizeHintRole).toSize().height(), 63);
    QCOMPARE(shown(screen, 0, Qt::SizeHintRole).toSize().height(), 50);
    QCOMPARE(screen.uploadTableView()->visualRect(screen.uploadModel()->index(1)).height(), 63);

    // Hiding the screen gives up the delegate role and stops its timer.
    screen.hide();
    QVERIFY(store().delegate() == nullptr);
    QVERIFY(!screen.timer()->isActive());
}

// A report changes its own row, not the list: no reset, and the bar goes on from where it
// was drawn rather than from 0.
void tst_UploadScreens::progressUpdatesItsRowOnly()
{
    addRecord("51", "1001_51_1.wav", 100);
    const VRDTaskFileItemPtr item = addRecord("51", "1001_51_2.wav", 100);
    VRDUploadProgressController screen;
    screen.loadViewIfNeeded();
    QSignalSpy resets(screen.uploadModel(), &QAbstractItemModel::modelReset);
    QSignalSpy changes(screen.uploadModel(), &QAbstractItemModel::dataChanged);

    // 25 of 100 bytes, so the bar's target is 0.25.
    item->setProgressBytes(25, 100);
    screen.taskFileItemDidChangeProgress(item);
    QTRY_COMPARE(shown(screen, 1, VRDUploadListModel::ProgressRole).toDouble(), 0.25);
    item->setProgressBytes(50, 100);
    screen.taskFileItemDidChangeProgress(item);
    // Right after the second report the value is still at least 0.25, so the bar moves on from
    // where it was and does not restart at 0 before reaching 0.5.
    QVERIFY(shown(screen, 1, VRDUploadListModel::ProgressRole).toDouble() >= 0.25);
    QTRY_COMPARE(shown(screen, 1, VRDUploadListModel::ProgressRole).toDouble(), 0.5);

    QCOMPARE(resets.size(), 0);
    // Each dataChanged signal starts and ends at row 1, so no other row is repainted.
    for (const QList<QVariant> &change : std::as_const(changes)) {
        QCOMPARE(change.at(0).toModelIndex().row(), 1);
        QCOMPARE(change.at(1).toModelIndex().row(), 1);
    }
    QCOMPARE(shown(screen, 0, VRDUploadListModel::ProgressRole).toDouble(), 0.0);
}

void tst_UploadScreens::givenUpWhileShownKeepsItsRow()
{
    const VRDTaskFileItemPtr item = addRecord("51", "1001_51_1.wav", 100);
    VRDUploadProgressController screen;
    screen.loadViewIfNeeded();
    // The row keeps its copy of the list until the next reload.
    item->setState(VRDTaskFileStateGivenUp);
    screen.taskFileItemDidChangeProgress(item);
    QCOMPARE(rows(screen), 1);
    // The row keeps its place but reads as given up, still showing "0KB/" followed by its size.
    QCOMPARE(shown(screen, 0, VRDUploadListModel::StatusRole).toInt(), int(VRDUploadProgressCell::GivenUp));
    QCOMPARE(shown(screen, 0, VRDUploadListModel::SizeTextRole).toString(), "0KB/" + VRDHelper::readableFileSize(100));
}

// The service has the file; only its move is left (it failed once): the row reads as sent.
void tst_UploadScreens::reportedAwaitingMoveShowsSent()
{
    addRecord("51", "1001_51_1.wav", 100);
    // A reported record shows its full size on both sides, a full bar and the sending status,
    // although nothing here reported any bytes.
    addRecord("51", "1001_51_2.wav", 3000, VRDTaskFileStateReported);
    VRDUploadProgressController screen;
    screen.loadViewIfNeeded();
    QCOMPARE(rows(screen), 2);
    const QString size = VRDHelper::readableFileSize(3000);
    QCOMPARE(shown(screen, 1, VRDUploadListModel::SizeTextRole).toString(), size + "/" + size);
    QVERIFY(shown(screen, 1, VRDUploadListModel::ProgressVisibleRole).toBool());
    QCOMPARE(shown(screen, 1, VRDUploadListModel::ProgressRole).toDouble(), 1.0);
    QCOMPARE(shown(screen, 1, VRDUploadListModel::StatusRole).toInt(), int(VRDUploadProgressCell::Sending));
    QCOMPARE(shown(screen, 0, VRDUploadListModel::SizeTextRole).toString(), "0KB/" + VRDHelper::readableFileSize(100));
}

void tst_UploadScreens::tappingFailedRecordRetriesIt()
{
    addRecord("52", "1001_52_1.wav", 300, VRDTaskFileStateGivenUp);
    VRDUploadProgressController screen;
    // A fixed size gives the list room, so the row's visual rect is valid for the click.
    screen.resize(375, 600);
    screen.show();
    screen.segmentHeaderView()->setSelectedSegmentIndex(1);
    emit screen.segmentHeaderView()->valueChanged(1);
    QTRY_COMPARE(rows(screen), 1);

    QListView *list = screen.uploadTableView();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(screen.uploadModel()->index(0)).center());
    // The click sets the record back to waiting in the table, as a fresh manager reads it.
    QCOMPARE(storedState("1001_52_1.wav"), std::optional<qint32>(VRDTaskFileStateWaiting));
    const VRDTaskFileItemList waiting = store().uploadWaitingItems();
    QCOMPARE(waiting.size(), 1);
    // The back-off of its count still applies.
    QCOMPARE(waiting.constFirst()->count(), 31);
    QVERIFY(waiting.constFirst()->lastDate().isValid());
    // The row leaves the failed segment only after the store has told the screen, hence the QTRY.
    QTRY_COMPARE(rows(screen), 0); // the store told the screen
    QCOMPARE(screen.titleForEmptyDataSet(), QString("没有上传失败的文件"));
}

// The header: white, a one-pixel separator-gray line along its bottom, the selected title
// marked by a one-pixel red stripe just above it; the empty list: background gray, title 18 px.
void tst_UploadScreens::headerAndPlaceholderLook()
{
    addRecord("51", "1001_51_1.wav", 100);
    VRDUploadProgressController screen;
    screen.resize(375, 667);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    SegmentedControl *header = screen.segmentHeaderView();
    // The header is grabbed as an image, and pixels are sampled down the vertical line through the
    // centre of the selected segment.
    const QImage image = header->grab().toImage();
    const QRect selected = header->segmentRect(0);
    auto at = [&](int y) { return image.pixelColor(selected.center().x(), y); };
    QCOMPARE(at(2), QColor(Qt::white));
    QCOMPARE(at(image.height() - 1), VRDCustomColor::vrdTableCellSeparatorGrayColor());
    int redRows = 0; // below the title's text
    // Of the bottom six pixel rows exactly one is red, the second to last; the last is the
    // separator gray.
    for (int y = image.height() - 6; y < image.height(); ++y)
        redRows += at(y) == VRDCustomColor::vrdRedColor();
    QCOMPARE(redRows, 1);
    QCOMPARE(at(image.height() - 2), VRDCustomColor::vrdRedColor());
    QCOMPARE(header->font().pixelSize(), 16);

    screen.segmentHeaderView()->setSelectedSegmentIndex(1);
    emit screen.segmentHeaderView()->valueChanged(1);
    QTRY_COMPARE(rows(screen), 0);
    // The placeholder appears only when the failed segment is empty.
    auto *placeholder = screen.findChild<EmptyListPlaceholder *>();
    QVERIFY(placeholder && placeholder->isVisible());
    QCOMPARE(placeholder->grab().toImage().pixelColor(2, 2), VRDCustomColor::vrdBackgroundGrayColor());
    QLabel *title = nullptr;
    // The loop keeps the last label whose text matches, and stays null if none does.
    for (QLabel *label : placeholder->findChildren<QLabel *>())
        title = label->text() == QString("没有上传失败的文件") ? label : title;
    QVERIFY(title);
    // Polishing applies the style before the pixel size is read.
    title->ensurePolished();
    QCOMPARE(title->font().pixelSize(), 18);
}

void tst_UploadScreens::tipFollowsNetworkAndSwitch_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("allowMobile");
    QTest::addColumn<bool>("tipShown");
    // The status string goes through YSJ_NETWORK_STATUS; the tip shows only in the row named
    // mobile with the switch off.
    QTest::newRow("wifi") << "2" << false << false;
    QTest::newRow("mobile, switch off") << "1" << false << true;
    QTest::newRow("mobile, switch on") << "1" << true << false;
    QTest::newRow("offline") << "0" << false << false;
}

void tst_UploadScreens::tipFollowsNetworkAndSwitch()
{
    QFETCH(QString, status);
    QFETCH(bool, allowMobile);
    QFETCH(bool, tipShown);
    qputenv("YSJ_NETWORK_STATUS", status.toUtf8());
    AppConfig::instance().reload();
    VRDHelper::setUserDefaultsBool(allowMobile, "AllowUploadUseGPRS");
    VRDUploadProgressController screen;
    screen.loadViewIfNeeded();
    QCOMPARE(!screen.tipLabel()->text().isEmpty(), tipShown);
    // The switch is set back off, since user defaults outlive the test.
    VRDHelper::setUserDefaultsBool(false, "AllowUploadUseGPRS");
}

void tst_UploadScreens::speedMeter_data()
{
    QTest::addColumn<bool>("listed");
    QTest::addColumn<quint32>("first");
    QTest::addColumn<quint32>("second");
    QTest::addColumn<int>("msecs");
    QTest::addColumn<QString>("shown");
    // 7048 - 5000 = 2048 bytes in 1000 ms, that is 2 KiB per second, shown as "2.00K/s".
    QTest::newRow("2 KiB in 1 s") << true << 5000u << 7048u << 1000 << "2.00K/s";
    // 512 bytes in 500 ms is also 1024 bytes per second, so "1.00K/s".
    QTest::newRow("half a second") << true << 0u << 512u << 500 << "1.00K/s";
    // The counter goes from 0xFFFFFC00 past the 32-bit wrap to 0x400: 1024 bytes before the wrap
    // and 1024 after, 2048 in 1 s, "2.00K/s".
    QTest::newRow("across the 32-bit wrap") << true << 0xFFFFFC00u << 0x400u << 1000 << "2.00K/s";
    // With no record listed, the label keeps its idle text "0.00K/S", with a capital S, whatever
    // the counters do.
    QTest::newRow("nothing listed") << false << 0u << 4096u << 1000 << "0.00K/S";
}

void tst_UploadScreens::speedMeter()
{
    QFETCH(bool, listed);
    QFETCH(quint32, first);
    QFETCH(quint32, second);
    QFETCH(int, msecs);
    QFETCH(QString, shown);
    if (listed)
        addRecord("51", "1001_51_1.wav", 10);
    VRDUploadProgressController screen;
    screen.loadViewIfNeeded();
    const QDateTime t0 = QDateTime::currentDateTimeUtc();
    screen.checkNetworkflow(first, t0);
    QCOMPARE(screen.footerLabelNetSpeed()->text(), QString("0.00K/S")); // the first tick only remembers
    // The unreadable tick keeps the baseline; the next tick has the same time, so its rate is
    // measured from t0, and a reset baseline would leave an interval of zero.
    screen.checkNetworkflow(std::nullopt, t0.addMSecs(msecs)); // unreadable: unchanged
    QCOMPARE(screen.footerLabelNetSpeed()->text(), QString("0.00K/S"));
    screen.checkNetworkflow(second, t0.addMSecs(msecs));
    QCOMPARE(screen.footerLabelNetSpeed()->text(), shown);
}

void tst_UploadScreens::sentBytesFromProcNetDev()
{
    // Text in the format of /proc/net/dev, where the ninth number after an interface name is its
    // transmitted bytes.
    const QByteArray text =
        "Inter-|   Receive                                                |  Transmit\n"
        " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets errs drop fifo colls carrier compressed\n"
        "    lo:  900000     10    0    0    0     0          0         0   900000      10    0    0    0     0       0          0\n"
        "  eth0: 1000 5 0 0 0 0 0 0 4294967396 7 0 0 0 0 0 0\n"
        "  eth1: 1000 5 0 0 0 0 0 0 50 7 0 0 0 0 0 0\n"
        " wlan0: 1000 5 0 0 0 0 0 0 7000 7 0 0 0 0 0 0\n";
    // eth1 is down; eth0's counter is taken as 32 bits (100).
    const auto sum = NetworkCounters::sentBytesFromProcNetDev(
        text, [](const QString &name) { return name != QLatin1String("eth1"); });
    QCOMPARE(sum, std::optional<quint32>(7100));
    // Reads the real interfaces of the machine running the test, so only that a value exists is
    // checked.
    QVERIFY(NetworkCounters::sentBytes().has_value()); // this machine's interfaces read
}

void tst_UploadScreens::uploadedGroupedByTask()
{
    // Task 61 gets a saved title for its header; task 62 has none, and its header falls back to
    // "未知任务".
    QVERIFY(VRDObject::taskDetailSave(R"({"hasError":false,"taskInfo":{"id":61,"title":"朗读任务"}})", "61"));
    const VRDTaskFileItemPtr a1 = addRecord("61", "1001_61_1.wav", 1500, VRDTaskFileStateDone);
    addRecord("62", "1001_62_1.wav", 700, VRDTaskFileStateDone);
    addRecord("61", "1001_61_2.wav", 800, VRDTaskFileStateDone);
    // A waiting record and another user's finished record are both left out, so three items are
    // listed.
    addRecord("61", "1001_61_3.wav", 800); // still waiting
    addRecord("61", "2002_61_1.wav", 800, VRDTaskFileStateDone, "2002");

    VRDHasUploadedController screen;
    screen.loadViewIfNeeded();
    QVERIFY(listed(screen));
    QCOMPARE(screen.uploadedItems().size(), 3);
    const auto groups = screen.uploadedFileDict();
    // Task ids come out in ascending order, which is also the order of the sections.
    QCOMPARE(groups.keys(), QStringList({"61", "62"}));
    QCOMPARE(groups.value("61").size(), 2);
    QVERIFY(screen.rightBarButtonItem()->isEnabled());

    QCOMPARE(shownRows(screen), QStringList({"# 朗读任务(2条)", "1001_61_1.wav", "1001_61_2.wav",
                                             "# 未知任务(1条)", "1001_62_1.wav"}));
    const VRDHasUploadedModel *model = screen.uploadedModel();
    // Header rows are 48 px high and file rows 59.
    QCOMPARE(model->index(0).data(Qt::SizeHintRole).toSize().height(), 48);
    const QModelIndex file = model->index(1);
    QCOMPARE(file.data(Qt::SizeHintRole).toSize().height(), 59);
    QCOMPARE(file.data(VRDHasUploadedModel::SizeTextRole).toString(), VRDHelper::readableFileSize(1500));
    QCOMPARE(file.data(VRDHasUploadedModel::DateTextRole).toString(),
             DateFormatterHelper::uploadedDateFormatter().stringFromDate(a1->lastDate()));
    // Row 4 is the file under the second header, in section 1; itemAt gives no item for a header
    // row such as row 3.
    QCOMPARE(model->sectionOfRow(4), 1);
    QCOMPARE(model->itemAt(1)->fileName(), a1->fileName());
    QVERIFY(!model->itemAt(3));
}

void tst_UploadScreens::deletingSectionKeepsOtherTask()
{
    const VRDTaskFileItemPtr a = addRecord("61", "1001_61_1.wav", 100, VRDTaskFileStateDone);
    const VRDTaskFileItemPtr b = addRecord("62", "1001_62_1.wav", 100, VRDTaskFileStateDone);
    VRDHasUploadedController screen;
    screen.loadViewIfNeeded();
    screen.resize(375, 667);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    QVERIFY(listed(screen));

    // A tap beside the button does nothing; "取消" keeps everything.
    const QRect header = screen.tableView()->visualRect(screen.uploadedModel()->index(0));
    // A click 60 px left of the header's centre misses the delete button and brings up no alert.
    QTest::mouseClick(screen.tableView()->viewport(), Qt::LeftButton, {}, header.center() - QPoint(60, 0));
    QVERIFY(AlertView::visibleAlerts().isEmpty());
    QVERIFY(tapDeleteButton(screen, 0));
    AlertView *alert = AlertView::visibleAlerts().constFirst();
    QCOMPARE(alert->message(), QString("确定要删除此任务所有已上传文件吗？"));
    // The tag is 8000 plus the section's index, which deletingOneOfThreeSections checks for each
    // section.
    QCOMPARE(alert->tag(), 8000);
    alert->pressButton(0);
    // Button 0 cancels, so both tasks still have their items.
    QCOMPARE(screen.uploadedItems().size(), 2);

    // Space on the second header asks about its task; on a file it does nothing.
    QListView *view = screen.tableView();
    // Row 1 is the file under the first header; row 2 is the second header, so its alert carries
    // tag 8001.
    view->setCurrentIndex(screen.uploadedModel()->index(1));
    QTest::keyClick(view, Qt::Key_Space);
    QVERIFY(AlertView::visibleAlerts().isEmpty());
    view->setCurrentIndex(screen.uploadedModel()->index(2));
    QTest::keyClick(view, Qt::Key_Space);
    QCOMPARE(AlertView::visibleAlerts().size(), 1);
    QCOMPARE(AlertView::visibleAlerts().constFirst()->tag(), 8001);
    AlertView::visibleAlerts().constFirst()->pressButton(0);

    QVERIFY(tapDeleteButton(screen, 0));
    // Button 1 confirms, so task 61's file and record go while task 62 keeps both.
    AlertView::visibleAlerts().constFirst()->pressButton(1);
    QVERIFY(listed(screen));
    QVERIFY(!QFile::exists(a->fullPath()));
    QVERIFY(QFile::exists(b->fullPath()));
    QCOMPARE(screen.uploadedFileDict().keys(), QStringList({"62"}));
    const VRDTaskFileItemList left = store().userHasUploadTaskFileItems();
    QCOMPARE(left.size(), 1);
    QCOMPARE(left.constFirst()->fileName(), QString("1001_62_1.wav"));
}

void tst_UploadScreens::deletingOneOfThreeSections_data()
{
    QTest::addColumn<int>("section");
    for (int section : {0, 1, 2})
        QTest::addRow("section %d", section) << section;
}

// The tapped header's task loses exactly its files, on disk and in the store; the list shows
// the other two tasks, and their buttons still delete their own task.
void tst_UploadScreens::deletingOneOfThreeSections()
{
    QFETCH(int, section);
    const QStringList tasks{"71", "72", "73"};
    QMap<QString, VRDTaskFileItemList> files;
    // The task at index i gets i + 1 files (71 one, 72 two, 73 three), added file number first so
    // the tasks interleave; that makes 6 files and 3 headers, 9 rows.
    for (int n = 1; n <= 3; ++n)
        for (const QString &task : tasks)
            if (n <= 1 + tasks.indexOf(task))
                files[task] << addRecord(task, QString("1001_%1_%2.wav").arg(task).arg(n), 10, VRDTaskFileStateDone);
    VRDHasUploadedController screen;
    screen.resize(375, 200); // the last header lies below the fold
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    QVERIFY(listed(screen));
    QCOMPARE(screen.uploadedModel()->rowCount(), 3 + 6);

    QVERIFY(tapDeleteButton(screen, section));
    AlertView *alert = AlertView::visibleAlerts().constFirst();
    QCOMPARE(alert->tag(), 8000 + section);
    alert->pressButton(1);
    QVERIFY(listed(screen));

    QStringList expected, stored;
    for (const QString &task : tasks) {
        for (const VRDTaskFileItemPtr &item : files.value(task))
            QCOMPARE(QFile::exists(item->fullPath()), task != tasks.at(section));
        if (task == tasks.at(section))
            continue;
        // No task has a saved title here, so every header reads "未知任务" with its file count.
        expected << QString("# 未知任务(%1条)").arg(files.value(task).size());
        for (const VRDTaskFileItemPtr &item : files.value(task))
            expected << item->fileName();
    }
    QCOMPARE(shownRows(screen), expected);
    for (const VRDTaskFileItemPtr &item : store().userHasUploadTaskFileItems())
        stored << item->fileName();
    stored.sort();
    // The remaining names in expected are already in sorted order, since both tasks and file
    // numbers ascend, so it compares directly with the sorted stored names.
    QCOMPARE(stored, expected.filter(".wav"));

    // The last header now stands for the last task left.
    QVERIFY(tapDeleteButton(screen, 1));
    AlertView::visibleAlerts().constFirst()->pressButton(1);
    QVERIFY(listed(screen));
    QCOMPARE(screen.uploadedModel()->sectionCount(), 1);
    // With two sections left, tapping section 1 deletes the later task: tasks 72 and 73 leave 72,
    // and any other pair leaves 71.
    QCOMPARE(screen.uploadedFileDict().firstKey(), section == 0 ? QString("72") : QString("71"));
}

void tst_UploadScreens::deletingAllEmptiesList()
{
    addRecord("61", "1001_61_1.wav", 100, VRDTaskFileStateDone);
    const VRDTaskFileItemPtr gone = addRecord("62", "1001_62_1.wav", 100, VRDTaskFileStateDone);
    // Removing the file first shows that deletion needs no file on disk to drop the record.
    QFile::remove(gone->fullPath()); // a file already gone still loses its record
    VRDHasUploadedController screen;
    screen.loadViewIfNeeded();
    QVERIFY(listed(screen));
    // The right bar button is clicked as the tool button it is.
    static_cast<QToolButton *>(screen.rightBarButtonItem())->click();
    AlertView *alert = AlertView::visibleAlerts().constFirst();
    QCOMPARE(alert->title(), QString("温馨提示"));
    QCOMPARE(alert->message(), QString("确定要删除所有已上传文件吗？"));
    // Deleting everything asks with tag 7890, apart from the per-section tags that start at 8000.
    QCOMPARE(alert->tag(), 7890);
    alert->pressButton(1);
    QVERIFY(listed(screen));
    QVERIFY(store().userHasUploadTaskFileItems().isEmpty());
    QCOMPARE(screen.uploadedModel()->rowCount(), 0);
    auto *placeholder = screen.tableView()->findChild<EmptyListPlaceholder *>();
    // After deleting everything the placeholder shows, the button is disabled, and the empty title
    // differs from the failed segment's.
    QVERIFY(placeholder && !placeholder->isHidden());
    QVERIFY(!screen.rightBarButtonItem()->isEnabled());
    QCOMPARE(screen.titleForEmptyDataSet(), QString("未发现已上传文件"));
}

// The settings' clear removes the uploaded files and leaves their records: the list then shows
// nothing, and its records stay until the list's own deletion (of their task, or of all) takes
// them with the files shown. A file still waiting is never touched.
void tst_UploadScreens::uploadedListShowsWhatIsOnTheDisk()
{
    addRecord("65", "1001_65_1.wav", 100, VRDTaskFileStateDone);
    addRecord("66", "1001_66_1.wav", 100, VRDTaskFileStateDone);
    const VRDTaskFileItemPtr waiting = addRecord("65", "1001_65_2.wav", 100);
    // The settings clear runs before the screen opens, so the screen's first read already finds no
    // files.
    QVERIFY(VRDBusinessHelper::clearUploadedFiles());

    VRDHasUploadedController screen;
    screen.resize(375, 667);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    QVERIFY(listed(screen));
    // Both finished records survive in the store, yet no row is shown, because their files are
    // gone.
    QCOMPARE(screen.uploadedModel()->rowCount(), 0);
    QVERIFY(!screen.tableView()->findChild<EmptyListPlaceholder *>()->isHidden());
    QVERIFY(!screen.rightBarButtonItem()->isEnabled());
    QCOMPARE(store().userHasUploadTaskFileItems().size(), 2);

    // A record added after the clear shows only after reloadView.
    const VRDTaskFileItemPtr later = addRecord("65", "1001_65_3.wav", 100, VRDTaskFileStateDone);
    screen.reloadView();
    QVERIFY(listed(screen));
    QCOMPARE(shownRows(screen), QStringList({"# 未知任务(1条)", "1001_65_3.wav"}));
    QVERIFY(tapDeleteButton(screen, 0));
    AlertView::visibleAlerts().constFirst()->pressButton(1);
    QVERIFY(listed(screen));
    QVERIFY(!QFile::exists(later->fullPath()));
    QStringList left;
    for (const VRDTaskFileItemPtr &item : store().userHasUploadTaskFileItems())
        left << item->fileName();
    QCOMPARE(left, QStringList{"1001_66_1.wav"}); // the task deleted takes its records without files too
    // The waiting record's file and record are untouched by both the clear and the deletion.
    QVERIFY(QFile::exists(waiting->fullPath()));
    QCOMPARE(store().uploadWaitingItems().size(), 1);
}

// A long title gives way to its count; file names of one task share their start, so a cut
// name keeps its end, where the rows differ.
void tst_UploadScreens::uploadedRowsShowWhatTellsThemApart()
{
    const QString title = "普通话朗读采集任务（第三批）：请在安静的环境下逐句朗读屏幕上的文字";
    QVERIFY(VRDObject::taskDetailSave(
        QString(R"({"hasError":false,"taskInfo":{"id":61,"title":"%1"}})").arg(title), "61"));
    // The names share this long prefix and differ only in their S numbers.
    const QString prefix = "1001_61_SN2026121300017_daily_words_batch_";
    QStringList names;
    for (const char *number : {"S0001", "S0002", "S0010"}) {
        names << prefix + number + "_0123456789.hnd.enc";
        addRecord("61", names.constLast(), 100, VRDTaskFileStateDone);
    }
    VRDHasUploadedController screen;
    screen.resize(375, 667);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    // The rows are loaded in the background, so the test waits for the header plus three files.
    QTRY_COMPARE(screen.uploadedModel()->rowCount(), 4);
    QListView *view = screen.tableView();
    // Builds the style option the view would paint with and asks the cell for the text it would
    // draw in that rect.
    auto shownText = [view](int row) {
        QStyleOptionViewItem option;
        option.initFrom(view->viewport());
        option.font = view->font();
        const QModelIndex index = view->model()->index(row, 0);
        option.rect = view->visualRect(index);
        return VRDHasUploadedCell::shownText(option, index);
    };

    const QString header = shownText(0);
    // The title is cut with an ellipsis while its "(3条)" count stays whole, and the text still
    // starts with the title's first four characters.
    QVERIFY2(header.endsWith("…(3条)"), qPrintable(header));
    QVERIFY(header.startsWith(title.left(4)));
    QSet<QString> files;
    for (int row = 1; row <= 3; ++row) {
        const QString name = shownText(row);
        QVERIFY2(name.size() < names.at(row - 1).size(), qPrintable(name)); // the row is too narrow for it
        // Each shown name ends with the part after the shared prefix, so the three rows stay
        // distinct.
        QVERIFY2(name.endsWith(names.at(row - 1).mid(prefix.size())), qPrintable(name));
        files << name;
    }
    QCOMPARE(files.size(), 3);
}

// The store is read on a thread of its own: with the store held by another writer the screen
// comes up at once, empty, without claiming that nothing was uploaded, and the rows follow.
void tst_UploadScreens::uploadedReadOffGuiThread()
{
    addRecord("91", "1001_91_1.wav", 100, VRDTaskFileStateDone);
    addRecord("92", "1001_92_1.wav", 100, VRDTaskFileStateDone);
    // The lock is taken before the screen exists, so the screen's first read must wait on the
    // store.
    StoreLock lock;
    VRDHasUploadedController screen;
    QElapsedTimer shown;
    shown.start();
    screen.loadViewIfNeeded();
    // Building the screen returns in under 2 s while the lock is held, so the read does not run on
    // this thread.
    QVERIFY2(shown.elapsed() < 2000, "the screen waited for the store"); // the store waits 5 s for a lock
    QVERIFY(screen.isReloading());
    QCOMPARE(screen.uploadedModel()->rowCount(), 0);
    // The placeholder stays hidden while reading, so an empty list is not shown as "nothing
    // uploaded".
    QVERIFY(screen.tableView()->findChild<EmptyListPlaceholder *>()->isHidden());
    QVERIFY(!screen.rightBarButtonItem()->isEnabled());

    // After the release the background read finishes and both tasks show.
    lock.release();
    QVERIFY(listed(screen));
    QCOMPARE(shownRows(screen), QStringList({"# 未知任务(1条)", "1001_91_1.wav", "# 未知任务(1条)", "1001_92_1.wav"}));
    QVERIFY(screen.rightBarButtonItem()->isEnabled());
}

// A screen closed while its read or its deletion waits for the store: the deletion still
// happens, and nothing reaches the screen that has gone.
void tst_UploadScreens::uploadedScreenGoneDuringWork_data()
{
    QTest::addColumn<bool>("deleting");
    QTest::newRow("read") << false;
    QTest::newRow("delete all") << true;
}
void tst_UploadScreens::uploadedScreenGoneDuringWork()
{
    QFETCH(bool, deleting);
    const VRDTaskFileItemPtr a = addRecord("91", "1001_91_1.wav", 100, VRDTaskFileStateDone);
    auto *screen = new VRDHasUploadedController;
    screen->loadViewIfNeeded();
    QVERIFY(listed(*screen));
    // The lock is held from here until the reset after the screen is deleted.
    std::optional<StoreLock> lock(std::in_place);
    if (deleting)
        screen->clearUploadedFiles();
    else
        screen->reloadView();
    // The screen goes while its work still waits on the lock; the test passes only if that work
    // does not reach the deleted screen.
    delete screen;
    // Releasing the lock lets the pending read or deletion finish.
    lock.reset();

    // The work of the screen that went is done before a later screen's read.
    VRDHasUploadedController later;
    later.loadViewIfNeeded();
    QVERIFY(listed(later));
    // A later screen reads after the earlier work, so a deletion shows as no items and no file,
    // and a read leaves one of each.
    QCOMPARE(later.uploadedItems().size(), deleting ? 0 : 1);
    QCOMPARE(QFile::exists(a->fullPath()), !deleting);
}

// QTEST_MAIN supplies main, creating the application object these widget tests need.
QTEST_MAIN(tst_UploadScreens)
#include "tst_uploadscreens.moc"
