/*
 * Drives the first login screen and the client's two entry points into it. Each time the screen
 * appears it asks the client for identity providers and keeps only those with a login address. It
 * then shows an alert or replaces its navigation stack with the web login or the picker. The
 * client wraps the screen's token callback so that loginFinished runs first and the caller gets
 * only a logged-in flag. showInViewController also wraps the screen in a black-barred navigation
 * controller and dismisses it when the login ends.
 */
#include "WALoginProgressViewController.h"

#include "AlertView.h"
#include "NavigationController.h"
#include "WALoginRealmPickerTableViewController.h"
#include "WALoginWebViewController.h"

#include <QLabel>
#include <QLoggingCategory>
#include <QPointer>
#include <QProgressBar>

Q_DECLARE_LOGGING_CATEGORY(lcCloud)

WALoginProgressViewController::WALoginProgressViewController(const QUrl &url, bool allowsClose,
                                                             WACloudAccessControlClient::LoginHandler handler,
                                                             QWidget *parent)
    : ViewController(parent)
    , m_url(url)
    , m_allowsClose(allowsClose)
    , m_handler(std::move(handler))
{
}

void WALoginProgressViewController::viewDidLoad()
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    auto *indicator = new QProgressBar(this);
    indicator->setObjectName(QStringLiteral("activityIndicator"));
    indicator->setRange(0, 0); // spinning
    indicator->setTextVisible(false);
    // The spinner and the label sit at fixed positions, not in a layout, so they do not move when
    // the screen is resized.
    indicator->setGeometry(100, 140, 25, 25);
    auto *label = new QLabel(QStringLiteral("Loading"), this);
    label->setStyleSheet(QStringLiteral("color: #555555;"));
    label->setGeometry(135, 140, 250, 25);
}

void WALoginProgressViewController::viewDidAppear(bool)
{
    // The fetch answers later. The guarded pointer becomes null if the screen is destroyed first,
    // and the answer is then dropped.
    QPointer<WALoginProgressViewController> self(this);
    getIdentityProvidersWithBlock([self](const QList<WACloudAccessControlHomeRealm::Ptr> &providers, const WAError &error) {
        if (self)
            self->showProviders(providers, error);
    });
}

void WALoginProgressViewController::getIdentityProvidersWithBlock(const WACloudAccessControlClient::ProvidersHandler &block)
{
    WACloudAccessControlClient::getIdentityProviders(m_url, block);
}

void WALoginProgressViewController::showProviders(const QList<WACloudAccessControlHomeRealm::Ptr> &listed,
                                                  const WAError &error)
{
    // An empty list still splits into one provider without a name or address.
    QList<WACloudAccessControlHomeRealm::Ptr> providers;
    // Providers without a login address are dropped, so a list made only of such entries counts as
    // empty.
    for (const auto &provider : listed) {
        if (!provider->loginUrl().isEmpty())
            providers << provider;
    }
    // An error wins over any providers that came with it. Without an error, an empty filtered list
    // gets the generic message instead. Either way the screen stays where it is.
    if (error || providers.isEmpty()) {
        const QString message = error ? error.localizedDescription() : QStringLiteral("No identity provider is available.");
        (new AlertView(QStringLiteral("Login"), message, nullptr, QStringLiteral("OK")))->show();
        return;
    }
    NavigationController *navigation = navigationController();
    if (!navigation)
        return;
    ViewController *next = nullptr;
    if (providers.size() == 1)
        next = new WALoginWebViewController(providers.first(), m_allowsClose, m_handler, m_url);
    else
        next = new WALoginRealmPickerTableViewController(providers, m_allowsClose, m_handler, m_url);
    // The next screen replaces the whole stack, so going back cannot return to this progress
    // screen.
    navigation->setViewControllers({next}, true);
}

WALoginProgressViewController *WACloudAccessControlClient::createViewController(bool allowsClose,
                                                                                std::function<void(bool)> handler)
{
    return new WALoginProgressViewController(m_serviceURL, allowsClose,
                                             [handler](const WACloudAccessToken::Ptr &token) {
                                                 // loginFinished decides the flag from the token,
                                                 // including a null token from a cancelled login,
                                                 // before the caller's handler sees it.
                                                 const bool loggedIn = loginFinished(token);
                                                 if (handler)
                                                     handler(loggedIn);
                                             });
}

void WACloudAccessControlClient::showInViewController(ViewController *controller, bool allowsClose,
                                                      std::function<void(bool)> handler)
{
    QPointer<ViewController> presenter(controller);
    // The caller's handler runs before the dismissal. The guarded presenter is skipped if it was
    // destroyed while the login was shown.
    auto *navigation = new NavigationController(createViewController(allowsClose, [presenter, handler](bool loggedIn) {
        if (handler)
            handler(loggedIn);
        if (presenter)
            presenter->dismissViewController(true);
    }));
    // The black bar style.
    navigation->setBarTintColor(Qt::black);
    navigation->setBarTitleColor(Qt::white);
    controller->presentViewController(navigation, true);
}
