#pragma once

#include <QString>
#include <QVariantMap>

// The storage client's error value. A default-constructed one means "no error".
extern const char *const WACloudStorageErrorDomain;
// Domain of failures the network layer reported before any HTTP reply arrived.
extern const char *const WANetworkErrorDomain;

class WAError
{
public:
    WAError() = default;
    WAError(const QString &domain, qint64 code, const QString &description = {},
            const QString &failureReason = {}, const QVariantMap &userInfo = {});

    bool isError() const { return !m_domain.isEmpty(); }
    explicit operator bool() const { return isError(); }

    QString domain() const { return m_domain; }
    qint64 code() const { return m_code; }
    QString localizedDescription() const { return m_description; }
    QString localizedFailureReason() const { return m_failureReason; }
    QVariantMap userInfo() const { return m_userInfo; }
    // The service's error code ("Code" of an XML error body), or "" when it sent none.
    QString azureReasonCode() const { return m_userInfo.value(QStringLiteral("AzureReasonCode")).toString(); }

    QString toString() const;

private:
    QString m_domain;
    qint64 m_code = 0;
    QString m_description;
    QString m_failureReason;
    QVariantMap m_userInfo;
};
