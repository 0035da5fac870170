#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

// Where the keyboard focus goes when the control that holds it turns off (a button that starts
// a request or a countdown, a screen that waits): to the control beside it on its row (a code
// button's field), else the next control of the same screen, else the one before it; never out
// of the screen onto the navigation bar. With nothing of the screen on, the focus waits and
// comes back when the screen does. A control that comes back on while its stand-in holds the
// focus untouched (no key since, no text field) takes the focus back.
class TurnedOffFocus : public QObject
{
public:
    // Once the application exists; later calls do nothing.
    static void install();

    // The control of `off`'s screen that takes the focus from it, or null when none can.
    static QWidget *standIn(QWidget *off);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TurnedOffFocus();
    void turnedOff();
    void cameBack();
    void handTo(QWidget *standIn);

    QPointer<QWidget> m_off; // the control that lost the focus by turning off
    bool m_leaving = false; // between its focus-out and its change of state
    QPointer<QWidget> m_standIn;
    quint64 m_keys = 0; // key presses so far
    quint64 m_keysAtStandIn = 0;
};
