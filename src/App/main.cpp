#include "AppConfig.h"
#include "AppDelegate.h"
#include "AppStyle.h"
#include "AppWindow.h"
#include "DatabaseQueue.h"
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
#include <QStorageInfo>
#include <QThreadPool>
#include <QTimer>

#include <cstdio>

// Why the client cannot start, on a desktop (the console has it already).
static void showAlert(const QString &text)
{
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal"))
        QMessageBox::information(nullptr, QString(), text);
}

int main(int argc, char *argv[])
{
    const QDateTime started = QDateTime::currentDateTime();
    // Before anything touches the disk: the app home is the worker's alone.
    Paths::makeNewFilesPrivate();
    QApplication app(argc, argv);
    // Before anything is read there, the lock file and config.ini included.
    const QString home = AppConfig::appHomePath();
    const QString refused = PrivateHome::secure(home);
    if (!refused.isEmpty()) {
        const QString text = QStringLiteral("the app home %1 cannot be used: %2. The client reads nothing that "
                                            "another user owns or may change; where that cannot be mended, start "
                                            "it with another YSJ_HOME.")
                                 .arg(PrivateHome::shownToWorker(home), refused);
        std::fputs(text.toLocal8Bit().append('\n').constData(), stderr);
        showAlert(text);
        return 1;
    }
    // Before any store opens: a second client on this home would upload and report the same
    // files. It hands over to the running one, which comes forward.
    InstanceLock instance(Paths::home());
    if (!instance.tryLock()) {
        if (!instance.heldByAnother()) {
            // Most often a full disk: the lock file cannot be written.
            const QStorageInfo disk(Paths::home());
            const QString text = disk.isValid() && disk.bytesAvailable() == 0
                                     ? QStringLiteral("磁盘已满，云穗集无法启动。请清理磁盘空间后再启动（%1）")
                                           .arg(Paths::home())
                                     : QStringLiteral("the app home %1 cannot be used: its lock file cannot be "
                                                      "written")
                                           .arg(Paths::home());
            std::fputs(text.toLocal8Bit().append('\n').constData(), stderr);
            showAlert(text);
            return 1;
        }
        const QString running = QStringLiteral("云穗集已在运行");
        std::fputs(running.toLocal8Bit().append('\n').constData(), stderr);
        if (instance.activateRunning())
            return 0;
        showAlert(running);
        return 1;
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
    // Once the logger is there. Saves of this run are newer than its start and stay.
    QThreadPool::globalInstance()->start([started] { StagedFiles::removeLeftovers(started); });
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
    const int code = app.exec();
    // The upload loop has been told to stop: every committed row goes into the database files,
    // so only a crash leaves a write-ahead log that a copy of the files alone would miss.
    DatabaseQueue::closeAll();
    return code;
}
