/*
 * Resolves settings in three layers: an environment variable derived from the key, the config.ini
 * map in m_file, then the built-in defaults. The constructor fills the defaults and calls reload.
 * reload reads config.ini only when PrivateHome reports no problem with it, turning section
 * separators into dots, and swaps the new map in under the mutex, which guards both maps; the
 * environment is consulted without the lock on every lookup.
 */
#include "AppConfig.h"

#include "PrivateHome.h"

#include <QDebug>
#include <QDir>
#include <QMutexLocker>
#include <QSettings>
#include <QStandardPaths>

AppConfig &AppConfig::instance()
{
    // Never destroyed: a thread still running while the process exits (a request, the log
    // writer) may read a setting then.
    static AppConfig *config = new AppConfig;
    return *config;
}

AppConfig::AppConfig()
{
    // Every host defaults to this local address until the environment or config.ini names another.
    const QString local = QStringLiteral("http://127.0.0.1:8090/");
    m_defaults = {
        {"hosts.auth", local},
        {"hosts.api", local},
        {"hosts.web", local},
        {"hosts.form", local},
        {"storage.blob", ""},
        {"storage.queue", ""},
        {"storage.table", ""},
        {"storage.domain", "core.chinacloudapi.cn"},
        {"storage.timeout_seconds", "60"},
        {"storage.accesscontrol", "accesscontrol.chinacloudapi.cn"},
        // Empty: the system's network state alone decides.
        {"network.reachability_host", ""},
        {"upload.interval_seconds", "50"},
        {"audio.input_file", ""},
        {"audio.null_output", "0"},
        {"location.source", ""},
        // Without the WeChat app the login offers no WeChat button.
        {"social.wechat_installed", "1"},
        {"secrets.client_id", "5D09898A91DCAF9F50F5FFD9A3E93FC9"},
        {"secrets.client_secret", "PLOMBERS-QUIVER58"},
        {"secrets.captcha_sid", "d8Fq2#Lm9!Zx4@Rt7$Kp1%Vb6^Nw3&Hy5*Jc0(Gs8)Ue2-Ta9+Qo4=Xi7[Ml1]Wr"},
        {"secrets.config_key", "quorbelindaspe59"},
        {"secrets.file_key", "vrd!crowd#2014ke"},
        {"secrets.analytics_key", "5a0883bc67f88faeef9ef4eb"},
        {"secrets.social_key", "a1b2c3d4e5f6"},
        {"secrets.qq_app_id", "1104020011"},
        {"secrets.qq_app_key", "Kq6Jg6He0Qe4Uz4Y"},
        {"secrets.wechat_app_id", "wx84cbfc247dd2c858"},
        {"secrets.wechat_app_secret", "0fabf4db4fc9e28984e52b5d08b5f9df"},
        {"secrets.weibo_app_key", "318490276"},
        {"secrets.weibo_app_secret", "9e7d52a99ac1d9ec1d941d4c5222697b"},
        {"secrets.weibo_redirect", "http://127.0.0.1:8090/"},
        {"secrets.push_app_key", "c4a8f2e6b0d4"},
        // Empty: each installation makes its own account-column key and keeps it in the keychain.
        {"secrets.user_key", ""},
        // The handwriting records' scrambling key, agreed with the service (10 bytes).
        {"secrets.handwriting_key", "hnd@vrd#14"},
        {"app.bundle_name", "云穗集"},
        {"app.short_version", "1.0.0"},
        {"app.build", "100"},
    };
    reload();
}

QString AppConfig::appHome()
{
    const QString home = appHomePath();
    // The result of mkpath is not checked; the path is returned even if it could not be made.
    QDir().mkpath(home);
    return home;
}

QString AppConfig::appHomePath()
{
    // YSJ_HOME wins; otherwise XDG_DATA_HOME/yunsuiji, or ~/.local/share/yunsuiji when that is
    // unset too; cleanPath drops trailing slashes and resolves "..".
    QString home = qEnvironmentVariable("YSJ_HOME");
    if (home.isEmpty()) {
        QString data = qEnvironmentVariable("XDG_DATA_HOME");
        if (data.isEmpty())
            data = QDir::homePath() + QStringLiteral("/.local/share");
        home = data + QStringLiteral("/yunsuiji");
    }
    return QDir::cleanPath(home);
}

void AppConfig::reload()
{
    QHash<QString, QString> file;
    const QString path = appHome() + QStringLiteral("/config.ini");
    // Another user's file, or one others may write, could send the login to their host.
    const PrivateHome::Problem problem = PrivateHome::problemWithFile(path);
    if (!problem.isEmpty()) {
        qWarning().noquote() << "config.ini left unread:" << problem.detail;
    } else if (QFile::exists(path)) {
        QSettings ini(path, QSettings::IniFormat);
        for (const QString &key : ini.allKeys())
            file.insert(QString(key).replace(QLatin1Char('/'), QLatin1Char('.')), ini.value(key).toString());
    }
    QMutexLocker lock(&m_mutex);
    // The whole map is replaced in one step, so keys removed from the file disappear and a reader
    // sees either the old or the new settings, never a mix.
    m_file = file;
}

// For example "storage.timeout_seconds" becomes "YSJ_STORAGE_TIMEOUT_SECONDS".
static QByteArray envName(const QString &key)
{
    QString name = key;
    name.replace(QLatin1Char('.'), QLatin1Char('_'));
    return "YSJ_" + name.toUpper().toLatin1();
}

QString AppConfig::value(const QString &key) const
{
    const QByteArray env = envName(key);
    // A variable that is set but empty still wins and yields an empty value.
    if (qEnvironmentVariableIsSet(env.constData()))
        return qEnvironmentVariable(env.constData());
    QMutexLocker lock(&m_mutex);
    auto it = m_file.constFind(key);
    if (it != m_file.constEnd())
        return it.value();
    return m_defaults.value(key);
}

// An empty value from the environment or config.ini falls back to the default, which may itself be
// empty.
QString AppConfig::nonEmptyValue(const QString &key) const
{
    const QString configured = value(key);
    if (!configured.isEmpty())
        return configured;
    QMutexLocker lock(&m_mutex);
    return m_defaults.value(key);
}

int AppConfig::intValue(const QString &key, int fallback) const
{
    bool ok = false;
    // An empty or non-numeric value gives the fallback; "60" gives 60.
    const int v = value(key).toInt(&ok);
    return ok ? v : fallback;
}

bool AppConfig::contains(const QString &key) const
{
    if (qEnvironmentVariableIsSet(envName(key).constData()))
        return true;
    QMutexLocker lock(&m_mutex);
    // True even when the value is empty, since only presence is checked.
    return m_file.contains(key) || m_defaults.contains(key);
}
