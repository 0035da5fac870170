#pragma once

#include "ViewController.h"

#include <QImage>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class Person;
class QAbstractButton;
class QLineEdit;
class QPushButton;
class VRDUserLoginDelegate;
struct VRDUserInfo;

// The worker's login screen: a password login through the OAuth password grant, or a social
// login through QQ, WeChat or Sina Weibo. Opened by the tab bar's login gate (its delegate) or
// pushed by a screen without a delegate, in which case it closes itself after a login.
class UserLoginViewController : public ViewController
{
    Q_OBJECT
public:
    // The social buttons' tags.
    enum SocialTag { TagQQ = 10000, TagWeChat = 10001, TagSinaWeibo = 10002 };

    explicit UserLoginViewController(QWidget *parent = nullptr);

    void setDelegate(VRDUserLoginDelegate *delegate) { m_delegate = delegate; }
    VRDUserLoginDelegate *delegate() const { return m_delegate; }

    QString username() const { return m_username; }
    QString passwd() const { return m_passwd; }
    bool remembering() const { return m_remembering; }
    bool autoLogin() const { return m_autoLogin; }

    QLineEdit *usernameField() const { return m_usernameField; }
    QLineEdit *passwdField() const { return m_passwdField; }
    QPushButton *loginBtn() const { return m_loginBtn; }
    // The social button with that tag, or nullptr.
    QAbstractButton *viewWithTag(int tag) const;

    void actionLogin();
    void thirdPartyLogin(int tag);
    // The delegate is told, or the screen goes (the announcement is made before, screen or not).
    void loginSuccess();
    void cancel();
    void actionForgetPasswd();
    void actionRegister();
    void backgroundTap();

    // The installation report after a login (also sent by the silent re-login).
    static void submitClientInfo(const Person &person);
    // The forgot-password page on the authorization server.
    static QUrl forgotPasswordUrl();

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void handleOAuthLoginUI();
    void textFieldShouldReturn(QLineEdit *field);
    void getAuthorize();
    void getAuthorizeOver(const QString &reply);
    void thirdPartyLoginOver(int tag);
    // The profile fetch after a good token, off the main thread; `then` gets the profile while
    // the screen is there, and a failure is shown instead. The login button is on again after it.
    void fetchProfile(std::function<void(const Person &)> then);
    // Stores the account and announces the login.
    void completeLogin(const Person &person, const VRDUserInfo &account, const QString &logLine);

    VRDUserLoginDelegate *m_delegate = nullptr;
    QString m_username;
    QString m_passwd;
    bool m_remembering = false;
    bool m_autoLogin = false;
    QLineEdit *m_usernameField = nullptr;
    QLineEdit *m_passwdField = nullptr;
    QPushButton *m_loginBtn = nullptr;
    QList<QAbstractButton *> m_socialButtons;
};

// Registers the login screen in the "User" storyboard.
void registerLoginScreens();
