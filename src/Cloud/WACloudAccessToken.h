#pragma once

#include "WACloudAccessControlHomeRealm.h"
#include "WACloudURLRequest.h"

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QVariantMap>

#include <memory>

// The security token the access-control service issued at a web sign-in. The token text is a
// credential: it goes into requests, never into a log line.
class WACloudAccessToken
{
public:
    using Ptr = std::shared_ptr<const WACloudAccessToken>;

    // `dictionary`: the properties of the service's token notification (appliesTo, tokenType,
    // securityToken, expires, created).
    WACloudAccessToken(const QVariantMap &dictionary, const WACloudAccessControlHomeRealm::Ptr &realm);

    QString appliesTo() const { return m_appliesTo; }
    QString tokenType() const { return m_tokenType; }
    qint64 expires() const { return m_expires; }
    qint64 created() const { return m_created; }
    QDateTime expireDate() const { return QDateTime::fromSecsSinceEpoch(m_expires); }
    QDateTime createDate() const { return QDateTime::fromSecsSinceEpoch(m_created); }
    QString securityToken() const { return m_securityToken; }
    QString identityProvider() const { return m_identityProvider; }
    QMap<QString, QString> claims() const { return m_claims; }

    // "Authorization: OAuth <token>".
    void signRequest(const WACloudURLRequest::Ptr &request) const;
    QString description() const;

private:
    QString m_appliesTo;
    QString m_tokenType;
    qint64 m_expires = 0;
    qint64 m_created = 0;
    QString m_securityToken;
    QString m_identityProvider;
    QMap<QString, QString> m_claims;
};
