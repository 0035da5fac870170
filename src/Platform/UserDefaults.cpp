#include "UserDefaults.h"

#include "IniText.h"
#include "Paths.h"
#include "SafeFile.h"
#include "VRDLog.h"

#include <QFile>
#include <QHash>
#include <QMutexLocker>
#include <QSettings>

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
        d->m_values.reset();
    }
}

UserDefaults::UserDefaults(const QString &name)
    : m_name(name)
{
}

QString UserDefaults::path() const
{
    return Paths::preferences() + QLatin1Char('/') + m_name + QStringLiteral(".ini");
}

const QMap<QString, QVariant> &UserDefaults::values() const
{
    const QString file = path();
    if (!m_values || m_path != file) {
        m_path = file;
        m_unreadable.clear();
        QMap<QString, QVariant> read;
        QFile probe(file);
        if (probe.open(QIODevice::ReadOnly)) {
            // Read only: this object never writes, so the file is left as it is.
            const QSettings ini(file, QSettings::IniFormat);
            const QStringList keys = ini.allKeys();
            for (const QString &key : keys)
                read.insert(key, ini.value(key));
        } else if (probe.exists()) {
            m_unreadable = probe.errorString();
        }
        m_values = read;
    }
    return *m_values;
}

bool UserDefaults::store(const QMap<QString, QVariant> &values, QString *error)
{
    if (!m_unreadable.isEmpty()) {
        *error = QStringLiteral("the file there cannot be read (%1)").arg(m_unreadable);
        return false;
    }
    if (!SafeFile::write(m_path, IniText::encode(values), error))
        return false;
    m_values = values;
    return true;
}

bool UserDefaults::change(const std::function<void(QMap<QString, QVariant> &)> &edit)
{
    QString error;
    QString file;
    {
        QMutexLocker lock(&m_mutex);
        QMap<QString, QVariant> changed = values();
        edit(changed);
        // Unchanged only when the file would read the same: a map compares 5 and "5", or one
        // instant in two zones, as equal.
        if (IniText::encode(changed) == IniText::encode(*m_values))
            return true;
        if (store(changed, &error))
            return true;
        file = m_path;
    }
    VRDLogError(QStringLiteral("user defaults %1 not written: %2").arg(Paths::abbreviateWithTilde(file), error));
    return false;
}

QVariant UserDefaults::value(const QString &name) const
{
    // Keys as QSettings names them, so that "a/" and "a" are one key here as in the file.
    const QString key = IniText::normalizedKey(name);
    if (key.isEmpty())
        return {};
    QMutexLocker lock(&m_mutex);
    return values().value(key);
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

bool UserDefaults::setValue(const QString &name, const QVariant &value)
{
    const QString key = IniText::normalizedKey(name);
    if (key.isEmpty())
        return false;
    return change([&](QMap<QString, QVariant> &all) {
        if (value.isValid())
            all.insert(key, value);
        else
            all.remove(key);
    });
}

bool UserDefaults::setBool(const QString &key, bool value)
{
    return setValue(key, value);
}

bool UserDefaults::remove(const QString &key)
{
    return setValue(key, QVariant());
}

bool UserDefaults::contains(const QString &name) const
{
    QMutexLocker lock(&m_mutex);
    return values().contains(IniText::normalizedKey(name));
}

QStringList UserDefaults::keys() const
{
    QMutexLocker lock(&m_mutex);
    return values().keys();
}

bool UserDefaults::clear()
{
    return change([](QMap<QString, QVariant> &all) { all.clear(); });
}
