// One reload of the upload-progress screen (the store's list read again, the view laid out and
// its rows drawn) and one progress report, at the given number of queued files; beside it the
// anchor: a plain item model reset over the same rows, without a view. Then one reload of the
// task hall's list (its model, cell and table) with as many tasks.
// Usage (offscreen): ysj_list_bench <rows>
#include "AppStyle.h"
#include "BenchQueue.h"
#include "MainTableViewCell.h"
#include "MainViewController.h"
#include "TaskListModel.h"
#include "TaskListWidget.h"
#include "VRDHasUploadedController.h"
#include "VRDUploadListModel.h"
#include "VRDUploadProgressController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>

namespace {

class PlainModel : public QAbstractListModel
{
public:
    void reset(const QStringList &names)
    {
        beginResetModel();
        m_names = names;
        endResetModel();
    }
    int rowCount(const QModelIndex &) const override { return int(m_names.size()); }
    QVariant data(const QModelIndex &index, int role) const override
    {
        return role == Qt::DisplayRole ? QVariant(m_names.at(index.row())) : QVariant();
    }

private:
    QStringList m_names;
};

// Every queued file becomes a finished one, as after a day of uploads.
void finishQueue()
{
    sqlite3 *db = nullptr;
    if (sqlite3_open(VRDTaskFileManager::databasePath().toUtf8().constData(), &db) != SQLITE_OK
        || sqlite3_exec(db, "UPDATE t_taskfile SET state = 9, count = 1, lastDate = 1765000000 + rowid", nullptr,
                        nullptr, nullptr) != SQLITE_OK)
        qFatal("cannot finish the queue");
    sqlite3_close(db);
}

template<typename Fn>
double medianMs(int runs, Fn fn)
{
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        fn();
        ms.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const int rows = argc > 1 ? QByteArray(argv[1]).toInt() : 10000;
    QTemporaryDir home;
    qputenv("YSJ_HOME", home.path().toUtf8());
    AppStyle::install();
    BenchQueue::login();
    BenchQueue::fillQueue(rows);

    VRDUploadProgressController screen;
    screen.resize(375, 667);
    screen.show();
    QCoreApplication::processEvents();
    QListView *view = screen.uploadTableView();
    if (screen.uploadModel()->rowCount() != rows)
        qFatal("the screen lists %d rows, not %d", screen.uploadModel()->rowCount(), rows);

    const double reload = medianMs(15, [&] {
        screen.getUploadingArray();
        static_cast<QAbstractItemView *>(view)->doItemsLayout();
        view->viewport()->repaint();
    });

    const VRDTaskFileItemList items = screen.uploadingArr();
    const VRDTaskFileItemPtr sending = items.at(items.size() / 2);
    quint64 written = 0;
    const double progress = medianMs(15, [&] {
        written += 1000;
        sending->setProgressBytes(written, 150000000);
        screen.taskFileItemDidChangeProgress(sending);
        view->viewport()->repaint();
    });

    QStringList names;
    for (const VRDTaskFileItemPtr &item : items)
        names << item->fileName();
    PlainModel anchor;
    const double plain = medianMs(15, [&] { anchor.reset(names); });
    // The same, shown: a list view of the plain model in the screen's place, laid out and drawn.
    QListView plainView;
    plainView.resize(view->size());
    plainView.show();
    PlainModel shown;
    plainView.setModel(&shown);
    const double plainShown = medianMs(15, [&] {
        shown.reset(names);
        static_cast<QAbstractItemView *>(&plainView)->doItemsLayout();
        plainView.viewport()->repaint();
    });

    // The task hall's table as the hall builds it, reloaded with as many tasks.
    QList<TaskListItem> tasks;
    for (int i = 0; i < rows; ++i) {
        TaskListItem task;
        task.setTask_id(QString::number(1000 + i));
        task.setTask_name(QStringLiteral("普通话朗读 %1").arg(i));
        task.setTask_intro(QStringLiteral("用普通话朗读屏幕上的句子"));
        task.setTask_money(0.5);
        tasks.append(task);
    }
    TaskListModel hallModel(MainViewController::RowHeight);
    MainTableViewCell hallCell;
    QWidget hallScreen;
    hallScreen.resize(view->size());
    QListView *hallTable = TaskListWidget::makeTable(&hallScreen, &hallModel, &hallCell);
    hallTable->resize(view->size());
    hallScreen.show();
    QCoreApplication::processEvents();
    const double hall = medianMs(15, [&] {
        hallModel.reload(tasks);
        static_cast<QAbstractItemView *>(hallTable)->doItemsLayout();
        hallTable->viewport()->repaint();
    });

    // The uploaded-files screen with the same files finished: one reload reads the store's
    // table again, groups the files by task, and the list is laid out and drawn.
    finishQueue();
    VRDHasUploadedController uploaded;
    uploaded.resize(375, 667);
    uploaded.show();
    QCoreApplication::processEvents();
    const double uploadedReload = medianMs(15, [&] {
        uploaded.reloadView();
        static_cast<QAbstractItemView *>(uploaded.tableView())->doItemsLayout();
        uploaded.tableView()->viewport()->repaint();
    });

    // Of which the store's table read into records.
    const double uploadedRead =
        medianMs(15, [] { (void)VRDTaskFileManager::sharedManager().userHasUploadTaskFileItems(); });

    QTextStream(stdout) << "uploaded_reload_ms=" << uploadedReload << "\nuploaded_read_ms=" << uploadedRead << "\n";
    QTextStream(stdout) << "rows=" << rows << "\nclient_reload_ms=" << reload << "\nclient_progress_ms=" << progress
                        << "\nanchor_reset_ms=" << plain << "\nanchor_view_ms=" << plainShown
                        << "\nratio=" << reload / plainShown << "\nhall_reload_ms=" << hall
                        << "\nhall_ratio=" << hall / plainShown << "\n";
    return 0;
}
