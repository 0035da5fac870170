#include "Reachability.h"

#include "AppConfig.h"
#include "NotificationCenter.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkInformation>
#include <QNetworkInterface>

Reachability::Reachability(const QString &host, QObject *parent)
    : QObject(parent)
    , m_host(host)
{
    connect(&m_timer, &QTimer::timeout, this, &Reachability::poll);
}

QString Reachability::defaultHost()
{
    return AppConfig::instance().value(QStringLiteral("network.reachability_host"));
}

Reachability *Reachability::reachabilityForDefaultHost(QObject *parent)
{
    return new Reachability(defaultHost(), parent);
}

int Reachability::currentReachabilityStatus() const
{
    return probe(m_host);
}

int Reachability::probe(const QString &host)
{
    const QString forced = AppConfig::instance().value(QStringLiteral("network.status"));
    if (!forced.isEmpty())
        return forced.toInt();

    QHostAddress address(host);
    if (address.isNull()) {
        const QHostInfo info = QHostInfo::fromName(host);
        if (info.error() != QHostInfo::NoError || info.addresses().isEmpty())
            return NotReachable;
        address = info.addresses().constFirst();
    }
    if (!address.isLoopback()) {
        bool up = false;
        for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces()) {
            const auto flags = iface.flags();
            if (flags.testFlag(QNetworkInterface::IsUp) && flags.testFlag(QNetworkInterface::IsRunning)
                && !flags.testFlag(QNetworkInterface::IsLoopBack)) {
                up = true;
                break;
            }
        }
        if (!up)
            return NotReachable;
    }
    if (QNetworkInformation *info = QNetworkInformation::instance()) {
        if (info->isMetered())
            return ReachableViaWWAN;
    }
    return ReachableViaWiFi;
}

void Reachability::startNotifier(int intervalMs)
{
    m_last = currentReachabilityStatus();
    m_timer.start(intervalMs);
}

void Reachability::stopNotifier()
{
    m_timer.stop();
}

void Reachability::poll()
{
    const int status = currentReachabilityStatus();
    if (status == m_last)
        return;
    m_last = status;
    emit reachabilityChanged(status);
    NotificationCenter::defaultCenter().post(QString::fromLatin1(ChangedNotification),
                                             {{QStringLiteral("status"), status}}, this);
}
