#pragma once

#include <QLabel>

// A short text in the centre of a view that goes away by itself; touches pass through.
class Toast : public QLabel
{
    Q_OBJECT
public:
    // The view's window when the view is null. A duration of 0 is gone at the next turn of
    // the event loop.
    static Toast *showText(QWidget *view, const QString &text, double seconds);

    double duration() const { return m_seconds; }
    static QList<Toast *> visibleToasts();

private:
    Toast(QWidget *view, const QString &text, double seconds);
    double m_seconds;
};
