#include "WebPage.h"

#include "Paths.h"
#include "VRDLog.h"

#include <QCoreApplication>
#include <QPointer>
#include <QStringList>
#include <QWebEngineProfile>

WebPage::WebPage(QObject *parent, OwnAddresses own)
    : QWebEnginePage(sharedProfile(), parent)
    , m_own(std::move(own))
{
}

QWebEngineProfile *WebPage::sharedProfile()
{
    // One per home folder: the client keeps one home for its run; a new home (tests) gets a
    // profile of its own, the old one stays for the pages that still use it.
    static QPointer<QWebEngineProfile> profile;
    static QString folder;
    const QString wanted = Paths::caches() + QStringLiteral("/WebPages");
    if (!profile || folder != wanted) {
        static int made = 0;
        profile = new QWebEngineProfile(QStringLiteral("pages%1").arg(made++), QCoreApplication::instance());
        profile->setPersistentStoragePath(wanted);
        profile->setCachePath(wanted + QStringLiteral("/Cache"));
        profile->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
        profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        folder = wanted;
    }
    return profile;
}

bool WebPage::isWebNavigation(const QUrl &url)
{
    static const QStringList kWebSchemes{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("about"),
                                         QStringLiteral("data"), QStringLiteral("blob")};
    // QUrl keeps the scheme in lower case.
    return kWebSchemes.contains(url.scheme());
}

bool WebPage::acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame)
{
    if (m_own && m_own(url, isMainFrame))
        return false;
    if (isWebNavigation(url))
        return true;
    VRDLogInfo(QStringLiteral("page navigation refused: scheme \"%1\"").arg(url.scheme()));
    return false;
}
