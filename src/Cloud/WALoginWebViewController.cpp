/*
 * Runs the provider's sign-in pages in a web engine view whose page asks this controller about
 * every navigation. A script injected at document creation turns the service's notification into
 * an "acs:" navigation. shouldStartLoad parses that navigation into a token, checks where it came
 * from and who it is for, and calls the handler at most once. Other navigations go to the general
 * web check. Loads are counted once each in the network activity count, and a bar spinner is shown
 * while they run.
 */
#include "WALoginWebViewController.h"

#include "AlertView.h"
#include "WANetworkActivity.h"
#include "WebPage.h"

#include <QLoggingCategory>
#include <QProgressBar>
#include <QRegularExpression>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

Q_DECLARE_LOGGING_CATEGORY(lcCloud)

class WALoginWebPage : public QWebEnginePage
{
public:
    WALoginWebPage(WALoginWebViewController *controller, QObject *parent)
        : QWebEnginePage(parent)
        , m_controller(controller)
    {
    }

    void detach() { m_controller = nullptr; }

protected:
    // Once the controller has detached, every navigation is refused.
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame) override
    {
        return m_controller ? m_controller->shouldStartLoad(url, isMainFrame) : false;
    }

private:
    WALoginWebViewController *m_controller;
};

WALoginWebViewController::WALoginWebViewController(const WACloudAccessControlHomeRealm::Ptr &homeRealm,
                                                   bool allowsClose, WACloudAccessControlClient::LoginHandler handler,
                                                   const QUrl &serviceURL, QWidget *parent)
    : ViewController(parent)
    , m_realm(homeRealm)
    , m_allowsClose(allowsClose)
    , m_handler(std::move(handler))
    , m_serviceURL(serviceURL)
{
    setTitle(m_realm ? m_realm->name() : QString());
}

WALoginWebViewController::~WALoginWebViewController()
{
    // Detaching first makes any navigation request during teardown get refused instead of calling
    // into a half-destroyed controller. A load still running is taken out of the activity count
    // here, because loadFinished will not come.
    if (m_page)
        m_page->detach();
    if (m_loading)
        WANetworkActivity::wa_popNetworkActivity();
    // The page goes before the view that shows it.
    delete m_webView;
    delete m_page;
}

QString WALoginWebViewController::scriptPrefix()
{
    return QStringLiteral("<script type=\"text/javascript\">window.external = { 'Notify': function(s) { "
                          "document.location = 'acs://settoken?token=' + s; }, 'notify': function(s) { "
                          "document.location = 'acs://settoken?token=' + s; } };</script>");
}

std::optional<QVariantMap> WALoginWebViewController::parsePairs(const QString &address)
{
    return WACloudAccessControlClient::parsePairs(address);
}

void WALoginWebViewController::viewDidLoad()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_webView = new QWebEngineView(this);
    m_page = new WALoginWebPage(this, this);
    // The engine loads every page itself (form posts too), so the notification script goes into
    // each document as it is created rather than in front of re-fetched page text.
    QString source = scriptPrefix();
    // Only the script's body is wanted: the regular expression removes the opening and closing
    // script tags from the prefix.
    source.remove(QRegularExpression(QStringLiteral("</?script[^>]*>")));
    QWebEngineScript script;
    script.setName(QStringLiteral("acs-notify"));
    script.setSourceCode(source);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    // Only the main frame gets the notification object, which matches shouldStartLoad refusing
    // "acs:" navigations from sub-frames.
    script.setRunsOnSubFrames(false);
    m_page->scripts().insert(script);
    // Script navigations to "acs:" must reach shouldStartLoad; it refuses every other
    // scheme the engine does not load itself.
    m_page->settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::AllowAllUnknownUrlSchemes);
    m_webView->setPage(m_page);
    m_webView->setZoomFactor(1.0);
    layout->addWidget(m_webView);
    connect(m_page, &QWebEnginePage::loadStarted, this, [this] {
        // loadStarted can fire again before loadFinished. The flag keeps one push per load so that
        // the single pop in loadFinished balances it.
        if (!m_loading) {
            m_loading = true;
            WANetworkActivity::wa_pushNetworkActivity();
        }
        showProgress();
    });
    connect(m_page, &QWebEnginePage::loadFinished, this, &WALoginWebViewController::loadFinished);
    if (m_realm)
        m_webView->load(QUrl(m_realm->loginUrl()));
    showProgress();
}

void WALoginWebViewController::showProgress()
{
    // An existing bar item is kept, so repeated calls add no second spinner.
    if (rightBarButtonItem())
        return;
    auto *indicator = new QProgressBar;
    indicator->setObjectName(QStringLiteral("activityIndicator"));
    indicator->setRange(0, 0);
    indicator->setTextVisible(false);
    indicator->setFixedSize(20, 20);
    setRightBarButtonItem(indicator);
}

void WALoginWebViewController::loadFinished(bool ok)
{
    if (m_loading) {
        m_loading = false;
        WANetworkActivity::wa_popNetworkActivity();
    }
    // Clearing the bar item removes the spinner, and the next showProgress creates a new one.
    setRightBarButtonItem(nullptr);
    if (!ok)
        qCWarning(lcCloud).noquote() << "error loading" << m_page->requestedUrl().toString(QUrl::RemoveQuery);
}

static QString withoutTrailingSlash(QString text)
{
    // Every trailing slash goes, so "a//" and "a/" both become "a", and "/" becomes the empty
    // string.
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return text;
}

bool WALoginWebViewController::tokenAddressAccepted(const WACloudAccessToken &token) const
{
    // The notification must come from a page of the service that gave the provider list...
    const QUrl page = m_page->url();
    // When a URL names no port, port() gives the default passed in, 443 for https and 80
    // otherwise. An https page without a port therefore matches a service URL that names port 443.
    const bool fromService = page.scheme() == m_serviceURL.scheme()
        && page.host().compare(m_serviceURL.host(), Qt::CaseInsensitive) == 0
        && page.port(page.scheme() == QLatin1String("https") ? 443 : 80)
            == m_serviceURL.port(m_serviceURL.scheme() == QLatin1String("https") ? 443 : 80);
    // ...and the token must be meant for the realm asked for.
    const QString realm = QUrlQuery(m_serviceURL).queryItemValue(QStringLiteral("realm"), QUrl::FullyDecoded);
    // If the service URL has no realm query item, the value is empty. The check then passes only
    // for a token whose appliesTo is empty or made only of slashes.
    const bool forRealm = withoutTrailingSlash(token.appliesTo()) == withoutTrailingSlash(realm);
    if (!fromService) {
        qCWarning(lcCloud) << "Sign-in result refused: not sent by the access-control service";
    } else if (!forRealm) {
        qCWarning(lcCloud) << "Sign-in result refused: issued for another realm";
        // The service itself answered: the worker is told, not left on the page wondering.
        (new AlertView(QStringLiteral("Login"),
                       QStringLiteral("The sign-in was issued for another application and cannot be used here. "
                                      "Please try again or pick another login method."),
                       nullptr, QStringLiteral("OK")))
            ->show();
    }
    return fromService && forRealm;
}

bool WALoginWebViewController::shouldStartLoad(const QUrl &url, bool isMainFrame)
{
    if (url.scheme() != QLatin1String("acs"))
        return WebPage::isWebNavigation(url);
    // A token navigation never loads. Its address carries the token: it is not logged.
    if (m_finished || !isMainFrame)
        return false;
    const std::optional<QVariantMap> pairs = parsePairs(url.toString(QUrl::FullyEncoded));
    // An address that parsePairs rejects is refused silently, with no alert and no log.
    if (!pairs)
        return false;
    auto token = std::make_shared<WACloudAccessToken>(*pairs, m_realm);
    if (!tokenAddressAccepted(*token))
        return false;
    qCInfo(lcCloud) << "Setting access token";
    m_finished = true;
    if (m_handler)
        m_handler(token);
    return false;
}
