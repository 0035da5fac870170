#include "AppDelegate.h"
#include "AppStyle.h"
#include "AppWindow.h"
#include "Paths.h"
#include "PlatformTexts.h"
#include "ScreenRegistry.h"
#include "SocialLoginDialog.h"
#include "TerminationSignals.h"
#include "VRDLog.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char *argv[])
{
    // Before anything touches the disk: the app home is the worker's alone.
    Paths::makeNewFilesPrivate();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("yunsuiji"));
    PlatformTexts::install();
    TerminationSignals::install();
    AppStyle::install();
    registerAllScreens();
    // Social logins ask the worker which identity to hand over, as a platform app would.
    SocialLoginDialog::installAsProvider();
    AppWindow ui;
    AppDelegate::shared().application_didFinishLaunchingWithOptions(&ui);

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
    return app.exec();
}
