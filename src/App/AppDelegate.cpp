#include "AppDelegate.h"

#include <QMutexLocker>

AppDelegate &AppDelegate::shared()
{
    static AppDelegate *instance = new AppDelegate; // lives until the process ends
    return *instance;
}

std::shared_ptr<AuthorizeInfo> AppDelegate::authorizeInfo() const
{
    QMutexLocker lock(&m_mutex);
    return m_authorizeInfo;
}

void AppDelegate::setAuthorizeInfo(std::shared_ptr<AuthorizeInfo> info)
{
    QMutexLocker lock(&m_mutex);
    m_authorizeInfo = std::move(info);
}

bool AppDelegate::isLoggedIn() const
{
    const auto info = authorizeInfo();
    return info && !info->access_token.isNull();
}
