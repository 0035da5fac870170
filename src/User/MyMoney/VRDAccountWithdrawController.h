#pragma once

#include "ViewController.h"

#include "VRDErrorInfo.h"

#include <memory>

class MoneyGet;
class PersonCardInfo;
class QLabel;
class QLineEdit;
class QPushButton;
class VRDCaptchaButtonWidget;

// Withdraws an amount to the bound Alipay account after an SMS code to the bound phone.
class VRDAccountWithdrawController : public ViewController
{
    Q_OBJECT
public:
    explicit VRDAccountWithdrawController(QWidget *parent = nullptr);

    std::shared_ptr<PersonCardInfo> cardInfo() const { return m_cardInfo; }
    void setCardInfo(const std::shared_ptr<PersonCardInfo> &cardInfo) { m_cardInfo = cardInfo; }
    std::shared_ptr<MoneyGet> userFinance() const { return m_userFinance; }
    void setUserFinance(const std::shared_ptr<MoneyGet> &finance) { m_userFinance = finance; }
    QString phone() const { return m_phone; }
    void setPhone(const QString &phone) { m_phone = phone; }

    QLabel *captchaTipLabel() const { return m_captchaTipLabel; }
    QLineEdit *moneyField() const { return m_moneyField; }
    QLineEdit *captchaField() const { return m_captchaField; }
    QLineEdit *alipayAccountField() const { return m_alipayAccountField; }
    VRDCaptchaButtonWidget *captchaGetBtn() const { return m_captchaGetBtn; }
    QPushButton *submitBtn() const { return m_submitBtn; }

    // The amount as typed, read the way a phone reads a number from text: the leading number,
    // 0 when there is none.
    static float amountOf(const QString &text);

    void getCaptcha();
    void actionWithdrawMoney();
    void backgroundTap();

private:
    void withdrawOver(const VRDErrorInfo &check, const VRDErrorInfo &result);
    // The amount field's hint with the balance that may be withdrawn, when it is known.
    void showBalance();
    // After a withdrawal: the balance as the service now tells it.
    void refreshBalance();

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    std::shared_ptr<PersonCardInfo> m_cardInfo;
    std::shared_ptr<MoneyGet> m_userFinance;
    QString m_phone;
    QLabel *m_captchaTipLabel;
    QLineEdit *m_moneyField;
    QLineEdit *m_captchaField;
    QLineEdit *m_alipayAccountField;
    VRDCaptchaButtonWidget *m_captchaGetBtn;
    QPushButton *m_submitBtn;
    int m_balanceFetch = 0; // only the newest fetch is shown
};
