/*
 * Keeps a settable key window in a QPointer that clears itself when the window is destroyed. get()
 * resolves from it, then from the active window, then from the first visible real top-level widget
 * that is not an Overlay.
 */
#include "KeyWindow.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace {
QPointer<QWidget> &keyWindowSlot()
{
    static QPointer<QWidget> window;
    return window;
}
} // namespace

namespace KeyWindow {

void set(QWidget *window)
{
    keyWindowSlot() = window;
}

QWidget *get()
{
    if (QWidget *w = keyWindowSlot())
        return w;
    if (QWidget *w = QApplication::activeWindow())
        return w;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && !w->testAttribute(Qt::WA_DontShowOnScreen) && w->isWindow()
            && !w->inherits("Overlay"))
            return w;
    }
    return nullptr;
}

QSize screenSize()
{
    if (QWidget *w = get())
        return w->size();
    return {375, 667};
}

} // namespace KeyWindow
