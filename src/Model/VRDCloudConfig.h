#pragma once

#include <QJsonValue>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <optional>

// The server's cloud configuration: the withdrawal minimum and the storage account, whose
// name and key arrive enciphered in "azure_key". Shared between threads once fetched.
class VRDCloudConfig
{
public:
    // dict is the parsed text, Undefined when it is not JSON.
    explicit VRDCloudConfig(const QString &json);

    QJsonValue dict() const;
    void setDict(const QJsonValue &dict);

    // "withdrawalQuota" as a single-precision number; 5 when absent or of another type.
    double withdrawalQuota() const;
    // The deciphered "azure_key" split at "|", kept after the first success.
    std::optional<QStringList> azureInfo();
    void setAzureInfo(const std::optional<QStringList> &info);
    // Items 0 and 1 of azureInfo when it has at least two; otherwise nothing.
    std::optional<QString> azureAccountName();
    std::optional<QString> azureAccessKey();

    // Holds the storage key: for debugging only, never for a log line.
    QString description();

private:
    QJsonObject object() const;

    mutable QMutex m_mutex;
    QJsonValue m_dict;
    std::optional<QStringList> m_azureInfo;
};
