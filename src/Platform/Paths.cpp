#include "Paths.h"

#include "AppConfig.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <algorithm>

#include <sys/stat.h>

namespace Paths {

static QString ensured(const QString &sub)
{
    const QString path = AppConfig::appHome() + QLatin1Char('/') + sub;
    QDir().mkpath(path);
    return path;
}

QString home() { return AppConfig::appHome(); }

void makeNewFilesPrivate()
{
    // A process-wide mask reaches what the libraries create too (SQLite journals, the
    // encoder's recordings, QSaveFile's temporary files, the web engine's caches).
    ::umask(S_IRWXG | S_IRWXO);
}

QString documents() { return ensured(QStringLiteral("Documents")); }
QString caches() { return ensured(QStringLiteral("Library/Caches")); }
QString preferences() { return ensured(QStringLiteral("Library/Preferences")); }
QString tmp() { return ensured(QStringLiteral("tmp")); }

QString expandTilde(const QString &path)
{
    if (path == QLatin1String("~"))
        return home();
    if (path.startsWith(QLatin1String("~/")))
        return home() + path.mid(1);
    return path;
}

QString abbreviateWithTilde(const QString &path)
{
    const QString h = home();
    if (path == h)
        return QStringLiteral("~");
    if (path.startsWith(h + QLatin1Char('/')))
        return QLatin1Char('~') + path.mid(h.size());
    return path;
}

bool isSafeComponent(const QString &name)
{
    // Task folders sit beside these in the Documents folder; a task named after one would
    // have its captures deleted or its records mixed with the client's.
    static const QStringList kOwnEntries{QStringLiteral("Log"), QStringLiteral("NeedUpload"),
                                         QStringLiteral("TaskComplete.plist"), QStringLiteral("recordTry.txt"),
                                         QStringLiteral("userSeriesNumber.txt")};
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')) || kOwnEntries.contains(name))
        return false;
    // NAME_MAX of the usual Linux file systems, in bytes of the encoded name.
    constexpr qsizetype kNameMax = 255;
    constexpr qsizetype kSuffixRoom = sizeof(".uploaded") - 1;
    if (QFile::encodeName(name).size() > kNameMax - kSuffixRoom)
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() == 0)
            return false;
    }
    return true;
}

bool areSafeComponents(std::initializer_list<QString> names)
{
    return std::all_of(names.begin(), names.end(), isSafeComponent);
}

} // namespace Paths
