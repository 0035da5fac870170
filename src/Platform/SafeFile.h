#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class QIODevice;

// Replaces a file whole or not at all: the bytes go to a temporary file beside it with every
// write checked, are synced, and only then renamed over the old file. On any error the old
// file stays as it was and `error` says why. The file is the owner's alone.
namespace SafeFile {
bool write(const QString &path, const QByteArray &bytes, QString *error = nullptr);
// For writers that stream into a device (an image encoder): `fill` returns false on failure.
bool write(const QString &path, const std::function<bool(QIODevice &)> &fill, QString *error = nullptr);
// For a cache that can be fetched again: whole or not at all as well, owner-only, but not synced,
// as a sync stalls the writer for as long as the disk is busy.
bool writeUnsynced(const QString &path, const QByteArray &bytes, QString *error = nullptr);
} // namespace SafeFile
