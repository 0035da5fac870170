// Launch to first frame, logged in, with the given number of queued files, as the client
// launches: its own main() runs, the home check, the lock and the start's sweeps included. It
// gives the time from the process's start to the window's first paint, the memory then, and
// the peak memory once the captured-file store has finished loading (on the upload thread).
// Usage (offscreen): ysj_launch_bench prepare <rows>   (fills $YSJ_HOME: the rows and their files)
//                    ysj_launch_bench launch
#include "BenchQueue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <memory>
#include <optional>

// The client's main(), built into this benchmark as it is.
int clientMain(int argc, char *argv[]);

namespace {

QElapsedTimer g_clock;
bool g_launching = false;

// Notes the first paint of any widget, then loads the store as the upload thread does and
// ends the client once it is loaded.
class FirstFrame : public QObject
{
public:
    std::optional<double> ms;
    long rssKb = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!ms && event->type() == QEvent::Paint && watched->isWidgetType()) {
            ms = g_clock.nsecsElapsed() / 1e6;
            rssKb = BenchQueue::statusKb("VmRSS:");
            QTimer::singleShot(0, this, [this] { loadStore(); });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void loadStore()
    {
        // The store loads on the upload thread; its peak belongs to the launch too.
        m_loader.reset(QThread::create([] { VRDTaskFileManager::sharedManager().uploadingItems(); }));
        m_loader->start();
        auto *poll = new QTimer(this);
        connect(poll, &QTimer::timeout, this, [this, poll] {
            if (!m_loader->isFinished())
                return;
            poll->stop();
            QTextStream(stdout) << "first_frame_ms=" << *ms << "\nfirst_frame_rss_kb=" << rssKb
                                << "\nstore_loaded_ms=" << g_clock.nsecsElapsed() / 1e6
                                << "\npeak_rss_kb=" << BenchQueue::statusKb("VmHWM:") << "\n";
            QCoreApplication::quit();
        });
        poll->start(20);
    }
    std::unique_ptr<QThread> m_loader;
};

// Runs as the client makes its application object.
void watchLaunch()
{
    if (g_launching)
        QCoreApplication::instance()->installEventFilter(new FirstFrame);
}
Q_COREAPP_STARTUP_FUNCTION(watchLaunch)

} // namespace

int main(int argc, char *argv[])
{
    g_clock.start();
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (mode == "prepare") {
        QCoreApplication app(argc, argv);
        BenchQueue::login();
        const int rows = argc > 2 ? QByteArray(argv[2]).toInt() : 0;
        BenchQueue::fillQueue(rows);
        BenchQueue::writeQueuedFiles(rows);
        return 0;
    }
    g_launching = true;
    return clientMain(argc, argv);
}
