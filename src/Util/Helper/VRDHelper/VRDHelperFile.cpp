#include "VRDHelper.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

QString VRDHelper::readableFileSize(quint64 bytes)
{
    // The platform's file style in the worker's language: nothing reads as "bytes".
    if (bytes == 0)
        return QStringLiteral("0 KB");
    if (bytes < 1000)
        return QStringLiteral("%1 字节").arg(bytes);
    static const char *const units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    double value = double(bytes) / 1000.0;
    int unit = 0;
    // Round first so that 999,950 bytes reads "1 MB", not "1000 KB".
    while (unit < 5 && std::round(value * 10.0) / 10.0 >= 1000.0) {
        value /= 1000.0;
        ++unit;
    }
    return QStringLiteral("%1 %2")
        .arg(QLocale::c().toString(value, 'f', 1).remove(QRegularExpression(QStringLiteral("\\.0$"))),
             QLatin1String(units[unit]));
}
