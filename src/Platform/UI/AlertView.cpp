/*
 * A modal overlay that builds its labels and buttons on the first show and answers through a
 * delegate, a completion block and signals. Each answer goes through pressButton or cancel, which
 * tell the delegate and then the block before dismissing. Dismissal marks the alert done, which
 * blocks any later answer, and deletes it later. A list of guarded pointers to every alert lets
 * visibleAlerts find the shown ones.
 */
#include "AlertView.h"

#include <QApplication>
#include <QBoxLayout>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace {
QList<QPointer<AlertView>> &registry()
{
    // Guarded pointers, so a deleted alert turns into a null entry.
    static QList<QPointer<AlertView>> alerts;
    return alerts;
}
} // namespace

AlertView::AlertView(const QString &title, const QString &message, AlertViewDelegate *delegate,
                     const QString &cancelButtonTitle, const QStringList &otherButtonTitles, QWidget *host)
    : Overlay(host)
    , m_title(title)
    , m_message(message)
{
    setDelegate(delegate);
    // Built hidden: nothing appears before show().
    hide();
    if (!cancelButtonTitle.isNull()) {
        m_buttonTitles.append(cancelButtonTitle);
        m_cancelIndex = 0;
    }
    m_buttonTitles += otherButtonTitles;
    registry().append(this);
    setFocusPolicy(Qt::StrongFocus);
}

AlertViewDelegate *AlertView::delegate() const
{
    // A delegate that was a QObject reads as null once that object is gone; any other kind of
    // delegate is returned as given.
    return m_delegateIsObject && !m_delegateObject ? nullptr : m_delegate;
}

void AlertView::setDelegate(AlertViewDelegate *delegate)
{
    m_delegate = delegate;
    // The cast works because the delegate interface has a virtual destructor.
    m_delegateObject = dynamic_cast<QObject *>(delegate);
    m_delegateIsObject = m_delegateObject;
}

int AlertView::addButtonWithTitle(const QString &title)
{
    m_buttonTitles.append(title);
    // Titles added after the first show get no button, as build runs only once.
    return int(m_buttonTitles.size()) - 1;
}

int AlertView::preferredButtonIndex() const
{
    if (isSheet() || m_buttonTitles.isEmpty())
        return -1;
    if (m_preferredIndex >= 0 && m_preferredIndex < m_buttonTitles.size())
        return m_preferredIndex;
    // With [Cancel, OK] and cancel at 0 this gives 1. A lone button, cancel or not, gives 0. An
    // explicit index outside the titles falls back to this.
    return m_buttonTitles.size() > 1 && m_cancelIndex == 0 ? 1 : 0;
}

QPushButton *AlertView::buttonAtIndex(int index) const
{
    return m_buttons.value(index);
}

void AlertView::setCompletionBlock(Completion completion)
{
    m_completion = std::move(completion);
    // From now on only the block is told of the answer.
    setDelegate(nullptr);
}

void AlertView::showWithCompletionBlock(Completion completion)
{
    setCompletionBlock(std::move(completion));
    show();
}

void AlertView::build()
{
    m_built = true;
    auto *outer = new QVBoxLayout(this);
    // Wide side margins narrow an alert's box; a sheet's spans the window.
    outer->setContentsMargins(isSheet() ? 8 : 52, 8, isSheet() ? 8 : 52, 8);
    auto *box = new QFrame(this);
    box->setObjectName(QStringLiteral("alertBox"));
    box->setStyleSheet(QStringLiteral("#alertBox { background: white; border-radius: 12px; }"));
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(16, 16, 16, 8);
    for (const auto &[text, bold] : {std::pair{m_title, true}, std::pair{m_message, false}}) {
        if (text.isEmpty())
            continue;
        auto *label = new QLabel(text, box);
        // Titles and messages carry the service's texts and scanned codes.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignCenter);
        QFont f = label->font();
        f.setBold(bold);
        f.setPixelSize(bold ? 17 : 13);
        label->setFont(f);
        layout->addWidget(label);
    }
    // Exactly two alert buttons sit side by side; any other count, and every sheet, is a column.
    const bool row = !isSheet() && m_buttonTitles.size() == 2;
    auto *buttons = new QBoxLayout(row ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    for (int i = 0; i < m_buttonTitles.size(); ++i) {
        auto *button = new QPushButton(m_buttonTitles.at(i), box);
        button->setFlat(true);
        button->setMinimumHeight(40);
        QFont f = button->font();
        f.setPixelSize(17);
        // In an alert the cancel button is the bold one; a sheet's is not.
        f.setBold(i == m_cancelIndex && !isSheet());
        button->setFont(f);
        if (isDestructive(i))
            button->setStyleSheet(QStringLiteral("color: rgb(255, 59, 48);"));
        connect(button, &QPushButton::clicked, this, [this, i] { pressButton(i); });
        buttons->addWidget(button);
        m_buttons.append(button);
    }
    layout->addLayout(buttons);
    outer->addStretch();
    outer->addWidget(box);
    // A stretch above and below centres an alert's box; a sheet's only above, so it sits at the
    // bottom.
    if (!isSheet())
        outer->addStretch();
}

void AlertView::show()
{
    if (!m_built)
        build();
    showOverlay();
    // An index of -1, as in a sheet, yields no button, and the overlay itself takes the focus.
    if (QPushButton *preferred = m_buttons.value(preferredButtonIndex()))
        preferred->setFocus(Qt::OtherFocusReason);
    else
        setFocus();
}

void AlertView::pressButton(int index)
{
    // Once dismissed an alert answers nothing more, so a second click or key press reaches no one.
    if (m_done || index < 0 || index >= m_buttonTitles.size())
        return;
    emit clicked(index);
    if (AlertViewDelegate *answered = delegate())
        answered->clickedButtonAtIndex(this, index);
    if (m_completion)
        m_completion(this, index);
    dismissWithClickedButtonIndex(index, true);
}

void AlertView::cancel()
{
    if (m_done)
        return;
    if (AlertViewDelegate *answered = delegate())
        answered->alertViewCancel(this);
    if (m_completion)
        m_completion(this, m_cancelIndex);
    // With no cancel button the block and dismissed both get -1.
    dismissWithClickedButtonIndex(m_cancelIndex, false);
}

void AlertView::dismissWithClickedButtonIndex(int index, bool)
{
    if (m_done)
        return;
    // Marked done before hiding, so a call back into the alert while it hides or emits finds it
    // already dismissed.
    m_done = true;
    hide();
    emit dismissed(index);
    // Deleted on return to the event loop, so the caller that pressed the button still holds a
    // live alert.
    deleteLater();
}

QList<AlertView *> AlertView::visibleAlerts()
{
    QList<AlertView *> visible;
    auto &alerts = registry();
    // Drops the entries of alerts already deleted.
    alerts.removeAll(nullptr);
    for (AlertView *alert : std::as_const(alerts)) {
        if (alert->isVisible() && !alert->m_done)
            visible.append(alert);
    }
    return visible;
}

void AlertView::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), QColor(0, 0, 0, 100));
}

void AlertView::keyPressEvent(QKeyEvent *event)
{
    // Keys stay with the alert: Escape is the cancel button when there is one, Return the
    // focused button, else the preferred one.
    if (event->key() == Qt::Key_Escape && m_cancelIndex >= 0) {
        pressButton(m_cancelIndex);
    } else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // When the focus is on one of this alert's buttons, Return presses it; otherwise the
        // preferred one, and in a sheet (-1) nothing.
        const int focused = int(m_buttons.indexOf(qobject_cast<QPushButton *>(QApplication::focusWidget())));
        pressButton(focused >= 0 ? focused : preferredButtonIndex());
    }
    // Accepted even when unused, so no key reaches the window under the alert.
    event->accept();
}
