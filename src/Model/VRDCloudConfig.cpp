/*
 * Keeps the cloud configuration behind one mutex that guards both the parsed reply and the cached
 * credential list, so each accessor works on a copy taken under the lock. azureInfo deciphers
 * "azure_key" with the key from AppConfig the first time it is needed and caches the split result.
 * The account name and access key accessors each pick an item from that list.
 */
#include "VRDCloudConfig.h"

#include "AppConfig.h"
#include "HVJSONKit.h"
#include "VRDAddition.h"
#include "VRDHelper.h"

#include <QJsonObject>
#include <QMutexLocker>

VRDCloudConfig::VRDCloudConfig(const QString &json)
    : m_dict(HVJSONKit::hv_objectFromJSONString(json))
{
}

QJsonValue VRDCloudConfig::dict() const
{
    QMutexLocker lock(&m_mutex);
    return m_dict;
}

void VRDCloudConfig::setDict(const QJsonValue &dict)
{
    QMutexLocker lock(&m_mutex);
    m_dict = dict;
}

QJsonObject VRDCloudConfig::object() const
{
    return dict().toObject();
}

double VRDCloudConfig::withdrawalQuota() const
{
    const QJsonValue v = object().value(QStringLiteral("withdrawalQuota"));
    switch (v.type()) {
    case QJsonValue::String:
        return double(VRDAddition::floatValue(v.toString()));
    case QJsonValue::Double:
        // A JSON number is narrowed to float first, so 2.3 comes back as about 2.2999999523 rather
        // than 2.3.
        return double(float(v.toDouble()));
    case QJsonValue::Bool:
        return v.toBool() ? 1.0 : 0.0;
    default:
        return 5.0;
    }
}

std::optional<QStringList> VRDCloudConfig::azureInfo()
{
    {
        QMutexLocker lock(&m_mutex);
        if (m_azureInfo)
            return m_azureInfo;
    }
    const QJsonValue key = object().value(QStringLiteral("azure_key"));
    if (!key.isString())
        return std::nullopt;
    const auto sealed = VRDHelper::decodeByBase64DataWithString(key.toString());
    if (!sealed)
        return std::nullopt;
    const QByteArray configKey = AppConfig::instance().value(QStringLiteral("secrets.config_key")).toUtf8();
    const auto plain = VRDHelper::decryptContent(*sealed, configKey);
    if (!plain)
        return std::nullopt;
    const auto text = VRDHelper::stringWithUtf8Data(*plain);
    if (!text)
        return std::nullopt;
    // A text without "|" gives a single item, which azureAccountName and azureAccessKey treat as
    // no credentials.
    const QStringList parts = text->split(QLatin1Char('|'));
    setAzureInfo(parts);
    return parts;
}

void VRDCloudConfig::setAzureInfo(const std::optional<QStringList> &info)
{
    QMutexLocker lock(&m_mutex);
    m_azureInfo = info;
}

std::optional<QString> VRDCloudConfig::azureAccountName()
{
    const auto info = azureInfo();
    if (!info || info->size() < 2)
        return std::nullopt;
    return info->at(0);
}

std::optional<QString> VRDCloudConfig::azureAccessKey()
{
    const auto info = azureInfo();
    if (!info || info->size() < 2)
        return std::nullopt;
    return info->at(1);
}

QString VRDCloudConfig::description()
{
    const QString null = QStringLiteral("(null)");
    return QStringLiteral("%1 %2 %3")
        .arg(azureAccountName().value_or(null), azureAccessKey().value_or(null),
             QString::asprintf("%.0f", withdrawalQuota()));
}
