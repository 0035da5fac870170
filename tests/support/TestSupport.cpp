#include "TestSupport.h"

#include "AppConfig.h"
#include "AppDelegate.h"
#include "AuthorizeInfo.h"
#include "VRDUserManager.h"
#include "UserDefaults.h"

TestHome::TestHome()
{
    m_previous = qgetenv("YSJ_HOME");
    qputenv("YSJ_HOME", m_dir.path().toUtf8());
    AppConfig::instance().reload();
    UserDefaults::resetAll();
}

TestHome::~TestHome()
{
    if (m_previous.isEmpty())
        qunsetenv("YSJ_HOME");
    else
        qputenv("YSJ_HOME", m_previous);
    AppConfig::instance().reload();
    UserDefaults::resetAll();
}

TestLogin::TestLogin(const QString &userId)
{
    // The store opens its database in the current home.
    VRDUserManager::resetShared();
    switchTo(userId);
}

TestLogin::~TestLogin()
{
    VRDUserManager::sharedManager().logoutCurrentUser();
    VRDUserManager::resetShared();
}

void TestLogin::switchTo(const QString &userId)
{
    VRDUserInfo user;
    user.userId = userId;
    user.username = QStringLiteral("user") + userId;
    user.passwd = QStringLiteral("pw") + userId;
    user.accessToken = QStringLiteral("token") + userId;
    user.loginDate = QDateTime::currentDateTimeUtc();
    user.expireDate = user.loginDate.addSecs(3600);
    auto &users = VRDUserManager::sharedManager();
    if (!users.setCurrentUser(user) || !users.loginUser(userId))
        qFatal("test login of %s failed", qPrintable(userId));
    auto token = std::make_shared<AuthorizeInfo>();
    token->access_token = user.accessToken;
    token->expires_in = 3600;
    AppDelegate::shared().setAuthorizeInfo(token);
}

namespace TestSupport {

QString fixture(const QString &name)
{
    return QStringLiteral(YSJ_FIXTURES) + name;
}

QString azuriteBlobUrl()
{
    return qEnvironmentVariable("YSJ_TEST_AZURITE_BLOB");
}

QString azuriteQueueUrl()
{
    return qEnvironmentVariable("YSJ_TEST_AZURITE_QUEUE");
}

} // namespace TestSupport
