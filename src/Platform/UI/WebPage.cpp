#include "WebPage.h"

#include "VRDLog.h"

#include <QStringList>

WebPage::WebPage(QObject *parent, OwnAddresses own)
    : QWebEnginePage(parent)
    , m_own(std::move(own))
{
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
