/*
 * Builds a container from a name, an optional address and an optional shared access signature. It
 * also renders the container for logs, with its properties and metadata formatted through QDebug.
 */
#include "WABlobContainer.h"

#include <QDebug>

WABlobContainer::WABlobContainer(const QString &name, const QString &URL, const QString &sharedAccessSigniture)
    : m_name(name)
    , m_URL(URL.isEmpty() ? QUrl() : QUrl(URL))
    , m_sharedAccessSigniture(sharedAccessSigniture)
{
}

QString WABlobContainer::description() const
{
    QString properties, metadata;
    QDebug(&properties) << m_properties;
    QDebug(&metadata) << m_metadata;
    return QStringLiteral("WAßBlobContainer { name = %1, url = %2, sharedAccessSigniture = %3, properties = %4, "
                          "metadata = %5 }")
        .arg(m_name, m_URL.toString(),
             // The signature grants access to the container; it stays out of log lines.
             m_sharedAccessSigniture.isEmpty() ? QString() : QStringLiteral("<hidden>"), properties.trimmed(),
             metadata.trimmed());
}
