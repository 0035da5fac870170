// "Clear all" on the uploaded-files screen with the given number of finished files while the GUI
// thread queues takes into the same store, one every millisecond or so, as a capture screen
// does: how long each of those writes waits until it returns. Beside it the anchor: the same
// writes with no clear running.
// Usage (offscreen): ysj_clear_bench <rows>
#include "AppStyle.h"
#include "BenchQueue.h"
#include "BenchStats.h"
#include "VRDHasUploadedController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <vector>

namespace {

// Queues one take and returns how long the call took, in ms.
double queueTake(int n)
{
    const QString name = QStringLiteral("%1_900_%2_0001.wav").arg(BenchQueue::kUser).arg(n);
    const QString path = QStringLiteral("~/Documents/900/wav/") + name;
    auto item = std::make_shared<VRDTaskFileItem>(name, path, path + QStringLiteral(".uploaded"),
                                                  QJsonObject{{"prompt", QStringLiteral("今天天气很好")}}, true);
    QElapsedTimer timer;
    timer.start();
    if (!VRDTaskFileManager::sharedManager().addFileItem(item))
        qFatal("a take could not be queued");
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const int rows = argc > 1 ? QByteArray(argv[1]).toInt() : 100000;
    QTemporaryDir home;
    qputenv("YSJ_HOME", home.path().toUtf8());
    AppStyle::install();
    BenchQueue::login();
    BenchQueue::fillQueue(rows);
    BenchQueue::finishQueue();
    (void)VRDTaskFileManager::sharedManager(); // loaded before anything is timed

    int takes = 0;
    std::vector<double> alone;
    for (int i = 0; i < 200; ++i) {
        alone.push_back(queueTake(++takes));
        QThread::usleep(1000);
    }

    VRDHasUploadedController screen;
    screen.resize(375, 667);
    screen.show();
    while (screen.isReloading())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (screen.uploadedItems().size() != rows)
        qFatal("the screen lists %d files, not %d", int(screen.uploadedItems().size()), rows);

    std::vector<double> during;
    QElapsedTimer clear;
    clear.start();
    screen.clearUploadedFiles();
    while (screen.isReloading()) {
        QCoreApplication::processEvents();
        during.push_back(queueTake(++takes));
        QThread::usleep(1000);
    }
    const double clearMs = clear.nsecsElapsed() / 1e6;
    if (!screen.uploadedItems().isEmpty())
        qFatal("%d files are left after the clear", int(screen.uploadedItems().size()));

    QTextStream(stdout) << "rows=" << rows << "\nclear_ms=" << clearMs << "\nwrites_during=" << during.size()
                        << "\nwrite_during_median_ms=" << quantile(during, 0.5)
                        << "\nwrite_during_p99_ms=" << quantile(during, 0.99)
                        << "\nwrite_during_longest_ms=" << quantile(during, 1.0)
                        << "\nwrite_alone_median_ms=" << quantile(alone, 0.5)
                        << "\nwrite_alone_longest_ms=" << quantile(alone, 1.0) << "\n";
    return 0;
}
