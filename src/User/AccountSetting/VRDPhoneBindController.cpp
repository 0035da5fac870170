/*
 * Binds a new mobile phone to the account in two steps shown one at a time. The first step appears
 * when the profile has a phone of at least 11 characters that is not yet verified; it sends a code
 * to that phone and binds it again with the code. The second step sends a code to a typed new
 * phone and binds that one. Both steps share requestCode and verifyAndBind, whose work runs
 * through VRDRequestRunner with one callback that does not touch the screen and one that does. A
 * static verified flag and two global SMS countdowns outlive the screen, and viewDidLoad reads
 * them back to restore the buttons.
 */
#include "VRDPhoneBindController.h"

#include "Assets.h"
#include "NavigationController.h"
#include "Person.h"
#include "Storyboard.h"
#include "UIKitVRDAddition.h"
#include "VRDAddition.h"
#include "VRDCaptchaButtonWidget.h"
#include "VRDCaptchaType.h"
#include "VRDCashAccountSetController.h"
#include "VRDInterface.h"
#include "VRDRequestRunner.h"
#include "VRDSmsCountdown.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// One function-local flag for every instance of the screen, false until a first-step bind
// succeeds.
bool &originalVerifiedFlag()
{
    static bool verified = false;
    return verified;
}

} // namespace

VRDPhoneBindController::VRDPhoneBindController(QWidget *parent)
    : ViewController(parent)
{
    // The second step is built first; both views sit in one layout and setFirstStepShown keeps
    // only one visible.
    m_secondView = new QWidget(this);
    m_phoneField = VRDCodeForm::field(tr("请输入新手机号"), m_secondView);
    m_captchaField = VRDCodeForm::field(tr("请输入验证码"), m_secondView);
    m_captchaGetBtn = VRDCodeForm::resendButton(VRDSmsCountdown::newCountdown(), m_secondView);
    m_bindBtn = VRDCodeForm::button(tr("绑定"), m_secondView);
    // Off until a code has been sent or a countdown from an earlier visit is still running.
    m_bindBtn->setEnabled(false);
    auto *second = new QVBoxLayout(m_secondView);
    second->setContentsMargins(0, 0, 0, 0);
    second->setSpacing(12);
    second->addWidget(m_phoneField);
    second->addLayout(VRDCodeForm::codeRow(m_captchaField, m_captchaGetBtn));
    second->addWidget(m_bindBtn);

    m_firstView = new QWidget(this);
    m_originalphoneField = VRDCodeForm::field(QString(), m_firstView);
    // Read-only: it only shows the current phone in a masked text set in viewDidLoad.
    m_originalphoneField->setReadOnly(true);
    m_originalcaptchaField = VRDCodeForm::field(tr("请输入验证码"), m_firstView);
    m_originalcaptchaGetBtn = VRDCodeForm::resendButton(VRDSmsCountdown::originalCountdown(), m_firstView);
    m_originalbindBtn = VRDCodeForm::button(QString(), m_firstView);
    m_originalbindBtn->setEnabled(false);
    auto *first = new QVBoxLayout(m_firstView);
    first->setContentsMargins(0, 0, 0, 0);
    first->setSpacing(12);
    first->addWidget(m_originalphoneField);
    first->addLayout(VRDCodeForm::codeRow(m_originalcaptchaField, m_originalcaptchaGetBtn));
    first->addWidget(m_originalbindBtn);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 30, 20, 30);
    layout->addWidget(m_firstView);
    layout->addWidget(m_secondView);
    layout->addStretch(1);
    // A default until viewDidLoad chooses the step from the profile and the flag.
    setFirstStepShown(true);

    connect(m_originalcaptchaGetBtn, &QPushButton::clicked, this, [this] { getOriginalCaptcha(); });
    connect(m_originalbindBtn, &QPushButton::clicked, this, [this] { bindoriginalPhone(); });
    connect(m_captchaGetBtn, &QPushButton::clicked, this, [this] { getCaptcha(); });
    connect(m_bindBtn, &QPushButton::clicked, this, [this] { bindPhone(); });
    connect(m_phoneField, &QLineEdit::returnPressed, this, [this] { textFieldShouldReturn(m_phoneField); });
    connect(m_captchaField, &QLineEdit::returnPressed, this, [this] { textFieldShouldReturn(m_captchaField); });
    setDefaultButton(m_originalbindBtn, {m_originalcaptchaField});
    setDefaultButton(m_bindBtn, {m_captchaField});
}

bool VRDPhoneBindController::originalVerified()
{
    return originalVerifiedFlag();
}

void VRDPhoneBindController::setOriginalVerified(bool verified)
{
    originalVerifiedFlag() = verified;
}

void VRDPhoneBindController::setFirstStepShown(bool shown)
{
    // The first step lies over the second.
    m_firstView->setVisible(shown);
    m_secondView->setVisible(!shown);
}

void VRDPhoneBindController::viewDidLoad()
{
    for (QLineEdit *field : {m_originalcaptchaField, m_captchaField})
        VRDAddition::addLeftImageView(field, Assets::imageNamed(QStringLiteral("icon_textField_captcha")));
    for (QLineEdit *field : {m_originalphoneField, m_phoneField})
        VRDAddition::addLeftImageView(field, Assets::imageNamed(QStringLiteral("icon_textField_telephone")));
    for (QPushButton *button : {m_bindBtn, m_originalbindBtn}) {
        VRDAddition::customAppearance(button, 0);
        VRDAddition::needRoundCorner(button);
    }
    m_originalbindBtn->setText(tr("下一步"));
    const QString currentPhone = m_person ? m_person->phone() : QString();
    m_originalphoneField->setText(tr("验证当前所绑定手机号%1").arg(VRDAddition::stringByHideTelephoneChars(currentPhone)));

    // Example: an unverified profile phone of 11 digits shows the first step; an empty phone (size
    // 0) or a set flag goes straight to the new phone.
    if (currentPhone.size() >= 11 && !originalVerified()) {
        setFirstStepShown(true);
    } else {
        setFirstStepShown(false);
        VRDSmsCountdown &countdown = VRDSmsCountdown::newCountdown();
        // A count above zero means a code was sent on an earlier visit: the bind button is enabled
        // and the get button shows the remaining count.
        if (countdown.count() > 0) {
            m_bindBtn->setEnabled(true);
            m_captchaGetBtn->showCount(countdown.count());
            countdown.resume();
        }
    }
    // The first step's countdown is restored whichever step is shown.
    VRDSmsCountdown &original = VRDSmsCountdown::originalCountdown();
    if (original.count() > 0) {
        m_originalbindBtn->setEnabled(true);
        m_originalcaptchaGetBtn->showCount(original.count());
        original.resume();
    }
}

void VRDPhoneBindController::viewWillAppear(bool)
{
    setTitle(tr("绑定手机号"));
    // Read on every appearance, so it follows the profile the opener set.
    m_account = m_person ? m_person->userName() : QString();
}

void VRDPhoneBindController::mousePressEvent(QMouseEvent *event)
{
    // Any press on the screen's background drops the keyboard, then the base class handles the
    // press.
    backgroundTap();
    ViewController::mousePressEvent(event);
}

void VRDPhoneBindController::backgroundTap()
{
    for (QLineEdit *field : {m_originalcaptchaField, m_phoneField, m_captchaField})
        field->clearFocus();
}

void VRDPhoneBindController::textFieldShouldReturn(QLineEdit *field)
{
    // Enter in the new-phone field moves to its code field; elsewhere it only ends editing.
    if (field == m_phoneField)
        m_captchaField->setFocus();
    else
        field->clearFocus();
}

void VRDPhoneBindController::requestCode(const QString &phone, VRDCaptchaButtonWidget *button,
                                         QPushButton *bindButton, bool original)
{
    // The get button ignores taps until the answer arrives.
    button->setTakesTouches(false);
    VRDRequestRunner::onGlobalQueue(
        this, [phone] { return VRDInterface().userGetVerifyCode(VRDCaptchaTypeBindPhone, phone); },
        // A code was sent: its countdown runs even when the worker has left, so coming back
        // offers no second SMS before it ends.
        [original](const VRDErrorInfo &result) {
            if (!result.hasError())
                (original ? VRDSmsCountdown::originalCountdown() : VRDSmsCountdown::newCountdown()).start();
        },
        [this, button, bindButton](const VRDErrorInfo &result) {
            VRDAddition::showToastWithInformation(this, result.errorDescription());
            button->setTakesTouches(true);
            // After an error the get button is usable again; after a success it stays disabled and
            // the step's bind button is enabled.
            if (result.hasError()) {
                button->setEnabled(true);
                return;
            }
            button->setEnabled(false);
            bindButton->setEnabled(true);
        });
}

void VRDPhoneBindController::getOriginalCaptcha()
{
    // With no profile the request goes out for an empty phone.
    requestCode(m_person ? m_person->phone() : QString(), m_originalcaptchaGetBtn, m_originalbindBtn, true);
}

void VRDPhoneBindController::getCaptcha()
{
    const QString phone = m_phoneField->text();
    // Checked here, before any request; the first step's phone comes from the profile and is not
    // checked.
    if (!VRDAddition::isValidatePhone(phone)) {
        VRDAddition::showToastWithInformation(this, tr("请输入正确的手机号码"));
        return;
    }
    requestCode(phone, m_captchaGetBtn, m_bindBtn, false);
}

void VRDPhoneBindController::verifyAndBind(const QString &phone, const QString &code, bool original)
{
    // Copied now so the background work does not read the screen.
    const QString account = m_account;
    QPushButton *button = original ? m_originalbindBtn : m_bindBtn;
    // Off until the reply, for taps and keys alike.
    button->setEnabled(false);
    VRDRequestRunner::onGlobalQueue(
        this,
        [phone, code, account, original] {
            VRDInterface api;
            // The bind runs only when the code passed; the countdown is then set to zero whatever
            // the bind returns.
            VRDErrorInfo result = api.captchaVerify(phone, code, VRDCaptchaTypeBindPhone);
            if (!result.hasError()) {
                result = api.bindTelephone(phone, code, account);
                (original ? VRDSmsCountdown::originalCountdown() : VRDSmsCountdown::newCountdown()).setCount(0);
            }
            return result;
        },
        // The service stored the number: the shared profile gets it even when the worker left.
        [person = m_person, phone, original](const VRDErrorInfo &result) {
            if (result.hasError())
                return;
            // A first-step success sets the flag and a second-step success clears it, so after a
            // new phone is bound the next visit starts with the first step again.
            setOriginalVerified(original);
            // Only the second step stores a phone in the profile; the first step bound the same
            // number again.
            if (!original && person)
                person->setPhone(phone);
        },
        [this, button, original](const VRDErrorInfo &result) {
            // Enabled again for both results, so a failed bind can be retried.
            button->setEnabled(true);
            bindOver(result, original);
        });
}

void VRDPhoneBindController::bindOver(const VRDErrorInfo &result, bool original)
{
    if (result.hasError()) {
        VRDAddition::showToastWithInformation(this, result.errorDescription());
        return;
    }
    // A passed first step shows the second on the same screen; only the second step pops.
    if (original) {
        setFirstStepShown(false);
        return;
    }
    if (NavigationController *nav = navigationController())
        nav->popViewController(true);
}

void VRDPhoneBindController::bindoriginalPhone()
{
    verifyAndBind(m_person ? m_person->phone() : QString(), m_originalcaptchaField->text(), true);
}

void VRDPhoneBindController::bindPhone()
{
    const QString phone = m_phoneField->text();
    const QString code = m_captchaField->text();
    // Both inputs are checked before the button is disabled and anything is sent.
    if (!VRDAddition::isValidatePhone(phone) || code.isEmpty()) {
        VRDAddition::showToastWithInformation(this, tr("请输入正确的手机号和验证码"));
        return;
    }
    verifyAndBind(phone, code, false);
}

void registerBindingScreens()
{
    // Each screen name maps to a factory lambda that returns a new screen each time it is invoked.
    Storyboard::registerScreen(QStringLiteral("AccountSetting"), QStringLiteral("VRDPhoneBindController"),
                               [] { return new VRDPhoneBindController; });
    Storyboard::registerScreen(QStringLiteral("AccountSetting"), QStringLiteral("VRDCashAccountSetController"),
                               [] { return new VRDCashAccountSetController; });
}
