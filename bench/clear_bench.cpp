// Clearing uploaded files with the given number of finished files, each with its ".uploaded"
// file on the disk, while the GUI thread queues takes into the same store, one every
// millisecond or so (the capture screens queue theirs on a pool thread; here the GUI thread
// does, so its own wait is seen): how long each of those writes waits until it returns, and of
// that the wait for the store's turn, and the GUI thread's longest turn of its event loop. Beside it the anchors: the same
// writes with no clear running, and the disk's own syncs measured all the while by a thread
// that appends a page to a file of its own and syncs it every few milliseconds.
// Modes:
//   screen    "clear all" on the uploaded-files screen (the files and their records)
//   settings  the settings' 清除已上传文件 (every ".uploaded" file below Documents)
//   quit      the settings' clear, and a quit of the application a second into it: how long
//             from the quit until the application object is gone (main's end)
// Usage (offscreen): ysj_clear_bench <rows> [screen|settings|quit] [file bytes]
#include "AlertView.h"
#include "AppStyle.h"
#include "BenchQueue.h"
#include "BenchStats.h"
#include "DiskProbe.h"
#include "Paths.h"
#include "ProgressHUD.h"
#include "SyncWait.h"
#include "VRDHasUploadedController.h"
#include "VRDSetViewController.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMutex>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

int main(int argc, char *argv[])
{
    const int rows = argc > 1 ? QByteArray(argv[1]).toInt() : 100000;
    const QByteArray mode = argc > 2 ? QByteArray(argv[2]) : QByteArray("screen");
    const int bytes = argc > 3 ? QByteArray(argv[3]).toInt() : 4096;
    QTemporaryDir home;
    qputenv("YSJ_HOME", home.path().toUtf8());
    double quitMs = -1;
    QElapsedTimer sinceQuit;
    {
        QApplication app(argc, argv);
        SyncWait::watchApplication();
        AppStyle::install();
        BenchQueue::login();
        BenchQueue::fillQueue(rows);
        BenchQueue::finishQueue();
        BenchQueue::writeFinishedFiles(rows, bytes);
        (void)VRDTaskFileManager::sharedManager(); // loaded before anything is timed
        DiskProbe probe(home.path() + QStringLiteral("/probe"));

        int takes = 0;
        std::vector<double> alone;
        for (int i = 0; i < 200; ++i) {
            alone.push_back(BenchQueue::queueTake(++takes));
            QThread::usleep(1000);
        }

        std::vector<double> during, turnWaitDuring;
        double longestTurn = 0;
        const auto turn = [&] {
            QElapsedTimer timer;
            timer.start();
            QCoreApplication::processEvents();
            longestTurn = std::max(longestTurn, timer.nsecsElapsed() / 1e6);
            double turnWait = 0;
            during.push_back(BenchQueue::queueTake(++takes, VRDTaskFileManager::sharedManager(), &turnWait));
            turnWaitDuring.push_back(turnWait);
            QThread::usleep(1000);
        };
        QElapsedTimer clear;
        if (mode == "screen") {
            VRDHasUploadedController screen;
            screen.resize(375, 667);
            screen.show();
            while (screen.isReloading())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            if (screen.uploadedItems().size() != rows)
                qFatal("the screen lists %d files, not %d", int(screen.uploadedItems().size()), rows);
            probe.setPhase(1);
            clear.start();
            screen.clearUploadedFiles();
            while (screen.isReloading())
                turn();
            if (!screen.uploadedItems().isEmpty())
                qFatal("%d files are left after the clear", int(screen.uploadedItems().size()));
        } else {
            VRDSetViewController screen;
            screen.resize(375, 667);
            screen.show();
            QCoreApplication::processEvents();
            screen.tableView_didSelectRowAtIndexPath(1, 0);
            probe.setPhase(1);
            clear.start();
            AlertView::visibleAlerts().constFirst()->pressButton(1);
            if (mode == "quit") {
                QTimer::singleShot(1000, [&sinceQuit] {
                    sinceQuit.start();
                    QCoreApplication::quit();
                });
                app.exec();
            } else {
                while (ProgressHUD::current())
                    turn();
                if (!QDir(Paths::documents() + QStringLiteral("/100/wav")).entryList(QDir::Files).isEmpty())
                    qFatal("files are left after the clear");
            }
        }
        const double clearMs = clear.nsecsElapsed() / 1e6;
        const std::vector<double> probeAlone = probe.syncs(0), probeDuring = probe.syncs(1);
        QTextStream(stdout) << "rows=" << rows << "\nclear_ms=" << clearMs << "\nwrites_during=" << during.size()
                            << "\nwrite_during_median_ms=" << quantile(during, 0.5)
                            << "\nwrite_during_p99_ms=" << quantile(during, 0.99)
                            << "\nwrite_during_longest_ms=" << quantile(during, 1.0)
                            << "\nturn_wait_during_median_ms=" << quantile(turnWaitDuring, 0.5)
                            << "\nturn_wait_during_longest_ms=" << quantile(turnWaitDuring, 1.0)
                            << "\nwrite_alone_median_ms=" << quantile(alone, 0.5)
                            << "\nwrite_alone_longest_ms=" << quantile(alone, 1.0)
                            << "\nlongest_turn_ms=" << longestTurn
                            << "\ndisk_sync_alone_longest_ms=" << quantile(probeAlone, 1.0)
                            << "\ndisk_sync_during_median_ms=" << quantile(probeDuring, 0.5)
                            << "\ndisk_sync_during_longest_ms=" << quantile(probeDuring, 1.0) << "\n";
    }
    if (mode == "quit") {
        quitMs = sinceQuit.nsecsElapsed() / 1e6;
        QTextStream(stdout) << "quit_to_end_ms=" << quitMs << "\n";
    }
    return 0;
}
