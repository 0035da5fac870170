// One reload of the upload-progress screen (the store's list read again, the view laid out and
// its rows drawn) and one progress report, at the given number of queued files; beside it the
// anchor: a plain list view with uniform row sizes showing the same rows, its model filled
// afresh from the records (alone, and laid out and drawn). Then one reload of the task hall's
// list (its model, cell and table) with as many tasks, and one of the uploaded-files screen
// with the files finished, whose read runs off the GUI thread: its longest turn of the GUI
// thread meanwhile is what a user feels. Last, takes queued from the GUI thread while the store
// lists those files on another thread: how long each waits (goal: one frame, 16 ms).
// Usage (offscreen): ysj_list_bench <rows>
#include "AppStyle.h"
#include "BenchQueue.h"
#include "BenchStats.h"
#include "DiskProbe.h"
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
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace {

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

    // The anchor: the rows' names taken from the records, as any list of them does per row.
    const auto fill = [&items](QStringListModel &model) {
        QStringList names;
        names.reserve(items.size());
        for (const VRDTaskFileItemPtr &item : items)
            names << item->fileName();
        model.setStringList(names);
    };
    QStringListModel anchor;
    const double plain = medianMs(15, [&] { fill(anchor); });
    // The same, shown: a plain list view with uniform row sizes in the screen's place.
    QListView plainView;
    plainView.setUniformItemSizes(true);
    plainView.resize(view->size());
    QStringListModel shown;
    plainView.setModel(&shown);
    plainView.show();
    const double plainShown = medianMs(15, [&] {
        fill(shown);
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
    BenchQueue::finishQueue();
    // The list shows the finished files that are on the disk: each is there.
    BenchQueue::writeFinishedFiles(rows, 0);
    VRDHasUploadedController uploaded;
    uploaded.resize(375, 667);
    uploaded.show();
    QCoreApplication::processEvents();
    // The GUI thread turns its event loop until the rows are in, and a while longer for the
    // list to lay them out and draw them; the longest turn is what a user feels.
    double uploadedCall = 0, uploadedTurn = 0;
    const auto turn = [&uploadedTurn] {
        QElapsedTimer timer;
        timer.start();
        QCoreApplication::processEvents();
        uploadedTurn = std::max(uploadedTurn, timer.nsecsElapsed() / 1e6);
        QThread::usleep(200);
    };
    const double uploadedReload = medianMs(15, [&] {
        QElapsedTimer call;
        call.start();
        uploaded.reloadView();
        uploadedCall = std::max(uploadedCall, call.nsecsElapsed() / 1e6);
        while (uploaded.isReloading())
            turn();
    });
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300)
        turn();
    if (uploaded.uploadedItems().size() != rows)
        qFatal("the uploaded-files screen lists %d files, not %d", int(uploaded.uploadedItems().size()), rows);

    // Of which the store's table read into records.
    const double uploadedRead =
        medianMs(15, [] { (void)VRDTaskFileManager::sharedManager().userHasUploadTaskFileItems(); });

    // Takes queued from the GUI thread, one every millisecond or so, while the store lists the
    // finished files on another thread (three listings in a row), and with nothing beside them.
    // A store opened now, as at the next start: the shared one still holds the files queued
    // above in its upload lists, and a take's own walk of those would be timed, not the wait.
    VRDTaskFileManager store;
    std::vector<double> takeAlone, takeDuring;
    int takes = 0;
    DiskProbe probe(home.path() + QStringLiteral("/probe"));
    for (int i = 0; i < 200; ++i) {
        takeAlone.push_back(BenchQueue::queueTake(++takes, store));
        QThread::usleep(1000);
    }
    std::atomic<bool> listed{false};
    probe.setPhase(1);
    std::thread lister([&listed, &store] {
        for (int i = 0; i < 3; ++i)
            (void)store.userHasUploadTaskFileItems();
        listed = true;
    });
    std::vector<double> turnWaitDuring;
    while (!listed) {
        double turnWait = 0;
        takeDuring.push_back(BenchQueue::queueTake(++takes, store, &turnWait));
        turnWaitDuring.push_back(turnWait);
        QThread::usleep(1000);
    }
    lister.join();

    QTextStream(stdout) << "take_during_listing_longest_ms=" << quantile(takeDuring, 1.0)
                        << "\ntake_during_listing_p99_ms=" << quantile(takeDuring, 0.99)
                        << "\ntake_during_listing_median_ms=" << quantile(takeDuring, 0.5)
                        << "\nturn_wait_during_listing_longest_ms=" << quantile(turnWaitDuring, 1.0)
                        << "\nturn_wait_during_listing_p99_ms=" << quantile(turnWaitDuring, 0.99)
                        << "\ndisk_sync_during_listing_longest_ms=" << quantile(probe.syncs(1), 1.0)
                        << "\ntakes_during_listing=" << takeDuring.size()
                        << "\ntake_alone_longest_ms=" << quantile(takeAlone, 1.0)
                        << "\ntake_alone_median_ms=" << quantile(takeAlone, 0.5) << "\n";
    QTextStream(stdout) << "uploaded_reload_ms=" << uploadedReload << "\nuploaded_read_ms=" << uploadedRead
                        << "\nuploaded_call_ms=" << uploadedCall << "\nuploaded_longest_turn_ms=" << uploadedTurn
                        << "\n";
    QTextStream(stdout) << "rows=" << rows << "\nclient_reload_ms=" << reload << "\nclient_progress_ms=" << progress
                        << "\nanchor_reset_ms=" << plain << "\nanchor_view_ms=" << plainShown
                        << "\nratio=" << reload / plainShown << "\nhall_reload_ms=" << hall
                        << "\nhall_ratio=" << hall / plainShown << "\n";
    return 0;
}
