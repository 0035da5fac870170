#pragma once

#include "RefreshControl.h"

// Pull-to-refresh: pulling the list down past its top (wheel or drag) starts a refresh.
class RefreshHeader : public RefreshControl
{
    Q_OBJECT
public:
    static RefreshHeader *attach(QAbstractScrollArea *area, std::function<void()> action);
    // Over a widget that scrolls its own content (a web view): atTop tells whether it shows
    // the content's top. The widget's child widgets, which take its input, are watched too.
    static RefreshHeader *attach(QWidget *surface, std::function<bool()> atTop, std::function<void()> action);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void place() override;

private:
    RefreshHeader(QAbstractScrollArea *area, std::function<void()> action);
    RefreshHeader(QWidget *surface, std::function<bool()> atTop, std::function<void()> action);
    bool atTop() const;
    void watchChildren(QObject *parent);
    std::function<bool()> m_atTop;
    int m_pull = 0;
    int m_pressY = -1;
};
