/*
 * Watches wheel and mouse events on the surface (and, for a self-scrolling widget, on its direct
 * children) and starts a refresh when a downward pull at the top passes 60 units. Whether the
 * content shows its top comes from the given callback or, for a scroll area, from the vertical
 * scroll bar.
 */
#include "RefreshHeader.h"

#include <QAbstractScrollArea>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

namespace {
constexpr int PullDistance = 60;
}

RefreshHeader::RefreshHeader(QAbstractScrollArea *area, std::function<void()> action)
    : RefreshControl(area, std::move(action), QStringLiteral("刷新中"))
{
}

RefreshHeader::RefreshHeader(QWidget *surface, std::function<bool()> atTop, std::function<void()> action)
    : RefreshControl(surface, std::move(action), QStringLiteral("刷新中"))
    , m_atTop(std::move(atTop))
{
    watchChildren(surface);
}

RefreshHeader *RefreshHeader::attach(QAbstractScrollArea *area, std::function<void()> action)
{
    return new RefreshHeader(area, std::move(action));
}

RefreshHeader *RefreshHeader::attach(QWidget *surface, std::function<bool()> atTop, std::function<void()> action)
{
    return new RefreshHeader(surface, std::move(atTop), std::move(action));
}

void RefreshHeader::place()
{
    if (m_surface)
        setGeometry(0, 0, m_surface->width(), height());
}

bool RefreshHeader::atTop() const
{
    if (m_atTop)
        return m_atTop();
    // With neither a callback nor a scroll area, it is never at the top.
    return m_area && m_area->verticalScrollBar()->value() == m_area->verticalScrollBar()->minimum();
}

void RefreshHeader::watchChildren(QObject *parent)
{
    for (QWidget *child : parent->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        // The header is itself a child of the surface and is not watched.
        if (child != this)
            child->installEventFilter(this);
    }
}

bool RefreshHeader::eventFilter(QObject *watched, QEvent *event)
{
    // A web view takes its input in a child widget that it may replace.
    if (m_atTop && watched == m_surface && event->type() == QEvent::ChildAdded)
        watchChildren(m_surface);
    const bool input = m_surface && (watched == m_surface || (m_atTop && watched->parent() == m_surface));
    if (input && !isRefreshing()) {
        switch (event->type()) {
        case QEvent::Wheel: {
            const int dy = static_cast<QWheelEvent *>(event)->angleDelta().y();
            // A quarter of each upward wheel delta adds up while at the top; any other wheel step
            // resets it, so two 120-unit notches (30 each) reach 60.
            m_pull = (dy > 0 && atTop()) ? m_pull + dy / 4 : 0;
            if (m_pull >= PullDistance) {
                m_pull = 0;
                beginRefreshing();
            }
            break;
        }
        case QEvent::MouseButtonPress:
            // -1 marks a press away from the top, which no release turns into a refresh.
            m_pressY = atTop() ? static_cast<QMouseEvent *>(event)->position().toPoint().y() : -1;
            break;
        case QEvent::MouseButtonRelease:
            if (m_pressY >= 0 && static_cast<QMouseEvent *>(event)->position().y() - m_pressY >= PullDistance)
                beginRefreshing();
            m_pressY = -1;
            break;
        default:
            break;
        }
    }
    // Passed on so the base still places the header when the surface resizes.
    return RefreshControl::eventFilter(watched, event);
}
