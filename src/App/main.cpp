#include "AppDelegate.h"
#include "AppWindow.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("yunsuiji"));
    AppWindow ui;
    AppDelegate::shared().application_didFinishLaunchingWithOptions(&ui);
    return app.exec();
}
