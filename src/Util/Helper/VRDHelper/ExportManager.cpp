/*
 * Copies one file into another in 1 MiB chunks. It stops at the first open, read or write error
 * and reports that error's message through the optional error pointer.
 */
#include "ExportManager.h"

#include <QFile>

namespace ExportManager {

static bool fail(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return false;
}

bool exportToURL(const QString &sourcePath, const QString &destPath, QString *error)
{
    QFile source(sourcePath);
    if (!source.open(QIODevice::ReadOnly))
        return fail(error, source.errorString());
    QFile dest(destPath);
    if (!dest.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return fail(error, dest.errorString());

    constexpr qint64 chunk = 1024 * 1024;
    QByteArray buffer(chunk, Qt::Uninitialized);
    for (;;) {
        const qint64 count = source.read(buffer.data(), chunk);
        // A negative count is a read error and must not be taken for the end of the file.
        if (count < 0)
            return fail(error, source.errorString());
        if (count == 0)
            break;
        if (dest.write(buffer.constData(), count) != count)
            return fail(error, dest.errorString());
    }
    if (!dest.flush())
        return fail(error, dest.errorString());
    return true;
}

} // namespace ExportManager
