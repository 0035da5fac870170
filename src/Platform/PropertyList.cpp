/*
 * Converts QVariant trees to XML property lists and back. writeValue and readValue recurse once
 * per container level, and both stop at kMaxDepth: writeValue by returning false, readValue by
 * clearing *ok. toXml and fromXml wrap them in the plist envelope and throw away any partial
 * result, so a caller gets either a whole value or an empty or invalid one. readDictionary and
 * write add the file side, and write stores its bytes through SafeFile::write.
 */
#include "PropertyList.h"

#include "SafeFile.h"

#include <QDateTime>
#include <QFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace PropertyList {

// Dictionaries and arrays nest no deeper than this; damaged or hostile files often do, and
// both walks below recurse once a level.
constexpr int kMaxDepth = 64;

static bool writeValue(QXmlStreamWriter &w, const QVariant &v, int depth)
{
    switch (v.typeId()) {
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        // The root sits at depth 0, so containers at depths 0 through 63 are written. A 65th
        // nested dict or array fails the whole write, while scalars are written at any depth.
        if (depth >= kMaxDepth)
            return false;
        w.writeStartElement(QStringLiteral("dict"));
        // A QVariantHash is converted to a QVariantMap as well, so keys are always written in
        // sorted order.
        const QVariantMap map = v.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            w.writeTextElement(QStringLiteral("key"), it.key());
            if (!writeValue(w, it.value(), depth + 1))
                return false;
        }
        w.writeEndElement();
        break;
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        if (depth >= kMaxDepth)
            return false;
        w.writeStartElement(QStringLiteral("array"));
        for (const QVariant &e : v.toList()) {
            if (!writeValue(w, e, depth + 1))
                return false;
        }
        w.writeEndElement();
        break;
    }
    case QMetaType::Bool:
        w.writeEmptyElement(v.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        w.writeTextElement(QStringLiteral("integer"), v.toString());
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        // 17 significant digits are enough for a double to read back as the same value; 0.1, for
        // instance, is written as 0.10000000000000001.
        w.writeTextElement(QStringLiteral("real"), QString::number(v.toDouble(), 'g', 17));
        break;
    case QMetaType::QDateTime:
        w.writeTextElement(QStringLiteral("date"),
                           v.toDateTime().toUTC().toString(Qt::ISODate));
        break;
    case QMetaType::QByteArray:
        w.writeTextElement(QStringLiteral("data"), QString::fromLatin1(v.toByteArray().toBase64()));
        break;
    default:
        // Any other type, QString included, is written as a string through QVariant::toString; a
        // type with no string conversion gives an empty string.
        w.writeTextElement(QStringLiteral("string"), v.toString());
        break;
    }
    return true;
}

QByteArray toXml(const QVariant &root)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeDTD(QStringLiteral(
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">"));
    w.writeStartElement(QStringLiteral("plist"));
    w.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    // The writer has already put out part of the tree, so an empty array is returned instead of a
    // document with unclosed elements.
    if (!writeValue(w, root, 0))
        return {};
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

// Reads the value whose start element the reader is on; leaves it after its end element.
static QVariant readValue(QXmlStreamReader &r, bool *ok, int depth)
{
    const QStringView name = r.name();
    if ((name == u"dict" || name == u"array") && depth >= kMaxDepth) {
        *ok = false;
        return {};
    }
    if (name == u"dict") {
        QVariantMap map;
        // readNextStartElement returns false at the dict's own end element, which ends the loop;
        // each round must see a key element followed by its value element.
        while (r.readNextStartElement()) {
            if (r.name() != u"key") {
                *ok = false;
                return {};
            }
            const QString key = r.readElementText();
            if (!r.readNextStartElement()) {
                *ok = false;
                return {};
            }
            map.insert(key, readValue(r, ok, depth + 1));
            if (!*ok)
                return {};
        }
        return map;
    }
    if (name == u"array") {
        QVariantList list;
        while (r.readNextStartElement()) {
            list.append(readValue(r, ok, depth + 1));
            if (!*ok)
                return {};
        }
        return list;
    }
    if (name == u"true" || name == u"false") {
        const bool value = name == u"true";
        r.skipCurrentElement();
        return value;
    }
    // The remaining kinds are text only. An element that holds child elements makes
    // readElementText raise a reader error, which fromXml catches through hasError.
    const QString text = r.readElementText();
    if (name == u"string")
        return text;
    if (name == u"integer")
        return text.trimmed().toLongLong(ok);
    if (name == u"real")
        return text.trimmed().toDouble(ok);
    if (name == u"date") {
        const QDateTime date = QDateTime::fromString(text.trimmed(), Qt::ISODate);
        *ok = date.isValid();
        return date;
    }
    if (name == u"data")
        return QByteArray::fromBase64(text.simplified().remove(QLatin1Char(' ')).toLatin1());
    *ok = false;
    return {};
}

QVariant fromXml(const QByteArray &xml)
{
    QXmlStreamReader r(xml);
    // The first start element must be plist and must hold a child; an empty plist or any other
    // root gives an invalid value.
    if (!r.readNextStartElement() || r.name() != u"plist" || !r.readNextStartElement())
        return {};
    bool ok = true;
    const QVariant value = readValue(r, &ok, 0);
    if (!ok || r.hasError())
        return {};
    return value;
}

QVariantMap readDictionary(const QString &path, bool *ok)
{
    QFile file(path);
    QVariant value;
    if (file.open(QIODevice::ReadOnly))
        value = fromXml(file.readAll());
    // A missing or unreadable file leaves value invalid, so it fails here just like a top-level
    // value that is not a dictionary.
    const bool isDict = value.typeId() == QMetaType::QVariantMap;
    if (ok)
        *ok = isDict;
    return isDict ? value.toMap() : QVariantMap();
}

bool write(const QString &path, const QVariant &root)
{
    const QByteArray bytes = toXml(root);
    // toXml is empty only when the value nests too deep, because the header is always written; the
    // file is not touched then.
    return !bytes.isEmpty() && SafeFile::write(path, bytes);
}

} // namespace PropertyList
