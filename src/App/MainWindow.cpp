/*
 * Gives the window its title, a fixed 375 by 667 size and a self-filled white background.
 */
#include "MainWindow.h"

MainWindow::MainWindow(QWidget *parent)
    : QWidget(parent)
{
    setWindowTitle(QStringLiteral("云穗集"));
    setFixedSize(375, 667);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    setAutoFillBackground(true);
}
