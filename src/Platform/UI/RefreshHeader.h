#pragma once

#include "RefreshControl.h"

// Pull-to-refresh: pulling the list down past its top (wheel or drag) starts a refresh.
class RefreshHeader : public RefreshControl
{
    Q_OBJECT
public:
    static RefreshHeader *attach(QAbstractScrollArea *area, std::function<void()> action);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void place() override;

private:
    RefreshHeader(QAbstractScrollArea *area, std::function<void()> action);
    bool atTop() const;
    int m_pull = 0;
    int m_pressY = -1;
};
