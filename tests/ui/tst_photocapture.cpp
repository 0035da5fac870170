#include "ActionSheet.h"
#include "DateFormatterHelper.h"
#include "KeyWindow.h"
#include "KeyboardFocus.h"
#include "MediaPicker.h"
#include "MovBuilder.h"
#include "NavigationController.h"
#include "PagingView.h"
#include "Paths.h"
#include "PlatformTexts.h"
#include "ProgressHUD.h"
#include "Storyboard.h"
#include "TestSupport.h"
#include "UserHome.h"
#include "VRDImageBrowserController.h"
#include "VRDAsset.h"
#include "VRDFileLogger.h"
#include "VRDImaqCollectionCell.h"
#include "VRDImaqCollectionFooterView.h"
#include "VRDLog.h"
#include "VRDTaskFileManager.h"
#include "VRDTaskImaqController.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QCameraDevice>
#include <QMediaDevices>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

namespace {

const QString kUser = QStringLiteral("1001");

QString taskFolder(const QString &taskId)
{
    return Paths::documents() + "/" + taskId;
}

using TestSupport::readFile;

VRDTaskFileItemList storedItems(const QString &taskId)
{
    VRDTaskFileManager reread; // reads the table afresh
    VRDTaskFileItemList items;
    for (const VRDTaskFileItemPtr &item : reread.uploadWaitingItems()) {
        if (item->taskId() == taskId)
            items.append(item);
    }
    return items;
}

AlertView *lastAlert()
{
    const QList<AlertView *> alerts = AlertView::visibleAlerts();
    return alerts.isEmpty() ? nullptr : alerts.last();
}

// Answers the next library pick with these files.
void pickerAnswers(const QStringList &fixtures)
{
    QStringList paths;
    for (const QString &name : fixtures)
        paths << TestSupport::fixture("photo/" + name);
    MediaPicker::setPicker([paths](QWidget *, MediaPicker::Filter) { return paths; });
}

// What the worker meets in the library picker.
struct PickerSeen
{
    QSize size;
    QString folder;
    QStringList nameFilters;
    QString typedName; // in the name field when it opens
    QString size0, kind0, folderKind; // the listing: the file, and a folder beside it
    QString date0, sizeBig; // the file's date, and the size of a file of some KB beside it
    QString filterShown; // the file-type box as it reads
    QString title;
    QStringList labels;
};

// Answers the library picker when it opens, as the worker does: looks at it, types the name of a
// file of its folder into the focused field and presses Return.
void answerPicker(QTimer *poll, const QString &fileName, const QString &folderName, PickerSeen *seen,
                  const QString &bigName = QString())
{
    QElapsedTimer waited;
    waited.start();
    QObject::connect(poll, &QTimer::timeout, poll, [=] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (dialog && !dialog->isActiveWindow() && waited.elapsed() > 30000)
            dialog->reject(); // never came forward: the test fails on what it did not see
        if (!dialog || !dialog->isActiveWindow())
            return;
        poll->stop();
        auto *list = dialog->findChild<QTreeView *>();
        const auto row = [list](const QString &name) {
            const QAbstractItemModel *model = list->model();
            for (int r = 0; r < model->rowCount(list->rootIndex()); ++r) {
                const QModelIndex index = model->index(r, 0, list->rootIndex());
                if (index.data().toString() == name)
                    return index;
            }
            return QModelIndex();
        };
        // The folder is read in the background.
        if (!QTest::qWaitFor([&] { return row(fileName).isValid() && row(folderName).isValid(); }, 30000))
            qWarning("the picker never listed %s", qPrintable(fileName)); // the checks below fail
        seen->size = dialog->frameGeometry().size();
        seen->folder = dialog->directory().absolutePath();
        seen->nameFilters = dialog->nameFilters();
        seen->typedName = dialog->findChild<QLineEdit *>() ? dialog->findChild<QLineEdit *>()->text() : "?";
        seen->size0 = row(fileName).siblingAtColumn(1).data().toString();
        seen->kind0 = row(fileName).siblingAtColumn(2).data().toString();
        seen->folderKind = row(folderName).siblingAtColumn(2).data().toString();
        // Only a date the worker sees without scrolling sideways counts.
        const bool dateInView = !list->header()->isSectionHidden(3)
                                && list->header()->sectionViewportPosition(3) + list->header()->sectionSize(3)
                                       <= list->viewport()->width();
        seen->date0 = dateInView ? row(fileName).siblingAtColumn(3).data().toString() : QString();
        seen->sizeBig = row(bigName).siblingAtColumn(1).data().toString();
        if (auto *types = dialog->findChild<QComboBox *>("fileTypeCombo"))
            seen->filterShown = types->currentText();
        seen->title = dialog->windowTitle();
        for (QLabel *label : dialog->findChildren<QLabel *>())
            if (label->isVisible())
                seen->labels << label->text();
        for (int c = 0; c < list->header()->count(); ++c)
            if (!list->header()->isSectionHidden(c))
                seen->labels << list->model()->headerData(c, Qt::Horizontal).toString();
        QTest::keyClicks(QApplication::focusWidget(), fileName);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        if (!QTest::qWaitFor([dialog] { return !dialog->isVisible(); }, 5000))
            dialog->reject();
    });
    poll->start(20);
}

// The part of the widget drawn in the photo's colour (the red or the blue fixture), as the
// worker sees it.
QRect drawnArea(QWidget *widget, bool red)
{
    const QImage shot = widget->grab().toImage();
    QRect area;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            const int own = red ? c.red() : c.blue();
            const int other = red ? c.blue() : c.red();
            if (own > 160 && c.green() < 100 && other < 100)
                area |= QRect(x, y, 1, 1);
        }
    }
    return area;
}

// Answers the real library picker once it is in front, as the worker does: the file's full
// path typed into the name field, then Return. The dialog's window stays the active one as it
// closes, as when the window system has not yet given the focus back.
void answerPickerWithPath(QTimer *poll, const QString &path, QWidget *activeAfter)
{
    QObject::connect(poll, &QTimer::timeout, poll, [=] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isActiveWindow())
            return;
        poll->stop();
        QTest::keyClicks(QApplication::focusWidget(), path);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        if (!QTest::qWaitFor([dialog] { return !dialog->isVisible(); }, 5000))
            dialog->reject();
        activeAfter->show();
        activeAfter->activateWindow();
        if (!QTest::qWaitForWindowActive(activeAfter))
            qWarning("the other window never came forward"); // the checks below may not hold
    });
    poll->start(20);
}

} // namespace

class TestPhotoCapture : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<NavigationController> m_nav;

    VRDTaskImaqController *open(const QString &taskId, const QJsonObject &configuration,
                                const QJsonObject &answers = {{"gender", "女"}})
    {
        registerTaskImaqScreens();
        auto *screen = qobject_cast<VRDTaskImaqController *>(
            Storyboard::instantiate("VRDTaskImaqController", "VRDTaskImaqController"));
        screen->setConfiguration(configuration);
        screen->setUserInfoDict(answers);
        screen->setTid(taskId);
        screen->setSeriesNumber("S01");
        screen->setTitle("拍照");
        m_nav->pushViewController(screen, false);
        screen->loadViewIfNeeded();
        return screen;
    }

    // The add item, then "相册" on the sheet; waits until the pick is in the group.
    static void pickFromLibrary(VRDTaskImaqController *screen, qsizetype expectedCount)
    {
        screen->didSelectItemAtIndex(int(screen->assetPathArr().size()));
        if (screen->taskType() != VRDTaskImaqController::Videos) {
            auto *sheet = qobject_cast<ActionSheet *>(lastAlert());
            QVERIFY(sheet);
            QCOMPARE(sheet->buttonTitleAtIndex(sheet->destructiveButtonIndex()), QString("相册"));
            sheet->pressButton(sheet->destructiveButtonIndex());
        }
        QTRY_COMPARE(screen->assetPathArr().size(), expectedCount);
        QTRY_VERIFY(!ProgressHUD::current());
    }

    // Picks the files on a new photo screen and opens the first by keys: the browser it shows,
    // null when that failed.
    VRDImageBrowserController *browsePicked(const QString &taskId, const QStringList &files)
    {
        auto *screen = open(taskId, {{"minImageNum", 1}, {"maxImageNum", 3}});
        pickerAnswers(files);
        pickFromLibrary(screen, files.size());
        m_nav->activateWindow();
        if (QTest::currentTestFailed() || !QTest::qWaitForWindowActive(m_nav.get()))
            return nullptr;
        screen->cells().at(0)->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        return qobject_cast<VRDImageBrowserController *>(m_nav->topViewController());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(PlatformTexts::install()); // as the application starts
        m_home = std::make_unique<TestHome>();
        m_nav = std::make_unique<NavigationController>(new ViewController);
        m_nav->resize(375, 667);
        KeyWindow::set(m_nav.get());
        m_nav->show();
    }

    void cleanupTestCase()
    {
        MediaPicker::setPicker({});
        m_nav.reset();
    }

    void cleanup()
    {
        while (!AlertView::visibleAlerts().isEmpty())
            AlertView::visibleAlerts().first()->pressButton(0);
        m_nav->popToRootViewController(false);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void groupNumber_data()
    {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("group");
        QTest::newRow("empty folder") << QStringList{} << "G0001";
        QTest::newRow("two groups used") << QStringList{"1001_t-grp_S01_G0001_0001_1.jpg", "1001_t-grp_S01_G0002_0001_2.jpg.uploaded"}
                                         << "G0003";
        QTest::newRow("deleted group used again") << QStringList{"1001_t-grp_S01_G0002_0001_2.jpg"} << "G0001";
        QTest::newRow("other serial and user") << QStringList{"1001_t-grp_S02_G0001_0001_1.jpg", "9_t-grp_S01_G0001_0001_1.jpg"}
                                               << "G0001";
    }

    void groupNumber()
    {
        QFETCH(QStringList, existing);
        QFETCH(QString, group);
        TestLogin login(kUser);
        QDir(taskFolder("t-grp")).removeRecursively();
        QDir().mkpath(taskFolder("t-grp"));
        for (const QString &name : existing) {
            QFile f(taskFolder("t-grp") + "/" + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        auto *screen = open("t-grp", {{"minImageNum", 1}, {"maxImageNum", "3"}});
        QCOMPARE(screen->groupId(), group);
        QCOMPARE(screen->filePrefix(), "1001_t-grp_S01_" + group);
        QTRY_COMPARE(screen->footerView()->groupIdLabel()->text(), group); // the footer's own text
        QCOMPARE(screen->taskType(), uint(VRDTaskImaqController::Photos)); // no "taskType": photos
    }

    // A photo that cannot be saved leaves no file behind to hold its group number.
    void failedCameraSaveLeavesNothing()
    {
        TestLogin login(kUser);
        QDir(taskFolder("t-cam")).removeRecursively();
        auto *screen = open("t-cam", {{"minImageNum", 1}, {"maxImageNum", 3}});
        QCOMPARE(screen->groupId(), QString("G0001"));
        screen->imagePickerController(nullptr, QImage()); // the encoder fails
        QVERIFY(screen->assetPathArr().isEmpty());
        QCOMPARE(QDir(taskFolder("t-cam")).entryList(QDir::Files | QDir::Hidden), QStringList());
        m_nav->popToRootViewController(false);
        QCOMPARE(open("t-cam", {{"minImageNum", 1}, {"maxImageNum", 3}})->groupId(), QString("G0001"));
    }

    void photoGroupQueuedWithData()
    {
        TestLogin login(kUser);
        const QJsonObject configuration{{"minImageNum", 2}, {"maxImageNum", 3}, {"gender", "男"}, {"keep", "c"}};
        auto *screen = open("t-img", configuration, {{"gender", "女"}, {"keep", QJsonValue::Null}, {"age", "30"}});
        QCOMPARE(screen->title(), QString("拍照"));
        QCOMPARE(screen->numberOfItems(), 1); // the add item
        QCOMPARE(screen->footerView()->descLabel()->text(), QString("每组拍摄图片不少于2张，最多不超过3张"));

        pickerAnswers({"red.jpg"});
        pickFromLibrary(screen, 1);
        QVERIFY(screen->uploadBtn()->isHidden());
        pickerAnswers({"blue.jpg"});
        pickFromLibrary(screen, 2);
        QVERIFY(!screen->uploadBtn()->isHidden());
        QCOMPARE(screen->numberOfItems(), 3);

        // One place left: a second selected file is refused.
        pickerAnswers({"red.jpg", "blue.jpg"});
        pickFromLibrary(screen, 3);
        QVERIFY(lastAlert());
        QCOMPARE(lastAlert()->title(), QString("注意"));
        QCOMPARE(lastAlert()->message(), QString("请不要选择超过1张图片"));
        lastAlert()->pressButton(0);
        QCOMPARE(screen->numberOfItems(), 3); // no add item at the maximum
        QTRY_COMPARE(screen->footerView()->taskStatusLabel()->text(), QString("共1组 共3项"));

        const QStringList paths = screen->assetPathArr();
        const QStringList sources{"red.jpg", "blue.jpg", "red.jpg"};
        for (int i = 0; i < 3; ++i) {
            const QRegularExpression rule(QString("^~/Documents/t-img/1001_t-img_S01_G0001_%1_\\d+\\.jpg$")
                                              .arg(i + 1, 4, 10, QChar('0')));
            QVERIFY2(rule.match(paths.at(i)).hasMatch(), qPrintable(paths.at(i)));
            QCOMPARE(readFile(Paths::expandTilde(paths.at(i))), readFile(TestSupport::fixture("photo/" + sources.at(i))));
        }

        screen->uploadAllImage();
        QVERIFY(!screen->backItem()->isEnabled());
        QCOMPARE(ProgressHUD::current()->status(), QString("我们会安静的上传选中文件，进度可以在更多－上传进度界面查看"));
        QCOMPARE(ProgressHUD::current()->maskType(), ProgressHUD::MaskBlack);
        QTest::qWait(1500);
        QCOMPARE(m_nav->viewControllers().size(), 2); // still open before 2 seconds
        QTRY_COMPARE(m_nav->viewControllers().size(), 1);
        QVERIFY(!ProgressHUD::current());

        const VRDTaskFileItemList items = storedItems("t-img");
        QCOMPARE(items.size(), 3);
        const QJsonObject data{{"minImageNum", 2}, {"maxImageNum", 3}, {"gender", "女"}, {"age", "30"}};
        for (const VRDTaskFileItemPtr &item : items) {
            QVERIFY(paths.contains(item->filePath()));
            QCOMPARE(item->fileName(), item->filePath().section('/', -1));
            QCOMPARE(item->finishPath(), item->filePath() + ".uploaded");
            QCOMPARE(item->userId(), kUser);
            QCOMPARE(item->dataJson(), data);
            QVERIFY(QFile::exists(Paths::expandTilde(item->filePath()))); // the store's now
        }
    }

    // The library picker takes the phone window's place, opens on the worker's pictures or videos
    // (the home folder when there is none), lists only those, and speaks Chinese.
    void libraryPickerAsTheWorkerMeetsIt_data()
    {
        QTest::addColumn<int>("taskType");
        QTest::addColumn<QString>("media"); // the worker's folder of them, "" for none
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("kind");
        QTest::newRow("photos") << 1 << "Pictures" << "blue.jpg" << "JPEG 图像";
        QTest::newRow("videos") << 2 << "Videos" << "clip.mov" << "QuickTime 视频";
        QTest::newRow("photos, no pictures folder") << 1 << "" << "red.jpg" << "JPEG 图像";
    }
    void libraryPickerAsTheWorkerMeetsIt()
    {
        QFETCH(int, taskType);
        QFETCH(QString, media);
        QFETCH(QString, fixture);
        QFETCH(QString, kind);
        TestLogin login(kUser);
        UserHome home;
        auto restore = qScopeGuard([] { MediaPicker::setPicker({}); });
        const QString folder = media.isEmpty() ? home.path() : home.path() + "/" + media;
        QVERIFY(QDir().mkpath(folder + "/旅行"));
        QVERIFY(QFile::copy(TestSupport::fixture("photo/" + fixture), folder + "/" + fixture));
        QVERIFY(QFile::copy(TestSupport::fixture("photo/red.jpg"), folder + "/notes.txt")); // not a picture by name
        const QString bigName = "big." + QFileInfo(fixture).suffix();
        {
            QFile big(folder + "/" + bigName);
            QVERIFY(big.open(QIODevice::WriteOnly));
            QCOMPARE(big.write(QByteArray(1500, 'x')), qint64(1500));
        }

        MediaPicker::setPicker({}); // the dialog itself
        auto *screen = open("t-pick", {{"minImageNum", 1}, {"maxImageNum", 3}, {"taskType", taskType}});
        m_nav->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_nav.get()));
        PickerSeen seen;
        QTimer poll;
        answerPicker(&poll, fixture, "旅行", &seen, bigName);
        screen->didSelectItemAtIndex(0);
        if (taskType == 1) {
            auto *sheet = qobject_cast<ActionSheet *>(lastAlert());
            QVERIFY(sheet);
            sheet->pressButton(sheet->destructiveButtonIndex()); // "相册"
        }
        QTRY_COMPARE_WITH_TIMEOUT(screen->assetPathArr().size(), 1, 30000);
        QTRY_VERIFY(!ProgressHUD::current());

        QVERIFY2(seen.size.width() <= m_nav->frameGeometry().width(), qPrintable(QString::number(seen.size.width())));
        QVERIFY(seen.size.height() <= m_nav->frameGeometry().height());
        QCOMPARE(seen.folder, QDir(folder).absolutePath());
        QCOMPARE(seen.typedName, QString());
        QCOMPARE(seen.nameFilters.size(), 1);
        QVERIFY(seen.nameFilters.first().startsWith(taskType == 2 ? "视频 (" : "照片 ("));
        QVERIFY(seen.nameFilters.first().contains(taskType == 2 ? "*.mov" : "*.jpg"));
        QVERIFY(!seen.nameFilters.first().contains(taskType == 2 ? "*.jpg" : "*.mov"));
        const qint64 bytes = QFileInfo(folder + "/" + fixture).size();
        QCOMPARE(seen.size0, QString("%1 字节").arg(bytes));
        QCOMPARE(seen.kind0, kind);
        QCOMPARE(seen.folderKind, QString("文件夹"));
        // Dates as the uploaded files show them, sizes in the client's units, the filter by its
        // name alone, and the folder named.
        QCOMPARE(seen.date0, DateFormatterHelper::uploadedDateFormatter().stringFromDate(
                                 QFileInfo(folder + "/" + fixture).lastModified()));
        QCOMPARE(seen.sizeBig, QString("1.5 KB"));
        QCOMPARE(seen.filterShown, QString(taskType == 2 ? "视频" : "照片"));
        QCOMPARE(seen.title, QFileInfo(folder).fileName());
        for (const QString &label : std::as_const(seen.labels)) {
            const QString text = QString(label).remove("(&N)").remove(QRegularExpression("&"));
            QVERIFY2(!text.contains(QRegularExpression("[A-Za-z]")), qPrintable(label));
        }
        QVERIFY(seen.labels.contains("名称"));

        // The file typed in was picked.
        QCOMPARE(readFile(Paths::expandTilde(screen->assetPathArr().first())),
                 readFile(TestSupport::fixture("photo/" + fixture)));
    }

    // The picker lists the kinds the screen takes whatever the case of their extension, 3GPP
    // videos among them, and shows a camera's names whole in the phone-sized window, so names
    // that differ near their end can be told apart.
    void libraryPickerListsAndTellsNamesApart_data()
    {
        QTest::addColumn<int>("taskType");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QStringList>("left"); // beside them, not listed
        QTest::newRow("photos") << 1
                                << QStringList{"IMG_20240101_123456.JPG", "IMG_20240101_123457.JPG", "trip.Jpeg"}
                                << QStringList{"clip.mov", "notes.txt"};
        QTest::newRow("videos") << 2
                                << QStringList{"clip_20240101_101.mov", "clip_20240101_102.MOV", "call.3gp",
                                               "CALL2.3GP", "old.3g2", "b.M4V", "c.Mp4"}
                                << QStringList{"red.jpg", "notes.txt"};
    }
    void libraryPickerListsAndTellsNamesApart()
    {
        QFETCH(int, taskType);
        QFETCH(QStringList, listed);
        QFETCH(QStringList, left);
        TestLogin login(kUser);
        UserHome home;
        const QString folder = home.path() + (taskType == 2 ? "/Videos" : "/Pictures");
        for (const QString &name : listed + left)
            TestSupport::writeFile(folder + "/" + name, QByteArray(100, 'x'));

        MediaPicker::setPicker({}); // the dialog itself
        auto *screen = open("t-names", {{"minImageNum", 1}, {"maxImageNum", 3}, {"taskType", taskType}});
        m_nav->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_nav.get()));
        QStringList shown, drawn;
        bool looked = false;
        QTimer poll;
        connect(&poll, &QTimer::timeout, &poll, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            poll.stop();
            auto *list = dialog->findChild<QTreeView *>();
            const QAbstractItemModel *model = list->model();
            if (!QTest::qWaitFor([&] { return model->rowCount(list->rootIndex()) >= listed.size(); }, 30000))
            qWarning("the picker never listed them all"); // the checks below fail
            QTest::qWait(200); // the last of the folder read in the background
            for (int r = 0; r < model->rowCount(list->rootIndex()); ++r) {
                const QModelIndex index = model->index(r, 0, list->rootIndex());
                const QString name = index.data().toString();
                shown << name;
                // The text as the row draws it: the room the style gives the text, elided as the
                // view elides.
                QStyleOptionViewItem option;
                option.initFrom(list->viewport());
                option.rect = list->visualRect(index);
                option.features = QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration;
                option.decorationSize = list->iconSize().isValid() ? list->iconSize() : QSize(16, 16);
                option.decorationPosition = QStyleOptionViewItem::Left;
                option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
                option.text = name;
                option.font = list->font();
                option.fontMetrics = QFontMetrics(list->font());
                const int margin = list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
                const QRect text = list->style()->subElementRect(QStyle::SE_ItemViewItemText, &option, list);
                drawn << option.fontMetrics.elidedText(name, list->textElideMode(), text.width() - 2 * margin);
            }
            looked = true;
            dialog->reject();
        });
        poll.start(20);
        screen->didSelectItemAtIndex(0);
        if (taskType == 1) {
            auto *sheet = qobject_cast<ActionSheet *>(lastAlert());
            QVERIFY(sheet);
            sheet->pressButton(sheet->destructiveButtonIndex()); // "相册"
        }
        QTRY_VERIFY_WITH_TIMEOUT(looked, 30000);
        // A camera's names, whole.
        QCOMPARE(drawn, shown);
        shown.sort();
        listed.sort();
        QCOMPARE(shown, listed);
        QVERIFY(screen->assetPathArr().isEmpty());
    }

    // A 3GPP video and one with its extension in capitals are taken, their lengths read.
    void threeGppAndCapitalVideosTaken()
    {
        TestLogin login(kUser);
        const QString folder = m_home->path() + "/picked/3gpp";
        const QByteArray clip = readFile(TestSupport::fixture("photo/clip.mov"));
        const QString a = TestSupport::writeFile(folder + "/call.3gp", clip);
        const QString b = TestSupport::writeFile(folder + "/CALL.3G2", clip);
        const QString c = TestSupport::writeFile(folder + "/CLIP.MP4", clip);
        auto *screen = open("t-3gp", {{"minImageNum", 1}, {"maxImageNum", 3}, {"taskType", 2}});
        MediaPicker::setPicker([=](QWidget *, MediaPicker::Filter) { return QStringList{a, b, c}; });
        pickFromLibrary(screen, 3);
        QVERIFY(!lastAlert());
        QCOMPARE(screen->vedioAssets().size(), 3);
        for (const QString &path : screen->assetPathArr())
            QCOMPARE(readFile(Paths::expandTilde(path)), clip);
    }

    // The store cannot take part of the group (a full disk): the screen stays, says so and keeps
    // what was refused, which the next tap queues; what was taken is the store's and no longer
    // the screen's to discard.
    void refusedFilesStayForTheNextUpload()
    {
        TestLogin login(kUser);
        auto *screen = open("t-full", {{"minImageNum", 2}, {"maxImageNum", 3}});
        pickerAnswers({"red.jpg", "blue.jpg", "red.jpg"});
        pickFromLibrary(screen, 3);
        const QStringList paths = screen->assetPathArr();
        {
            TestSupport::StoreRefusal full("*_0002_*");
            screen->uploadAllImage();
            QTRY_VERIFY_WITH_TIMEOUT(!ProgressHUD::current(), 10000);
        }
        QCOMPARE(m_nav->viewControllers().size(), 2); // the screen stays
        QVERIFY(lastAlert());
        QCOMPARE(lastAlert()->message(), QString("有1个文件未能加入上传，请再点上传"));
        lastAlert()->pressButton(0);
        QCOMPARE(screen->assetPathArr(), QStringList{paths.at(1)});
        QCOMPARE(storedItems("t-full").size(), 2);
        QVERIFY(screen->backItem()->isEnabled());
        QVERIFY(!screen->uploadBtn()->isHidden()); // the group holds enough
        QCOMPARE(screen->numberOfItems(), 1); // still at the maximum: no add item

        screen->uploadAllImage();
        QTRY_COMPARE_WITH_TIMEOUT(m_nav->viewControllers().size(), 1, 10000);
        QCOMPARE(storedItems("t-full").size(), 3);
        for (const QString &path : paths)
            QVERIFY(QFile::exists(Paths::expandTilde(path)));
    }

    void videosByDuration_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("0.4 s") << 0.4 << false;
        QTest::newRow("0.5 s") << 0.5 << true;
        QTest::newRow("120.4 s") << 120.4 << true;
        QTest::newRow("120.6 s") << 120.6 << false;
    }

    void videosByDuration()
    {
        QFETCH(double, seconds);
        QFETCH(bool, allowed);
        QCOMPARE(VRDTaskImaqController::isVideoDurationAllowed(seconds), allowed);
    }

    void videoGroupFromLibrary()
    {
        TestLogin login(kUser);
        auto *screen = open("t-vid", {{"minImageNum", 1}, {"maxImageNum", 2}, {"taskType", 2}});
        QCOMPARE(screen->footerView()->descLabel()->text(), QString("每组拍摄视频不少于1个，最多不超过2个"));
        // 0.4 s cannot be chosen, and the worker is told why; a QuickTime file without an "ftyp"
        // box has its duration too.
        pickerAnswers({"short.mov", "clip.mov", "quicktime.mov"});
        pickFromLibrary(screen, 2);
        QVERIFY(lastAlert());
        QCOMPARE(lastAlert()->title(), QString("注意"));
        QCOMPARE(lastAlert()->message(), QString("只能选择1到120秒的视频，未选入：short.mov"));
        QVERIFY(screen->assetPathArr().first().endsWith(".mov"));
        QVERIFY(screen->assetPathArr().first().contains("_G0001_0001_"));
        QVERIFY(screen->assetPathArr().last().contains("_G0001_0002_"));
        QCOMPARE(readFile(Paths::expandTilde(screen->assetPathArr().first())),
                 readFile(TestSupport::fixture("photo/clip.mov")));
        QCOMPARE(readFile(Paths::expandTilde(screen->assetPathArr().last())),
                 readFile(TestSupport::fixture("photo/quicktime.mov")));
        QCOMPARE(screen->vedioAssets().size(), 2);
        QTRY_COMPARE(screen->footerView()->taskStatusLabel()->text(), QString("共1组 共2项"));
    }

    // A picked video whose length cannot be read safely (a playlist, a list naming other files,
    // a header declaring more than the file holds) is left out with the alert, beside one that is
    // taken. The log that is uploaded names the files without their folders.
    void pickedVideosOfUnknownLength_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        // Live: no end tag, so the reader would wait for new segments.
        QTest::newRow("live playlist") << "live.mov" << QByteArray("#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\nclip.mov\n");
        QTest::newRow("list naming another file") << "list.mov" << QByteArray("ffconcat version 1.0\nfile clip.mov\n");
        QTest::newRow("20 million samples in a few hundred bytes") << "huge.mov" << MovBuilder::movDeclaring(20'000'000);
        QTest::newRow("0.4 seconds") << "short.mov" << readFile(TestSupport::fixture("photo/short.mov"));
    }

    void pickedVideosOfUnknownLength()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        TestLogin login(kUser);
        const QString folder = m_home->path() + "/picked/" + QTest::currentDataTag();
        const QString clip = TestSupport::writeFile(folder + "/clip.mov", readFile(TestSupport::fixture("photo/clip.mov")));
        const QString odd = TestSupport::writeFile(folder + "/" + name, bytes);
        std::shared_ptr<VRDFileLogger> log = VRDLog::configureFileLogging(m_home->path() + "/Logs");
        auto detach = qScopeGuard([] { VRDLog::removeAllLoggers(); });

        auto *screen = open("t-odd", {{"minImageNum", 1}, {"maxImageNum", 3}, {"taskType", 2}});
        MediaPicker::setPicker([odd, clip](QWidget *, MediaPicker::Filter) { return QStringList{odd, clip}; });
        pickFromLibrary(screen, 1);
        QVERIFY(lastAlert());
        QCOMPARE(lastAlert()->message(), "只能选择1到120秒的视频，未选入：" + name);
        QCOMPARE(readFile(Paths::expandTilde(screen->assetPathArr().first())), readFile(clip));

        VRDLog::flush();
        const QString text = QString::fromUtf8(readFile(log->currentLogFilePath()));
        QVERIFY2(text.contains(name + " left out"), qPrintable(text));
        QVERIFY2(!text.contains("/picked/"), qPrintable(text));
    }

    // The read of a picked video's length has a time limit; past it the length is unknown.
    void pickedVideoLengthHasATimeLimit()
    {
        const QString clip = TestSupport::fixture("photo/clip.mov");
        QVERIFY(VRDAsset::durationOfPickedVideo(clip).value_or(0) > 0);
        QVERIFY(!VRDAsset::durationOfPickedVideo(clip, 0));
    }

    void noCameraIsRefused()
    {
        if (!QMediaDevices::videoInputs().isEmpty())
            QSKIP("this machine has a camera");
        TestLogin login(kUser);
        auto *screen = open("t-cam", {{"minImageNum", 1}, {"maxImageNum", 2}});
        screen->showImgChooseView();
        auto *sheet = qobject_cast<ActionSheet *>(lastAlert());
        QVERIFY(sheet);
        QCOMPARE(sheet->buttonTitleAtIndex(sheet->destructiveButtonIndex() + 1), QString("拍照"));
        sheet->pressButton(sheet->destructiveButtonIndex() + 1);
        QTRY_VERIFY(lastAlert() && lastAlert()->title() == QString("温馨提示"));
        QVERIFY(!screen->presentedViewController());
        QVERIFY(screen->assetPathArr().isEmpty());
    }

    // Back by keys over a group not yet uploaded asks about what the group holds.
    void backAsksAboutWhatWasPicked_data()
    {
        QTest::addColumn<int>("taskType");
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("asked");
        QTest::newRow("photos") << 1 << "red.jpg" << "您的照片没有上传，返回将不保存您的照片，确定要返回？";
        QTest::newRow("videos") << 2 << "clip.mov" << "您的视频没有上传，返回将不保存您的视频，确定要返回？";
    }
    void backAsksAboutWhatWasPicked()
    {
        QFETCH(int, taskType);
        QFETCH(QString, fixture);
        QFETCH(QString, asked);
        TestLogin login(kUser);
        auto *screen = open("t-back", {{"minImageNum", 1}, {"maxImageNum", 3}, {"taskType", taskType}});
        pickerAnswers({fixture});
        pickFromLibrary(screen, 1);
        m_nav->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_nav.get()));
        screen->backItem()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QVERIFY(lastAlert());
        QCOMPARE(lastAlert()->message(), asked);
        lastAlert()->pressButton(lastAlert()->cancelButtonIndex());
        QCOMPARE(m_nav->topViewController(), screen);
    }

    void browserAndBackDiscardTheGroup()
    {
        TestLogin login(kUser);
        auto *screen = open("t-del", {{"minImageNum", 1}, {"maxImageNum", 5}});
        pickerAnswers({"red.jpg", "blue.jpg", "red.jpg"});
        pickFromLibrary(screen, 3);
        const QStringList paths = screen->assetPathArr();

        // Deleting the last page shows the new last one.
        screen->didSelectItemAtIndex(2);
        auto *browser = qobject_cast<VRDImageBrowserController *>(m_nav->topViewController());
        QVERIFY(browser);
        QCOMPARE(browser->curPage(), 2);
        browser->deleteImage();
        QCOMPARE(browser->imageArr().size(), 2);
        QCOMPARE(browser->curPage(), 1);
        QCOMPARE(browser->pagingView()->currentPageIndex(), 1);
        QVERIFY(!QFile::exists(Paths::expandTilde(paths.at(2))));
        m_nav->popViewController(false);
        QCOMPARE(screen->assetPathArr(), paths.mid(0, 2));

        // Back asks; "否" keeps the files, "是" deletes them and leaves.
        screen->actionBack();
        QCOMPARE(lastAlert()->message(), QString("您的照片没有上传，返回将不保存您的照片，确定要返回？"));
        lastAlert()->pressButton(lastAlert()->cancelButtonIndex());
        QCOMPARE(m_nav->topViewController(), screen);
        screen->actionBack();
        lastAlert()->pressButton(lastAlert()->cancelButtonIndex() + 1);
        QCOMPARE(m_nav->viewControllers().size(), 1);
        for (const QString &path : paths)
            QVERIFY(!QFile::exists(Paths::expandTilde(path)));
        QVERIFY(storedItems("t-del").isEmpty());

        // Back with nothing captured leaves at once; deleting the only photo returns to the grid.
        screen = open("t-del", {{"minImageNum", 1}, {"maxImageNum", 5}});
        pickerAnswers({"blue.jpg"});
        pickFromLibrary(screen, 1);
        screen->didSelectItemAtIndex(0);
        browser = qobject_cast<VRDImageBrowserController *>(m_nav->topViewController());
        QVERIFY(browser);
        browser->deleteImage();
        QTRY_COMPARE(m_nav->topViewController(), screen);
        QVERIFY(screen->assetPathArr().isEmpty());
        QCOMPARE(screen->numberOfItems(), 1);
        screen->actionBack();
        QCOMPARE(m_nav->viewControllers().size(), 1);
    }

    // By keys alone: Tab reaches the add item and the photos (and no stop the worker cannot
    // see); Return on the add item opens the sheet, and after a pick the focus is on the add
    // item again; Space on a photo opens it.
    void keysReachAndOpenTheItems()
    {
        TestLogin login(kUser);
        auto *screen = open("t-keys", {{"minImageNum", 0}, {"maxImageNum", 3}});
        pickerAnswers({"red.jpg"});
        pickFromLibrary(screen, 1);
        m_nav->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_nav.get()));
        QCOMPARE(screen->cells().size(), 2);

        screen->uploadBtn()->setFocus(Qt::TabFocusReason);
        QList<QWidget *> stops;
        for (int i = 0; i < 12 && !stops.contains(screen->uploadBtn()); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            stops << QApplication::focusWidget();
        }
        for (QWidget *stop : std::as_const(stops)) {
            QVERIFY(stop && stop->isVisible());
            if (screen->isAncestorOf(stop))
                QVERIFY2(qobject_cast<QAbstractButton *>(stop) || qobject_cast<VRDImaqCollectionCell *>(stop),
                         stop->metaObject()->className());
        }
        QVERIFY(stops.contains(screen->cells().at(0)));
        QVERIFY(stops.contains(screen->cells().at(1)));

        // Return on the add item: the sheet; "相册" by keys picks, and the focus is back on the
        // add item, now the third one.
        screen->cells().at(1)->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        auto *sheet = qobject_cast<ActionSheet *>(lastAlert());
        QVERIFY(sheet);
        pickerAnswers({"blue.jpg"});
        sheet->pressButton(sheet->destructiveButtonIndex());
        QTRY_COMPARE(screen->assetPathArr().size(), 2);
        QTRY_VERIFY(!ProgressHUD::current());
        QCOMPARE(screen->cells().size(), 3);
        QTRY_COMPARE(QApplication::focusWidget(), screen->cells().at(2));

        // Space on a photo opens it.
        screen->cells().at(0)->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        auto *browser = qobject_cast<VRDImageBrowserController *>(m_nav->topViewController());
        QVERIFY(browser);
        QCOMPARE(browser->curPage(), 0);
        m_nav->popViewController(false);
    }

    // A photo opened by keys fills the page's width from the start, as the other one does
    // after Right; Left and Right page between the photos as a swipe does.
    void previewFillsTheWidthAndArrowsPage()
    {
        TestLogin login(kUser);
        VRDImageBrowserController *browser = browsePicked("t-view", {"red.jpg", "blue.jpg"});
        QVERIFY(browser);
        PagingView *pages = browser->pagingView();
        const auto fillsTheWidth = [pages](bool red) {
            const QRect drawn = drawnArea(pages, red);
            return drawn.width() >= pages->width() - 2 && drawn.height() >= pages->width() * 48 / 64 - 2;
        };
        QTRY_VERIFY(fillsTheWidth(true));

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        QCOMPARE(browser->curPage(), 1);
        QTRY_VERIFY(fillsTheWidth(false));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right); // the last page
        QCOMPARE(browser->curPage(), 1);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
        QCOMPARE(browser->curPage(), 0);
        QTRY_VERIFY(fillsTheWidth(true));
        QCOMPARE(m_nav->topViewController(), browser);
        m_nav->popViewController(false);
    }

    // The trash by Space: the focus stays in the browser, not on the back arrow, where the
    // next Space would leave it.
    void trashKeepsTheFocusInTheBrowser()
    {
        TestLogin login(kUser);
        VRDImageBrowserController *browser = browsePicked("t-trash", {"red.jpg", "blue.jpg", "red.jpg"});
        QVERIFY(browser);
        browser->deleteItem()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QCOMPARE(browser->imageArr().size(), 2);
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus);
        QVERIFY2(browser->isAncestorOf(focus) || focus == browser->deleteItem(), focus->metaObject()->className());
        QTRY_VERIFY(browser->deleteItem()->isEnabled());
        focus = QApplication::focusWidget();
        QVERIFY(focus && focus != m_nav->backButton());
        QTest::keyClick(focus, Qt::Key_Space);
        QCOMPARE(m_nav->topViewController(), browser);
        m_nav->popViewController(false);
    }

    // After a pick in the real dialog the focus is on the add item, also when the dialog's
    // window is still the active one as it closes.
    void realPickLeavesTheFocusOnAdd_data()
    {
        QTest::addColumn<int>("taskType");
        QTest::addColumn<QString>("fixture");
        QTest::newRow("photos") << 1 << "red.jpg";
        QTest::newRow("videos") << 2 << "clip.mov";
    }
    void realPickLeavesTheFocusOnAdd()
    {
        QFETCH(int, taskType);
        QFETCH(QString, fixture);
        TestLogin login(kUser);
        MediaPicker::setPicker({}); // the dialog itself
        auto *screen = open("t-real", {{"minImageNum", 1}, {"maxImageNum", 3}, {"taskType", taskType}});
        m_nav->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_nav.get()));
        screen->cells().at(0)->setFocus(Qt::TabFocusReason);
        QWidget elsewhere;
        elsewhere.resize(100, 100);
        QTimer poll;
        answerPickerWithPath(&poll, TestSupport::fixture("photo/" + fixture), &elsewhere);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        if (taskType == 1) {
            auto *sheet = qobject_cast<ActionSheet *>(lastAlert());
            QVERIFY(sheet);
            sheet->pressButton(sheet->destructiveButtonIndex()); // "相册"
        }
        QTRY_COMPARE_WITH_TIMEOUT(screen->assetPathArr().size(), 1, 30000);
        QTRY_VERIFY(!ProgressHUD::current());
        QCOMPARE(screen->cells().size(), 2);
        QCOMPARE(m_nav->window()->focusWidget(), screen->cells().at(1));
        elsewhere.hide();
        m_nav->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_nav.get()));
        QCOMPARE(QApplication::focusWidget(), screen->cells().at(1));
    }

    // A screen opened by keys draws the ring around its add item, where the focus is.
    void ringAroundAddAtOpen()
    {
        TestLogin login(kUser);
        m_nav->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_nav.get()));
        QTest::keyClick(m_nav.get(), Qt::Key_Tab); // the keys are in use
        auto *screen = open("t-ring", {{"minImageNum", 1}, {"maxImageNum", 3}});
        QCOMPARE(QApplication::focusWidget(), screen->cells().at(0));
        QWidget *add = screen->cells().at(0);
        const auto around = [add] {
            QWidget *ring = KeyboardFocus::ring();
            if (!ring)
                return false;
            const QRect cell(add->mapTo(add->window(), QPoint()), add->size());
            const QRect drawn(ring->mapTo(ring->window(), QPoint()), ring->size());
            return drawn.contains(cell) && drawn.width() <= cell.width() + 8 && drawn.height() <= cell.height() + 8;
        };
        QTRY_VERIFY(around());
        QTest::qWait(100); // the grid's later layouts
        QVERIFY(around());
    }

    void noGroupWithoutOwner()
    {
        auto *screen = open("t-anon", {{"minImageNum", 1}, {"maxImageNum", 2}});
        QVERIFY(screen->filePrefix().isEmpty());
        pickerAnswers({"red.jpg"});
        screen->pickAssetFromPhotoLibrary();
        QTest::qWait(100);
        QVERIFY(screen->assetPathArr().isEmpty());
        QVERIFY(!QDir(taskFolder("t-anon")).exists()
                || QDir(taskFolder("t-anon")).entryList(QDir::Files).isEmpty());
    }
};

QTEST_MAIN(TestPhotoCapture)
#include "tst_photocapture.moc"
