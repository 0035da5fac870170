#pragma once

#include <QJsonObject>
#include <QMutex>
#include <QString>
#include <QVariantMap>

#include <functional>

// Stand-in for the usage-analytics kit: events and page views go to "analytics.jsonl" in the
// app home, one JSON object a line; online parameters and the update answer come from
// "analytics.json" in the app home ({"params": {...}, "update": {...}}).
class AnalyticsKit
{
public:
    static AnalyticsKit &shared();

    void startWithAppkey(const QString &appKey, int reportPolicy, const QString &channelId);
    void updateOnlineConfig();
    QString getConfigParams(const QString &key) const;
    // All online parameters; empty when the kit has none.
    QVariantMap getConfigParams() const;
    void setAppVersion(const QString &version);
    // Calls back (on the calling thread's event loop) with "current_version", "version", "path",
    // "update", "update_log".
    void checkUpdate(std::function<void(const QVariantMap &)> callback);

    void beginLogPageView(const QString &page);
    void endLogPageView(const QString &page);
    void event(const QString &eventId, const QVariantMap &attributes = {});

    QString logPath() const;

private:
    AnalyticsKit() = default;
    void record(QJsonObject entry);
    QJsonObject loadConfig() const;
    mutable QMutex m_mutex;
    QString m_appKey;
    QString m_channel;
    QString m_version;
    QJsonObject m_params;
};
