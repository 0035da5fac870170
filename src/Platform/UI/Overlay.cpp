#include "Overlay.h"

#include "KeyWindow.h"

#include <QEvent>

Overlay::Overlay(QWidget *host)
    : QWidget(host ? host : KeyWindow::get())
    , m_host(parentWidget())
{
    if (m_host)
        m_host->installEventFilter(this);
    else
        resize(KeyWindow::screenSize());
}

void Overlay::showOverlay()
{
    if (m_host)
        setGeometry(m_host->rect());
    show();
    raise();
}

bool Overlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_host && event->type() == QEvent::Resize)
        setGeometry(m_host->rect());
    return QWidget::eventFilter(watched, event);
}
