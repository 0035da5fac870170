/*
 * Shows the worker's balance and total income, fetched from the service each time the screen
 * appears, and one action button whose title says whether it binds an Alipay account or withdraws.
 * Each fetch runs on its own thread, and only the latest one's reply, tagged by m_fetchSerial, is
 * parsed. A failed fetch shows a reason and a retry button. Withdrawing first fetches the cloud
 * configuration for a minimum, with the button disabled meanwhile, then opens the withdrawal
 * screen if the balance reaches that minimum. The button's text doubles as its state; screens go
 * onto the navigation stack or are deleted when there is none.
 */
#include "MoneyGetViewController.h"

#include "AppConfig.h"
#include "AppDelegate.h"
#include "Dispatch.h"
#include "MoneyGet.h"
#include "NavigationController.h"
#include "Person.h"
#include "Storyboard.h"
#include "UIKitVRDAddition.h"
#include "VRDAccountWithdrawController.h"
#include "VRDAccountWithdrawSuccessController.h"
#include "VRDAddition.h"
#include "VRDCashAccountSetController.h"
#include "VRDCloudConfig.h"
#include "VRDErrorInfo.h"
#include "VRDInterface.h"
#include "VRDLog.h"
#include "VRDParser.h"
#include "VRDPhoneBindController.h"
#include "VRDRequestRunner.h"
#include "HVNetworkTipView.h"
#include "VRDWebViewController.h"

#include <QDateTime>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Seconds between 1970-01-01 and 2001-01-01 (UTC).
constexpr double kReferenceDateOffset = 978307200.0;

// The button's title is compared with these strings to decide what it does, so the compared text
// and the text set on the button must come from the same call.
QString bindTitle()
{
    return MoneyGetViewController::tr("点击绑定");
}

QString withdrawTitle()
{
    return MoneyGetViewController::tr("点击提现");
}

// Why a summary could not be had: the network's or the status's words for a reply that is not
// JSON, never the reply itself (a portal's page); a refusal names its reason in the summary's
// own field or in the envelope's. Cut to what the screen can show.
QString failureReason(const QString &reply, const MoneyGet &finance)
{
    // The envelope is read from the raw reply, separately from the parsed summary.
    const VRDErrorInfo envelope(reply);
    QString reason;
    // A network error wins, with default wording when it has none; next come the summary's
    // description, then the envelope's, and last the summary's raw error.
    if (envelope.networkErr())
        reason = envelope.errorDescription().isEmpty() ? MoneyGetViewController::tr("无法连接网络")
                                                       : envelope.errorDescription();
    else if (!finance.errorDescription().isEmpty())
        reason = finance.errorDescription();
    else if (!envelope.errorDescription().isEmpty())
        reason = envelope.errorDescription();
    else
        reason = finance.error();
    // Example: a 250-character reason keeps its first 199 characters plus an ellipsis, 200 in all;
    // if index 198 is a high surrogate its pair would be cut off, so only 198 are kept.
    constexpr qsizetype kShown = 200;
    if (reason.size() <= kShown)
        return reason;
    qsizetype kept = kShown - 1;
    if (reason.at(kept - 1).isHighSurrogate())
        --kept; // not half a character
    return reason.left(kept) + QChar(0x2026);
}

} // namespace

MoneyGetViewController::MoneyGetViewController(QWidget *parent)
    : ViewController(parent)
    , m_userFinance(std::make_shared<MoneyGet>())
{
    m_topBgView = new QWidget(this);
    m_topBgView->setObjectName(QStringLiteral("topBgView"));
    m_topBgView->setStyleSheet(QStringLiteral("#topBgView { background: rgb(231, 76, 60); } QLabel { color: white; }"));
    m_labelBalance = new QLabel(m_topBgView);
    m_labelBalance->setAlignment(Qt::AlignCenter);
    m_labelProfit = new QLabel(m_topBgView);
    m_labelProfit->setAlignment(Qt::AlignCenter);
    // It also tells why a fetch failed, in the words of the network or the server.
    m_labelProfit->setTextFormat(Qt::PlainText);
    m_labelProfit->setWordWrap(true);
    m_retryBtn = new QPushButton(tr("重试"), m_topBgView);
    m_retryBtn->hide();
    auto *top = new QVBoxLayout(m_topBgView);
    top->setContentsMargins(20, 30, 20, 20);
    top->addWidget(new QLabel(tr("余额"), m_topBgView), 0, Qt::AlignCenter);
    top->addWidget(m_labelBalance);
    top->addWidget(m_labelProfit);
    top->addWidget(m_retryBtn, 0, Qt::AlignCenter);

    m_labelWaring = new QLabel(this);
    m_labelWaring->setAlignment(Qt::AlignCenter);
    m_cashApplyBtn = new QPushButton(this);
    m_cashApplyBtn->setMinimumHeight(44);
    m_moneyListBtn = new QPushButton(tr("收支明细"), this);
    m_moneyListBtn->setFlat(true);
    m_moneyListBtn->setMinimumHeight(44);

    auto *body = new QVBoxLayout;
    body->setContentsMargins(20, 12, 20, 20);
    body->setSpacing(12);
    body->addWidget(m_moneyListBtn);
    body->addWidget(m_labelWaring);
    body->addWidget(m_cashApplyBtn);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_topBgView);
    layout->addLayout(body);
    layout->addStretch(1);

    connect(m_cashApplyBtn, &QPushButton::clicked, this, [this] { actionBack(); });
    connect(m_moneyListBtn, &QPushButton::clicked, this, [this] { gotoMoneyListView(); });
    // Retry resets the error view and fetches again; the new serial makes any older reply still in
    // flight be ignored.
    connect(m_retryBtn, &QPushButton::clicked, this, [this] {
        m_retryBtn->hide();
        m_labelBalance->setText(tr("加载中"));
        moneyGet();
    });
}

QUrl MoneyGetViewController::moneyListUrl(const QString &uid, const QString &key)
{
    // Both uid and key are percent-encoded before they go into the query.
    return QUrl(AppConfig::instance().value(QStringLiteral("hosts.web"))
                + QStringLiteral("device/money_list.html?uid=%1&key=%2")
                      .arg(QString::fromLatin1(QUrl::toPercentEncoding(uid)),
                           QString::fromLatin1(QUrl::toPercentEncoding(key))));
}

void MoneyGetViewController::viewDidLoad()
{
    m_helpItem = barButton(tr("常见问题"), [this] { helpBarBtnItemAction(); });
    QFont itemFont = m_helpItem->font();
    itemFont.setPixelSize(14);
    m_helpItem->setFont(itemFont);
    setRightBarButtonItem(m_helpItem);
    VRDAddition::needRoundCorner(m_cashApplyBtn);
    showBindingState();
    // Nothing is shown as a balance before the service told one.
    m_labelBalance->setText(tr("加载中"));
    m_labelProfit->clear();
}

void MoneyGetViewController::showBindingState()
{
    const std::shared_ptr<PersonCardInfo> card = m_person ? m_person->cardInfo() : nullptr;
    // Bound means the card has an Alipay number longer than 3 characters; a missing profile or
    // card counts as unbound.
    const bool bound = card && card->alipayNumber().size() > 3;
    m_labelWaring->setVisible(!bound);
    // The help item is enabled only for a bound account.
    m_helpItem->setEnabled(bound);
    if (bound) {
        VRDAddition::customAppearance(m_cashApplyBtn, 0);
        m_cashApplyBtn->setText(withdrawTitle());
    } else {
        m_cashApplyBtn->setText(bindTitle());
        VRDAddition::customAppearance(m_cashApplyBtn, 3);
        m_labelWaring->setText(tr("您还未绑定支付宝无法提现"));
    }
    // Called after the title changes, because the enabled rule reads the title.
    updateCashApplyBtn();
}

void MoneyGetViewController::updateCashApplyBtn()
{
    // The bind title is always enabled, while the withdraw title needs a known balance and no
    // minimum query running; for example, a loaded balance with a query in flight leaves the
    // button disabled.
    m_cashApplyBtn->setEnabled(m_cashApplyBtn->text() != withdrawTitle() || (m_balanceKnown && !m_askingMinimum));
}

void MoneyGetViewController::viewWillAppear(bool)
{
    setTitle(tr("我的余额"));
    showBindingState();
    moneyGet();
}

void MoneyGetViewController::moneyGet()
{
    // Each fetch takes a new serial, and a reply is parsed only if no later fetch has started, so
    // a slow earlier reply cannot overwrite a newer one.
    const int serial = ++m_fetchSerial;
    VRDRequestRunner::onOwnThread(
        this, [] { return VRDInterface().moneyGet(); },
        [this, serial](const QString &reply) {
            if (serial == m_fetchSerial)
                moneyGetOver(reply);
        });
}

void MoneyGetViewController::moneyGetOver(const QString &reply)
{
    const std::shared_ptr<MoneyGet> finance = VRDParser::parserMoneyGet(reply);
    // The button is updated on failure too, so withdrawing stays off while the balance is unknown.
    m_balanceKnown = finance->loaded();
    updateCashApplyBtn();
    if (!m_balanceKnown) {
        // Blank amounts would read as an empty account. The worker is told why, as the lists
        // do: the network's words when the reply was none, else the server's refusal.
        const QString reason = failureReason(reply, *finance);
        VRDLogWarn(QStringLiteral("the balance could not be fetched: %1").arg(reason));
        m_labelBalance->setText(tr("余额获取失败"));
        m_labelProfit->setText(reason);
        m_retryBtn->show();
        return;
    }
    m_retryBtn->hide();
    // Replaced only on success; after a failure the last loaded summary remains, and withdraw
    // ignores it because m_balanceKnown is false.
    m_userFinance = finance;
    // Two decimals, so 12.5 becomes "12.50"; the value is escaped because the label reads the span
    // markup as rich text.
    const QString balance = QString::asprintf("%.2f", double(m_userFinance->balance()));
    m_labelBalance->setText(QStringLiteral("<span style=\"font-size: 35pt;\">%1</span>"
                                           "<span style=\"font-size: 14pt;\">%2</span>")
                                .arg(balance.toHtmlEscaped(), tr("元")));
    m_labelProfit->setText(tr("您的累计收入:%1元").arg(QString::asprintf("%.2f", double(m_userFinance->profit()))));
}

void MoneyGetViewController::push(ViewController *screen)
{
    // Takes ownership of screen: it is pushed when there is a navigation stack and deleted
    // otherwise, and null is allowed on either path.
    NavigationController *nav = navigationController();
    if (nav && screen)
        nav->pushViewController(screen, true);
    else
        delete screen;
}

void MoneyGetViewController::actionBack()
{
    const QString title = m_cashApplyBtn->text();
    if (title == bindTitle()) {
        // Binding needs a valid phone; without one, the alert asks for the phone to be bound
        // first, and its button leads to clickedButtonAtIndex.
        if (m_person && VRDAddition::isValidatePhone(m_person->phone())) {
            // The binding screen updates the profile's card info in place.
            if (!m_person->cardInfo())
                m_person->setCardInfo(std::make_shared<PersonCardInfo>());
            // A screen missing from the storyboard comes back null, and push discards it.
            auto *screen = qobject_cast<VRDCashAccountSetController *>(
                Storyboard::instantiate(QStringLiteral("AccountSetting"), QStringLiteral("VRDCashAccountSetController")));
            if (screen) {
                screen->setPhone(m_person->phone());
                screen->setCardInfo(m_person->cardInfo());
            }
            push(screen);
        } else {
            auto *alert = new AlertView(tr("请先绑定手机号"), QString(), this, tr("确定"));
            alert->show();
        }
        return;
    }
    // One question for the minimum at a time.
    if (title != withdrawTitle() || !m_cashApplyBtn->isEnabled())
        return;
    // A first use fetches the configuration: off the main thread, the button off meanwhile.
    m_askingMinimum = true;
    updateCashApplyBtn();
    VRDRequestRunner::onOwnThread(
        this, [] { return AppDelegate::shared().cloudConfig(); },
        [this](const std::shared_ptr<VRDCloudConfig> &config) {
            // Cleared before withdraw runs, so the button is re-enabled however withdraw ends.
            m_askingMinimum = false;
            updateCashApplyBtn();
            // Without a configuration the minimum is the configuration's own default.
            withdraw(config ? config->withdrawalQuota() : VRDCloudConfig(QString()).withdrawalQuota());
        });
}

void MoneyGetViewController::withdraw(double minimum)
{
    // A fetch that failed meanwhile: the screen says so, and no amount is judged.
    if (!m_balanceKnown)
        return;
    // Example: with a minimum of 10 and a balance of 9.99, a toast names 10 (the minimum printed
    // without decimals) and no screen opens.
    if (double(m_userFinance->balance()) < minimum) {
        VRDAddition::showToastWithInformation(this, tr("请在余额%1元以上提现").arg(QString::asprintf("%.0f", minimum)));
        return;
    }
    auto *screen = qobject_cast<VRDAccountWithdrawController *>(
        Storyboard::instantiate(QStringLiteral("MyMoney"), QStringLiteral("VRDAccountWithdrawController")));
    // Without a profile, the withdrawal screen is still pushed, with no card, phone or summary
    // set.
    if (screen && m_person) {
        screen->setCardInfo(m_person->cardInfo());
        screen->setPhone(m_person->phone());
        screen->setUserFinance(m_userFinance);
    }
    push(screen);
}

void MoneyGetViewController::clickedButtonAtIndex(AlertView *, int)
{
    // The phone-binding alert from actionBack is the only alert in this file given this delegate,
    // so any of its buttons opens the phone-binding screen.
    auto *screen = qobject_cast<VRDPhoneBindController *>(
        Storyboard::instantiate(QStringLiteral("AccountSetting"), QStringLiteral("VRDPhoneBindController")));
    if (screen)
        screen->setPerson(m_person);
    push(screen);
}

void MoneyGetViewController::gotoMoneyListView()
{
    // The key is the current time in seconds counted from kReferenceDateOffset, printed by %f with
    // six decimals; one minute past that reference gives "60.000000".
    const double key = QDateTime::currentMSecsSinceEpoch() / 1000.0 - kReferenceDateOffset;
    auto *page = new VRDWebViewController;
    page->setUrl(moneyListUrl(m_person ? m_person->personId() : QString(), QString::asprintf("%f", key)));
    push(page);
}

void MoneyGetViewController::helpBarBtnItemAction()
{
    m_helpItem->setEnabled(false);
    auto *page = new VRDWebViewController;
    page->setUrl(QUrl(AppConfig::instance().value(QStringLiteral("hosts.web"))
                      + QStringLiteral("device/question_ios.html?type=payment")));
    page->setTitle(tr("常见问题"));
    push(page);
    m_helpItem->setEnabled(true);
}

void registerMoneyScreens()
{
    // The success screen is registered as VRDAccountWithdrawSuccess, without the Controller suffix
    // its class name has.
    Storyboard::registerScreen(QStringLiteral("MyMoney"), QStringLiteral("MoneyGetViewController"),
                               [] { return new MoneyGetViewController; });
    Storyboard::registerScreen(QStringLiteral("MyMoney"), QStringLiteral("VRDAccountWithdrawController"),
                               [] { return new VRDAccountWithdrawController; });
    Storyboard::registerScreen(QStringLiteral("MyMoney"), QStringLiteral("VRDAccountWithdrawSuccess"),
                               [] { return new VRDAccountWithdrawSuccessController; });
}
