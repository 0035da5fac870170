#include "WebPage.h"

#include "FileTree.h"
#include "NotificationCenter.h"
#include "OpenFolder.h"
#include "Paths.h"
#include "VRDLog.h"
#include "VRDUserManager.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>

#include <functional>
#include <utility>

#include <cerrno>

#include <sys/stat.h>

namespace {

// Marks the folder of a profile whose data was cleared while pages still used it; whatever
// is left there goes at the next chance.
const QString kClearedMark = QStringLiteral(".cleared");

struct Profiles
{
    QString root; // the home's folder of page profiles
    QHash<QString, QPointer<QWebEngineProfile>> live; // by account
    QHash<QWebEngineProfile *, int> pages;
    QSet<QWebEngineProfile *> retired; // cleared, to go with their last page
    QSet<QWebEngineProfile *> privates;
    int made = 0;
};

Profiles &profiles()
{
    static Profiles p;
    return p;
}

// The folder name of the current account's pages; an account id from the service never
// becomes a path itself.
QString accountKey()
{
    const auto user = VRDUserManager::sharedManager().currentUser();
    if (!user || user->userId.isEmpty())
        return QStringLiteral("guest");
    return QStringLiteral("account-")
           + QString::fromLatin1(
               QCryptographicHash::hash(user->userId.toUtf8(), QCryptographicHash::Sha256).toHex().left(24));
}

// A link there goes itself: what it points at is not the pages' to lose. The folder is reached
// through the pages' folder, which is not followed when a link takes its place.
void removeProfileFolder(const QString &folder)
{
    if (folder.isEmpty())
        return;
    const QFileInfo info(folder);
    const OpenFolder root(info.path());
    if (root.isOpen() ? !root.remove(info.fileName()) : root.error() != ENOENT)
        VRDLogWarn(QStringLiteral("a cleared web profile's folder could not be removed"));
}

QString pagesRoot()
{
    return Paths::caches() + QStringLiteral("/WebPages");
}

// Removes the folders of the pages' profiles that `goes` picks, and links among them. The
// folder is opened once and every entry reached through it: a link put in its place or in
// the place of a profile's folder meanwhile leads nowhere. When the folder is a link, that
// goes itself, and the next profile makes the folder afresh.
void sweepProfileFolders(const QString &root, const std::function<bool(const OpenFolder &, const QString &)> &goes)
{
    const OpenFolder folder(root);
    if (!folder.isOpen()) {
        const bool notAFolder = folder.error() == ELOOP || folder.error() == ENOTDIR;
        if (notAFolder ? !FileTree::removeWithoutFollowing(root) : folder.error() != ENOENT)
            VRDLogWarn(QStringLiteral("the web pages' folder could not be swept (%1)")
                           .arg(qt_error_string(folder.error())));
        return;
    }
    QList<OpenFolder::Entry> entries;
    if (!folder.entries(&entries)) {
        VRDLogWarn(QStringLiteral("the web pages' folder could not be read"));
        return;
    }
    for (const OpenFolder::Entry &entry : std::as_const(entries)) {
        const bool link = entry.kind == OpenFolder::Kind::Link;
        if ((link || entry.kind == OpenFolder::Kind::Folder) && (link || goes(folder, entry.name))
            && !folder.remove(entry.name))
            VRDLogWarn(QStringLiteral("a cleared web profile's folder could not be removed"));
    }
}

// Folders an earlier run left: of profiles cleared while pages still used them, and of accounts
// logged out since, which the web engine may have written again as it shut down. Only the
// current account's and the logged-out pages' folders stay.
void removeLeftFolders(const QString &root)
{
    const QStringList kept{QStringLiteral("guest"), accountKey()};
    sweepProfileFolders(root, [&kept](const OpenFolder &folder, const QString &name) {
        struct stat st;
        return !kept.contains(name) || OpenFolder(folder, name).statusOf(kClearedMark, &st);
    });
}

void dispose(QWebEngineProfile *profile)
{
    Profiles &p = profiles();
    p.pages.remove(profile);
    p.retired.remove(profile);
    p.privates.remove(profile);
    const QString folder = profile->isOffTheRecord() ? QString() : profile->persistentStoragePath();
    // The page that held it last is still being destroyed.
    QObject::connect(profile, &QObject::destroyed, QCoreApplication::instance(),
                     [folder] { removeProfileFolder(folder); });
    profile->deleteLater();
}

QWebEngineProfile *makeProfile(const QString &root, const QString &key)
{
    Profiles &p = profiles();
    // A cleared profile of this account may live on with its last pages: until it goes, its
    // folder stays its own.
    QString folder = root + QLatin1Char('/') + key;
    for (int n = 2; QFile::exists(folder + QLatin1Char('/') + kClearedMark); ++n)
        folder = root + QLatin1Char('/') + key + QLatin1Char('~') + QString::number(n);
    auto *profile = new QWebEngineProfile(QStringLiteral("pages%1").arg(p.made++), QCoreApplication::instance());
    profile->setPersistentStoragePath(folder);
    profile->setCachePath(folder + QStringLiteral("/Cache"));
    profile->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    return profile;
}

void retire(QWebEngineProfile *profile)
{
    Profiles &p = profiles();
    profile->cookieStore()->deleteAllCookies();
    profile->clearHttpCache();
    profile->clearAllVisitedLinks();
    // Until the profile has gone, a new one of this account takes another folder.
    QFile mark(profile->persistentStoragePath() + QLatin1Char('/') + kClearedMark);
    if (!QDir().mkpath(profile->persistentStoragePath()) || !mark.open(QIODevice::WriteOnly))
        VRDLogWarn(QStringLiteral("a cleared web profile could not be marked"));
    if (p.pages.value(profile) == 0)
        dispose(profile);
    else
        p.retired.insert(profile);
}

void observeLogout()
{
    static bool observing = false;
    if (observing)
        return;
    observing = true;
    NotificationCenter::defaultCenter().addObserver(&profiles(), QStringLiteral("VRDUserLogout"),
                                                    [](const Notification &) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), &WebPage::clearAllData);
    });
}

} // namespace

WebPage::WebPage(QObject *parent, OwnAddresses own, Storage storage)
    : QWebEnginePage(profileFor(storage), parent)
    , m_own(std::move(own))
    , m_profile(profile())
{
    ++profiles().pages[m_profile];
}

WebPage::~WebPage()
{
    Profiles &p = profiles();
    const int left = --p.pages[m_profile];
    if (left <= 0 && (p.retired.contains(m_profile) || p.privates.contains(m_profile)))
        dispose(m_profile);
}

QWebEngineProfile *WebPage::profileFor(Storage storage)
{
    if (storage == Storage::Private) {
        // Off the record: nothing of the page reaches the disk.
        auto *profile = new QWebEngineProfile(QCoreApplication::instance());
        profiles().privates.insert(profile);
        return profile;
    }
    return sharedProfile();
}

QWebEngineProfile *WebPage::sharedProfile()
{
    observeLogout();
    Profiles &p = profiles();
    // A new home (tests) gets profiles of its own; the old ones stay for the pages that use them.
    const QString root = pagesRoot();
    if (p.root != root) {
        p.root = root;
        p.live.clear();
        removeLeftFolders(root);
    }
    QPointer<QWebEngineProfile> &profile = p.live[accountKey()];
    if (!profile)
        profile = makeProfile(root, accountKey());
    return profile;
}

void WebPage::removeFoldersOfOtherAccounts()
{
    removeLeftFolders(pagesRoot());
}

void WebPage::clearAllData()
{
    Profiles &p = profiles();
    // The folders of profiles that still exist go with them.
    QSet<QString> kept;
    for (QWebEngineProfile *profile : std::as_const(p.retired))
        kept.insert(QFileInfo(profile->persistentStoragePath()).fileName());
    const auto live = std::exchange(p.live, {});
    for (const QPointer<QWebEngineProfile> &profile : live) {
        if (!profile)
            continue;
        kept.insert(QFileInfo(profile->persistentStoragePath()).fileName());
        retire(profile);
    }
    // Accounts not seen in this run left folders too.
    sweepProfileFolders(pagesRoot(), [&kept](const OpenFolder &, const QString &name) { return !kept.contains(name); });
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
