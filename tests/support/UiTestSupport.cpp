// Also carries the precompiled header that the screen tests share.
#include "UiTestSupport.h"

#include "KeyWindow.h"

#include <QWidget>

QWidget &keyWindow()
{
    static QWidget *window = [] {
        auto *w = new QWidget;
        w->resize(375, 667);
        KeyWindow::set(w);
        w->show();
        return w;
    }();
    return *window;
}
