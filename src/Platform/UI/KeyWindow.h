#pragma once

#include <QSize>

class QWidget;

// The window that screens, alerts and toasts belong to (the phone's key window).
namespace KeyWindow {
void set(QWidget *window);
// The window set above while it exists, else the active window, else any visible top-level one.
QWidget *get();
// The phone's screen: the key window's size, or 375 x 667 without one.
QSize screenSize();
} // namespace KeyWindow
