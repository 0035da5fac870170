/*
 * Keeps analytics local: each record call stamps its entry with the current UTC time in ISO form
 * with milliseconds and appends it as one compact JSON line to the log. analytics.json is read
 * afresh by each loadConfig call; its parameters are only cached when updateOnlineConfig runs, and
 * the app key and channel are only stored.
 */
#include "AnalyticsKit.h"

#include "Paths.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QTimer>

AnalyticsKit &AnalyticsKit::shared()
{
    static AnalyticsKit kit;
    return kit;
}

QString AnalyticsKit::logPath() const
{
    return Paths::home() + QStringLiteral("/analytics.jsonl");
}

QJsonObject AnalyticsKit::loadConfig() const
{
    QFile file(Paths::home() + QStringLiteral("/analytics.json"));
    // A missing or unreadable file, or one whose top level is not an object, gives an empty
    // object, so parameters become empty and checkUpdate falls back to its defaults.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

void AnalyticsKit::record(QJsonObject entry)
{
    entry.insert(QStringLiteral("time"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    // Holding the lock across open and write keeps lines from different threads from interleaving.
    QMutexLocker lock(&m_mutex);
    QFile file(logPath());
    // When the log cannot be opened the entry is dropped without a report.
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(QJsonDocument(entry).toJson(QJsonDocument::Compact) + '\n');
}

void AnalyticsKit::startWithAppkey(const QString &appKey, int reportPolicy, const QString &channelId)
{
    {
        QMutexLocker lock(&m_mutex);
        m_appKey = appKey;
        m_channel = channelId;
    }
    record({{"kind", "start"}, {"policy", reportPolicy}, {"channel", channelId}});
}

void AnalyticsKit::updateOnlineConfig()
{
    const QJsonObject params = loadConfig().value(QStringLiteral("params")).toObject();
    QMutexLocker lock(&m_mutex);
    m_params = params;
}

QString AnalyticsKit::getConfigParams(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    // A numeric parameter comes back as its text; a missing key gives an empty string.
    return m_params.value(key).toVariant().toString();
}

QVariantMap AnalyticsKit::getConfigParams() const
{
    QMutexLocker lock(&m_mutex);
    return m_params.toVariantMap();
}

void AnalyticsKit::setAppVersion(const QString &version)
{
    QMutexLocker lock(&m_mutex);
    m_version = version;
}

void AnalyticsKit::checkUpdate(std::function<void(const QVariantMap &)> callback)
{
    QVariantMap answer = loadConfig().value(QStringLiteral("update")).toObject().toVariantMap();
    {
        QMutexLocker lock(&m_mutex);
        // A "current_version" from the file wins; otherwise the version set by setAppVersion is
        // used, empty if it was never set.
        if (!answer.contains(QStringLiteral("current_version")))
            answer.insert(QStringLiteral("current_version"), m_version);
    }
    if (!answer.contains(QStringLiteral("update")))
        answer.insert(QStringLiteral("update"), QStringLiteral("NO"));
    // A zero-delay single shot defers the callback to the event loop, so it never runs inside
    // checkUpdate and needs a running loop.
    QTimer::singleShot(0, [callback = std::move(callback), answer] { callback(answer); });
}

void AnalyticsKit::beginLogPageView(const QString &page)
{
    record({{"kind", "page_begin"}, {"page", page}});
}

void AnalyticsKit::endLogPageView(const QString &page)
{
    record({{"kind", "page_end"}, {"page", page}});
}

void AnalyticsKit::event(const QString &eventId, const QVariantMap &attributes)
{
    record({{"kind", "event"}, {"event", eventId}, {"attributes", QJsonObject::fromVariantMap(attributes)}});
}
