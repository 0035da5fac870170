#pragma once

#include <QWebEnginePage>

#include <functional>

class QWebEngineProfile;

// A page that keeps to the web: navigations stay within http, https, about, data and blob.
// Any other address is refused, so nothing on a page can hand it to the desktop's URL
// handlers. A screen with addresses of its own ("passwd:", "acs:") takes them first.
class WebPage : public QWebEnginePage
{
public:
    // True when the screen took the address itself: the page then does not load it.
    using OwnAddresses = std::function<bool(const QUrl &url, bool isMainFrame)>;

    explicit WebPage(QObject *parent = nullptr, OwnAddresses own = {});

    static bool isWebNavigation(const QUrl &url);

    // The profile every page shares: responses cached on disk under the caches folder, so a
    // page seen before can show offline; cookies stay in memory, as before.
    static QWebEngineProfile *sharedProfile();

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;

private:
    OwnAddresses m_own;
};
