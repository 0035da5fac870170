/*
 * Works out a reachability status without blocking. The system's network information backend is
 * loaded once, on the GUI thread, and its reports are copied into atomics that any thread may
 * read; without a backend, the interface list answers. Host names are resolved in the background
 * on the GUI thread and each answer is kept for two seconds, so probe combines the forced setting,
 * the system status and the last host answer, all from memory. A Reachability object repeats the
 * probe on its timer and on the system's signals, and announces only changes.
 */
#include "Reachability.h"

#include "AppConfig.h"
#include "NotificationCenter.h"
#include "VRDLog.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHash>
#include <QHostAddress>
#include <QHostInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QNetworkInterface>
#include <QThread>

#include <atomic>

namespace {

// An answer of the resolver stays good this long; a probe after that asks again in the
// background and goes on with the old answer meanwhile.
constexpr int kHostAnswerMs = 2000;

// The system's last report, written on the GUI thread and read on any.
struct SystemState
{
    std::atomic<bool> loadTried{false};
    // -1 until a backend answers; then a QNetworkInformation::Reachability value.
    std::atomic<int> reachability{-1};
    std::atomic<bool> mobile{false};
};

SystemState &systemState()
{
    static SystemState state;
    return state;
}

void takeSystemReport(const QNetworkInformation *info)
{
    SystemState &state = systemState();
    // mobile is stored before reachability, and systemStatus reads them in the opposite order, so
    // a reader that sees a new reachability also sees the mobile flag of that report or a later
    // one.
    state.mobile = info->isMetered() || info->transportMedium() == QNetworkInformation::TransportMedium::Cellular;
    state.reachability = int(info->reachability());
}

// GUI thread only. NetworkManager tells metered and cellular links apart; without it (no
// such service on the bus) GLib's monitor still tells whether there is a network at all.
void loadNetworkInformation()
{
    // An instance that is already loaded is reused; otherwise the default backend is tried and
    // then the glib one.
    if (!QNetworkInformation::instance() && !QNetworkInformation::loadDefaultBackend()
        && !QNetworkInformation::loadBackendByName(u"glib")) {
        VRDLogInfo(QStringLiteral("no network information backend; reading the network interfaces"));
        return;
    }
    QNetworkInformation *info = QNetworkInformation::instance();
    const auto report = [info] { takeSystemReport(info); };
    // The connections use info as their context, so the reports run on its thread and end when it
    // is destroyed.
    QObject::connect(info, &QNetworkInformation::reachabilityChanged, info, report);
    QObject::connect(info, &QNetworkInformation::isMeteredChanged, info, report);
    QObject::connect(info, &QNetworkInformation::transportMediumChanged, info, report);
    // Takes the values that hold now, because the signals tell only of later changes.
    report();
}

bool onGuiThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Loads the system's network information once, on the GUI thread (asked for from another
// thread, it follows there and the interfaces answer meanwhile).
void ensureNetworkInformation()
{
    SystemState &state = systemState();
    // The cheap check comes first. Without an application there is no GUI thread, and the
    // interfaces answer alone.
    if (state.loadTried || !QCoreApplication::instance())
        return;
    if (onGuiThread()) {
        // exchange lets only one caller load, even when several queued requests from other threads
        // arrive one after another.
        if (!state.loadTried.exchange(true))
            loadNetworkInformation();
        return;
    }
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [] {
            if (!systemState().loadTried.exchange(true))
                loadNetworkInformation();
        },
        Qt::QueuedConnection);
}

bool anyInterfaceUp()
{
    for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces()) {
        const auto flags = iface.flags();
        // A loopback interface is always up, so it does not count as a network on its own.
        if (flags.testFlag(QNetworkInterface::IsUp) && flags.testFlag(QNetworkInterface::IsRunning)
            && !flags.testFlag(QNetworkInterface::IsLoopBack))
            return true;
    }
    return false;
}

int systemStatus()
{
    ensureNetworkInformation();
    const SystemState &state = systemState();
    const int reachability = state.reachability;
    // A backend's answer already folds the cellular medium into mobile, so Unknown is passed as
    // the medium. For example, Online with a metered link gives 1.
    if (reachability >= 0 && reachability != int(QNetworkInformation::Reachability::Unknown)) {
        return Reachability::statusFor(QNetworkInformation::Reachability(reachability), state.mobile,
                                       QNetworkInformation::TransportMedium::Unknown);
    }
    // Fallback for no backend or an Unknown report: any non-loopback interface that is up and
    // running counts, and the mobile flag then picks between 1 and 2.
    if (!anyInterfaceUp())
        return Reachability::NotReachable;
    return state.mobile ? Reachability::ReachableViaWWAN : Reachability::ReachableViaWiFi;
}

// The resolver's last answer per host name, asked for in the background.
struct HostAnswer
{
    bool known = false;
    QHostAddress address; // null: the name did not resolve
    // Set while a lookup is in flight, so no second lookup starts for the same name.
    bool pending = false;
    // Until this expires, the answer is used without asking again.
    QDeadlineTimer fresh;
};

QMutex &hostMutex()
{
    static QMutex mutex;
    return mutex;
}

QHash<QString, HostAnswer> &hostAnswers()
{
    static QHash<QString, HostAnswer> answers;
    return answers;
}

void storeHostAnswer(const QString &host, const QHostInfo &info)
{
    QHostAddress address;
    // Only the first address is kept. An error or an empty list leaves it null, which probe reads
    // as a host that does not resolve.
    if (info.error() == QHostInfo::NoError && !info.addresses().isEmpty())
        address = info.addresses().constFirst();
    QMutexLocker lock(&hostMutex());
    HostAnswer &answer = hostAnswers()[host];
    answer.known = true;
    answer.address = address;
    answer.pending = false;
    answer.fresh.setRemainingTime(kHostAnswerMs);
}

// The last answer for the name (unknown before the first one lands); asks again when stale.
HostAnswer lastHostAnswer(const QString &host)
{
    HostAnswer answer;
    bool ask = false;
    {
        QMutexLocker lock(&hostMutex());
        // operator[] adds an empty, unknown entry for a name that is asked about for the first
        // time.
        HostAnswer &stored = hostAnswers()[host];
        if (!stored.pending && (!stored.known || stored.fresh.hasExpired())) {
            stored.pending = true;
            ask = true;
        }
        // The copy is taken before any lookup runs, so the first call returns known false and
        // probe falls back on the system's state.
        answer = stored;
    }
    QCoreApplication *app = QCoreApplication::instance();
    if (ask && app) {
        // lookupHost is started on the application's thread, and with the application as its
        // context it delivers the answer there too.
        QMetaObject::invokeMethod(
            app, [host, app] { QHostInfo::lookupHost(host, app, [host](const QHostInfo &info) { storeHostAnswer(host, info); }); },
            Qt::QueuedConnection);
    }
    return answer;
}

} // namespace

Reachability::Reachability(const QString &host, QObject *parent)
    : QObject(parent)
    , m_host(host)
{
    // The timer is a member and starts only in startNotifier.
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

int Reachability::statusFor(QNetworkInformation::Reachability reachability, bool metered,
                            QNetworkInformation::TransportMedium medium)
{
    switch (reachability) {
    case QNetworkInformation::Reachability::Disconnected:
    case QNetworkInformation::Reachability::Unknown:
        return NotReachable;
    case QNetworkInformation::Reachability::Local:
    case QNetworkInformation::Reachability::Site:
    case QNetworkInformation::Reachability::Online:
        // Local and Site count as reachable too; only the link type then chooses between 1 and 2.
        break;
    }
    return (metered || medium == QNetworkInformation::TransportMedium::Cellular) ? ReachableViaWWAN
                                                                                 : ReachableViaWiFi;
}

int Reachability::probe(const QString &host)
{
    const QString forced = AppConfig::instance().value(QStringLiteral("network.status"));
    // A value that is not a number gives 0, NotReachable.
    if (!forced.isEmpty())
        return forced.toInt();

    const int system = systemStatus();
    if (host.isEmpty())
        return system;
    // A literal address needs no lookup; QHostAddress is null only for a host name.
    QHostAddress address(host);
    if (address.isNull()) {
        const HostAnswer answer = lastHostAnswer(host);
        // Until the first answer lands the system's state stands alone.
        if (answer.known && answer.address.isNull())
            return NotReachable;
        address = answer.address;
    }
    // The loopback route is always there.
    if (!address.isNull() && address.isLoopback())
        return systemState().mobile ? ReachableViaWWAN : ReachableViaWiFi;
    return system;
}

void Reachability::startNotifier(int intervalMs)
{
    ensureNetworkInformation();
    if (QNetworkInformation *info = QNetworkInformation::instance()) {
        // UniqueConnection keeps a repeated start from connecting twice. While the backend is
        // still being loaded from another thread, no instance exists yet and only the timer polls.
        connect(info, &QNetworkInformation::reachabilityChanged, this, &Reachability::poll, Qt::UniqueConnection);
        connect(info, &QNetworkInformation::isMeteredChanged, this, &Reachability::poll, Qt::UniqueConnection);
        connect(info, &QNetworkInformation::transportMediumChanged, this, &Reachability::poll, Qt::UniqueConnection);
    }
    // The current status is taken as the baseline, so the first poll emits only a real change.
    m_last = currentReachabilityStatus();
    m_timer.start(intervalMs);
}

void Reachability::stopNotifier()
{
    m_timer.stop();
    if (QNetworkInformation *info = QNetworkInformation::instance())
        info->disconnect(this);
}

void Reachability::poll()
{
    const int status = currentReachabilityStatus();
    // Timer ticks and system signals both end up here; an unchanged status emits nothing and posts
    // nothing.
    if (status == m_last)
        return;
    m_last = status;
    emit reachabilityChanged(status);
    NotificationCenter::defaultCenter().post(QString::fromLatin1(ChangedNotification),
                                             {{QStringLiteral("status"), status}}, this);
}
