/*
 * Builds the login screen and runs its two login paths. A password login trades the typed
 * credentials for a token on a detached thread, and a social login first asks the social kit to
 * authorize, then sends the platform's user to the server on a global queue. Each path returns to
 * the main thread only while the screen still exists, tracked with a QPointer, then fetches the
 * profile, fills a VRDUserInfo and hands it to completeLogin. completeLogin stores the account,
 * reports analytics and, a second later, posts VRDUserDidLogin and leaves through the delegate or
 * the navigation stack. The login button is off from the press until the token reply, and again
 * until the profile reply, so a second password login can't start in between.
 */
#include "UserLoginViewController.h"

#include "VRDBusinessHelper.h"

#include "AnalyticsKit.h"
#include "AppConfig.h"
#include "AppDelegate.h"
#include "Assets.h"
#include "AuthorizeInfo.h"
#include "Dispatch.h"
#include "HVJSONKit.h"
#include "NavigationController.h"
#include "NotificationCenter.h"
#include "PasswordResetController.h"
#include "Person.h"
#include "ProgressHUD.h"
#include "PushKit.h"
#include "SocialLoginKit.h"
#include "Storyboard.h"
#include "UIKitVRDAddition.h"
#include "VRDBusinessHelper.h"
#include "VRDCustomColor.h"
#include "VRDHelper.h"
#include "VRDInterface.h"
#include "VRDLog.h"
#include "VRDParser.h"
#include "VRDRequestRunner.h"
#include "VRDUserInfo.h"
#include "VRDUserLoginDelegate.h"
#include "VRDUserManager.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QValidator>
#include <QVBoxLayout>

#include <thread>

#include <unicode/uchar.h>

namespace {

// Links a social button's tag to the social kit's platform code, the name used for analytics and
// the log, and the button's label.
struct SocialPlatform
{
    // One of UserLoginViewController's SocialTag values. Accounts store tag - TagQQ and
    // completeLogin adds TagQQ back, so these tags must stay the enum's values.
    int tag;
    int platform; // the social kit's code
    const char *name; // for analytics and the log
    const char *title;
};

// One entry per social button, in the order the buttons are laid out. The constructor builds the
// buttons from this table, and socialPlatform looks entries up in it.
const SocialPlatform kSocialPlatforms[] = {
    {UserLoginViewController::TagQQ, SocialLoginKit::QQ, "qq", "QQ"},
    {UserLoginViewController::TagWeChat, SocialLoginKit::WeChat, "weixin", "微信"},
    {UserLoginViewController::TagSinaWeibo, SocialLoginKit::SinaWeibo, "sina_weibo", "微博"},
};

// A linear search by tag. A tag not in the table gives nullptr, and thirdPartyLogin then does
// nothing.
const SocialPlatform *socialPlatform(int tag)
{
    for (const SocialPlatform &p : kSocialPlatforms) {
        if (p.tag == tag)
            return &p;
    }
    return nullptr;
}

// The platform's grouped-table background.
QColor groupedBackgroundColor()
{
    return QColor(239, 239, 244);
}

// Every login outcome becomes one "login" event, with which set to a platform name or
// "harvestline" and a status string.
void loginEvent(const QString &which, const QString &status)
{
    AnalyticsKit::shared().event(QStringLiteral("login"), {{"which", which}, {"status", status}});
}

// What shows as an emoji: a character drawn as one by default, or a part that only emoji
// sequences use (skin tones, flags, the emoji variation selector, keycaps, tags). Symbols drawn
// as text by default, such as ★ and ✓, are ordinary characters.
bool isEmojiCodePoint(char32_t c)
{
    // ICU takes a UChar32. For example, 😀 (U+1F600) passes the presentation test and a skin tone
    // such as U+1F3FB passes the modifier test, while the explicit range catches the tag
    // characters.
    const auto code = UChar32(c);
    return u_hasBinaryProperty(code, UCHAR_EMOJI_PRESENTATION) || u_hasBinaryProperty(code, UCHAR_EMOJI_MODIFIER)
        || u_hasBinaryProperty(code, UCHAR_REGIONAL_INDICATOR) || c == 0xFE0F || c == 0x20E3
        || (c >= 0xE0020 && c <= 0xE007F);
}

// The desktop's emoji picker plays the part of the phone's emoji keyboard: while a field has
// the focus, no change that brings an emoji in is taken.
class NoEmojiValidator : public QValidator
{
public:
    // The validator's parent is the field, so Qt deletes it along with the field.
    explicit NoEmojiValidator(QLineEdit *field)
        : QValidator(field)
        , m_field(field)
    {}
    State validate(QString &input, int &) const override
    {
        // Without focus every input is accepted, so only edits made while the field is focused are
        // screened.
        if (!m_field->hasFocus())
            return Acceptable;
        // toUcs4 joins surrogate pairs into single code points. Returning Invalid rejects the
        // whole edit, so a paste that holds one emoji is dropped entirely rather than stripped.
        for (char32_t c : input.toUcs4()) {
            if (isEmojiCodePoint(c))
                return Invalid;
        }
        return Acceptable;
    }

private:
    QLineEdit *m_field;
};

// Every login field gets the 44-pixel minimum height and the emoji filter.
QLineEdit *makeField(const QString &placeholder, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setPlaceholderText(placeholder);
    field->setMinimumHeight(44);
    field->setValidator(new NoEmojiValidator(field));
    return field;
}

} // namespace

// Only the widgets are built here. Colours, bar buttons and the remembered username are set in
// viewDidLoad.
UserLoginViewController::UserLoginViewController(QWidget *parent)
    : ViewController(parent)
{
    m_usernameField = makeField(tr("用户名/手机号"), this);
    m_passwdField = makeField(tr("密码"), this);
    m_passwdField->setEchoMode(QLineEdit::Password);
    m_loginBtn = new QPushButton(tr("登录"), this);
    m_loginBtn->setMinimumHeight(44);
    connect(m_loginBtn, &QPushButton::clicked, this, [this] { actionLogin(); });
    // Return in the username field moves focus to the password, and Return in the password field
    // submits the login.
    connect(m_usernameField, &QLineEdit::returnPressed, this, [this] { textFieldShouldReturn(m_usernameField); });
    connect(m_passwdField, &QLineEdit::returnPressed, this, [this] { textFieldShouldReturn(m_passwdField); });

    auto *forget = new QPushButton(tr("忘记密码？"), this);
    forget->setObjectName(QStringLiteral("forgetPasswdBtn"));
    forget->setFlat(true);
    forget->setCursor(Qt::PointingHandCursor);
    connect(forget, &QPushButton::clicked, this, [this] { actionForgetPasswd(); });

    auto *socialRow = new QHBoxLayout;
    for (const SocialPlatform &p : kSocialPlatforms) {
        auto *button = new QPushButton(QString::fromUtf8(p.title), this);
        // The tag is stored as a property so that viewWithTag can find the button later, for
        // example when handleOAuthLoginUI hides the WeChat button.
        button->setProperty("tag", p.tag);
        button->setMinimumHeight(36);
        const int tag = p.tag;
        connect(button, &QPushButton::clicked, this, [this, tag] { thirdPartyLogin(tag); });
        socialRow->addWidget(button);
        m_socialButtons << button;
    }

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 30, 20, 30);
    layout->setSpacing(12);
    layout->addWidget(m_usernameField);
    layout->addWidget(m_passwdField);
    layout->addSpacing(8);
    layout->addWidget(m_loginBtn);
    layout->addWidget(forget, 0, Qt::AlignRight);
    // The stretch pushes the "other login" label and the social row to the bottom of the screen.
    layout->addStretch(1);
    auto *other = new QLabel(tr("其他方式登录"), this);
    other->setAlignment(Qt::AlignCenter);
    layout->addWidget(other);
    layout->addLayout(socialRow);
}

// Only the social buttons are searched, so the fields and the login button are never found by tag.
QAbstractButton *UserLoginViewController::viewWithTag(int tag) const
{
    for (QAbstractButton *button : m_socialButtons) {
        if (button->property("tag").toInt() == tag)
            return button;
    }
    return nullptr;
}

void UserLoginViewController::viewDidLoad()
{
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, groupedBackgroundColor());
    setPalette(p);
    VRDAddition::addtextFieldLeftViewWithoutBorder(m_usernameField);
    VRDAddition::addtextFieldLeftViewWithoutBorder(m_passwdField);

    setLeftBarButtonItem(barButton(Assets::iconNamed(QStringLiteral("icon_navigation_backBtn")), [this] { cancel(); }));
    QToolButton *registerButton = barButton(tr("注册"), [this] { actionRegister(); });
    registerButton->setStyleSheet(
        QStringLiteral("color: %1;").arg(VRDCustomColor::vrdTextFieldPlaceholderColor().name()));
    setRightBarButtonItem(registerButton);

    // Runs after the constructor has built the social buttons, so viewWithTag finds the WeChat
    // button.
    handleOAuthLoginUI();
    // Both flags are forced on here and copied into every password-login account.
    m_autoLogin = true;
    m_remembering = true;
    // Prefills the username the user manager kept from the last login.
    m_usernameField->setText(VRDUserManager::sharedManager().lastLoginUserName());
    VRDAddition::customAppearance(m_loginBtn, 4);
}

void UserLoginViewController::viewWillAppear(bool)
{
    setTitle(QString());
    if (NavigationController *nav = navigationController()) {
        // The bar takes the screen's grey background colour. viewWillDisappear puts back the red
        // bar image and the white tint.
        nav->setBarBackgroundImage(VRDAddition::imageWithColor(groupedBackgroundColor()));
        nav->setBarTintColor(VRDCustomColor::vrdTitleTextGrayColor());
    }
}

void UserLoginViewController::viewWillDisappear(bool)
{
    if (NavigationController *nav = navigationController()) {
        nav->setBarBackgroundImage(Assets::imageNamed(QStringLiteral("RedButtonBg")));
        nav->setBarTintColor(Qt::white);
    }
}

void UserLoginViewController::mousePressEvent(QMouseEvent *event)
{
    // A press that reaches this widget drops focus from both fields, then normal handling goes on.
    backgroundTap();
    ViewController::mousePressEvent(event);
}

void UserLoginViewController::backgroundTap()
{
    m_usernameField->clearFocus();
    m_passwdField->clearFocus();
}

void UserLoginViewController::handleOAuthLoginUI()
{
    // WeChat shows if the config marks it installed ("1"), or on an iPhone with a usable SIM.
    // Otherwise its button is hidden.
    const bool wechatInstalled = AppConfig::instance().value(QStringLiteral("social.wechat_installed")) == QLatin1String("1");
    const bool phoneWithSim = VRDHelper::deviceType().startsWith(QLatin1String("iPhone")) && VRDHelper::isSimcardAvailable();
    if (QAbstractButton *wechat = viewWithTag(TagWeChat))
        wechat->setVisible(wechatInstalled || phoneWithSim);
}

void UserLoginViewController::textFieldShouldReturn(QLineEdit *field)
{
    if (field == m_usernameField) {
        m_passwdField->setFocus();
    } else {
        m_passwdField->clearFocus();
        actionLogin();
    }
}

void UserLoginViewController::actionLogin()
{
    // The button stays off until the reply of a login under way is handled.
    if (!m_loginBtn->isEnabled())
        return;
    // Only the username is trimmed. The password is sent exactly as typed, spaces included.
    const QString user = m_usernameField->text().trimmed();
    const QString password = m_passwdField->text();
    if (user.isEmpty()) {
        VRDAddition::showToastWithInformation(this, tr("请输入用户名"));
        return;
    }
    if (password.isEmpty()) {
        VRDAddition::showToastWithInformation(this, tr("请输入密码"));
        return;
    }
    // Kept in members because the account built after the profile fetch reads them.
    m_username = user;
    m_passwd = password;
    m_loginBtn->setEnabled(false);
    // The black-masked HUD stays up until a later showError or showSuccess replaces it.
    ProgressHUD::show(QString(), ProgressHUD::MaskBlack);
    getAuthorize();
}

void UserLoginViewController::getAuthorize()
{
    // The worker thread holds only a QPointer and copies of the credentials, so a screen that has
    // been deleted never receives the reply.
    QPointer<UserLoginViewController> self(this);
    Dispatch::detached([self, user = m_username, password = m_passwd] {
        // A blocking network call, made on the detached thread.
        const QString reply = VRDInterface().getAuthorize(user, password);
        // Handed over, not waited for: this thread never blocks on the main loop, which may be gone.
        Dispatch::async_main([self, reply] {
            if (self)
                self->getAuthorizeOver(reply);
        });
    });
}

void UserLoginViewController::getAuthorizeOver(const QString &reply)
{
    // A null result means the reply could not be parsed, and its raw text is then shown as the
    // error.
    const std::shared_ptr<AuthorizeInfo> info = AuthorizeInfo::initWithString(reply);
    // Stored app-wide before any check, so even a failed reply replaces the current authorization
    // info.
    AppDelegate::shared().setAuthorizeInfo(info);
    m_loginBtn->setEnabled(true);

    const QString which = QStringLiteral("harvestline");
    if (!info) {
        loginEvent(which, QStringLiteral("other"));
        ProgressHUD::showError(reply);
        return;
    }
    // validate_failure and access_denied show the same message but are counted as separate
    // statuses.
    if (info->error == QLatin1String("validate_failure") || info->error == QLatin1String("access_denied")) {
        loginEvent(which, info->error == QLatin1String("validate_failure") ? QStringLiteral("validateFailure")
                                                                            : QStringLiteral("accessDeny"));
        ProgressHUD::showError(tr("用户名或密码不正确"));
        return;
    }
    if (info->error == QLatin1String("server_error")) {
        loginEvent(which, QStringLiteral("serverErr"));
        ProgressHUD::showError(tr("服务器正在维护，请稍后再试"));
        return;
    }
    if (!info->error.isEmpty()) {
        // Any other OAuth refusal ("invalid_grant", "invalid_client", ...) is a refused login too.
        const QString description = HVJSONKit::hv_objectFromJSONString(reply)
                                        .toObject()
                                        .value(QStringLiteral("error_description"))
                                        .toString();
        loginEvent(which, QStringLiteral("other"));
        ProgressHUD::showError(description.isEmpty() ? info->error : description);
        return;
    }

    // Off again until the profile is in.
    m_loginBtn->setEnabled(false);
    // Captures this safely, because fetchProfile calls back only while the screen exists.
    fetchProfile([this, info](const Person &person) {
        VRDUserInfo account;
        account.username = m_username;
        account.passwd = m_passwd;
        account.rememberingInfo = m_remembering;
        account.userAutoLogin = m_autoLogin;
        account.accessToken = info->access_token;
        account.refreshToken = info->refresh_token;
        account.loginDate = QDateTime::currentDateTime();
        // expires_in is in seconds. For example, 7200 gives an expiry date two hours after
        // loginDate.
        account.expireDate = account.loginDate.addMSecs(qint64(info->expires_in * 1000));
        account.userId = person.personId();
        // The two-argument arg fills %1 with the user id and %2 with the username in one pass.
        completeLogin(person, account, QStringLiteral("用户%1 - %2登录成功").arg(account.userId, m_username));
    });
}

void UserLoginViewController::fetchProfile(std::function<void(const Person &)> then)
{
    // The profile is fetched and parsed on the runner's own thread, and the result handler runs
    // with this screen as its context.
    VRDRequestRunner::onOwnThread(
        this, [] { return VRDParser::parserPerson(VRDInterface().personGet()); },
        [this, then](const std::shared_ptr<Person> &person) {
            // Re-enabled before the result is checked, so the user can try again after a failed
            // profile fetch.
            m_loginBtn->setEnabled(true);
            if (person->hasError())
                ProgressHUD::showError(person->errorDescription());
            else
                then(*person);
        });
}

void UserLoginViewController::completeLogin(const Person &person, const VRDUserInfo &account, const QString &logLine)
{
    // The platform is recovered from the stored offset: a type of 1 plus TagQQ (10000) gives
    // 10001, which is TagWeChat. Password logins have no platform.
    const SocialPlatform *social = account.thirdPartyLogin ? socialPlatform(int(account.thirdPartyType) + TagQQ)
                                                            : nullptr;
    const QString which = social ? QString::fromLatin1(social->name) : QStringLiteral("harvestline");
    if (!VRDUserManager::sharedManager().loginAccount(account)) {
        // Not kept, so not logged in (the store logged why): the worker is told and may try
        // again at once, the password login by Return where the password was typed.
        loginEvent(which, social ? QStringLiteral("fail") : QStringLiteral("other"));
        ProgressHUD::showError(tr("登录信息无法保存，请重试"));
        if (!social)
            m_passwdField->setFocus();
        return;
    }
    VRDBusinessHelper::registerAPNsForUser(person);
    loginEvent(which, QStringLiteral("success"));
    ProgressHUD::showSuccess(tr("登录成功"));
    VRDLogInfo(logLine);
    QPointer<UserLoginViewController> self(this);
    // The announcement and the exit come one second after the success HUD.
    Dispatch::after_main(1000, [self] {
        // The account is logged in whether or not the worker is still here.
        NotificationCenter::defaultCenter().post(QStringLiteral("VRDUserDidLogin"));
        if (self)
            self->loginSuccess();
    });
    // Sent at once, before the delayed announcement.
    submitClientInfo(person);
}

void UserLoginViewController::thirdPartyLogin(int tag)
{
    const SocialPlatform *p = socialPlatform(tag);
    if (!p)
        return;
    const int platform = p->platform;
    QPointer<UserLoginViewController> self(this);
    SocialLoginKit::shared().authorize(platform, [self, tag, platform](SocialLoginKit::State state,
                                                                        const SocialUser &user, const QString &) {
        // A cancelled authorization only hides the HUD, with no error and no analytics event.
        if (state == SocialLoginKit::Cancel) {
            ProgressHUD::hide();
            return;
        }
        if (state != SocialLoginKit::Success) {
            // Any other state that is not a success cancels the kit's authorization for this
            // platform before the failure is shown.
            SocialLoginKit::shared().cancelAuthorize(platform);
            ProgressHUD::showError(tr("登录失败，请重试"));
            return;
        }
        ProgressHUD::show(QString(), ProgressHUD::MaskBlack);
        // The server call runs on a global queue. Its reply is stored in AppDelegate, and
        // thirdPartyLoginOver reads it back from there instead of being handed it.
        Dispatch::async_global([self, tag, user] {
            QString avatar = user.icon;
            // Sina Weibo and QQ take a larger avatar from the platform's raw data. WeChat keeps
            // user.icon.
            const char *rawKey = tag == TagSinaWeibo ? "avatar_large" : (tag == TagQQ ? "figureurl_qq_2" : nullptr);
            if (rawKey) {
                const QString raw = user.rawData.value(QLatin1String(rawKey)).toString();
                // A raw value shorter than six characters is ignored and the default icon is kept.
                if (raw.size() >= 6)
                    avatar = raw;
            }
            const QString reply = VRDInterface().thirdPartyLogin(0, user.uid, user.nickname, avatar, user.gender);
            AppDelegate::shared().setAuthorizeInfo(AuthorizeInfo::initWithString(reply));
            Dispatch::async_main([self, tag] {
                if (self)
                    self->thirdPartyLoginOver(tag);
            });
        });
    });
}

void UserLoginViewController::thirdPartyLoginOver(int tag)
{
    const SocialPlatform *p = socialPlatform(tag);
    const QString name = QString::fromLatin1(p->name);
    const std::shared_ptr<AuthorizeInfo> info = AppDelegate::shared().authorizeInfo();
    // Fails only when the reply could not be parsed or carried no access token. The error field is
    // not checked on this path.
    if (!info || info->access_token.isEmpty()) {
        loginEvent(name, QStringLiteral("fail"));
        ProgressHUD::showError(tr("登录失败，请重试"));
        return;
    }
    fetchProfile([this, info, tag, name](const Person &person) {
        VRDUserInfo account;
        account.username = person.userName();
        // Social accounts carry an empty password, and their username comes from the profile.
        account.passwd = QStringLiteral("");
        account.thirdPartyLogin = true;
        // Stored as an offset from TagQQ: 0 for QQ, 1 for WeChat, 2 for Sina Weibo.
        account.thirdPartyType = tag - TagQQ;
        account.accessToken = info->access_token;
        account.refreshToken = info->refresh_token;
        account.loginDate = QDateTime::currentDateTime();
        account.expireDate = account.loginDate.addMSecs(qint64(info->expires_in * 1000));
        account.userId = person.personId();
        completeLogin(person, account,
                      QStringLiteral("用户%1 - %2 使用%3登录成功").arg(account.userId, account.username, name));
    });
}

void UserLoginViewController::loginSuccess()
{
    // With a delegate set, leaving is up to the delegate. Otherwise the screen pops itself off the
    // stack.
    if (m_delegate)
        m_delegate->vrdUserDidLogin(this);
    else if (NavigationController *nav = navigationController())
        nav->popViewController(true);
}

void UserLoginViewController::cancel()
{
    // Makes the same choice as loginSuccess, but reports a cancel to the delegate.
    if (m_delegate)
        m_delegate->vrdUserCancelLogin(this);
    else if (NavigationController *nav = navigationController())
        nav->popViewController(true);
}

void UserLoginViewController::submitClientInfo(const Person &person)
{
    // No report is sent for a profile without a username.
    if (person.userName().isEmpty())
        return;
    QJsonObject record{{"username", person.userName()}, {"userid", person.personId()}};
    // The phone is added only when it is longer than six characters. For example, an 11-digit
    // number is sent and an empty one is not.
    if (person.phone().size() > 6)
        record.insert(QStringLiteral("phone"), person.phone());
    const QString remark = HVJSONKit::hv_JSONString(record);
    // Fire-and-forget: the call's result is ignored.
    Dispatch::async_global([remark] { VRDInterface().saveClient(remark, 3, QDateTime::currentDateTime()); });
}

QUrl UserLoginViewController::forgotPasswordUrl()
{
    // The path is appended to the configured auth host as it stands, so that value must end with a
    // slash.
    return QUrl(AppConfig::instance().value(QStringLiteral("hosts.auth")) + QStringLiteral("mobile/zh-cn/password/forget"));
}

void UserLoginViewController::actionForgetPasswd()
{
    // Without a navigation stack there is nowhere to push the page.
    NavigationController *nav = navigationController();
    if (!nav)
        return;
    // The page that hears the reset, so the worker comes back here and signs in anew.
    auto *page = new PasswordResetController;
    // Connected before the push so the signal can't be missed. It clears the old password and
    // shows a toast asking for a new login.
    connect(page, &PasswordResetController::passwordReset, this, [this] {
        m_passwdField->clear();
        VRDAddition::showToastWithInformation(this, tr("密码已重置，请重新登录"));
    });
    nav->pushViewController(page, true);
}

void UserLoginViewController::actionRegister()
{
    NavigationController *nav = navigationController();
    // If either the register screen or the navigation stack is missing, the new screen is deleted
    // here so it doesn't leak.
    ViewController *screen = Storyboard::instantiate(QStringLiteral("User"), QStringLiteral("UserRegisterViewController"));
    if (nav && screen)
        nav->pushViewController(screen, true);
    else
        delete screen;
}

void registerLoginScreens()
{
    // The factory builds a fresh screen each time the storyboard instantiates this name.
    Storyboard::registerScreen(QStringLiteral("User"), QStringLiteral("UserLoginViewController"),
                               [] { return new UserLoginViewController; });
}
