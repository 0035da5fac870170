#include "Paths.h"

#include "AppConfig.h"

#include <QDir>

#include <algorithm>

namespace Paths {

static QString ensured(const QString &sub)
{
    const QString path = AppConfig::appHome() + QLatin1Char('/') + sub;
    QDir().mkpath(path);
    return path;
}

QString home() { return AppConfig::appHome(); }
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
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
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
