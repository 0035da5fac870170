#pragma once

#include <QHash>
#include <QMutex>
#include <QString>

// One place for every compiled-in setting. A value comes from, in order of strength:
// the environment (YSJ_<SECTION>_<KEY>), config.ini in the app home, the built-in default.
class AppConfig
{
public:
    static AppConfig &instance();

    QString value(const QString &key) const;
    int intValue(const QString &key, int fallback = 0) const;
    // The value, or the built-in default when it is set empty (a key that must never be blank).
    QString nonEmptyValue(const QString &key) const;
    bool contains(const QString &key) const;

    // Settings are read again from config.ini and the environment (tests change the app home).
    void reload();

    // Folders; the app home is made on first use.
    static QString appHome();
    // Where the app home is, without making it.
    static QString appHomePath();

private:
    AppConfig();
    QHash<QString, QString> m_defaults;
    QHash<QString, QString> m_file;
    mutable QMutex m_mutex;
};
