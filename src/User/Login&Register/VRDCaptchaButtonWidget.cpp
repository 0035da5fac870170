/*
 * A push button whose text follows its enabled state, plus small builders for the code-entry
 * forms. Every setter and each enabled or size change goes through refresh(), which picks the
 * title and, when shrinking is on, refits the font. follow() connects a countdown's signals to the
 * button, so the countdown drives the disabled title and the final re-enable. The VRDCodeForm
 * helpers create fields and buttons 44 px tall and pair a code field with its button in a row.
 */
#include "VRDCaptchaButtonWidget.h"

#include "VRDSmsCountdown.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>

VRDCaptchaButtonWidget::VRDCaptchaButtonWidget(const QString &title, QWidget *parent)
    : QPushButton(title, parent)
    , m_normalTitle(title)
{
    setMinimumHeight(44);
}

void VRDCaptchaButtonWidget::setNormalTitle(const QString &title)
{
    m_normalTitle = title;
    refresh();
}

void VRDCaptchaButtonWidget::setDisabledTitle(const QString &title)
{
    m_disabledTitle = title;
    refresh();
}

void VRDCaptchaButtonWidget::setShrinksTitleToFit(bool shrinks)
{
    m_shrinks = shrinks;
    refresh();
}

void VRDCaptchaButtonWidget::follow(VRDSmsCountdown &countdown, const QString &endTitle)
{
    // This only rewrites the disabled title and never disables the button, so the number is seen
    // only while the button is already disabled (by showCount or elsewhere).
    connect(&countdown, &VRDSmsCountdown::countShown, this, [this](int seconds) {
        setDisabledTitle(QString::number(seconds));
    });
    // endTitle is captured by value, and both connections use this button as context, so they end
    // when the button is destroyed.
    connect(&countdown, &VRDSmsCountdown::finished, this, [this, endTitle] {
        setEnabled(true);
        setNormalTitle(endTitle);
    });
}

void VRDCaptchaButtonWidget::showCount(int seconds)
{
    setDisabledTitle(QString::number(seconds));
    setEnabled(false);
}

bool VRDCaptchaButtonWidget::hitButton(const QPoint &pos) const
{
    // With touches off, presses miss the button, so no clicked signal fires, yet it keeps its
    // enabled look.
    return m_takesTouches && QPushButton::hitButton(pos);
}

void VRDCaptchaButtonWidget::keyPressEvent(QKeyEvent *event)
{
    // Space would press it as a tap does.
    if (m_takesTouches)
        QPushButton::keyPressEvent(event);
    else
        event->ignore();
}

void VRDCaptchaButtonWidget::keyReleaseEvent(QKeyEvent *event)
{
    if (m_takesTouches)
        QPushButton::keyReleaseEvent(event);
    else
        event->ignore();
}

void VRDCaptchaButtonWidget::changeEvent(QEvent *event)
{
    QPushButton::changeEvent(event);
    // An enabled change switches which title should show.
    if (event->type() == QEvent::EnabledChange)
        refresh();
}

void VRDCaptchaButtonWidget::resizeEvent(QResizeEvent *event)
{
    QPushButton::resizeEvent(event);
    // A width change matters only when the font is being fitted.
    if (m_shrinks)
        refresh();
}

void VRDCaptchaButtonWidget::refresh()
{
    // The disabled title is used only while disabled and non-empty; otherwise the normal title
    // shows in both states.
    const QString title = !isEnabled() && !m_disabledTitle.isEmpty() ? m_disabledTitle : m_normalTitle;
    if (text() != title)
        setText(title);
    if (!m_shrinks)
        return;
    // The fit always starts again from the parent's font, so a button that widens can grow back to
    // full size.
    QFont f = parentWidget() ? parentWidget()->font() : QFont();
    const int room = width() - 12;
    // Steps of 0.5 pt until the title fits, with 8 pt as the floor. For example, width 100 gives
    // room 88. A room of zero or less, or a pixel-sized font (pointSizeF() returns -1), skips the
    // loop.
    while (room > 0 && f.pointSizeF() > 8 && QFontMetrics(f).horizontalAdvance(title) > room)
        f.setPointSizeF(f.pointSizeF() - 0.5);
    if (font() != f)
        setFont(f);
}

namespace VRDCodeForm {

QLineEdit *field(const QString &placeholder, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setPlaceholderText(placeholder);
    field->setMinimumHeight(44);
    return field;
}

QPushButton *button(const QString &title, QWidget *parent)
{
    auto *button = new QPushButton(title, parent);
    button->setMinimumHeight(44);
    return button;
}

QHBoxLayout *codeRow(QLineEdit *field, QWidget *button)
{
    auto *row = new QHBoxLayout;
    row->addWidget(field, 1);
    row->addWidget(button);
    return row;
}

VRDCaptchaButtonWidget *resendButton(VRDSmsCountdown &countdown, QWidget *parent)
{
    auto *button = new VRDCaptchaButtonWidget(VRDCaptchaButtonWidget::tr("获取验证码"), parent);
    button->follow(countdown, VRDCaptchaButtonWidget::tr("重新获取验证码"));
    button->setShrinksTitleToFit(true);
    return button;
}

} // namespace VRDCodeForm
