#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

// Network reachability of one host: 0 none, 1 mobile data, 2 Wi-Fi. The setting
// network.status forces the answer (tests, demo); otherwise the host is resolved and a
// usable interface must be up, and a metered link counts as mobile data.
class Reachability : public QObject
{
    Q_OBJECT
public:
    enum Status { NotReachable = 0, ReachableViaWWAN = 1, ReachableViaWiFi = 2 };

    static constexpr const char *ChangedNotification = "kNetworkReachabilityChangedNotification";

    explicit Reachability(const QString &host, QObject *parent = nullptr);
    // The host of the setting network.reachability_host.
    static Reachability *reachabilityForDefaultHost(QObject *parent = nullptr);
    static QString defaultHost();

    QString host() const { return m_host; }
    // Synchronous probe, any thread.
    int currentReachabilityStatus() const;
    static int probe(const QString &host);

    // Watches for changes (a poll on the owning thread); each change emits reachabilityChanged
    // and posts ChangedNotification with this monitor as the object.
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
