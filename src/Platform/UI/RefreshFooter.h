#pragma once

#include "RefreshControl.h"

// Load-more: reaching the bottom of the list starts loading, unless the footer is turned
// off or the list said there is no more.
class RefreshFooter : public RefreshControl
{
    Q_OBJECT
public:
    static RefreshFooter *attach(QAbstractScrollArea *area, std::function<void()> action);

    void setEnabledFooter(bool enabled) { m_enabled = enabled; }
    bool isEnabledFooter() const { return m_enabled; }
    void endRefreshingWithNoMoreData();
    void resetNoMoreData() { m_noMoreData = false; }
    bool hasNoMoreData() const { return m_noMoreData; }

protected:
    void place() override;

private:
    RefreshFooter(QAbstractScrollArea *area, std::function<void()> action);
    void scrolled(int value);
    bool m_enabled = true;
    bool m_noMoreData = false;
};
