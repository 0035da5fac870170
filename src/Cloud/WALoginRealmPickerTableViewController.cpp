/*
 * Shows one row per identity provider and pushes a web login for the chosen row. The web login's
 * callback first pops back to this picker without animation and then passes the token on. A modal
 * picker that may be closed gets a Close button. It dismisses the picker and reports a null token
 * through the same handler.
 */
#include "WALoginRealmPickerTableViewController.h"

#include "ItemViews.h"
#include "NavigationController.h"
#include "WALoginWebViewController.h"

#include <QListWidget>
#include <QLoggingCategory>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

Q_DECLARE_LOGGING_CATEGORY(lcCloud)

WALoginRealmPickerTableViewController::WALoginRealmPickerTableViewController(
    const QList<WACloudAccessControlHomeRealm::Ptr> &realms, bool allowsClose,
    WACloudAccessControlClient::LoginHandler handler, const QUrl &serviceURL, QWidget *parent)
    : ViewController(parent)
    , m_realms(realms)
    , m_allowsClose(allowsClose)
    , m_handler(std::move(handler))
    , m_serviceURL(serviceURL)
{
    setTitle(QStringLiteral("Pick Login Method"));
}

void WALoginRealmPickerTableViewController::viewDidLoad()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_table = new QListWidget(this);
    // Each row's text is the realm name followed by the mark. The row number is the index into
    // m_realms that didSelectRow uses.
    for (const auto &realm : std::as_const(m_realms))
        m_table->addItem(realm->name() + QStringLiteral("  \u203A")); // with its disclosure mark
    layout->addWidget(m_table);
    ItemViews::onRowOpened(m_table, this, [this](const QModelIndex &index) { didSelectRow(index.row()); });
    if (isModal() && m_allowsClose)
        setLeftBarButtonItem(barButton(QStringLiteral("Close"), [this] { cancel(); }));
    setBackBarButtonTitle(QStringLiteral("Pick"));
}

void WALoginRealmPickerTableViewController::cancel()
{
    // The handler is copied before the dismissal, so calling it afterwards reads no member of this
    // picker.
    const WACloudAccessControlClient::LoginHandler handler = m_handler;
    dismissViewController(true);
    if (handler)
        handler(nullptr);
}

// The picker counts as modal in two cases: it is presented directly, or its navigation controller
// is the one presented. Being pushed in a stack that is not presented is not modal.
bool WALoginRealmPickerTableViewController::isModal() const
{
    const ViewController *presenting = presentingViewController();
    if (presenting && presenting->presentedViewController() == this)
        return true;
    const NavigationController *navigation = navigationController();
    presenting = navigation ? navigation->presentingViewController() : nullptr;
    return presenting && presenting->presentedViewController() == navigation;
}

void WALoginRealmPickerTableViewController::didSelectRow(int row)
{
    // value() gives a null pointer for a row outside the list, so a bad row does nothing.
    const WACloudAccessControlHomeRealm::Ptr realm = m_realms.value(row);
    NavigationController *navigation = navigationController();
    if (!realm || !navigation)
        return;
    qCInfo(lcCloud).noquote() << "Picked identity provider:" << realm->name();
    QPointer<WALoginRealmPickerTableViewController> self(this);
    const WACloudAccessControlClient::LoginHandler handler = m_handler;
    // The captured handler is a copy, and the picker pointer is guarded. The token still reaches
    // the handler after the picker is gone, and only the pop back is skipped.
    auto *web = new WALoginWebViewController(realm, m_allowsClose, [self, handler](const WACloudAccessToken::Ptr &token) {
        if (self && self->navigationController())
            self->navigationController()->popToViewController(self, false);
        if (handler)
            handler(token);
    }, m_serviceURL);
    navigation->pushViewController(web, true);
}
