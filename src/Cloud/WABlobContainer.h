/*
 * Holds a container's name, address, shared access signature, properties and metadata, plus two
 * flags that callers set on the object. Metadata is a name-to-value map that the object edits in
 * place.
 */
#pragma once

#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <memory>

// A blob container. Requests use its name lower-cased.
class WABlobContainer
{
public:
    using Ptr = std::shared_ptr<WABlobContainer>;

    explicit WABlobContainer(const QString &name, const QString &URL = {}, const QString &sharedAccessSigniture = {});

    QString name() const { return m_name; }
    QUrl URL() const { return m_URL; }
    QString sharedAccessSigniture() const { return m_sharedAccessSigniture; }
    QVariantMap properties() const { return m_properties; }
    void setProperties(const QVariantMap &properties) { m_properties = properties; }
    QVariantMap metadata() const { return m_metadata; }
    bool isPublic() const { return m_isPublic; }
    void setIsPublic(bool isPublic) { m_isPublic = isPublic; }
    bool createIfNotExists() const { return m_createIfNotExists; }
    void setCreateIfNotExists(bool value) { m_createIfNotExists = value; }

    // The value comes first and the key second; a value already under that key is replaced.
    void setValue(const QString &value, const QString &metadataKey) { m_metadata.insert(metadataKey, value); }
    void removeMetadataForKey(const QString &key) { m_metadata.remove(key); }
    QString description() const;

private:
    QString m_name;
    QUrl m_URL;
    QString m_sharedAccessSigniture;
    QVariantMap m_properties;
    QVariantMap m_metadata;
    // Both flags start false until a caller sets them.
    bool m_isPublic = false;
    bool m_createIfNotExists = false;
};
