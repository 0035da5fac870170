#pragma once

#include <QMutex>
#include <QSettings>
#include <QString>
#include <QVariant>

#include <memory>

// Key-value preferences kept in an INI file under Library/Preferences of the app home.
// The standard suite is "standard"; named suites get files of their own.
// Every write is flushed at once.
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
    void setValue(const QString &key, const QVariant &value);
    void setBool(const QString &key, bool value);
    void remove(const QString &key);
    bool contains(const QString &key) const;
    QStringList keys() const;
    void clear();

private:
    explicit UserDefaults(const QString &name);
    QSettings &settings() const;
    QString m_name;
    mutable QMutex m_mutex;
    mutable std::unique_ptr<QSettings> m_settings;
    mutable QString m_path;
};
