#include "TurnedOffFocus.h"
#include "NoVptrCheck.h"

#include "ViewController.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace {

bool takesFocus(const QWidget *w)
{
    // isEnabledTo: while a screen turns off, its children report on one by one.
    return w->isVisible() && w->isEnabled() && w->isEnabledTo(nullptr) && (w->focusPolicy() & Qt::TabFocus)
        && !w->focusProxy();
}

QRect inWindow(const QWidget *w)
{
    return QRect(w->mapTo(w->window(), QPoint()), w->size());
}

bool sameRow(const QRect &a, const QRect &b)
{
    return (b.center().y() >= a.top() && b.center().y() <= a.bottom())
        || (a.center().y() >= b.top() && a.center().y() <= b.bottom());
}

} // namespace

TurnedOffFocus::TurnedOffFocus()
    : QObject(qApp)
{
}

void TurnedOffFocus::install()
{
    static QPointer<TurnedOffFocus> rule;
    if (!rule && qApp) {
        rule = new TurnedOffFocus;
        qApp->installEventFilter(rule);
    }
}

QWidget *TurnedOffFocus::standIn(QWidget *off)
{
    ViewController *screen = off ? ViewController::screenOf(off) : nullptr;
    if (!screen)
        return nullptr;
    // The screen's controls in Tab order, split at the one that turned off; a bar button is
    // before the whole screen.
    const bool inScreen = screen->isAncestorOf(off);
    QList<QWidget *> before, after;
    bool passed = !inScreen;
    int guard = 0;
    for (QWidget *w = screen->nextInFocusChain(); w && w != screen && ++guard < 100000; w = w->nextInFocusChain()) {
        if (w == off)
            passed = true;
        else if (screen->isAncestorOf(w) && takesFocus(w))
            (passed ? after : before).append(w);
    }
    if (inScreen) {
        const QRect place = inWindow(off);
        QWidget *beside = nullptr;
        int distance = 0;
        for (QWidget *w : before + after) {
            const QRect r = inWindow(w);
            const int d = qAbs(r.center().x() - place.center().x());
            if (sameRow(place, r) && (!beside || d < distance)) {
                beside = w;
                distance = d;
            }
        }
        if (beside)
            return beside;
    }
    if (!after.isEmpty())
        return after.constFirst();
    return before.isEmpty() ? nullptr : before.constLast();
}

void TurnedOffFocus::handTo(QWidget *to)
{
    m_standIn = to;
    m_keysAtStandIn = m_keys;
    if (to && to->window()->focusWidget() != to)
        to->setFocus(Qt::OtherFocusReason);
}

void TurnedOffFocus::turnedOff()
{
    QWidget *now = m_off->window()->focusWidget();
    if (QWidget *to = standIn(m_off)) {
        handTo(to);
        return;
    }
    m_standIn = nullptr;
    // Nothing of the screen takes it now: rather no focus than the bar's back button, where
    // the next Space would leave the screen.
    ViewController *screen = ViewController::screenOf(m_off);
    if (now && screen && !screen->isAncestorOf(now))
        now->clearFocus();
}

void TurnedOffFocus::cameBack()
{
    QWidget *now = m_off->window()->focusWidget();
    const bool nowhere = !now || !now->isVisible();
    if (takesFocus(m_off)) {
        // A stand-in the worker types into, or has used the keys on, keeps it.
        const bool untouched = m_standIn && now == m_standIn && m_keys == m_keysAtStandIn
            && !m_standIn->testAttribute(Qt::WA_InputMethodEnabled);
        if (nowhere || untouched)
            m_off->setFocus(Qt::OtherFocusReason);
        m_off = nullptr;
        m_standIn = nullptr;
    } else if (nowhere) {
        if (QWidget *to = standIn(m_off))
            handTo(to);
    }
}

YSJ_NO_VPTR_CHECK bool TurnedOffFocus::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        ++m_keys;
        break;
    case QEvent::FocusOut:
        // A widget that turns off hands its focus on before it hears of its new state.
        if (watched->isWidgetType() && !static_cast<QWidget *>(watched)->isEnabled()) {
            m_off = static_cast<QWidget *>(watched);
            m_leaving = true;
        }
        break;
    case QEvent::EnabledChange: {
        if (!watched->isWidgetType() || !m_off)
            break;
        auto *widget = static_cast<QWidget *>(watched);
        if (!widget->isEnabled()) {
            if (widget == m_off && m_leaving) {
                m_leaving = false;
                turnedOff();
            }
        } else if (widget == m_off || widget->isAncestorOf(m_off)) {
            cameBack();
        }
        break;
    }
    default:
        break;
    }
    return false;
}
