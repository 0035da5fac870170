#pragma once

#include <QMap>
#include <QMutex>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

// Key-value preferences kept in an INI file under Library/Preferences of the app home.
// The standard suite is "standard"; named suites get files of their own.
// Every change rewrites the file whole through a checked save: a change that cannot be written
// (a full disk) is logged, returns false and leaves both the file and the values as they were.
class UserDefaults
{
public:
    static UserDefaults &standard();
    static UserDefaults &suite(const QString &name);
    // Tests point the app home elsewhere; suites then reopen their files.
    static void resetAll();

    QVariant value(const QString &key) const;
    QString stringValue(const QString &key) const;
    bool boolValue(const QString &key) const;
    bool setValue(const QString &key, const QVariant &value);
    bool setBool(const QString &key, bool value);
    bool remove(const QString &key);
    bool contains(const QString &key) const;
    QStringList keys() const;
    bool clear();

private:
    explicit UserDefaults(const QString &name);
    QString path() const;
    // The values of the file; read again when the app home moved. Under m_mutex.
    const QMap<QString, QVariant> &values() const;
    // Writes the values whole and takes them on success; `error` says why not. Under m_mutex.
    bool store(const QMap<QString, QVariant> &values, QString *error);
    bool change(const std::function<void(QMap<QString, QVariant> &)> &edit);

    QString m_name;
    mutable QMutex m_mutex;
    mutable std::optional<QMap<QString, QVariant>> m_values;
    mutable QString m_path;
    mutable QString m_unreadable; // why the file there could not be read; it is then never written over
};
