#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

// XML property lists (the phone's "plist" files): dictionaries, arrays, strings, integers,
// reals, booleans, dates and data, as QVariantMap / QVariantList / scalar QVariants.
// Containers nest at most 64 deep: deeper values are not written, deeper files not read.
namespace PropertyList {
// Empty when the value nests too deep.
QByteArray toXml(const QVariant &root);
// Invalid QVariant when the bytes are not an XML property list.
QVariant fromXml(const QByteArray &xml);

// A dictionary from a file; ok is false when the file is missing or holds no dictionary.
QVariantMap readDictionary(const QString &path, bool *ok = nullptr);
// Whole or not at all (SafeFile); false also when the value nests too deep.
bool write(const QString &path, const QVariant &root);
} // namespace PropertyList
