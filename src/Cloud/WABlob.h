#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <memory>

// A blob to store or a listed one. With a file path the blob goes in 4 MiB blocks from that
// file; otherwise its content data goes in one request.
class WABlob
{
public:
    using Ptr = std::shared_ptr<WABlob>;

    explicit WABlob(const QString &name, const QString &URL = {}, const QString &containerName = {});

    QString name() const { return m_name; }
    QUrl URL() const { return m_URL; }
    QVariantMap properties() const { return m_properties; }
    void setProperties(const QVariantMap &properties) { m_properties = properties; }
    QVariantMap metadata() const { return m_metadata; }
    QString containerName() const { return m_containerName; }
    QString contentType() const { return m_contentType; }
    void setContentType(const QString &contentType) { m_contentType = contentType; }
    QByteArray contentData() const { return m_contentData; }
    void setContentData(const QByteArray &data) { m_contentData = data; }
    QString filePath() const { return m_filePath; }
    void setFilePath(const QString &path) { m_filePath = path; }

    void setValue(const QString &value, const QString &metadataKey) { m_metadata.insert(metadataKey, value); }
    void removeMetadataForKey(const QString &key) { m_metadata.remove(key); }
    QString description() const;

private:
    QString m_name;
    QUrl m_URL;
    QVariantMap m_properties;
    QVariantMap m_metadata;
    QString m_containerName;
    QString m_contentType;
    QByteArray m_contentData;
    QString m_filePath;
};
