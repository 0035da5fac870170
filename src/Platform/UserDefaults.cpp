#include "UserDefaults.h"

#include "Paths.h"

#include <QHash>
#include <QMutexLocker>

static QMutex s_suitesMutex;
// Suites are process-wide and never torn down, so neither is the map that holds them: a map
// destroyed at exit would leave them unreachable, and code running after it could not reach them.
static QHash<QString, UserDefaults *> &suites()
{
    static auto *map = new QHash<QString, UserDefaults *>;
    return *map;
}

UserDefaults &UserDefaults::standard()
{
    return suite(QStringLiteral("standard"));
}

UserDefaults &UserDefaults::suite(const QString &name)
{
    QMutexLocker lock(&s_suitesMutex);
    UserDefaults *&d = suites()[name];
    if (!d)
        d = new UserDefaults(name); // process-wide, never torn down
    return *d;
}

void UserDefaults::resetAll()
{
    QMutexLocker lock(&s_suitesMutex);
    for (UserDefaults *d : std::as_const(suites())) {
        QMutexLocker inner(&d->m_mutex);
        d->m_settings.reset();
    }
}

UserDefaults::UserDefaults(const QString &name)
    : m_name(name)
{
}

QSettings &UserDefaults::settings() const
{
    const QString path = Paths::preferences() + QLatin1Char('/') + m_name + QStringLiteral(".ini");
    if (!m_settings || m_path != path) {
        m_settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
        m_path = path;
    }
    return *m_settings;
}

QVariant UserDefaults::value(const QString &key) const
{
    if (key.isEmpty())
        return {};
    QMutexLocker lock(&m_mutex);
    return settings().value(key);
}

QString UserDefaults::stringValue(const QString &key) const
{
    return value(key).toString();
}

bool UserDefaults::boolValue(const QString &key) const
{
    const QVariant v = value(key);
    if (!v.isValid())
        return false;
    const QString s = v.toString();
    if (s == QLatin1String("true"))
        return true;
    if (s == QLatin1String("false"))
        return false;
    return v.toInt() != 0;
}

void UserDefaults::setValue(const QString &key, const QVariant &value)
{
    if (key.isEmpty())
        return;
    QMutexLocker lock(&m_mutex);
    QSettings &s = settings();
    if (value.isValid())
        s.setValue(key, value);
    else
        s.remove(key);
    s.sync();
}

void UserDefaults::setBool(const QString &key, bool value)
{
    setValue(key, value);
}

void UserDefaults::remove(const QString &key)
{
    setValue(key, QVariant());
}

bool UserDefaults::contains(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    return settings().contains(key);
}

QStringList UserDefaults::keys() const
{
    QMutexLocker lock(&m_mutex);
    return settings().allKeys();
}

void UserDefaults::clear()
{
    QMutexLocker lock(&m_mutex);
    settings().clear();
    settings().sync();
}
