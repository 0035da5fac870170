#include "SafeFile.h"

#include <QSaveFile>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>

namespace SafeFile {

bool write(const QString &path, const std::function<bool(QIODevice &)> &fill, QString *error)
{
    QSaveFile file(path);
    // Unbuffered: a buffered save flushes only as it commits, and a failure of that last flush
    // (a full disk) would not stop the commit, putting an empty file over the old one.
    bool ok = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)
              && file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QString why;
    errno = 0;
    if (ok && !fill(file)) {
        ok = false;
        // The save file's own text for a failed write is "Unknown error"; the system's says more.
        why = errno ? qt_error_string(errno) : QStringLiteral("the content was not written");
    }
    if (!ok) {
        if (why.isEmpty())
            why = file.errorString();
        file.cancelWriting();
    }
    if (ok && !file.commit()) {
        ok = false;
        why = file.errorString();
    }
    if (!ok && error)
        *error = why;
    return ok;
}

bool write(const QString &path, const QByteArray &bytes, QString *error)
{
    return write(path, [&bytes](QIODevice &out) { return out.write(bytes) == bytes.size(); }, error);
}

bool writeUnsynced(const QString &path, const QByteArray &bytes, QString *error)
{
    // Named as a save's copy beside the file, which the start's sweep removes when cut short.
    QTemporaryFile file(path + QStringLiteral(".XXXXXX"));
    bool ok = file.open() && file.write(bytes) == bytes.size() && file.flush();
    QString why = ok ? QString() : file.errorString();
    if (ok && std::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(path).constData()) != 0) {
        ok = false;
        why = qt_error_string(errno);
    }
    file.setAutoRemove(!ok);
    if (!ok && error)
        *error = why;
    return ok;
}

} // namespace SafeFile
