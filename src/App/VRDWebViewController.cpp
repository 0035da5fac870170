/*
 * Shows m_url in a QWebEngineView and reports progress, failures and the page title through the
 * navigation bar. loadView builds the view, a pull-to-refresh header, a refresh shortcut and a
 * thin progress bar, and viewDidLoad then sends the first request. Every load result arrives
 * through loadingChanged and follows one of two paths chosen by m_useWKWebView: the engine's own
 * percentage with automatic reloads on failure, or a simulated creep driven by a 60 Hz timer. HTTP
 * errors of 400 and above bypass both paths and show a tip with the status. The single-shot
 * m_timeout stops any load that runs too long.
 */
#include "VRDWebViewController.h"

#include "AppDelegate.h"
#include "Assets.h"
#include "HVNetworkTipView.h"
#include "NavigationController.h"
#include "VRDHelper.h"
#include "VRDLog.h"
#include "VRDUserManager.h"
#include "WebPage.h"

#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QRandomGenerator>
#include <QShortcut>
#include <QToolButton>
#include <QWebEngineHistory>
#include <QWebEngineHttpRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <algorithm>

namespace {
// Progress is kept as a fraction from 0 to 1 and shown on a bar ranging up to this, so 0.375 shows
// as 375.
constexpr int kProgressScale = 1000;
// Seconds before m_timeout stops a load; an offline load gets the shorter limit.
constexpr int kOnlineTimeoutSeconds = 60;
constexpr int kOfflineTimeoutSeconds = 30;

QString localized(const char *text)
{
    return QCoreApplication::translate("Localizable", text);
}

// An address that carries the worker's token (the money list after a withdrawal) is kept off
// the disk, with all that its page is given.
bool carriesToken(const QUrl &url)
{
    QStringList tokens;
    if (const auto info = AppDelegate::shared().authorizeInfo())
        tokens << info->access_token << info->refresh_token;
    if (const auto user = VRDUserManager::sharedManager().currentUser())
        tokens << user->accessToken << user->refreshToken;
    // Path, query and fragment are decoded and joined, so a token is found wherever it sits apart
    // from the host; e.g. "/list?t=abc#x" matches the token "abc".
    const QString address = url.path(QUrl::FullyDecoded) + QLatin1Char('?') + url.query(QUrl::FullyDecoded)
                            + QLatin1Char('#') + url.fragment(QUrl::FullyDecoded);
    // Empty tokens are skipped, since every string contains the empty string.
    return std::any_of(tokens.cbegin(), tokens.cend(),
                       [&address](const QString &token) { return !token.isEmpty() && address.contains(token); });
}
} // namespace

VRDWebViewController::VRDWebViewController(QWidget *parent)
    : ViewController(parent)
{
    m_timeout.setSingleShot(true);
    // Only stops the page; the failure handling runs from the engine's own report that the load
    // ended.
    connect(&m_timeout, &QTimer::timeout, this, [this] {
        VRDLogInfo(QStringLiteral("web page timed out"));
        if (m_webView)
            m_webView->stop();
    });
}

VRDWebViewController::~VRDWebViewController()
{
    // The page goes first, while this screen is whole: it answers pending script calls as it
    // goes, and those answers must find no web view to act on.
    QWebEngineView *view = m_webView;
    m_webView = nullptr;
    if (view) {
        // Cuts the view's own connections to this screen, such as loadProgress, before the view is
        // deleted.
        view->disconnect(this);
        delete view;
    }
}

void VRDWebViewController::setDefaultTitle(const QString &text)
{
    // Read before the change: a title that is empty or equal to the old default follows the new
    // default, while a title the page set is kept.
    const bool untitled = awaitsTitle();
    m_defaultTitle = text;
    if (untitled)
        setTitle(text);
}

bool VRDWebViewController::awaitsTitle() const
{
    // A title equal to the default still counts as awaiting one, so finishPage may replace it with
    // the document's title.
    return title().isEmpty() || title() == m_defaultTitle;
}

void VRDWebViewController::viewDidLoad()
{
    // The view must exist first: reloadURLRequest returns without one.
    loadView();
    reloadURLRequest();
}

void VRDWebViewController::loadView()
{
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    m_webView = new QWebEngineView(this);
    // The storage kind is chosen from m_url when the view is built, so the address must be set
    // before the view loads.
    m_webView->setPage(
        new WebPage(m_webView, {}, carriesToken(m_url) ? WebPage::Storage::Private : WebPage::Storage::Account));
    // A failed load reports to this screen rather than painting the engine's error page.
    m_webView->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    // The progress path is taken from m_allowWebkit when the view is built.
    m_useWKWebView = m_allowWebkit;
    // The loading info tells the server answering with an error from a network failure, which
    // loadFinished cannot, and it comes after loadFinished: the screen follows it alone.
    connect(m_webView->page(), &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo &info) {
        // The page refuses every address off the web: such a navigation ends without touching
        // the page shown, so it is no load, failed or not.
        if (!WebPage::isWebNavigation(info.url()))
            return;
        if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
            loadStarted();
            return;
        }
        const bool httpError = info.status() == QWebEngineLoadingInfo::LoadFailedStatus
                               && info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain;
        // Example: a 404 answer comes as LoadFailedStatus in the HTTP domain, so 404 is stored; a
        // network failure stores 0.
        m_httpErrorStatus = httpError ? info.errorCode() : 0;
        loadFinished(info.status() == QWebEngineLoadingInfo::LoadSucceededStatus);
    });
    // Only the engine-progress path listens to the percentage; the other path animates the bar on
    // its own timer.
    if (m_useWKWebView)
        connect(m_webView, &QWebEngineView::loadProgress, this, &VRDWebViewController::estimatedProgressChanged);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_webView);
    // Pulling the page down at its top reloads it; on a desktop the refresh key does too.
    QWebEngineView *view = m_webView;
    m_refreshHeader = RefreshHeader::attach(
        view, [view] { return view->page()->scrollPosition().y() <= 0; }, [view] { view->reload(); });
    auto *reload = new QShortcut(QKeySequence::Refresh, this);
    connect(reload, &QShortcut::activated, m_webView, &QWebEngineView::reload);

    m_webProgress = new QProgressBar(this);
    m_webProgress->setRange(0, kProgressScale);
    m_webProgress->setTextVisible(false);
    m_webProgress->setStyleSheet(QStringLiteral("QProgressBar { border: none; background: transparent; }"
                                                " QProgressBar::chunk { background: rgb(255, 59, 48); }"));
    // The bar is placed by hand over the top of the view, 3 px high and outside the layout; its
    // width is taken again each time it is shown.
    m_webProgress->setGeometry(0, 0, width(), 3);
    m_webProgress->hide();
}

void VRDWebViewController::reloadURLRequest()
{
    // Nothing loads without a valid address or before loadView has built the view.
    if (!m_url.isValid() || m_url.isEmpty() || !m_webView)
        return;
    // A fresh request restores the full allowance of automatic reloads.
    m_autoReloads = 0;
    QWebEngineHttpRequest request(m_url);
    const bool reachable = VRDHelper::isReachable();
    // Online the page comes fresh; offline whatever the cache holds.
    if (reachable) {
        request.setHeader("Cache-Control", "no-cache");
        request.setHeader("Pragma", "no-cache");
    }
    loadRequest(request, reachable ? kOnlineTimeoutSeconds : kOfflineTimeoutSeconds);
}

void VRDWebViewController::loadRequest(const QWebEngineHttpRequest &request, int timeoutSeconds)
{
    if (!m_webView)
        return;
    // The timer starts before the load, so a load that never reports back is still stopped.
    m_timeout.start(timeoutSeconds * 1000);
    m_webView->load(request);
}

void VRDWebViewController::loadStarted()
{
    // The engine-progress path ignores starts; its bar appears with the first loadProgress.
    if (!m_useWKWebView)
        webViewDidStartLoad();
}

void VRDWebViewController::loadFinished(bool ok)
{
    m_timeout.stop();
    if (m_refreshHeader)
        m_refreshHeader->endRefreshing();
    // An HTTP error takes precedence over both paths: e.g. a 503 shows the tip with 503 and is not
    // reloaded automatically.
    if (!ok && m_httpErrorStatus >= 400) {
        m_isLoading = false;
        didFailWithHttpStatus(m_httpErrorStatus);
    } else if (m_useWKWebView) {
        if (ok)
            didFinishNavigation();
        else
            didFailProvisionalNavigation();
    } else {
        m_isLoading = false;
        if (ok)
            webViewDidFinishLoad();
        else
            webViewDidFailLoad();
    }
    // Emitted on every path, after the screen's own handling.
    emit pageFinished(ok);
}

void VRDWebViewController::setProgress(double value)
{
    m_progress = value;
    // Clamping affects only the display; m_progress keeps the raw value, so 1.07 shows a full bar.
    if (m_webProgress)
        m_webProgress->setValue(qRound(qBound(0.0, value, 1.0) * kProgressScale));
}

void VRDWebViewController::stopTimer()
{
    if (m_myTimer) {
        m_myTimer->stop();
        m_myTimer->deleteLater();
    }
}

void VRDWebViewController::webViewDidStartLoad()
{
    // Offline, no simulated bar is shown.
    if (!VRDHelper::isReachable())
        return;
    setProgress(0);
    // The creep stalls at a random point between 0.3 and 0.45 until the load ends.
    m_randomNum = float(QRandomGenerator::global()->generateDouble() * 0.15 + 0.3);
    if (m_webProgress) {
        m_webProgress->setGeometry(0, 0, width(), 3);
        m_webProgress->show();
        m_webProgress->raise();
    }
    m_isLoading = true;
    // Any earlier creep timer is retired first, so only one drives the bar.
    stopTimer();
    m_myTimer = new QTimer(this);
    connect(m_myTimer, &QTimer::timeout, this, &VRDWebViewController::changeProgress);
    // About 60 ticks a second: at 0.03 a tick, a cap of 0.36 is reached in 12 ticks, about 0.2 s.
    m_myTimer->start(1000 / 60);
}

void VRDWebViewController::changeProgress()
{
    if (m_isLoading) {
        // An overshoot is pulled back to the cap, e.g. 0.33 + 0.03 = 0.36 against a 0.35 cap
        // becomes 0.35.
        setProgress(m_progress + 0.03);
        if (m_progress >= m_randomNum)
            setProgress(m_randomNum);
        return;
    }
    // After the load ends, the bar climbs 0.1 a tick until full, then hides and the timer is
    // retired.
    if (m_progress >= 1.0) {
        if (m_webProgress)
            m_webProgress->hide();
        stopTimer();
        return;
    }
    setProgress(m_progress + 0.1);
}

void VRDWebViewController::webViewDidFinishLoad()
{
    finishPage();
}

void VRDWebViewController::webViewDidFailLoad()
{
    if (m_webProgress)
        m_webProgress->hide();
    stopTimer();
    // The bar and timer stop on any failure, but the tip shows only when offline.
    if (!VRDHelper::isReachable())
        showNetworkTip();
}

void VRDWebViewController::estimatedProgressChanged(int percent)
{
    if (!m_webProgress)
        return;
    // A fade left from the previous load is removed, so the bar shows at full opacity.
    m_webProgress->setGraphicsEffect(nullptr);
    m_webProgress->setGeometry(0, 0, width(), 3);
    m_webProgress->show();
    m_webProgress->raise();
    setProgress(percent / 100.0);
    if (percent < 100)
        return;
    // A QPointer, because viewDidDisappear may delete the bar before the delayed fade runs; the
    // bar as the timer's context also cancels the callback if it goes.
    QPointer<QProgressBar> bar = m_webProgress;
    QTimer::singleShot(300, bar, [this, bar] {
        auto *effect = new QGraphicsOpacityEffect(bar);
        bar->setGraphicsEffect(effect);
        auto *fade = new QPropertyAnimation(effect, "opacity", effect);
        fade->setDuration(300);
        fade->setStartValue(1.0);
        fade->setEndValue(0.0);
        fade->setEasingCurve(QEasingCurve::OutCubic);
        connect(fade, &QPropertyAnimation::finished, bar, [this, bar] {
            bar->hide();
            bar->setGraphicsEffect(nullptr);
            // Reset after hiding, so the next load starts from an empty bar.
            setProgress(0);
        });
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

void VRDWebViewController::didFinishNavigation()
{
    // A successful load restores the full reload allowance.
    m_autoReloads = 0;
    finishPage();
}

void VRDWebViewController::didFailProvisionalNavigation()
{
    if (!VRDHelper::isReachable()) {
        showNetworkTip();
        return;
    }
    // Reloading a page the server keeps refusing would never end.
    if (m_autoReloads < MaxAutoReloads) {
        ++m_autoReloads;
        VRDLogInfo(QStringLiteral("web page failed to load, reload %1 of %2").arg(m_autoReloads).arg(MaxAutoReloads));
        m_timeout.start(kOnlineTimeoutSeconds * 1000);
        m_webView->reload();
        return;
    }
    VRDLogError(QStringLiteral("web page failed to load %1 times, giving up").arg(MaxAutoReloads + 1));
    if (m_webProgress)
        m_webProgress->hide();
    showNetworkTip();
}

void VRDWebViewController::didFailWithHttpStatus(int status)
{
    // Asking again at once gets the same answer: the worker retries when it makes sense.
    VRDLogError(QStringLiteral("web page answered HTTP %1").arg(status));
    if (m_webProgress)
        m_webProgress->hide();
    stopTimer();
    showNetworkTip(localized("页面加载失败(%1)").arg(status));
}

void VRDWebViewController::finishPage()
{
    // The title script answers later, and the guard makes the callback do nothing if the screen
    // has gone by then.
    QPointer<VRDWebViewController> guard(this);
    auto navigationButtons = [guard] {
        if (guard && guard->m_webView)
            guard->updateNavigationItem(guard->m_webView->history()->canGoBack());
    };
    // Once a real title is set, the document is not asked again.
    if (!awaitsTitle()) {
        navigationButtons();
        return;
    }
    m_webView->page()->runJavaScript(QStringLiteral("document.title"), [guard, navigationButtons](const QVariant &v) {
        if (!guard || !guard->m_webView)
            return;
        const QString documentTitle = v.toString();
        if (guard->awaitsTitle() && !documentTitle.isEmpty()) {
            // With the default cleared, awaitsTitle stays false, so later pages and
            // setDefaultTitle keep this title.
            guard->m_defaultTitle.clear(); // the document named the screen
            guard->setTitle(documentTitle);
        }
        navigationButtons();
    });
}

void VRDWebViewController::updateNavigationItem(bool canGoBack)
{
    // Without page history the custom pair goes, and the bar's own back button pops the whole
    // screen.
    if (!canGoBack) {
        // The navigation bar's own back button shows again.
        setLeftBarButtonItem(nullptr);
        return;
    }
    // The pair is built only once; later pages with history keep it.
    if (leftBarButtonItem())
        return;
    auto *buttons = new QWidget;
    auto *row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    QPointer<VRDWebViewController> guard(this);
    // Back walks the page history while Close pops the screen; both check the guard before
    // touching it.
    QToolButton *back = barButton(localized("返回"), [guard] {
        if (guard && guard->m_webView)
            guard->m_webView->back();
    });
    back->setIcon(Assets::iconNamed(QStringLiteral("icon_navigation_backBtn")));
    back->setObjectName(QStringLiteral("webBack"));
    QToolButton *close = barButton(localized("关闭"), [guard] {
        if (guard && guard->navigationController())
            guard->navigationController()->popViewController(true);
    });
    close->setObjectName(QStringLiteral("webClose"));
    row->addWidget(back);
    row->addWidget(close);
    setLeftBarButtonItem(buttons);
}

void VRDWebViewController::showNetworkTip(const QString &message)
{
    // One tip view is made and reused, and its retry loads m_url afresh through reloadURLRequest.
    if (!m_tipView) {
        QPointer<VRDWebViewController> guard(this);
        m_tipView = new HVNetworkTipView(this, [guard] {
            if (guard)
                guard->reloadURLRequest();
        });
    }
    m_tipView->setMsg(message);
    m_tipView->showInView(this, true, true);
}

void VRDWebViewController::viewDidDisappear(bool)
{
    if (m_webProgress) {
        m_webProgress->hide();
        // The bar is deleted as the screen leaves, and the null checks on m_webProgress elsewhere
        // then skip it.
        m_webProgress->deleteLater();
        m_webProgress = nullptr;
    }
    stopTimer();
}
