#pragma once

#include <QLabel>
#include <QPointer>

#include <functional>

class QAbstractScrollArea;

// The common part of the pull-to-refresh header and the load-more footer: a status line on
// the list's viewport, a refreshing state and the action it runs.
class RefreshControl : public QLabel
{
    Q_OBJECT
public:
    bool isRefreshing() const { return m_refreshing; }
    // Shows the status line and runs the action (nothing when already refreshing).
    void beginRefreshing();
    void endRefreshing();

signals:
    void refreshingStarted();

protected:
    RefreshControl(QAbstractScrollArea *area, std::function<void()> action, const QString &busyText);
    // Over a widget that scrolls its content itself (no scroll area).
    RefreshControl(QWidget *surface, std::function<void()> action, const QString &busyText);
    bool eventFilter(QObject *watched, QEvent *event) override;
    virtual void place() = 0;
    virtual void idle() {}

    QPointer<QAbstractScrollArea> m_area;
    // The list's viewport, or the widget itself.
    QPointer<QWidget> m_surface;

private:
    std::function<void()> m_action;
    bool m_refreshing = false;
};
