#pragma once

#include <QNetworkInformation>
#include <QObject>
#include <QString>
#include <QTimer>

// Network reachability: 0 none, 1 mobile data, 2 Wi-Fi. The system's network information
// decides (a metered or cellular link counts as mobile data); without a backend that answers,
// a usable interface must be up. The setting network.status forces the answer (tests, demo);
// network.reachability_host, when set, names a host that must also resolve (a loopback host
// is always reachable). Probes never block: host names are resolved in the background and
// the last answer is used.
class Reachability : public QObject
{
    Q_OBJECT
public:
    enum Status { NotReachable = 0, ReachableViaWWAN = 1, ReachableViaWiFi = 2 };

    static constexpr const char *ChangedNotification = "kNetworkReachabilityChangedNotification";

    explicit Reachability(const QString &host, QObject *parent = nullptr);
    // The host of the setting network.reachability_host (empty: the system's state alone).
    static Reachability *reachabilityForDefaultHost(QObject *parent = nullptr);
    static QString defaultHost();

    QString host() const { return m_host; }
    // Answers at once, on any thread.
    int currentReachabilityStatus() const;
    static int probe(const QString &host);
    // The status the system's network information stands for.
    static int statusFor(QNetworkInformation::Reachability reachability, bool metered,
                         QNetworkInformation::TransportMedium medium);

    // Watches for changes (the system's reports, and a poll on the owning thread for the
    // forced setting and host answers); each change emits reachabilityChanged and posts
    // ChangedNotification with this monitor as the object.
    void startNotifier(int intervalMs = 2000);
    void stopNotifier();

signals:
    void reachabilityChanged(int status);

private:
    void poll();
    QString m_host;
    QTimer m_timer;
    int m_last = -1;
};
