#include "StagedFiles.h"

#include "Paths.h"
#include "VRDLog.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace StagedFiles {

int removeLeftovers(const QDateTime &before)
{
    // QTemporaryFile fills the six places with letters and digits.
    static const QRegularExpression staged(QStringLiteral("^\\..+\\.(jpg|hnd\\.enc)\\.[A-Za-z0-9]{6}$"));
    const QStringList filters{QStringLiteral(".*.jpg.??????"), QStringLiteral(".*.hnd.enc.??????")};
    QStringList removed;
    QStringList failed;
    const QFileInfoList folders = QDir(Paths::documents()).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QFileInfo &folder : folders) {
        if (folder.isSymLink())
            continue;
        const QFileInfoList files = QDir(folder.filePath()).entryInfoList(filters, QDir::Files | QDir::Hidden);
        for (const QFileInfo &file : files) {
            // ".queued" is the record kept aside while a save runs, not a staged file.
            if (file.isSymLink() || !staged.match(file.fileName()).hasMatch()
                || file.fileName().endsWith(QLatin1String(".queued")) || file.lastModified() >= before)
                continue;
            const QString name = Paths::abbreviateWithTilde(file.filePath());
            (QFile::remove(file.filePath()) ? removed : failed) << name;
        }
    }
    for (const QString &name : std::as_const(removed))
        VRDLogInfo(QStringLiteral("removed %1, left by a save that was cut short").arg(name));
    for (const QString &name : std::as_const(failed))
        VRDLogError(QStringLiteral("cannot remove %1, left by a save that was cut short").arg(name));
    return int(removed.size());
}

} // namespace StagedFiles
