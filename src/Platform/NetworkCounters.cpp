/*
 * Sums the transmitted-byte counters in /proc/net/dev over interfaces that are up or running,
 * leaving out names starting with "lo". Parsing is kept apart from reading the file so the
 * activity check can be passed in.
 */
#include "NetworkCounters.h"

#include <QFile>
#include <QNetworkInterface>
#include <QString>

namespace NetworkCounters {

std::optional<quint32> sentBytesFromProcNetDev(const QByteArray &text, bool (*isActive)(const QString &name))
{
    const QList<QByteArray> lines = text.split('\n');
    // Fewer than two lines means not even the headers, so there is no result; headers alone give a
    // sum of 0.
    if (lines.size() < 2)
        return std::nullopt;
    quint32 sum = 0;
    // Two header lines, then "name: rx_bytes rx_packets ... (8 receive fields) tx_bytes ...".
    for (qsizetype i = 2; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon < 0)
            continue;
        const QString name = QString::fromLatin1(lines[i].left(colon).trimmed());
        if (name.startsWith(QLatin1String("lo")) || !isActive(name))
            continue;
        // simplified collapses the column-aligning spaces so that each counter is one field; index
        // 8 is the first after the eight receive fields.
        const QList<QByteArray> fields = lines[i].mid(colon + 1).simplified().split(' ');
        if (fields.size() < 9)
            continue; // no counters
        sum += quint32(fields[8].toULongLong()); // the counter as 32 bits; the sum wraps alike
    }
    return sum;
}

std::optional<quint32> sentBytes()
{
    QFile file(QStringLiteral("/proc/net/dev"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return sentBytesFromProcNetDev(file.readAll(), [](const QString &name) {
        const QNetworkInterface iface = QNetworkInterface::interfaceFromName(name);
        // Either flag is enough, so an interface that is up but not running still counts.
        return iface.isValid()
            && (iface.flags() & (QNetworkInterface::IsUp | QNetworkInterface::IsRunning));
    });
}

} // namespace NetworkCounters
