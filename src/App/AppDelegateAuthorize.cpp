/*
 * Restores the worker's login at start-up without asking them. A stored token that has not expired
 * is reused as it is; otherwise a social-platform account is re-authorised through the social kit,
 * and a password account logs in with its stored name and password. After a granted login, the
 * token reply is installed on AppDelegate first and the profile is fetched after it. The refreshed
 * account is then stored through VRDUserManager, push is registered for the user and the client is
 * reported. The service calls block, so userAuthorize runs off the main thread.
 */
#include "AppDelegate.h"

#include "AppDelegateUi.h"
#include "Dispatch.h"

#include "HVJSONKit.h"
#include "Person.h"
#include "SocialLoginKit.h"
#include "VRDBusinessHelper.h"
#include "VRDHelper.h"
#include "VRDInterface.h"
#include "VRDLog.h"
#include "VRDParser.h"
#include "VRDUserManager.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonObject>

namespace {

// A usable token reply: an access token and no OAuth error.
bool isGranted(const std::shared_ptr<AuthorizeInfo> &info)
{
    return info && !info->access_token.isEmpty() && info->error.isEmpty();
}

// The stored platform type (0 QQ, 1 WeChat, 2 Sina Weibo) as the social kit numbers it; 0 for none.
int kitPlatform(qint64 thirdPartyType)
{
    switch (thirdPartyType) {
    case 0:
        return SocialLoginKit::QQ;
    case 1:
        return SocialLoginKit::WeChat;
    case 2:
        return SocialLoginKit::SinaWeibo;
    default:
        return 0;
    }
}


// The profile of the freshly logged-in user; nothing when the service refuses it.
std::shared_ptr<Person> fetchProfile()
{
    const auto person = VRDParser::parserPerson(VRDInterface().personGet());
    if (!person || person->hasError()) {
        VRDLogWarn(QStringLiteral("re-login: profile fetch failed: %1")
                       .arg(person ? person->errorDescription() : QString()));
        return nullptr;
    }
    return person;
}

void fillTokens(VRDUserInfo &user, const AuthorizeInfo &info)
{
    user.accessToken = info.access_token;
    user.refreshToken = info.refresh_token;
    user.loginDate = QDateTime::currentDateTimeUtc();
    // Expiry is counted from the moment of storing: expires_in 7200 gives an expireDate 7,200,000
    // ms after loginDate.
    user.expireDate = user.loginDate.addMSecs(qint64(info.expires_in * 1000));
}

void socialLoginCompleted(const SocialUser &socialUser, qint64 thirdPartyType)
{
    if (socialUser.uid.isEmpty())
        return;
    QString avatar = socialUser.icon;
    // Weibo (2) reads avatar_large and QQ (0) reads figureurl_qq_2 from the raw reply; WeChat (1)
    // and any other type keep the kit's icon.
    const char *rawAvatarKey = thirdPartyType == 2 ? "avatar_large" : (thirdPartyType == 0 ? "figureurl_qq_2" : nullptr);
    if (rawAvatarKey) {
        const QString raw = socialUser.rawData.value(QLatin1String(rawAvatarKey)).toString();
        // A raw value shorter than six characters, or missing, leaves the kit's icon in place.
        if (raw.size() >= 6)
            avatar = raw;
    }
    const auto info = AuthorizeInfo::initWithString(
        VRDInterface().thirdPartyLogin(0, socialUser.uid, socialUser.nickname, avatar, socialUser.gender));
    if (!isGranted(info)) {
        VRDLogWarn(QStringLiteral("re-login: social login refused: %1").arg(info ? info->error : QString()));
        return;
    }
    // The token reply is installed before the profile is fetched; if the fetch then fails, it
    // stays installed and no account is stored.
    AppDelegate::shared().setAuthorizeInfo(info);
    const auto person = fetchProfile();
    if (!person)
        return;

    VRDUserInfo user;
    user.username = person->userName();
    user.passwd = QStringLiteral("");
    fillTokens(user, *info);
    user.userId = person->personId();
    user.thirdPartyLogin = true;
    user.thirdPartyType = thirdPartyType;
    VRDUserManager &users = VRDUserManager::sharedManager();
    // The account is stored first so that loginUser finds the row it marks as the only current
    // one.
    users.setCurrentUser(user);
    users.loginUser(user.userId);

    VRDBusinessHelper::registerAPNsForUser(*person);
    AppDelegate::shared().submitClientInfo(*person);
}

} // namespace

void AppDelegate::userAuthorize()
{
    VRDUserManager &users = VRDUserManager::sharedManager();
    const auto user = users.currentUser();
    if (!user)
        return;

    // The stored password and tokens cannot be read without their key: the worker logs in again.
    if (users.accountKeyLost()) {
        VRDLogWarn(QStringLiteral("re-login: the account key is lost; the worker is asked to log in again"));
        Dispatch::async_main([this] {
            if (m_ui)
                m_ui->showAlert(QString(), QCoreApplication::translate("VRD", "账号信息无法读取，请重新登录"),
                                QCoreApplication::translate("VRD", "确定"));
        });
        return;
    }

    // A stored token that has not expired is taken as it is, without asking the service.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // All three checks must hold; a stored token with no valid expiry date falls through to a
    // fresh login.
    if (user->expireDate.isValid() && user->expireDate > now && !user->accessToken.isEmpty()) {
        auto info = std::make_shared<AuthorizeInfo>();
        info->access_token = user->accessToken;
        info->refresh_token = user->refreshToken;
        // The remaining lifetime becomes expires_in: an expiry 90 s away gives 90.0.
        info->expires_in = double(now.msecsTo(user->expireDate)) / 1000.0;
        setAuthorizeInfo(info);
        return;
    }

    if (user->thirdPartyLogin) {
        const int platform = kitPlatform(user->thirdPartyType);
        SocialLoginKit &kit = SocialLoginKit::shared();
        // A type that maps to 0, or a platform for which the kit holds no authorisation, ends the
        // re-login without a message.
        if (!platform || !kit.hasAuthorized(platform))
            return;
        // Only the type is copied into the callback, which keeps no hold on the account record.
        const qint64 type = user->thirdPartyType;
        kit.getUserInfo(platform, [type](SocialLoginKit::State state, const SocialUser &socialUser, const QString &error) {
            // Only a granted authorisation logs in.
            if (state != SocialLoginKit::Success) {
                VRDLogWarn(QStringLiteral("re-login: social authorisation not granted: %1").arg(error));
                return;
            }
            socialLoginCompleted(socialUser, type);
        });
        return;
    }

    // A password re-login needs the auto-login flag plus both a stored name and a stored password.
    if (!user->userAutoLogin || user->username.isEmpty() || user->passwd.isEmpty())
        return;
    const auto info = AuthorizeInfo::initWithString(VRDInterface().getAuthorize(user->username, user->passwd));
    if (!isGranted(info)) {
        VRDLogWarn(QStringLiteral("re-login: password login refused: %1").arg(info ? info->error : QString()));
        return;
    }
    setAuthorizeInfo(info);
    const auto person = fetchProfile();
    if (!person)
        return;

    // Starting from a copy of the stored account keeps its other fields, such as the login type
    // and the auto-login flag. Only the id and the tokens change. The row is already current, and
    // setCurrentUser leaves that mark alone.
    VRDUserInfo updated = *user;
    updated.userId = person->personId();
    fillTokens(updated, *info);
    VRDUserManager::sharedManager().setCurrentUser(updated);

    VRDBusinessHelper::registerAPNsForUser(*person);
    submitClientInfo(*person);
}

void AppDelegate::submitClientInfo(const Person &person)
{
    if (person.userName().isEmpty())
        return;
    QJsonObject remark{{"username", person.userName()}, {"userid", person.personId()}};
    // The phone is sent only when it is longer than six characters.
    if (person.phone().size() > 6)
        remark.insert(QStringLiteral("phone"), person.phone());
    const VRDErrorInfo reply = VRDInterface().saveClient(HVJSONKit::hv_JSONString(remark), 3, QDateTime::currentDateTime());
    if (reply.hasError())
        VRDLogWarn(QStringLiteral("client report failed: %1").arg(reply.errorDescription()));
}
