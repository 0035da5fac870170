#include "IniText.h"

#include <QDataStream>
#include <QIODevice>

namespace IniText {

static const char kHex[] = "0123456789ABCDEF";

// Letters, digits, "_", "-" and "." stay; "/" is written as QSettings writes it ("\\"), all
// else as %XX or %UXXXX.
static void appendKey(const QString &key, QByteArray &out)
{
    for (const QChar c : key) {
        const char16_t ch = c.unicode();
        if (ch == u'/') {
            out += '\\';
        } else if ((ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z') || (ch >= u'0' && ch <= u'9') || ch == u'_'
                   || ch == u'-' || ch == u'.') {
            out += char(ch);
        } else if (ch <= 0xFF) {
            out += '%';
            out += kHex[ch / 16];
            out += kHex[ch % 16];
        } else {
            out += "%U";
            for (int shift = 12; shift >= 0; shift -= 4)
                out += kHex[(ch >> shift) & 0xF];
        }
    }
}

// A string the reader takes back unchanged without quotes or escapes.
static bool isPlain(const QString &text)
{
    for (const QChar c : text) {
        const char16_t ch = c.unicode();
        const bool ok = (ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z') || (ch >= u'0' && ch <= u'9')
                        || ch == u'_' || ch == u'-' || ch == u'.' || ch == u':' || ch == u'+';
        if (!ok)
            return false;
    }
    return true;
}

static void appendValue(const QVariant &value, QByteArray &out)
{
    if (!value.isValid()) {
        // What QSettings writes for no value and for an empty list; it reads it back as no value.
        out += "@Invalid()";
        return;
    }
    if (value.typeId() == QMetaType::QString && isPlain(value.toString())) {
        out += value.toString().toLatin1();
        return;
    }
    // Qt's own form for any type, each byte escaped, so that no comma, quote or blank in it
    // means anything to the reader. A date-time goes with the stream version QSettings reads it
    // with, which keeps its offset or zone; the older one would bring it back shifted.
    const bool dateTime = value.typeId() == QMetaType::QDateTime;
    QByteArray data;
    {
        QDataStream stream(&data, QIODevice::WriteOnly);
        stream.setVersion(dateTime ? QDataStream::Qt_5_6 : QDataStream::Qt_4_0);
        stream << value;
    }
    out += dateTime ? "@DateTime(" : "@Variant(";
    for (const char byte : std::as_const(data)) {
        const auto b = static_cast<unsigned char>(byte);
        out += "\\x";
        out += kHex[b / 16];
        out += kHex[b % 16];
    }
    out += ')';
}

QByteArray encode(const QMap<QString, QVariant> &values)
{
    QByteArray out;
    if (values.isEmpty())
        return out;
    out += "[General]\n";
    // Keys as QSettings names them: "a/" written as it is would end in "\\", which QSettings
    // reads as a format error. Where two name one key, the later one wins, as in QSettings.
    QMap<QString, QVariant> normalized;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const QString key = normalizedKey(it.key());
        if (!key.isEmpty())
            normalized.insert(key, it.value());
    }
    for (auto it = normalized.cbegin(); it != normalized.cend(); ++it) {
        appendKey(it.key(), out);
        out += '=';
        appendValue(it.value(), out);
        out += '\n';
    }
    return out;
}

QString normalizedKey(const QString &key)
{
    const QStringList parts = key.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return parts.join(QLatin1Char('/'));
}

} // namespace IniText
