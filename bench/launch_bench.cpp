// Launch to first frame, logged in, with the given number of queued files, as main() launches:
// the time from main() to the window's first paint, the memory then, and the peak memory once
// the captured-file store has finished loading (on the upload thread).
// Usage (offscreen): ysj_launch_bench prepare <rows>   (fills $YSJ_HOME)
//                    ysj_launch_bench launch
#include "AppDelegate.h"
#include "AppStyle.h"
#include "AppWindow.h"
#include "BenchQueue.h"
#include "ScreenRegistry.h"
#include "SocialLoginDialog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <optional>

namespace {

// Notes the first paint of any widget.
class FirstFrame : public QObject
{
public:
    explicit FirstFrame(const QElapsedTimer &clock) : m_clock(clock) {}
    std::optional<double> ms;
    long rssKb = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!ms && event->type() == QEvent::Paint && watched->isWidgetType()) {
            ms = m_clock.nsecsElapsed() / 1e6;
            rssKb = BenchQueue::statusKb("VmRSS:");
        }
        return QObject::eventFilter(watched, event);
    }

private:
    const QElapsedTimer &m_clock;
};

} // namespace

int main(int argc, char *argv[])
{
    QElapsedTimer clock;
    clock.start();
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (mode == "prepare") {
        QCoreApplication app(argc, argv);
        BenchQueue::login();
        BenchQueue::fillQueue(argc > 2 ? QByteArray(argv[2]).toInt() : 0);
        return 0;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("yunsuiji"));
    FirstFrame frame(clock);
    app.installEventFilter(&frame);
    AppStyle::install();
    registerAllScreens();
    SocialLoginDialog::installAsProvider();
    AppWindow ui;
    AppDelegate::shared().application_didFinishLaunchingWithOptions(&ui);
    while (!frame.ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);

    // The store loads on the upload thread; its peak belongs to the launch too.
    QElapsedTimer loading;
    loading.start();
    std::unique_ptr<QThread> loader(QThread::create([] { VRDTaskFileManager::sharedManager().uploadingItems(); }));
    loader->start();
    while (!loader->isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QTextStream(stdout) << "first_frame_ms=" << *frame.ms << "\nfirst_frame_rss_kb=" << frame.rssKb
                        << "\nstore_loaded_ms=" << clock.nsecsElapsed() / 1e6
                        << "\npeak_rss_kb=" << BenchQueue::statusKb("VmHWM:") << "\n";
    QCoreApplication::quit();
    return 0;
}
