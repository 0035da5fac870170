#pragma once

#include "WACloudAccessControlClient.h"
#include "ViewController.h"

#include <QUrl>

class QListWidget;

// Lets the user pick an identity provider; the web login for it is pushed above. Presented
// modally with the close permission, it has a "Close" button that ends the login without a
// token. `serviceURL` is the provider list's address, which tells the web login where the
// token must come from.
class WALoginRealmPickerTableViewController : public ViewController
{
    Q_OBJECT
public:
    WALoginRealmPickerTableViewController(const QList<WACloudAccessControlHomeRealm::Ptr> &realms, bool allowsClose,
                                          WACloudAccessControlClient::LoginHandler handler, const QUrl &serviceURL,
                                          QWidget *parent = nullptr);

    QList<WACloudAccessControlHomeRealm::Ptr> realms() const { return m_realms; }
    QListWidget *tableView() const { return m_table; }
    void cancel();
    bool isModal() const;
    void didSelectRow(int row);

protected:
    void viewDidLoad() override;

private:
    QList<WACloudAccessControlHomeRealm::Ptr> m_realms;
    bool m_allowsClose;
    WACloudAccessControlClient::LoginHandler m_handler;
    QUrl m_serviceURL;
    QListWidget *m_table = nullptr;
};
