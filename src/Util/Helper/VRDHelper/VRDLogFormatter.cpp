#include "VRDLogFormatter.h"

static const QString kTimestampFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss:zzz");

QString VRDLogFormatter::levelLetter(int flag)
{
    switch (flag) {
    case 1:
        return QStringLiteral("E");
    case 2:
        return QStringLiteral("W");
    case 4:
        return QStringLiteral("I");
    case 8:
        return QStringLiteral("D");
    default:
        return QStringLiteral("V");
    }
}

QString VRDLogFormatter::stringFromDate(const QDateTime &date) const
{
    // QDateTime formatting keeps no shared state, so one formatter serves every thread.
    return date.toLocalTime().toString(kTimestampFormat);
}

QString VRDLogFormatter::formatLogMessage(const VRDLogLine &line) const
{
    return QStringLiteral("%1 %2 | %3\n").arg(levelLetter(line.flag), stringFromDate(line.timestamp), line.message);
}
