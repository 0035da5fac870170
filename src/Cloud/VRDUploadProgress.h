#pragma once

#include <QString>
#include <QVariantMap>

// Readers of the "WACloudFileUploadProgressNotification" user information.
namespace VRDUploadProgress {
quint64 totalBytesWritten(const QVariantMap &userInfo);
quint64 totalBytesExpectedToWrite(const QVariantMap &userInfo);
// The last path component of "path".
QString fileName(const QVariantMap &userInfo);
} // namespace VRDUploadProgress
