/*
 * Base of the list status lines: it shows the label, runs the action once per refresh, and follows
 * the surface's resizes through an event filter so subclasses can place themselves again.
 */
#include "RefreshControl.h"

#include <QAbstractScrollArea>
#include <QEvent>

RefreshControl::RefreshControl(QAbstractScrollArea *area, std::function<void()> action, const QString &busyText)
    : RefreshControl(area->viewport(), std::move(action), busyText)
{
    // Set after the delegated constructor, so m_surface is the area's viewport and m_area the area
    // itself.
    m_area = area;
}

RefreshControl::RefreshControl(QWidget *surface, std::function<void()> action, const QString &busyText)
    : QLabel(busyText, surface)
    , m_surface(surface)
    , m_action(std::move(action))
{
    setAlignment(Qt::AlignCenter);
    setFixedHeight(44);
    setAutoFillBackground(true);
    QLabel::hide();
    surface->installEventFilter(this);
}

void RefreshControl::beginRefreshing()
{
    if (m_refreshing)
        return;
    // Set before the action runs, so a beginRefreshing from inside the action returns at once.
    m_refreshing = true;
    place();
    show();
    raise();
    emit refreshingStarted();
    if (m_action)
        m_action();
}

void RefreshControl::endRefreshing()
{
    m_refreshing = false;
    QLabel::hide();
    idle();
}

bool RefreshControl::eventFilter(QObject *watched, QEvent *event)
{
    if (m_surface && watched == m_surface && event->type() == QEvent::Resize)
        place();
    return QLabel::eventFilter(watched, event);
}
