#include "Overlay.h"

#include "KeyWindow.h"
#include "KeyboardFocus.h"
#include "TurnedOffFocus.h"

#include <QApplication>
#include <QHideEvent>

Overlay::Overlay(QWidget *host)
    : QWidget(host ? host : KeyWindow::get())
    , m_host(parentWidget())
{
    KeyboardFocus::install();
    if (m_host)
        m_host->installEventFilter(this);
    else
        resize(KeyWindow::screenSize());
}

void Overlay::showOverlay()
{
    // The window's own focus: a dialog that just closed may leave no window active.
    QWidget *focus = window()->focusWidget();
    if (focus && !isAncestorOf(focus))
        m_focusBefore = focus;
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

bool Overlay::focusNextPrevChild(bool next)
{
    if (isHidden())
        return QWidget::focusNextPrevChild(next);
    // What lies under the overlay cannot be used: Tab goes round the overlay's own widgets.
    QWidget *from = QApplication::focusWidget();
    if (!from || !isAncestorOf(from))
        from = this;
    if (QWidget *stop = KeyboardFocus::tabStopIn(this, from, next))
        stop->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void Overlay::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    QWidget *focus = window()->focusWidget();
    if (event->spontaneous() || (focus && focus != this && !isAncestorOf(focus)))
        return;
    if (!m_focusBefore || !m_focusBefore->isVisible())
        return;
    // A button that turned itself off meanwhile hands the focus on as it would have.
    if (m_focusBefore->isEnabled())
        m_focusBefore->setFocus(Qt::OtherFocusReason);
    else if (QWidget *standIn = TurnedOffFocus::standIn(m_focusBefore))
        standIn->setFocus(Qt::OtherFocusReason);
}
