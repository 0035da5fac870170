/*
 * Builds the full-size message view: a centred, word-wrapped label above a fixed-size rounded
 * button, held in the middle by stretches in a vertical layout. The view sizes itself to its
 * parent at construction and again on each reparenting. The button's clicks run the actions
 * registered through addResponseTarget.
 */
#include "HVMessageView.h"

#include "UIKitVRDAddition.h"
#include "PlainLabel.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

HVMessageView::HVMessageView(QWidget *parent)
    : QWidget(parent)
    , m_msgLabel(new PlainLabel(this))
    , m_actionBtn(new QPushButton(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->addStretch();
    m_msgLabel->setAlignment(Qt::AlignCenter);
    m_msgLabel->setWordWrap(true);
    m_msgLabel->setStyleSheet(QStringLiteral("color: rgb(90, 90, 90); font-size: 15px;"));
    layout->addWidget(m_msgLabel);
    m_actionBtn->setFixedSize(140, 36);
    VRDAddition::customAppearance(m_actionBtn, 0);
    VRDAddition::needRoundCorner(m_actionBtn);
    layout->addWidget(m_actionBtn, 0, Qt::AlignHCenter);
    layout->addStretch();
    // Without a parent the size is set later, by the ParentChange handling in event().
    if (parent)
        setGeometry(parent->rect());
}

HVMessageView::HVMessageView(const QString &message, const QString &btnTitle, QWidget *parent)
    : HVMessageView(parent)
{
    setMessage(message);
    setBtnTitle(btnTitle);
}

void HVMessageView::setMessage(const QString &message)
{
    m_message = message;
    m_msgLabel->setText(message);
}

void HVMessageView::setBtnTitle(const QString &title)
{
    m_btnTitle = title;
    m_actionBtn->setText(title);
    // Any title, even an empty one, unhides the button.
    m_actionBtn->setHidden(false);
}

bool HVMessageView::hiddenBtn() const
{
    return m_actionBtn->isHidden();
}

void HVMessageView::setHiddenBtn(bool hidden)
{
    m_actionBtn->setHidden(hidden);
}

void HVMessageView::addResponseTarget(QObject *target, std::function<void()> action)
{
    // The target is the connection's context, so the action stops when the target is destroyed; a
    // null target ties it to this view. Each call adds another connection, and every registered
    // action runs on a click.
    connect(m_actionBtn, &QPushButton::clicked, target ? target : this, [action = std::move(action)] {
        if (action)
            action();
    });
}

bool HVMessageView::event(QEvent *event)
{
    // Moving into a view: take its bounds.
    if (event->type() == QEvent::ParentChange && parentWidget())
        setGeometry(parentWidget()->rect());
    return QWidget::event(event);
}
