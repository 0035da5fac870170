#pragma once

#include <QObject>
#include <QPointer>

class QWidget;
class FocusRing;

// What a keyboard user meets in every window: a ring around the focused button or row once
// the keys move the focus (a Tab or an arrow since the last mouse press), and which editor an input method is composing in (its keys
// are the editor's then, not the screen's).
class KeyboardFocus : public QObject
{
public:
    // Once the application exists; later calls do nothing.
    static void install();

    // The widget holds text that the input method has not committed yet.
    static bool isComposing(const QWidget *widget);
    // The ring while it shows, else null.
    static QWidget *ring();
    // Widgets that are not buttons ask for the ring with this property set to true.
    static constexpr const char *RingProperty = "vrdFocusRing";

    // The widget of the area that Tab (or Shift+Tab) reaches after `from`; null when the area
    // has none.
    static QWidget *tabStopIn(QWidget *area, QWidget *from, bool forward = true);

    // Return on a focused button inside `within` presses it as Space does. True when the
    // focus is on such a button.
    static bool pressFocusedButton(QWidget *within);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    KeyboardFocus();
    static KeyboardFocus *instance();
    // The ring around the target, or none.
    void showRingOn(QWidget *target);

    QPointer<FocusRing> m_ring;
    QPointer<QWidget> m_composing;
    // A Tab or an arrow since the last mouse press.
    bool m_keyboardInUse = false;
};
