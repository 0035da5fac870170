#pragma once

#include <QPushButton>

class QHBoxLayout;
class QLineEdit;
class VRDSmsCountdown;

// The get-code button. Like a phone's button it has a title per state: while disabled it
// shows its disabled title (the seconds left), else its normal title. It can stop taking
// touches (and keys) without looking disabled, as while its request is under way.
class VRDCaptchaButtonWidget : public QPushButton
{
    Q_OBJECT
public:
    explicit VRDCaptchaButtonWidget(const QString &title, QWidget *parent = nullptr);

    QString normalTitle() const { return m_normalTitle; }
    void setNormalTitle(const QString &title);
    // Empty: the normal title shows while disabled too.
    QString disabledTitle() const { return m_disabledTitle; }
    void setDisabledTitle(const QString &title);

    bool takesTouches() const { return m_takesTouches; }
    void setTakesTouches(bool takes) { m_takesTouches = takes; }
    // The title's font shrinks to the button's width when it would not fit.
    void setShrinksTitleToFit(bool shrinks);

    // The countdown's numbers become the disabled title; at its end the button is enabled
    // with endTitle as its normal title.
    void follow(VRDSmsCountdown &countdown, const QString &endTitle);
    // A running countdown found on opening the screen: disabled, showing the seconds left.
    void showCount(int seconds);

protected:
    bool hitButton(const QPoint &pos) const override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();

    QString m_normalTitle;
    QString m_disabledTitle;
    bool m_takesTouches = true;
    bool m_shrinks = false;
};

// The pieces the screens with an SMS code build their forms from.
namespace VRDCodeForm {
QLineEdit *field(const QString &placeholder, QWidget *parent);
QPushButton *button(const QString &title, QWidget *parent);
// A code field with its get-code button beside it.
QHBoxLayout *codeRow(QLineEdit *field, QWidget *button);
// A get-code button that counts 59 down to 1 and then offers "重新获取验证码".
VRDCaptchaButtonWidget *resendButton(VRDSmsCountdown &countdown, QWidget *parent);
} // namespace VRDCodeForm
