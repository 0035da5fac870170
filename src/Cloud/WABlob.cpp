/*
 * Builds a blob from a name, an optional address string and its container name, and renders it as
 * one log line.
 */
#include "WABlob.h"

#include <QDebug>

WABlob::WABlob(const QString &name, const QString &URL, const QString &containerName)
    : m_name(name)
    , m_URL(URL.isEmpty() ? QUrl() : QUrl(URL))
    , m_containerName(containerName)
{
}

QString WABlob::description() const
{
    QString properties, metadata;
    // QDebug writes into the string; trimmed drops the trailing space it leaves.
    QDebug(&properties) << m_properties;
    QDebug(&metadata) << m_metadata;
    return QStringLiteral("Blob { name = %1, url = %2, contentType = %3, containerName = %4, properties = %5, "
                          "metadata = %6 }")
        .arg(m_name, m_URL.toString(), m_contentType, m_containerName, properties.trimmed(), metadata.trimmed());
}
