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

RefreshHeader *RefreshHeader::attach(QAbstractScrollArea *area, std::function<void()> action)
{
    return new RefreshHeader(area, std::move(action));
}

void RefreshHeader::place()
{
    if (m_area)
        setGeometry(0, 0, m_area->viewport()->width(), height());
}

bool RefreshHeader::atTop() const
{
    return m_area && m_area->verticalScrollBar()->value() == m_area->verticalScrollBar()->minimum();
}

bool RefreshHeader::eventFilter(QObject *watched, QEvent *event)
{
    if (m_area && watched == m_area->viewport() && !isRefreshing()) {
        switch (event->type()) {
        case QEvent::Wheel: {
            const int dy = static_cast<QWheelEvent *>(event)->angleDelta().y();
            m_pull = (dy > 0 && atTop()) ? m_pull + dy / 4 : 0;
            if (m_pull >= PullDistance) {
                m_pull = 0;
                beginRefreshing();
            }
            break;
        }
        case QEvent::MouseButtonPress:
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
    return RefreshControl::eventFilter(watched, event);
}
