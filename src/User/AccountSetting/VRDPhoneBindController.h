#pragma once

#include "ViewController.h"

#include <memory>

class Person;
class QLineEdit;
class QPushButton;
class VRDCaptchaButtonWidget;
class VRDErrorInfo;

// Binds a mobile phone to the account, or changes it. An account with a phone first proves
// that it holds it (a code to the current phone, bound again with it); then the new phone is
// bound with a code of its own. The opener's profile gets the new phone.
class VRDPhoneBindController : public ViewController
{
    Q_OBJECT
public:
    explicit VRDPhoneBindController(QWidget *parent = nullptr);

    std::shared_ptr<Person> person() const { return m_person; }
    void setPerson(const std::shared_ptr<Person> &person) { m_person = person; }
    QString account() const { return m_account; }

    QWidget *firstView() const { return m_firstView; }
    QLineEdit *originalphoneField() const { return m_originalphoneField; }
    QLineEdit *originalcaptchaField() const { return m_originalcaptchaField; }
    VRDCaptchaButtonWidget *originalcaptchaGetBtn() const { return m_originalcaptchaGetBtn; }
    QPushButton *originalbindBtn() const { return m_originalbindBtn; }
    QLineEdit *phoneField() const { return m_phoneField; }
    QLineEdit *captchaField() const { return m_captchaField; }
    VRDCaptchaButtonWidget *captchaGetBtn() const { return m_captchaGetBtn; }
    QPushButton *bindBtn() const { return m_bindBtn; }

    // Whether the current phone was verified in this run (until a new phone is bound).
    static bool originalVerified();
    static void setOriginalVerified(bool verified);

    void getOriginalCaptcha();
    void bindoriginalPhone();
    void getCaptcha();
    void bindPhone();
    void backgroundTap();

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void setFirstStepShown(bool shown);
    void textFieldShouldReturn(QLineEdit *field);
    // A code of the phone-binding type to a phone; the get-code button and the step's bind
    // button follow the answer.
    void requestCode(const QString &phone, VRDCaptchaButtonWidget *button, QPushButton *bindButton, bool original);
    // Checks the code, then binds the phone with it; the step's countdown ends once it passed.
    void verifyAndBind(const QString &phone, const QString &code, bool original);
    void bindOver(const VRDErrorInfo &result, bool original);

    std::shared_ptr<Person> m_person;
    QString m_account;
    QWidget *m_firstView;
    QWidget *m_secondView;
    QLineEdit *m_originalphoneField;
    QLineEdit *m_originalcaptchaField;
    VRDCaptchaButtonWidget *m_originalcaptchaGetBtn;
    QPushButton *m_originalbindBtn;
    QLineEdit *m_phoneField;
    QLineEdit *m_captchaField;
    VRDCaptchaButtonWidget *m_captchaGetBtn;
    QPushButton *m_bindBtn;
};

// Registers the phone-binding and Alipay-binding screens in the "AccountSetting" storyboard.
void registerBindingScreens();
