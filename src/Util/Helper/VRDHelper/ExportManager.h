#pragma once

#include <QString>

namespace ExportManager {
// Copies the item at sourcePath into destPath (replaced when present) in 1 MiB chunks.
// False with a message when either file cannot be opened, read or written.
bool exportToURL(const QString &sourcePath, const QString &destPath, QString *error = nullptr);
} // namespace ExportManager
