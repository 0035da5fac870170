#include "KeptQueuedFile.h"

#include "VRDLog.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace {

bool renameNow(const QString &from, const QString &to)
{
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

} // namespace

KeptQueuedFile::~KeptQueuedFile()
{
    if (!m_kept.isEmpty() && !QFile::remove(m_kept) && QFile::exists(m_kept))
        VRDLogError(QStringLiteral("cannot remove %1").arg(QFileInfo(m_kept).fileName()));
}

QString KeptQueuedFile::besideName(const QString &path, const QString &tail)
{
    const QFileInfo info(path);
    return info.path() + QStringLiteral("/.") + info.fileName() + tail;
}

bool KeptQueuedFile::keep(const QString &path)
{
    m_path = path;
    if (!QFileInfo::exists(path))
        return true;
    const QString name = besideName(path, QStringLiteral(".queued"));
    QFile::remove(name); // left by a save that was cut short
    if (::link(QFile::encodeName(path).constData(), QFile::encodeName(name).constData()) != 0
        && !QFile::copy(path, name)) {
        VRDLogError(QStringLiteral("cannot keep the queued %1").arg(QFileInfo(path).fileName()));
        return false;
    }
    m_kept = name;
    return true;
}

bool KeptQueuedFile::restore()
{
    if (m_kept.isEmpty())
        return true;
    QString error;
    if (!renameOver(m_kept, m_path, &error)) {
        VRDLogError(QStringLiteral("cannot put the queued %1 back: %2").arg(QFileInfo(m_path).fileName(), error));
        return false;
    }
    m_kept.clear();
    return true;
}

bool KeptQueuedFile::putBack()
{
    if (!m_kept.isEmpty())
        return restore();
    if (m_path.isEmpty() || QFile::remove(m_path) || !QFile::exists(m_path))
        return true;
    VRDLogError(QStringLiteral("cannot remove %1").arg(QFileInfo(m_path).fileName()));
    return false;
}

QString KeptQueuedFile::stageBeside(const QString &path, const std::function<bool(QIODevice &)> &write)
{
    QTemporaryFile file(besideName(path, QStringLiteral(".XXXXXX")));
    if (!file.open() || !write(file) || !file.flush() || ::fsync(file.handle()) != 0) {
        VRDLogError(QStringLiteral("cannot write %1: %2").arg(QFileInfo(path).fileName(), file.errorString()));
        return QString();
    }
    file.setAutoRemove(false);
    return file.fileName();
}

bool KeptQueuedFile::renameOver(const QString &from, const QString &to, QString *error)
{
    if (renameNow(from, to))
        return true;
    QString reason = qt_error_string(errno);
    if (errno == EXDEV) {
        // Copied whole under a hidden name on the target's file system, then renamed there.
        const QString staged = stageBeside(to, [&from](QIODevice &out) {
            QFile source(from);
            bool copied = source.open(QIODevice::ReadOnly);
            while (copied && !source.atEnd()) {
                const QByteArray block = source.read(1 << 20);
                copied = !block.isEmpty() && out.write(block) == block.size();
            }
            return copied;
        });
        if (!staged.isNull() && renameNow(staged, to)) {
            QFile::remove(from);
            return true;
        }
        if (!staged.isNull()) {
            reason = qt_error_string(errno);
            QFile::remove(staged);
        }
    }
    if (error)
        *error = reason;
    return false;
}
