#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// The settings of a task's form. The configuration is nothing when the reply has none.
class TaskConfiguration
{
public:
    std::optional<QJsonObject> configuration() const { return m_configuration; }
    void setConfiguration(const std::optional<QJsonObject> &v) { m_configuration = v; }
    QString minVersion() const { return m_minVersion; }
    void setMinVersion(const QString &v) { m_minVersion = v; }
    QString url() const { return m_url; }
    void setUrl(const QString &v) { m_url = v; }

private:
    std::optional<QJsonObject> m_configuration;
    QString m_minVersion;
    QString m_url;
};
