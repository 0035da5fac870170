#pragma once

#include <QString>

// Move and copy that replace an existing destination. The destination is removed only when
// the source exists too, so a missing source fails and leaves the destination alone.
namespace ForceOperation {
void ensureOperationPath(const QString &srcPath, const QString &dstPath);
bool forceMoveItemAtPath(const QString &srcPath, const QString &dstPath, QString *error = nullptr);
bool forceCopyItemAtPath(const QString &srcPath, const QString &dstPath, QString *error = nullptr);
} // namespace ForceOperation
