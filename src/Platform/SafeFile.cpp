#include "SafeFile.h"

#include <QSaveFile>

#include <cerrno>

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

} // namespace SafeFile
