/*
 * Builds the withdrawal form: a read-only account line, the amount, an SMS code with its resend
 * button, and the submit button. The two requests behind the form run off the main thread.
 * getCaptcha asks for a code for m_phone and, once it is sent, starts the shared withdrawal
 * countdown. actionWithdrawMoney checks the code and, only if the check passed, withdraws in the
 * same background task; withdrawOver then reports the outcome on the main thread. After a
 * withdrawal succeeds, the fields are cleared, the balance is fetched again and the success screen
 * is pushed a second later.
 */
#include "VRDAccountWithdrawController.h"

#include "AlertView.h"
#include "Assets.h"
#include "Dispatch.h"
#include "MoneyGet.h"
#include "NavigationController.h"
#include "PersonCardInfo.h"
#include "Storyboard.h"
#include "UIKitVRDAddition.h"
#include "VRDAddition.h"
#include "VRDCaptchaButtonWidget.h"
#include "VRDCaptchaType.h"
#include "VRDInterface.h"
#include "VRDLog.h"
#include "VRDParser.h"
#include "VRDRequestRunner.h"
#include "VRDSmsCountdown.h"
#include "PlainLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

VRDAccountWithdrawController::VRDAccountWithdrawController(QWidget *parent)
    : ViewController(parent)
{
    m_alipayAccountField = VRDCodeForm::field(QString(), this);
    m_alipayAccountField->setReadOnly(true);
    // Only shown: the form opens on the amount, and Tab passes the account by.
    m_alipayAccountField->setFocusPolicy(Qt::ClickFocus);
    // The amount field starts with no hint; showBalance sets it in viewDidLoad and again whenever
    // the balance changes.
    m_moneyField = VRDCodeForm::field(QString(), this);
    m_captchaField = VRDCodeForm::field(QString(), this);
    m_captchaField->setPlaceholderText(tr("请输入验证码"));
    // The resend button is tied to the process-wide withdrawal countdown, the same object
    // getCaptcha starts and viewDidLoad resumes, so its count survives leaving and reopening this
    // screen.
    m_captchaGetBtn = VRDCodeForm::resendButton(VRDSmsCountdown::withdrawCountdown(), this);
    m_captchaTipLabel = new PlainLabel(this);
    m_submitBtn = VRDCodeForm::button(tr("提现"), this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 30, 20, 30);
    layout->setSpacing(12);
    layout->addWidget(m_alipayAccountField);
    layout->addWidget(m_moneyField);
    layout->addLayout(VRDCodeForm::codeRow(m_captchaField, m_captchaGetBtn));
    layout->addWidget(m_captchaTipLabel);
    layout->addWidget(m_submitBtn);
    layout->addStretch(1);

    connect(m_captchaGetBtn, &QPushButton::clicked, this, [this] { getCaptcha(); });
    connect(m_submitBtn, &QPushButton::clicked, this, [this] { actionWithdrawMoney(); });
    // Return in the amount goes on to the code; Return in the code withdraws, as the button does.
    connect(m_moneyField, &QLineEdit::returnPressed, m_captchaField,
            [this] { m_captchaField->setFocus(Qt::OtherFocusReason); });
    connect(m_captchaField, &QLineEdit::returnPressed, m_captchaField, [this] { m_captchaField->clearFocus(); });
    setDefaultButton(m_submitBtn, {m_captchaField});
}

float VRDAccountWithdrawController::amountOf(const QString &text)
{
    return VRDAddition::floatValue(text);
}

void VRDAccountWithdrawController::viewDidLoad()
{
    // Runs first, so the hint shows whatever finance the caller set before the screen loaded, or
    // the bare hint when none was set.
    showBalance();
    VRDAddition::addLeftImageView(m_moneyField, Assets::imageNamed(QStringLiteral("icon_textField_balance")));
    VRDAddition::addLeftImageView(m_captchaField, Assets::imageNamed(QStringLiteral("icon_textField_captcha")));
    VRDAddition::addLeftImageView(m_alipayAccountField, Assets::imageNamed(QStringLiteral("icon_textField_alipay")));
    VRDAddition::customAppearance(m_submitBtn, 0);
    VRDAddition::needRoundCorner(m_submitBtn);

    // With no card info, empty strings go through the masking helpers, so the account line shows
    // its frame with nothing filled in.
    const QString realName = m_cardInfo ? m_cardInfo->realName() : QString();
    const QString alipay = m_cardInfo ? m_cardInfo->alipayNumber() : QString();
    m_alipayAccountField->setText(tr("支付宝账户：(%1)%2")
                                      .arg(VRDAddition::stringByHideRealNameChars(realName),
                                           VRDAddition::stringByhideAccountChars(alipay)));
    m_captchaTipLabel->setText(tr("验证码将发送到：%1").arg(VRDAddition::stringByHideTelephoneChars(m_phone)));

    VRDSmsCountdown &countdown = VRDSmsCountdown::withdrawCountdown();
    // A count of 1 or more means a code was requested on an earlier visit; the button shows the
    // remaining count and the countdown ticks on, so no second code can be asked for early.
    if (countdown.count() >= 1) {
        m_captchaGetBtn->showCount(countdown.count());
        countdown.resume();
    }
}

void VRDAccountWithdrawController::showBalance()
{
    // Without finance, the hint names no amount rather than a stale one.
    if (!m_userFinance) {
        m_moneyField->setPlaceholderText(tr("金额(元)"));
        return;
    }
    // The balance is shown to two decimals, so a balance of 12.5 reads ¥12.50.
    m_moneyField->setPlaceholderText(
        tr("金额(元)    当前可提现金额 ¥%1").arg(QString::asprintf("%.2f", double(m_userFinance->balance()))));
}

void VRDAccountWithdrawController::refreshBalance()
{
    // Until the service tells the new balance the form names none: the old one is spent.
    m_userFinance.reset();
    showBalance();
    // Each fetch takes a new serial, and a reply is shown only if its serial is still the newest.
    // After two quick withdrawals, only the second fetch's balance reaches the hint.
    const int serial = ++m_balanceFetch;
    VRDRequestRunner::onOwnThread(
        this, [] { return VRDParser::parserMoneyGet(VRDInterface().moneyGet()); },
        [this, serial](const std::shared_ptr<MoneyGet> &finance) {
            if (serial != m_balanceFetch)
                return;
            // A failed fetch is only logged; the hint keeps no amount, because refreshBalance
            // already cleared it.
            if (!finance->loaded()) {
                VRDLogWarn(QStringLiteral("the balance after the withdrawal could not be fetched"));
                return;
            }
            m_userFinance = finance;
            showBalance();
        });
}

void VRDAccountWithdrawController::viewWillAppear(bool)
{
    setTitle(tr("提现"));
}

void VRDAccountWithdrawController::mousePressEvent(QMouseEvent *event)
{
    // Any press on the background takes focus away from both editable fields before the base class
    // handles the event.
    backgroundTap();
    ViewController::mousePressEvent(event);
}

void VRDAccountWithdrawController::backgroundTap()
{
    m_moneyField->clearFocus();
    m_captchaField->clearFocus();
}

namespace {

// The code check and, when it passed, the withdrawal.
struct WithdrawReply
{
    VRDErrorInfo check;
    VRDErrorInfo result; // only when the check passed
};

} // namespace

void VRDAccountWithdrawController::getCaptcha()
{
    // The phone is copied into the background task instead of the task reading the member.
    const QString phone = m_phone;
    // A second tap or key while the request is out would send a second SMS.
    m_captchaGetBtn->setTakesTouches(false);
    VRDRequestRunner::onGlobalQueue(
        this, [phone] { return VRDInterface().userGetVerifyCode(VRDCaptchaTypeWithdraw, phone); },
        [this](const VRDErrorInfo &result) {
            // Touches come back whatever the outcome, and the service's text is toasted in both
            // cases.
            m_captchaGetBtn->setTakesTouches(true);
            VRDAddition::showToastWithInformation(this, result.errorDescription());
            VRDLogInfo(QStringLiteral("提现获取验证码结果：%1").arg(result.errorDescription()));
            // On an error the button stays enabled for another try; on success it is disabled
            // while the countdown runs.
            if (result.hasError()) {
                m_captchaGetBtn->setEnabled(true);
                return;
            }
            m_captchaGetBtn->setEnabled(false);
            VRDSmsCountdown::withdrawCountdown().start();
        });
}

void VRDAccountWithdrawController::actionWithdrawMoney()
{
    const QString amount = m_moneyField->text();
    const QString code = m_captchaField->text();
    // Only emptiness is checked here. amountOf reads the text later, so text with no leading
    // number is sent as 0.
    if (amount.isEmpty()) {
        VRDAddition::showToastWithInformation(this, tr("请输入正确的金额"));
        return;
    }
    if (code.isEmpty()) {
        VRDAddition::showToastWithInformation(this, tr("请输入验证码"));
        return;
    }
    // Off until the reply, for taps and keys alike: a second one would withdraw again.
    m_submitBtn->setEnabled(false);
    const QString phone = m_phone;
    const float money = amountOf(amount);
    VRDRequestRunner::onGlobalQueue(
        this,
        [phone, code, money] {
            VRDInterface api;
            // result starts as a default VRDErrorInfo and stays that way when the check fails;
            // withdrawOver never reads it in that case.
            WithdrawReply reply{api.captchaVerify(phone, code, VRDCaptchaTypeWithdraw), VRDErrorInfo()};
            if (!reply.check.hasError())
                reply.result = api.withdrawMoney(money);
            return reply;
        },
        [](const WithdrawReply &reply) {
            if (!reply.check.hasError())
                VRDSmsCountdown::withdrawCountdown().setCount(0); // the code is used up
        },
        [this](const WithdrawReply &reply) {
            // Re-enabled before the outcome is handled, so every failure leaves the form ready for
            // another try.
            m_submitBtn->setEnabled(true);
            withdrawOver(reply.check, reply.result);
        });
}

void VRDAccountWithdrawController::withdrawOver(const VRDErrorInfo &check, const VRDErrorInfo &result)
{
    // A failed check means no withdrawal was attempted; it is shown as an alert with only a cancel
    // button.
    if (check.hasError()) {
        auto *alert = new AlertView(tr("提现失败"), check.errorDescription(), nullptr, tr("取消"));
        alert->show();
        VRDLogInfo(QStringLiteral("提现验证错误：%1").arg(check.errorDescription()));
        return;
    }
    // The withdrawal's own description is toasted, both on success and on error.
    VRDAddition::showToastWithInformation(this, result.errorDescription());
    VRDLogInfo(QStringLiteral("提现结果：%1").arg(result.errorDescription()));
    if (result.hasError())
        return;
    // Done: back from the success screen, nothing is left here to send a second time (the
    // client does not count on the service refusing the spent code).
    m_moneyField->clear();
    m_captchaField->clear();
    // refreshBalance clears the amount from the hint at once and fetches the new balance.
    refreshBalance();
    // The delayed push holds only a QPointer, so nothing happens if the screen is destroyed within
    // that second.
    QPointer<VRDAccountWithdrawController> self(this);
    Dispatch::after_main(1000, [self] {
        if (!self)
            return;
        NavigationController *nav = self->navigationController();
        ViewController *success = Storyboard::instantiate(QStringLiteral("MyMoney"), QStringLiteral("VRDAccountWithdrawSuccess"));
        // Without a navigation controller, or without a screen from the storyboard, the
        // instantiated screen is deleted rather than left unowned.
        if (nav && success)
            nav->pushViewController(success, true);
        else
            delete success;
    });
}
