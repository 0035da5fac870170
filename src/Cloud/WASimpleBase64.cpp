#include "WASimpleBase64.h"

namespace WASimpleBase64 {

QString stringWithBase64EncodedData(const QByteArray &data)
{
    return QString::fromLatin1(data.toBase64());
}

static int sextet(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    return 63;
}

std::optional<QByteArray> dataWithBase64DecodedString(const QString &text)
{
    for (const QChar ch : text) {
        if (ch.unicode() > 127)
            return std::nullopt;
    }
    if (text.size() % 4 != 0)
        return std::nullopt;
    const QByteArray in = text.toLatin1();
    QByteArray out;
    out.reserve(in.size() / 4 * 3);
    for (qsizetype i = 0; i < in.size(); i += 4) {
        const quint32 group = (sextet(in[i]) << 18) | (sextet(in[i + 1]) << 12)
            | (in[i + 2] == '=' ? 0 : sextet(in[i + 2]) << 6) | (in[i + 3] == '=' ? 0 : sextet(in[i + 3]));
        out.append(char(group >> 16));
        out.append(char((group >> 8) & 0xff));
        out.append(char(group & 0xff));
    }
    if (in.endsWith("=="))
        out.chop(2);
    else if (in.endsWith('='))
        out.chop(1);
    return out;
}

} // namespace WASimpleBase64
