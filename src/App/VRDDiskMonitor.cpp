/*
 * A single process-wide monitor polls the usable space on the Documents volume every three minutes
 * once started. check sends one alert through the injected presenter when that space falls below
 * 100 MiB. m_hasTip holds back repeat alerts until space recovers, which clears it.
 */
#include "VRDDiskMonitor.h"

#include "Paths.h"

#include <QCoreApplication>
#include <QStorageInfo>

static constexpr quint64 kReserve = 209715200;   // 200 MiB kept free for the system
static constexpr quint64 kMinimum = 104857600;   // 100 MiB usable before we warn

VRDDiskMonitor &VRDDiskMonitor::defaultMonitor()
{
    static VRDDiskMonitor *monitor = new VRDDiskMonitor; // lives until the process ends
    return *monitor;
}

void VRDDiskMonitor::start()
{
    stop();
    m_timer = new QTimer(this);
    m_timer->setInterval(180 * 1000);
    connect(m_timer, &QTimer::timeout, this, &VRDDiskMonitor::check);
    m_timer->start();
}

void VRDDiskMonitor::stop()
{
    if (m_timer) {
        m_timer->stop();
        m_timer->deleteLater();
        m_timer = nullptr;
    }
}

quint64 VRDDiskMonitor::getFreeDiskspace() const
{
    quint64 free = 0;
    if (m_freeSpaceReader) {
        free = m_freeSpaceReader();
    } else {
        const QStorageInfo info(Paths::documents());
        if (info.isValid() && info.isReady())
            free = quint64(info.bytesAvailable());
    }
    // Example: 250 MiB free gives 50 MiB usable; 150 MiB free gives 0 instead of wrapping the
    // unsigned value.
    return free > kReserve ? free - kReserve : 0;
}

void VRDDiskMonitor::check()
{
    if (getFreeDiskspace() >= kMinimum) {
        m_hasTip = false;
        return;
    }
    if (m_hasTip)
        return;
    if (m_presenter) {
        m_presenter(QCoreApplication::translate("VRD", "温馨提示"),
                    QCoreApplication::translate("VRD", "当前可用容量不足%iMB").replace(QLatin1String("%i"), QString::number(100)),
                    QCoreApplication::translate("VRD", "知道了"));
    }
    // Marked as shown even when no presenter is set, so no alert goes out until space recovers.
    m_hasTip = true;
}
