#pragma once

#include "ViewController.h"

#include <memory>

class PersonCardInfo;
class QLabel;
class QLineEdit;
class QPushButton;
class VRDCaptchaButtonWidget;

// Sets the withdrawal identity (legal name, Alipay account, ID-card number), confirmed by an
// SMS code to the bound phone. The fields show the stored identity masked; a masked value left
// untouched is saved as stored. After a save the opener's card info holds the new identity.
class VRDCashAccountSetController : public ViewController
{
    Q_OBJECT
public:
    // Longest text a field takes (a change that brings a newline is taken whatever its length).
    static constexpr int MaxFieldLength = 50;

    explicit VRDCashAccountSetController(QWidget *parent = nullptr);

    QString phone() const { return m_phone; }
    void setPhone(const QString &phone) { m_phone = phone; }
    std::shared_ptr<PersonCardInfo> cardInfo() const { return m_cardInfo; }
    void setCardInfo(const std::shared_ptr<PersonCardInfo> &cardInfo) { m_cardInfo = cardInfo; }

    QLineEdit *realNameField() const { return m_realNameField; }
    QLineEdit *alipayAccountField() const { return m_alipayAccountField; }
    QLineEdit *idcardField() const { return m_idcardField; }
    QLineEdit *captchaField() const { return m_captchaField; }
    VRDCaptchaButtonWidget *captchaGetBtn() const { return m_captchaGetBtn; }
    QPushButton *submitBtn() const { return m_submitBtn; }
    QLabel *phoneTipLabel() const { return m_phoneTipLabel; }

    // The identity last taken from the fields; it outlives the screen.
    static QString cashAccountRealName();
    static QString cashAccountIdCardNumber();
    static QString cashAccountAlipayNumber();

    // Takes the three identity fields and checks them (a message for the first failure).
    bool finishedAccountInfo();
    void getCaptcha();
    void submitCashInfo();
    void backgroundTap();

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QList<QLineEdit *> fields() const;
    void textFieldShouldReturn(QLineEdit *field);

    QString m_phone;
    std::shared_ptr<PersonCardInfo> m_cardInfo;
    QLineEdit *m_realNameField;
    QLineEdit *m_alipayAccountField;
    QLineEdit *m_idcardField;
    QLineEdit *m_captchaField;
    VRDCaptchaButtonWidget *m_captchaGetBtn;
    QPushButton *m_submitBtn;
    QLabel *m_phoneTipLabel;
};
