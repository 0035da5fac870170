/*
 * Creates labels centred on a view that remove themselves, and tracks each one so visibleToasts
 * can report those on screen. showText builds a toast, then shows and raises it. The constructor
 * sizes and centres the toast and arms a timer that hides and deletes it.
 */
#include "Toast.h"

#include "KeyWindow.h"
#include "MessageSize.h"

#include <QPointer>
#include <QTimer>

namespace {
QList<QPointer<Toast>> &registry()
{
    // Each QPointer turns null once its toast is deleted; visibleToasts drops those entries before
    // reading the list.
    static QList<QPointer<Toast>> toasts;
    return toasts;
}
} // namespace

Toast::Toast(QWidget *view, const QString &text, double seconds)
    : QLabel(text, view)
    , m_seconds(seconds)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Toasts carry the service's messages.
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignCenter);
    setStyleSheet(QStringLiteral("background: rgba(0, 0, 0, 204); color: white; border-radius: 8px;"
                                 " padding: 10px; font-size: 15px;"));
    // Without a view, the width limit is the screen's width.
    resize(MessageSize::fitting(this, view ? view->width() : KeyWindow::screenSize().width()));
    if (view)
        move((view->width() - width()) / 2, (view->height() - height()) / 2);
    registry().append(this);
    // Example: 2.5 seconds gives 2500 ms. The timer's context is the toast, so the timer goes away
    // with it.
    QTimer::singleShot(int(seconds * 1000), this, [this] {
        hide();
        deleteLater();
    });
}

Toast *Toast::showText(QWidget *view, const QString &text, double seconds)
{
    if (!view)
        view = KeyWindow::get();
    auto *toast = new Toast(view, text, seconds);
    toast->show();
    toast->raise();
    return toast;
}

QList<Toast *> Toast::visibleToasts()
{
    QList<Toast *> visible;
    auto &toasts = registry();
    toasts.removeAll(nullptr);
    for (Toast *t : std::as_const(toasts)) {
        if (t->isVisible())
            visible.append(t);
    }
    return visible;
}
