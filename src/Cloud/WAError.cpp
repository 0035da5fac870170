#include "WAError.h"

const char *const WACloudStorageErrorDomain = "WACloudStorageErrorDomain";
const char *const WANetworkErrorDomain = "WANetworkErrorDomain";

WAError::WAError(const QString &domain, qint64 code, const QString &description,
                 const QString &failureReason, const QVariantMap &userInfo)
    : m_domain(domain)
    , m_code(code)
    , m_description(description)
    , m_failureReason(failureReason)
    , m_userInfo(userInfo)
{
}

QString WAError::toString() const
{
    if (!isError())
        return QStringLiteral("no error");
    return QStringLiteral("%1 %2: %3").arg(m_domain).arg(m_code).arg(m_description);
}
