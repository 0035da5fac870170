/*
 * Holds one identity provider of the access-control list: the string pairs parsed from its entry
 * and its e-mail suffixes. Both are copied in at construction and only read afterwards.
 */
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>

// One identity provider of the access-control service's list.
class WACloudAccessControlHomeRealm
{
public:
    using Ptr = std::shared_ptr<WACloudAccessControlHomeRealm>;

    WACloudAccessControlHomeRealm(const QMap<QString, QString> &pairs, const QStringList &emailSuffixes)
        : m_pairs(pairs)
        , m_emailSuffixes(emailSuffixes)
    {
    }

    QMap<QString, QString> pairs() const { return m_pairs; }
    QStringList emailSuffixes() const { return m_emailSuffixes; } // empty when the provider lists none
    // This and the next three accessors give an empty string when the entry had no such pair.
    QString name() const { return m_pairs.value(QStringLiteral("Name")); }
    QString loginUrl() const { return m_pairs.value(QStringLiteral("LoginUrl")); }
    QString logoutUrl() const { return m_pairs.value(QStringLiteral("LogoutUrl")); }
    QString imageUrl() const { return m_pairs.value(QStringLiteral("ImageUrl")); }

private:
    QMap<QString, QString> m_pairs;
    QStringList m_emailSuffixes;
};
