/*
 * Loads more when the vertical scroll bar reaches its maximum, with the status line pinned to the
 * viewport's bottom.
 */
#include "RefreshFooter.h"

#include <QAbstractScrollArea>
#include <QScrollBar>

RefreshFooter::RefreshFooter(QAbstractScrollArea *area, std::function<void()> action)
    : RefreshControl(area, std::move(action), QStringLiteral("加载中..."))
{
    connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, &RefreshFooter::scrolled);
}

RefreshFooter *RefreshFooter::attach(QAbstractScrollArea *area, std::function<void()> action)
{
    return new RefreshFooter(area, std::move(action));
}

void RefreshFooter::place()
{
    if (m_area)
        setGeometry(0, m_area->viewport()->height() - height(), m_area->viewport()->width(), height());
}

void RefreshFooter::scrolled(int value)
{
    const QScrollBar *bar = m_area ? m_area->verticalScrollBar() : nullptr;
    // A maximum of 0 means the content fits, so a short list never loads more by itself.
    if (bar && m_enabled && !m_noMoreData && bar->maximum() > 0 && value >= bar->maximum())
        beginRefreshing();
}

void RefreshFooter::endRefreshingWithNoMoreData()
{
    endRefreshing();
    // Set after endRefreshing, so it lasts until resetNoMoreData is called and stops every later
    // load.
    m_noMoreData = true;
}
