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
    // Where a page keeps what it is given: in the current account's profile, or in a profile
    // of its own that lives in memory and goes with the page (an address with a token).
    enum class Storage { Account, Private };

    explicit WebPage(QObject *parent = nullptr, OwnAddresses own = {}, Storage storage = Storage::Account);
    ~WebPage() override;

    static bool isWebNavigation(const QUrl &url);

    // The profile of the current account's pages (one for the logged-out pages): responses
    // cached on disk under the caches folder, so a page seen before can show offline; cookies
    // stay in memory. One account's pages never see another's cookies, storage or cache.
    static QWebEngineProfile *sharedProfile();
    // Forgets what the pages of every account kept: cookies, storage and cached responses.
    // Pages open now keep their profile until they close; pages opened after start afresh.
    // Runs at each logout.
    static void clearAllData();
    // At start, before any page: what pages of other accounts kept goes, also what the web
    // engine wrote back for a logged-out account as it shut down.
    static void removeFoldersOfOtherAccounts();

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;

private:
    static QWebEngineProfile *profileFor(Storage storage);

    OwnAddresses m_own;
    QWebEngineProfile *m_profile;
};
