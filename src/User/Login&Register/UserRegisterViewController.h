#pragma once

#include "ViewController.h"

#include <QStringList>

class QLabel;
class QLineEdit;
class QPushButton;
class VRDCaptchaButtonWidget;
class VRDErrorInfo;

// Registers an account with a mobile phone: step 1 asks for an SMS code and checks it, step 2
// takes the password and registers. Phones registered from this device are remembered and
// refused at once.
class UserRegisterViewController : public ViewController
{
    Q_OBJECT
public:
    explicit UserRegisterViewController(QWidget *parent = nullptr);

    QLineEdit *txtPhone() const { return m_txtPhone; }
    QLineEdit *txtVerify() const { return m_txtVerify; }
    QLineEdit *txtPassword() const { return m_txtPassword; }
    VRDCaptchaButtonWidget *buttonGetVerify() const { return m_buttonGetVerify; }
    QLabel *smsTipLabel() const { return m_smsTipLabel; }
    QWidget *viewStep1() const { return m_viewStep1; }
    QWidget *viewStep2() const { return m_viewStep2; }
    QLabel *phoneNumberLabel() const { return m_phoneNumberLabel; }
    QPushButton *nextBtn() const { return m_nextBtn; }
    QPushButton *finishRegisterBtn() const { return m_finishRegisterBtn; }
    bool agree() const { return m_agree; }
    QString phone() const { return m_phone; }

    void actionGetVerify();
    void actionNext();
    void actionFinishRegister();
    void actionBack();
    void actionReadAgreement();
    void actionRegisterFistResponder();

    // The phones registered from this device ("VRDUSERS"), loaded on first use.
    QStringList &phoneArr();
    void savePhone();

protected:
    void viewDidLoad() override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void getVerifyCode();
    void getVerifyCodeOver(const VRDErrorInfo &result);
    void verifyCode();
    void verifyCodeOver(const VRDErrorInfo &result);
    void finishRegister(const QString &password);
    void finishRegisterOver(const VRDErrorInfo &result);
    void updateButtonUI();

    QLineEdit *m_txtPhone;
    QLineEdit *m_txtVerify;
    QLineEdit *m_txtPassword;
    VRDCaptchaButtonWidget *m_buttonGetVerify;
    QLabel *m_smsTipLabel;
    QWidget *m_viewStep1;
    QWidget *m_viewStep2;
    QLabel *m_phoneNumberLabel;
    QPushButton *m_nextBtn;
    QPushButton *m_finishRegisterBtn;
    bool m_agree = false;
    QString m_phone;
    QStringList m_phoneArr;
    bool m_phoneArrLoaded = false;
};

// Registers the registration screen in the "User" storyboard.
void registerRegistrationScreens();
