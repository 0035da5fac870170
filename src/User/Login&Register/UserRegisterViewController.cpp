/*
 * Runs a two-step phone registration. Step one checks the phone, requests an SMS code and verifies
 * it, and step two takes a password and registers the phone as the account. Each server call goes
 * through VRDRequestRunner::onOwnThread and returns to the matching ...Over method on the screen.
 * The SMS countdown is shared, and the phone the code went to is kept in a function-static, so a
 * screen reopened mid-countdown gets back the phone and an enabled Next button. Phones already
 * registered are kept base64-encoded in UserDefaults, and a code request for one of them is
 * refused.
 */
#include "UserRegisterViewController.h"

#include "AnalyticsKit.h"
#include "AppConfig.h"
#include "Assets.h"
#include "Dispatch.h"
#include "NavigationController.h"
#include "Storyboard.h"
#include "UIKitVRDAddition.h"
#include "UserDefaults.h"
#include "VRDAddition.h"
#include "VRDCaptchaButtonWidget.h"
#include "VRDCaptchaType.h"
#include "VRDHelper.h"
#include "VRDInterface.h"
#include "VRDRequestRunner.h"
#include "VRDSmsCountdown.h"
#include "HVNetworkTipView.h"
#include "VRDWebViewController.h"
#include "PlainLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The UserDefaults key for the list of registered phones, each entry base64-encoded.
const char kUsersKey[] = "VRDUSERS";

// The phone field's text when the running code was sent; it comes back with the countdown.
QString &registerCaptchaPhone()
{
    // A function-static, so it outlives any single register screen. viewDidLoad reads it back
    // while the countdown is still running.
    static QString phone;
    return phone;
}

// Reports one step's outcome as a "register" event, with success set to YES or NO.
void registerEvent(const char *action, bool success)
{
    AnalyticsKit::shared().event(QStringLiteral("register"),
                                 {{"action", QString::fromLatin1(action)},
                                  {"success", success ? QStringLiteral("YES") : QStringLiteral("NO")}});
}

} // namespace

UserRegisterViewController::UserRegisterViewController(QWidget *parent)
    : ViewController(parent)
{
    m_viewStep1 = new QWidget(this);
    m_txtPhone = VRDCodeForm::field(tr("请输入手机号"), m_viewStep1);
    m_txtVerify = VRDCodeForm::field(tr("请输入验证码"), m_viewStep1);
    m_buttonGetVerify = new VRDCaptchaButtonWidget(tr("获取验证码"), m_viewStep1);
    m_smsTipLabel = new QLabel(tr("验证码已发送，请注意查收短信"), m_viewStep1);
    // Shown only after a code has been sent.
    m_smsTipLabel->hide();
    m_nextBtn = VRDCodeForm::button(tr("下一步"), m_viewStep1);
    // Next stays off until a code has been sent, either from this screen or from an earlier screen
    // whose countdown is still running.
    m_nextBtn->setEnabled(false);
    auto *agreement = new QPushButton(tr("《注册协议》"), m_viewStep1);
    agreement->setFlat(true);
    agreement->setCursor(Qt::PointingHandCursor);

    auto *agreementRow = new QHBoxLayout;
    agreementRow->addStretch(1);
    agreementRow->addWidget(new QLabel(tr("注册即表示同意"), m_viewStep1));
    agreementRow->addWidget(agreement);
    agreementRow->addStretch(1);
    auto *step1 = new QVBoxLayout(m_viewStep1);
    step1->setContentsMargins(0, 0, 0, 0);
    step1->setSpacing(12);
    step1->addWidget(m_txtPhone);
    step1->addLayout(VRDCodeForm::codeRow(m_txtVerify, m_buttonGetVerify));
    step1->addWidget(m_smsTipLabel);
    step1->addWidget(m_nextBtn);
    step1->addLayout(agreementRow);

    m_viewStep2 = new QWidget(this);
    m_phoneNumberLabel = new PlainLabel(m_viewStep2);
    m_txtPassword = VRDCodeForm::field(tr("请输入8-16位密码"), m_viewStep2);
    m_txtPassword->setEchoMode(QLineEdit::Password);
    m_finishRegisterBtn = VRDCodeForm::button(tr("注册"), m_viewStep2);
    auto *step2 = new QVBoxLayout(m_viewStep2);
    step2->setContentsMargins(0, 0, 0, 0);
    step2->setSpacing(12);
    step2->addWidget(m_phoneNumberLabel);
    step2->addWidget(m_txtPassword);
    step2->addWidget(m_finishRegisterBtn);
    // Step two stays hidden until verifyCodeOver swaps it in for step one.
    m_viewStep2->hide();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 30, 20, 30);
    layout->addWidget(m_viewStep1);
    layout->addWidget(m_viewStep2);
    layout->addStretch(1);

    connect(m_buttonGetVerify, &QPushButton::clicked, this, [this] { actionGetVerify(); });
    connect(m_nextBtn, &QPushButton::clicked, this, [this] { actionNext(); });
    connect(m_finishRegisterBtn, &QPushButton::clicked, this, [this] { actionFinishRegister(); });
    connect(agreement, &QPushButton::clicked, this, [this] { actionReadAgreement(); });
    setDefaultButton(m_nextBtn, {m_txtPhone, m_txtVerify});
    setDefaultButton(m_finishRegisterBtn, {m_txtPassword});
    m_buttonGetVerify->follow(VRDSmsCountdown::registerCountdown(), tr("获取验证码"));
}

void UserRegisterViewController::viewDidLoad()
{
    setTitle(tr("注册"));
    setLeftBarButtonItem(barButton(Assets::iconNamed(QStringLiteral("icon_navigation_backBtn")), [this] { actionBack(); }));
    VRDAddition::addLeftImageView(m_txtPhone, Assets::imageNamed(QStringLiteral("icon_textField_telephone")));
    VRDAddition::addLeftImageView(m_txtVerify, Assets::imageNamed(QStringLiteral("icon_textField_captcha")));
    VRDAddition::addLeftImageView(m_txtPassword, Assets::imageNamed(QStringLiteral("icon_textField_password")));
    VRDAddition::needBorder(m_txtPassword);
    m_agree = true;

    VRDSmsCountdown &countdown = VRDSmsCountdown::registerCountdown();
    // A running countdown means an earlier screen sent a code. The button stays disabled and shows
    // the seconds left, the phone is restored and Next is allowed.
    if (countdown.count() > 0) {
        updateButtonUI();
        m_buttonGetVerify->setEnabled(false);
        m_txtPhone->setText(registerCaptchaPhone());
        countdown.resume();
        m_nextBtn->setEnabled(true);
    }
    for (QPushButton *button : {m_nextBtn, m_finishRegisterBtn}) {
        VRDAddition::customAppearance(button, 0);
        VRDAddition::needRoundCorner(button);
    }
}

void UserRegisterViewController::mousePressEvent(QMouseEvent *event)
{
    actionRegisterFistResponder();
    ViewController::mousePressEvent(event);
}

void UserRegisterViewController::updateButtonUI()
{
    // The disabled title is the number of seconds left, for example "42".
    m_buttonGetVerify->setDisabledTitle(QString::number(VRDSmsCountdown::registerCountdown().count()));
}

void UserRegisterViewController::actionRegisterFistResponder()
{
    for (QLineEdit *field : {m_txtPhone, m_txtVerify, m_txtPassword})
        field->clearFocus();
}

void UserRegisterViewController::actionBack()
{
    if (NavigationController *nav = navigationController())
        nav->popViewController(true);
}

void UserRegisterViewController::actionReadAgreement()
{
    NavigationController *nav = navigationController();
    if (!nav)
        return;
    auto *page = new VRDWebViewController;
    page->setUrl(QUrl(AppConfig::instance().value(QStringLiteral("hosts.web")) + QStringLiteral("device/agreement_reg.html")));
    nav->pushViewController(page, true);
}

void UserRegisterViewController::actionGetVerify()
{
    const QString phone = m_txtPhone->text().trimmed();
    // The check uses the trimmed text.
    if (!VRDAddition::isValidatePhone(phone)) {
        VRDAddition::showToastWithInformation(this, tr("请输入正确的手机号"));
        return;
    }
    // Phones that savePhone has recorded are refused before any SMS is requested.
    if (phoneArr().contains(phone)) {
        VRDAddition::showToastWithInformation(this, tr("该手机号已经注册过"));
        return;
    }
    m_txtPhone->clearFocus();
    m_txtVerify->clearFocus();
    // Touches stay off until the reply arrives, so the code can't be requested twice.
    m_buttonGetVerify->setTakesTouches(false);
    m_smsTipLabel->hide();
    getVerifyCode();
}

void UserRegisterViewController::getVerifyCode()
{
    const QString recipient = m_txtPhone->text();
    VRDRequestRunner::onOwnThread(
        this, [recipient] { return VRDInterface().userGetVerifyCode(VRDCaptchaTypeRegister, recipient); },
        [this](const VRDErrorInfo &result) { getVerifyCodeOver(result); });
}

void UserRegisterViewController::getVerifyCodeOver(const VRDErrorInfo &result)
{
    // Touches come back on either outcome, and the toast shows the server's description whether
    // the request failed or not.
    m_buttonGetVerify->setTakesTouches(true);
    VRDAddition::showToastWithInformation(this, result.errorDescription());
    if (result.hasError()) {
        registerEvent("getCaptcha", false);
        return;
    }
    m_smsTipLabel->show();
    m_buttonGetVerify->setEnabled(false);
    // Kept alongside the countdown so a reopened screen can show the same phone.
    registerCaptchaPhone() = m_txtPhone->text();
    VRDSmsCountdown::registerCountdown().start();
    registerEvent("getCaptcha", true);
    m_nextBtn->setEnabled(true);
}

void UserRegisterViewController::actionNext()
{
    const QString phone = m_txtPhone->text().trimmed();
    if (!VRDAddition::isValidatePhone(phone)) {
        VRDAddition::showToastWithInformation(this, tr("请输入正确的手机号"));
        return;
    }
    if (m_txtVerify->text().isEmpty()) {
        VRDAddition::showToastWithInformation(this, tr("请输入验证码"));
        return;
    }
    // The trimmed phone becomes the account that step two registers.
    m_phone = phone;
    m_txtPhone->clearFocus();
    m_txtVerify->clearFocus();
    verifyCode();
}

void UserRegisterViewController::verifyCode()
{
    // Blanks go, newlines stay.
    QString recipient = m_txtPhone->text();
    while (!recipient.isEmpty() && recipient.front() == QLatin1Char(' '))
        recipient.remove(0, 1);
    while (!recipient.isEmpty() && recipient.back() == QLatin1Char(' '))
        recipient.chop(1);
    const QString code = m_txtVerify->text();
    VRDRequestRunner::onOwnThread(
        this, [recipient, code] { return VRDInterface().captchaVerify(recipient, code, VRDCaptchaTypeRegister); },
        [this](const VRDErrorInfo &result) { verifyCodeOver(result); });
}

void UserRegisterViewController::verifyCodeOver(const VRDErrorInfo &result)
{
    if (result.hasError()) {
        registerEvent("verifyPhone", false);
        VRDAddition::showToastWithInformation(this, tr("验证错误"));
        return;
    }
    registerEvent("verifyPhone", true);
    // The phone can no longer be edited once it has been verified.
    m_txtPhone->setReadOnly(true);
    m_viewStep1->hide();
    m_viewStep2->show();
    m_phoneNumberLabel->setText(m_txtPhone->text());
    // Zeroing the countdown means the next register screen starts fresh, with Next disabled.
    VRDSmsCountdown::registerCountdown().setCount(0);
}

void UserRegisterViewController::actionFinishRegister()
{
    const QString password = m_txtPassword->text();
    // Length is counted in UTF-16 units, and 8 to 16 inclusive is accepted.
    if (password.size() < 8 || password.size() > 16) {
        VRDAddition::showToastWithInformation(this, tr("请输入合适的密码"));
        return;
    }
    finishRegister(password);
}

void UserRegisterViewController::finishRegister(const QString &password)
{
    const QString account = m_phone;
    VRDRequestRunner::onOwnThread(
        this, [account, password] { return VRDInterface().accountRegister(account, password, QStringLiteral("")); },
        [this](const VRDErrorInfo &result) { finishRegisterOver(result); });
}

void UserRegisterViewController::finishRegisterOver(const VRDErrorInfo &result)
{
    if (result.hasError()) {
        registerEvent("finish", false);
        VRDAddition::showToastWithInformation(this, result.errorDescription());
        // A duplicate-username reply still records the phone, so a later attempt with the same
        // phone is stopped at the code request.
        if (result.errorDescription() == QStringLiteral("用户名重复"))
            savePhone();
        return;
    }
    savePhone();
    registerEvent("finish", true);
    VRDAddition::showToastWithInformation(this, tr("注册成功"));
    QPointer<UserRegisterViewController> self(this);
    // Pops the screen one second after the success toast, and only if the screen still exists.
    Dispatch::after_main(1000, [self] {
        if (self)
            self->actionBack();
    });
}

QStringList &UserRegisterViewController::phoneArr()
{
    // Loaded lazily, once per screen. An entry that fails to decode becomes an empty string.
    if (!m_phoneArrLoaded) {
        m_phoneArrLoaded = true;
        const QStringList stored = UserDefaults::standard().value(QLatin1String(kUsersKey)).toStringList();
        for (const QString &entry : stored)
            m_phoneArr << VRDHelper::decodeByBase64StringWithString(entry).value_or(QString());
    }
    return m_phoneArr;
}

void UserRegisterViewController::savePhone()
{
    // Appends even if the phone is already in the list. The whole list is then re-encoded and
    // written back.
    phoneArr() << m_phone;
    QStringList stored;
    for (const QString &phone : std::as_const(m_phoneArr))
        stored << VRDHelper::encodeByBase64StringWithString(phone);
    UserDefaults::standard().setValue(QLatin1String(kUsersKey), stored);
}

void registerRegistrationScreens()
{
    // The factory builds a fresh register screen each time the storyboard instantiates this name.
    Storyboard::registerScreen(QStringLiteral("User"), QStringLiteral("UserRegisterViewController"),
                               [] { return new UserRegisterViewController; });
}
