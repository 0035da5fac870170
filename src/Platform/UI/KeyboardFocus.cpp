#include "KeyboardFocus.h"
#include "NoVptrCheck.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QRadioButton>

// A frame drawn just outside the focused widget, in its parent, above its siblings.
class FocusRing : public QWidget
{
public:
    explicit FocusRing(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("focusRing"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        hide();
    }

    QWidget *target() const { return m_target; }

    void follow(QWidget *target)
    {
        if (m_target)
            m_target->removeEventFilter(this);
        m_target = target;
        if (!target || !target->parentWidget()) {
            watchArea(nullptr);
            hide();
            return;
        }
        target->installEventFilter(this);
        place();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_area && watched != m_target && event->type() == QEvent::Resize) {
            place();
        } else if (watched == m_target) {
            switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::Hide:
            case QEvent::ParentChange:
                place();
                break;
            default:
                break;
            }
        }
        return false;
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(palette().color(QPalette::Highlight), Width);
        p.setPen(pen);
        p.drawRoundedRect(QRectF(rect()).adjusted(Width / 2.0, Width / 2.0, -Width / 2.0, -Width / 2.0), 4, 4);
    }

private:
    static constexpr int Width = 2;

    // The ring is cut to the area it is drawn in, which may still be laid out after the target
    // (a grid that grows under an item that stays where it is).
    void watchArea(QWidget *area)
    {
        if (m_area == area)
            return;
        if (m_area)
            m_area->removeEventFilter(this);
        m_area = area;
        if (area)
            area->installEventFilter(this);
    }

    void place()
    {
        QWidget *parent = m_target ? m_target->parentWidget() : nullptr;
        watchArea(parent);
        if (!parent || !m_target->isVisible()) {
            hide();
            return;
        }
        if (parentWidget() != parent)
            setParent(parent);
        setGeometry(m_target->geometry().adjusted(-Width, -Width, Width, Width) & parent->rect());
        show();
        raise();
    }

    QPointer<QWidget> m_target;
    QPointer<QWidget> m_area; // the target's parent, where the ring is drawn
};

KeyboardFocus::KeyboardFocus()
    : QObject(qApp)
{
}

KeyboardFocus *KeyboardFocus::instance()
{
    static QPointer<KeyboardFocus> focus;
    if (!focus && qApp) {
        focus = new KeyboardFocus;
        qApp->installEventFilter(focus);
    }
    return focus;
}

void KeyboardFocus::install()
{
    instance();
}

bool KeyboardFocus::isComposing(const QWidget *widget)
{
    KeyboardFocus *focus = instance();
    return focus && widget && focus->m_composing == widget;
}

QWidget *KeyboardFocus::ring()
{
    KeyboardFocus *focus = instance();
    return focus && focus->m_ring && focus->m_ring->isVisible() ? focus->m_ring.data() : nullptr;
}

QWidget *KeyboardFocus::tabStopIn(QWidget *area, QWidget *from, bool forward)
{
    QWidget *w = from;
    do {
        w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
        if (w != area && area->isAncestorOf(w) && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)
            && !w->focusProxy())
            return w;
    } while (w != from);
    return nullptr;
}

bool KeyboardFocus::pressFocusedButton(QWidget *within)
{
    auto *button = qobject_cast<QAbstractButton *>(QApplication::focusWidget());
    if (!button || !within || !within->isAncestorOf(button) || !button->isEnabled())
        return false;
    // As Space presses it, so a button that refuses keys for now (a request under way) refuses
    // this one too.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(button, &press);
    QApplication::sendEvent(button, &release);
    return true;
}

static bool wantsRing(const QWidget *widget)
{
    // Check boxes and radio buttons draw their own focus.
    if (qobject_cast<const QCheckBox *>(widget) || qobject_cast<const QRadioButton *>(widget))
        return false;
    return qobject_cast<const QAbstractButton *>(widget) || widget->property(KeyboardFocus::RingProperty).toBool();
}

static bool movesFocus(const QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
        return !(event->modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier));
    default:
        return false;
    }
}

void KeyboardFocus::showRingOn(QWidget *target)
{
    // Made in the first place it is drawn and always in one since: a widget owns it.
    if (!m_ring && target && target->parentWidget())
        m_ring = new FocusRing(target->parentWidget());
    if (m_ring)
        m_ring->follow(target);
}

YSJ_NO_VPTR_CHECK bool KeyboardFocus::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::InputMethod:
        if (watched->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(watched);
            if (!static_cast<QInputMethodEvent *>(event)->preeditString().isEmpty())
                m_composing = widget;
            else if (m_composing == widget)
                m_composing = nullptr;
        }
        break;
    case QEvent::MouseButtonPress:
        m_keyboardInUse = false;
        break;
    case QEvent::KeyPress:
        if (!m_keyboardInUse && movesFocus(static_cast<QKeyEvent *>(event))) {
            m_keyboardInUse = true;
            // The focus may stay where it is (the key moves nothing there): it shows now.
            if (QWidget *focus = QApplication::focusWidget(); focus && wantsRing(focus))
                showRingOn(focus);
        }
        break;
    case QEvent::FocusIn: {
        if (!watched->isWidgetType())
            break;
        auto *widget = static_cast<QWidget *>(watched);
        if (m_composing != widget)
            m_composing = nullptr;
        // Keyboard focus shows once the worker uses the keys to move it; a screen opened with
        // a click puts its focus where the worker does not look for it.
        const bool byMouse = static_cast<QFocusEvent *>(event)->reason() == Qt::MouseFocusReason;
        showRingOn(m_keyboardInUse && !byMouse && wantsRing(widget) ? widget : nullptr);
        break;
    }
    case QEvent::FocusOut:
        if (m_ring && watched == m_ring->target())
            m_ring->follow(nullptr);
        break;
    default:
        break;
    }
    return false;
}
