/*
 * Runs the withdrawal-identity form: four length-limited fields, a code button tied to the shared
 * cash-account SMS countdown, and a submit button that stays off until a code is requested or a
 * countdown is already running. finishedAccountInfo copies the typed identity into a process-wide
 * KeptIdentity before both the code request and the submit, so reopening the screen during a
 * countdown restores what was typed. Stored values are shown masked with '*'. The event filter
 * clears a masked field on its first real edit, and finishedAccountInfo swaps an untouched masked
 * value back for the stored one. Submitting verifies the code and saves in one pool-thread job,
 * then updates the shared card info and pops the screen.
 */
#include "VRDCashAccountSetController.h"

#include "Assets.h"
#include "NavigationController.h"
#include "PersonCardInfo.h"
#include "UIKitVRDAddition.h"
#include "VRDAddition.h"
#include "VRDCaptchaButtonWidget.h"
#include "VRDCaptchaType.h"
#include "VRDInterface.h"
#include "VRDLog.h"
#include "VRDRequestRunner.h"
#include "VRDSmsCountdown.h"
#include "PlainLabel.h"

#include <QEvent>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QValidator>
#include <QVBoxLayout>

namespace {

struct KeptIdentity
{
    QString realName;
    QString idCardNumber;
    QString alipayNumber;
};

KeptIdentity &kept()
{
    // A function-local static, built on first use and shared by every screen instance and by the
    // static accessors.
    static KeptIdentity identity;
    return identity;
}

bool isMasked(const QString &text)
{
    // Any '*' anywhere in the text marks it as masked.
    return text.contains(QLatin1Char('*'));
}

// A change is taken while the text stays within the limit, or when it brings a newline.
class LengthValidator : public QValidator
{
public:
    using QValidator::QValidator;
    State validate(QString &input, int &) const override
    {
        // Invalid makes QLineEdit refuse the change, so the field keeps its previous text. For
        // example, with MaxFieldLength 50, a 51st character is refused.
        return input.size() <= VRDCashAccountSetController::MaxFieldLength || input.contains(QLatin1Char('\n'))
                   ? Acceptable
                   : Invalid;
    }
};

QLineEdit *makeField(const QString &placeholder, QWidget *parent)
{
    QLineEdit *field = VRDCodeForm::field(placeholder, parent);
    // The validator is parented to its field, which then owns it.
    field->setValidator(new LengthValidator(field));
    return field;
}

} // namespace

VRDCashAccountSetController::VRDCashAccountSetController(QWidget *parent)
    : ViewController(parent)
{
    m_realNameField = makeField(tr("真实姓名"), this);
    m_alipayAccountField = makeField(tr("支付宝账号"), this);
    m_idcardField = makeField(tr("身份证号码"), this);
    m_captchaField = makeField(tr("请输入验证码"), this);
    // Because the button is bound to the shared countdown, its count carries over from one screen
    // instance to the next.
    m_captchaGetBtn = VRDCodeForm::resendButton(VRDSmsCountdown::cashAccountCountdown(), this);
    m_submitBtn = VRDCodeForm::button(tr("提交"), this);
    // Submit stays off until getCaptcha succeeds or viewDidLoad finds a countdown running.
    m_submitBtn->setEnabled(false);
    m_phoneTipLabel = new PlainLabel(this);
    m_phoneTipLabel->setWordWrap(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 30, 20, 30);
    layout->setSpacing(12);
    layout->addWidget(m_realNameField);
    layout->addWidget(m_alipayAccountField);
    layout->addWidget(m_idcardField);
    layout->addLayout(VRDCodeForm::codeRow(m_captchaField, m_captchaGetBtn));
    layout->addWidget(m_phoneTipLabel);
    layout->addWidget(m_submitBtn);
    layout->addStretch(1);

    // This controller filters events on every field for the masking rule, and Return moves focus
    // along fields().
    for (QLineEdit *field : fields()) {
        field->installEventFilter(this);
        connect(field, &QLineEdit::returnPressed, this, [this, field] { textFieldShouldReturn(field); });
    }
    connect(m_captchaGetBtn, &QPushButton::clicked, this, [this] { getCaptcha(); });
    connect(m_submitBtn, &QPushButton::clicked, this, [this] { submitCashInfo(); });
    setDefaultButton(m_submitBtn, {m_captchaField});
}

QList<QLineEdit *> VRDCashAccountSetController::fields() const
{
    // This order sets both the Return-key focus order and which icon each field gets in
    // viewDidLoad.
    return {m_realNameField, m_alipayAccountField, m_idcardField, m_captchaField};
}

QString VRDCashAccountSetController::cashAccountRealName()
{
    return kept().realName;
}

QString VRDCashAccountSetController::cashAccountIdCardNumber()
{
    return kept().idCardNumber;
}

QString VRDCashAccountSetController::cashAccountAlipayNumber()
{
    return kept().alipayNumber;
}

void VRDCashAccountSetController::viewDidLoad()
{
    // Indexed in step with fields(), so these four names must stay in the same order.
    const char *icons[] = {"icon_textField_realname", "icon_textField_alipay", "icon_textField_idcard",
                           "icon_textField_captcha"};
    const QList<QLineEdit *> all = fields();
    for (int i = 0; i < all.size(); ++i)
        VRDAddition::addLeftImageView(all[i], Assets::imageNamed(QLatin1String(icons[i])));
    m_alipayAccountField->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    m_phoneTipLabel->setText(tr("验证码将发送到%1，请注意查收").arg(VRDAddition::stringByHideTelephoneChars(m_phone)));
    // Stored values go in masked; left untouched, they count as unchanged at submit.
    if (m_cardInfo) {
        m_alipayAccountField->setText(VRDAddition::stringByhideAccountChars(m_cardInfo->alipayNumber()));
        m_realNameField->setText(VRDAddition::stringByHideRealNameChars(m_cardInfo->realName()));
        m_idcardField->setText(VRDAddition::stringbyHideIdcardChars(m_cardInfo->idCardNumber()));
    }
    VRDAddition::customAppearance(m_submitBtn, 0);
    VRDAddition::needRoundCorner(m_submitBtn);

    VRDSmsCountdown &countdown = VRDSmsCountdown::cashAccountCountdown();
    // A running countdown means a code was sent earlier, so the typed identity is restored over
    // the masked values. The countdown resumes on the button, and submit is enabled straight away.
    if (countdown.count() > 0) {
        m_realNameField->setText(kept().realName);
        m_idcardField->setText(kept().idCardNumber);
        m_alipayAccountField->setText(kept().alipayNumber);
        countdown.resume();
        m_captchaGetBtn->showCount(countdown.count());
        m_submitBtn->setEnabled(true);
    }
}

void VRDCashAccountSetController::viewWillAppear(bool)
{
    setTitle(tr("绑定支付宝"));
}

void VRDCashAccountSetController::mousePressEvent(QMouseEvent *event)
{
    // A press on the screen's background ends editing in every field before normal handling.
    backgroundTap();
    ViewController::mousePressEvent(event);
}

void VRDCashAccountSetController::backgroundTap()
{
    for (QLineEdit *field : fields())
        field->clearFocus();
}

bool VRDCashAccountSetController::eventFilter(QObject *watched, QEvent *event)
{
    // A masked value is not edited in place: editing starts from an empty field. The focus the
    // screen takes when it opens is no edit yet; the first key typed into the field is.
    bool edits = false;
    switch (event->type()) {
    case QEvent::FocusIn: {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        // Only these user-driven reasons count; other reasons, such as focus set from code, leave
        // a masked value in place.
        edits = reason == Qt::MouseFocusReason || reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason
                || reason == Qt::ShortcutFocusReason;
        break;
    }
    case QEvent::KeyPress: {
        const auto *key = static_cast<QKeyEvent *>(event);
        // A printable character, Backspace or Delete counts; arrows and modifier keys alone do not
        // clear the mask.
        edits = (!key->text().isEmpty() && key->text().at(0).isPrint()) || key->key() == Qt::Key_Backspace
                || key->key() == Qt::Key_Delete;
        break;
    }
    case QEvent::InputMethod: {
        const auto *input = static_cast<QInputMethodEvent *>(event);
        // Input-method composition counts from its first preedit or commit text.
        edits = !input->preeditString().isEmpty() || !input->commitString().isEmpty();
        break;
    }
    default:
        break;
    }
    auto *field = edits ? qobject_cast<QLineEdit *>(watched) : nullptr;
    // The field is cleared before the event goes on, so the typed character lands in an empty
    // field.
    if (field && isMasked(field->text()))
        field->clear();
    return ViewController::eventFilter(watched, event);
}

void VRDCashAccountSetController::textFieldShouldReturn(QLineEdit *field)
{
    const QList<QLineEdit *> all = fields();
    // Return moves focus to the next field in fields() order; on the last, the captcha field, it
    // just drops focus.
    const int next = all.indexOf(field) + 1;
    if (next < all.size())
        all[next]->setFocus();
    else
        field->clearFocus();
}

bool VRDCashAccountSetController::finishedAccountInfo()
{
    // The kept identity is written before the checks, so even refused input is remembered.
    KeptIdentity &identity = kept();
    identity.alipayNumber = m_alipayAccountField->text().trimmed();
    identity.idCardNumber = m_idcardField->text().trimmed();
    identity.realName = m_realNameField->text().trimmed();

    const char *refusal = nullptr;
    // The checks run in this order and only the first failure's message shows. For example, a
    // one-character name with an empty account reports only the name.
    if (identity.realName.size() <= 1)
        refusal = "请输入真实姓名";
    else if (identity.alipayNumber.isEmpty())
        refusal = "请输入正确的支付宝账号";
    else if (identity.idCardNumber.size() <= 9)
        refusal = "请输入正确的身份证号码";
    if (refusal) {
        VRDAddition::showToastWithInformation(this, tr(refusal));
        return false;
    }
    // A masked value left untouched stands for the stored one.
    const PersonCardInfo stored = m_cardInfo ? *m_cardInfo : PersonCardInfo();
    if (isMasked(identity.realName))
        identity.realName = stored.realName();
    if (isMasked(identity.alipayNumber))
        identity.alipayNumber = stored.alipayNumber();
    if (isMasked(identity.idCardNumber))
        identity.idCardNumber = stored.idCardNumber();
    return true;
}

void VRDCashAccountSetController::getCaptcha()
{
    if (!finishedAccountInfo())
        return;
    // Copied so the pool-thread lambda captures no member of this screen.
    const QString phone = m_phone;
    // A second tap or key while the request is out would send a second SMS.
    m_captchaGetBtn->setTakesTouches(false);
    VRDRequestRunner::onGlobalQueue(
        this, [phone] { return VRDInterface().userGetVerifyCode(VRDCaptchaTypeCashAccount, phone); },
        [this](const VRDErrorInfo &result) {
            m_captchaGetBtn->setTakesTouches(true);
            VRDAddition::showToastWithInformation(this, result.errorDescription());
            if (result.hasError()) {
                VRDLogInfo(QStringLiteral("绑定提现账号获取验证码失败:%1").arg(result.errorDescription()));
                m_captchaGetBtn->setEnabled(true);
                return;
            }
            VRDLogInfo(QStringLiteral("绑定提现账号获取验证码成功"));
            m_captchaGetBtn->setEnabled(false);
            m_submitBtn->setEnabled(true);
            VRDSmsCountdown::cashAccountCountdown().start();
        });
}

void VRDCashAccountSetController::submitCashInfo()
{
    if (!finishedAccountInfo())
        return;
    const QString code = m_captchaField->text();
    // A code must have at least two characters before anything is sent.
    if (code.size() <= 1) {
        VRDAddition::showToastWithInformation(this, tr("请输入验证码"));
        return;
    }
    // Off until the reply, for taps and keys alike.
    m_submitBtn->setEnabled(false);
    const QString phone = m_phone;
    // A copy is taken so later writes to KeptIdentity cannot change what this request saves.
    const KeptIdentity identity = kept();
    struct Reply
    {
        VRDErrorInfo check;
        VRDErrorInfo saved; // only when the check passed
    };
    VRDRequestRunner::onGlobalQueue(
        this,
        [phone, code, identity] {
            VRDInterface api;
            // The save is sent only when the code check passed; otherwise saved stays a default
            // VRDErrorInfo.
            Reply reply{api.captchaVerify(phone, code, VRDCaptchaTypeCashAccount), VRDErrorInfo()};
            if (!reply.check.hasError())
                reply.saved = api.savePersonCardInfo(identity.alipayNumber, identity.idCardNumber, identity.realName);
            return reply;
        },
        // The stored account reaches the shared profile even when the worker left meanwhile.
        [cardInfo = m_cardInfo, identity](const Reply &reply) {
            if (reply.check.hasError())
                return;
            // A passed check resets the countdown even if the save then fails, so the next open
            // does not restore the typed identity.
            VRDSmsCountdown::cashAccountCountdown().setCount(0);
            // The card info changes only after a successful save, and only when the opener
            // supplied one.
            if (reply.saved.hasError() || !cardInfo)
                return;
            cardInfo->setRealName(identity.realName);
            cardInfo->setIdCardNumber(identity.idCardNumber);
            cardInfo->setAlipayNumber(identity.alipayNumber);
        },
        [this](const Reply &reply) {
            // Submit comes back on in every outcome; only a successful save pops the screen.
            m_submitBtn->setEnabled(true);
            if (reply.check.hasError()) {
                VRDAddition::showToastWithInformation(this, reply.check.errorDescription());
                VRDLogInfo(QStringLiteral("绑定账号验证错误:%1").arg(reply.check.errorDescription()));
                return;
            }
            VRDLogInfo(QStringLiteral("绑定账号验证成功"));
            // The save's description is shown whether the save failed or succeeded.
            VRDAddition::showToastWithInformation(this, reply.saved.errorDescription());
            if (reply.saved.hasError()) {
                VRDLogError(QStringLiteral("绑定提现账号错误:%1").arg(reply.saved.errorDescription()));
                return;
            }
            VRDLogInfo(QStringLiteral("绑定提现账号成功"));
            if (NavigationController *nav = navigationController())
                nav->popViewController(true);
        });
}
