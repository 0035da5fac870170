/*
 * Each reader looks up one key of the progress map. A missing or non-numeric count reads as 0, and
 * a missing path gives an empty name.
 */
#include "VRDUploadProgress.h"

namespace VRDUploadProgress {

quint64 totalBytesWritten(const QVariantMap &userInfo)
{
    return userInfo.value(QStringLiteral("totalBytesWritten")).toULongLong();
}

quint64 totalBytesExpectedToWrite(const QVariantMap &userInfo)
{
    return userInfo.value(QStringLiteral("totalBytesExpectedToWrite")).toULongLong();
}

QString fileName(const QVariantMap &userInfo)
{
    return userInfo.value(QStringLiteral("path")).toString().section(QLatin1Char('/'), -1);
}

} // namespace VRDUploadProgress
