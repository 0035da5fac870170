/*
 * Encodes bytes as Base64 through Qt and decodes by hand, so that malformed text gives no value
 * rather than partial data. The length, ASCII and alphabet checks come first. Then each group of
 * four characters becomes three bytes, and the padding bytes are cut off at the end.
 */
#include "WASimpleBase64.h"

namespace WASimpleBase64 {

QString stringWithBase64EncodedData(const QByteArray &data)
{
    return QString::fromLatin1(data.toBase64());
}

// Gives the position of a character in the Base64 alphabet, or -1 for any other character,
// including '='.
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
    if (c == '/')
        return 63;
    return -1;
}

std::optional<QByteArray> dataWithBase64DecodedString(const QString &text)
{
    // Anything outside the alphabet (a blank that was a "+" once) is refused, never read as data.
    if (text.size() % 4 != 0)
        return std::nullopt;
    for (const QChar ch : text) {
        if (ch.unicode() > 127)
            return std::nullopt;
    }
    const QByteArray in = text.toLatin1();
    // Only the final group may hold padding; an '=' anywhere else reaches sextet and is refused.
    const qsizetype padding = in.endsWith("==") ? 2 : in.endsWith('=') ? 1 : 0;
    QByteArray out;
    out.reserve(in.size() / 4 * 3);
    for (qsizetype i = 0; i < in.size(); i += 4) {
        const bool last = i + 4 == in.size();
        int values[4];
        for (int k = 0; k < 4; ++k) {
            const bool padded = last && k >= 4 - padding;
            values[k] = padded ? 0 : sextet(in[i + k]);
            if (values[k] < 0)
                return std::nullopt;
        }
        // For example, "QQ==" has padding 2 and values 16, 16, 0, 0, so the group is 0x410000 and
        // the bytes are 0x41, 0, 0; the chop below then leaves the single byte 0x41.
        const quint32 group = (values[0] << 18) | (values[1] << 12) | (values[2] << 6) | values[3];
        out.append(char(group >> 16));
        out.append(char((group >> 8) & 0xff));
        out.append(char(group & 0xff));
    }
    out.chop(padding);
    return out;
}

} // namespace WASimpleBase64
