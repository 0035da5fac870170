#include "AppConfig.h"
#include "AppDelegate.h"
#include "AppStyle.h"
#include "AppWindow.h"
#include "DatabaseQueue.h"
#include "Dispatch.h"
#include "InstanceLock.h"
#include "Paths.h"
#include "PlatformTexts.h"
#include "PrivateHome.h"
#include "ScreenRegistry.h"
#include "SocialLoginDialog.h"
#include "StagedFiles.h"
#include "TerminationSignals.h"
#include "VRDLog.h"
#include "WebPage.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QStorageInfo>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

// Why the client cannot start, on a desktop (the console has it already). It comes before the
// texts of the platform are installed, and before the settings may be read: it names the
// client and its button itself.
static void showAlert(const QString &text)
{
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return;
    // The start ends here: a signal ends it as it ends any program.
    TerminationSignals::release();
    QMessageBox alert(QMessageBox::Information, QStringLiteral("云穗集"), text);
    alert.setDefaultButton(alert.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole));
    alert.exec();
}

static void refuse(const QString &text)
{
    std::fputs(text.toLocal8Bit().append('\n').constData(), stderr);
    showAlert(text);
}

// How long a start waits for a client that holds the home without answering: one at its end
// lets go of it once its work has stopped and its stores are closed.
constexpr int kTakeOverMs = 15000;

// The whole client; the launch benchmark runs it as it is.
int clientMain(int argc, char *argv[])
{
    TerminationSignals::holdUntilInstalled();
    const QDateTime started = QDateTime::currentDateTime();
    // Before anything touches the disk: the app home is the worker's alone.
    Paths::makeNewFilesPrivate();
    QApplication app(argc, argv);
    // Before anything is read there, the lock file and config.ini included.
    const QString home = AppConfig::appHomePath();
    const PrivateHome::Problem refused = PrivateHome::secure(home);
    if (!refused.isEmpty()) {
        // No log yet (it lies in the home): the console keeps the detail.
        std::fputs(QStringLiteral("home check: %1\n").arg(refused.detail).toLocal8Bit().constData(), stderr);
        refuse(QStringLiteral("云穗集的数据目录 %1 无法使用：%2。请修正后再启动。")
                   .arg(PrivateHome::shownToWorker(home), refused.said));
        return 1;
    }
    // Before any store opens: a second client on this home would upload and report the same
    // files. It hands over to the running one, which comes forward.
    InstanceLock instance(Paths::home());
    if (!instance.tryLock()) {
        if (!instance.heldByAnother()) {
            // Most often a full disk: the lock file cannot be written.
            const QStorageInfo disk(Paths::home());
            const QString shown = PrivateHome::shownToWorker(Paths::home());
            refuse(disk.isValid() && disk.bytesAvailable() == 0
                       ? QStringLiteral("磁盘已满，云穗集无法启动。请清理磁盘空间后再启动（%1）").arg(shown)
                       : QStringLiteral("云穗集的数据目录 %1 无法使用：其锁文件无法写入").arg(shown));
            return 1;
        }
        const QString running = QStringLiteral("云穗集已在运行");
        if (instance.activateRunning()) {
            std::fputs(running.toLocal8Bit().append('\n').constData(), stderr);
            return 0;
        }
        // No answer: the client that holds the home is at its end. This start goes on once that
        // client has let go of it.
        if (!instance.tryLock(kTakeOverMs)) {
            std::fputs(running.toLocal8Bit().append('\n').constData(), stderr);
            showAlert(running);
            return 1;
        }
    }
    QApplication::setApplicationName(QStringLiteral("yunsuiji"));
    PlatformTexts::install();
    TerminationSignals::install();
    AppStyle::install();
    registerAllScreens();
    // Social logins ask the worker which identity to hand over, as a platform app would.
    SocialLoginDialog::installAsProvider();
    AppWindow ui;
    QObject::connect(&instance, &InstanceLock::activationRequested, &app, [&ui] {
        QWidget *window = ui.window();
        if (!window)
            return;
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        window->show();
        window->raise();
        window->activateWindow();
        VRDLogInfo(QStringLiteral("another start on this home brought the window forward"));
    });
    AppDelegate::shared().application_didFinishLaunchingWithOptions(&ui);
    // Once the logger is there. Saves of this run are newer than its start and stay. On the
    // client's own pool: a walk of a slow disk on Qt's would hold up the window's painting.
    Dispatch::async_global([started] { StagedFiles::removeLeftovers(started); });
    // Once the logger is there to hear the account store. A page opened before this swept the
    // same way as its profile was made.
    WebPage::removeFoldersOfOtherAccounts();

    // YSJ_SCREENSHOT=<file.png>: saves the window once the launch has settled, then ends
    // (documentation and headless checks).
    const QString screenshot = qEnvironmentVariable("YSJ_SCREENSHOT");
    if (!screenshot.isEmpty()) {
        QTimer::singleShot(1500, &app, [&ui, screenshot] {
            if (!ui.window() || !ui.window()->grab().save(screenshot))
                VRDLogError(QStringLiteral("could not save the screenshot"));
            QCoreApplication::exit(0);
        });
    }
    // A quit asked for while the launch ran a loop of its own reached no main loop yet.
    if (TerminationSignals::quitRequested())
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    const int code = app.exec();
    // A later start now waits for the home rather than being handed to this client.
    instance.stopAnswering();
    // The waits of requests and loops end at the quit; what still runs on other threads ends
    // before the stores close under it.
    const bool drained = Dispatch::drain(QDeadlineTimer(10000));
    // The upload loop has been told to stop: every committed row goes into the database files,
    // so only a crash leaves a write-ahead log that a copy of the files alone would miss.
    DatabaseQueue::closeAll();
    if (!drained)
        VRDLogError(QStringLiteral("work on other threads was still running at the quit"));
    VRDLogInfo(QStringLiteral("quit, exit code %1").arg(code));
    VRDLog::close(5000);
    if (!drained) {
        // What still runs may read what the exit destroys: the process ends without it. The
        // stores are closed and the log written; every file is written whole or not at all.
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}

#ifndef YSJ_CLIENT_MAIN_ONLY
int main(int argc, char *argv[])
{
    return clientMain(argc, argv);
}
#endif
