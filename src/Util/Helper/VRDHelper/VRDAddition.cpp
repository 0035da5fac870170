/*
 * Formats durations, masks personal numbers, checks phone numbers, escapes URL text, parses
 * leading numbers and does small folder and file operations. The masks for telephone and id-card
 * texts share maskFourBeforeLastFour, and the account mask reaches it through the telephone mask.
 */
#include "VRDAddition.h"

#include "Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace VRDAddition {

QString stringWithDuration(double seconds)
{
    // Beyond any sum of real recordings (a damaged header): shown at the bound, never wrapped.
    constexpr double kLongest = 100000.0 * 3600;
    // Example: 3725.9 is truncated to 3725 and prints as 01:02:05.
    const qint64 s = std::isfinite(seconds) ? qint64(std::trunc(std::clamp(seconds, 0.0, kLongest))) : 0;
    return QString::asprintf("%02lld:%02lld:%02lld", s / 3600, (s / 60) % 60, s % 60);
}

// Replaces the four characters that end four before the end.
static QString maskFourBeforeLastFour(const QString &text)
{
    // Callers pass only texts of eight or more characters. For 12345678901 (11 characters),
    // indices 3-6 are replaced, giving 123****8901.
    return QString(text).replace(text.size() - 8, 4, QStringLiteral("****"));
}

QString stringByHideTelephoneChars(const QString &text)
{
    if (text.size() < 8)
        return text;
    return maskFourBeforeLastFour(text);
}

QString stringByhideAccountChars(const QString &text)
{
    const qsizetype at = text.indexOf(QLatin1Char('@'));
    if (at >= 0) {
        if (at < 4)
            return text;
        // Keeps the first three characters and puts exactly three stars up to the @, however many
        // characters stood there: abcdef@x gives abc***@x.
        return QString(text).replace(3, at - 3, QStringLiteral("***"));
    }
    static const QRegularExpression phone(QStringLiteral("\\A1\\d{10,15}\\z"));
    // Only a 1 followed by 10 to 15 digits is masked as a phone; any other text without an @ comes
    // back unchanged.
    if (phone.match(text).hasMatch())
        return stringByHideTelephoneChars(text);
    return text;
}

QString stringByHideRealNameChars(const QString &text)
{
    if (text.size() >= 4)
        return QString(text).replace(0, 2, QStringLiteral("**"));
    if (text.size() >= 2)
        return QString(text).replace(0, 1, QStringLiteral("*"));
    return text;
}

QString stringbyHideIdcardChars(const QString &text)
{
    const qsizetype n = text.size();
    // Lengths 15 and 18 hide the four characters before the last four. Other lengths of 11 or more
    // hide the last four, and lengths 6 to 10 hide the last two.
    if (n == 15 || n == 18)
        return maskFourBeforeLastFour(text);
    if (n >= 11)
        return QString(text).replace(n - 4, 4, QStringLiteral("****"));
    if (n >= 6)
        return QString(text).replace(n - 2, 2, QStringLiteral("**"));
    return text;
}

bool isValidatePhone(const QString &text)
{
    // anchoredPattern makes the pattern match the whole text, so "+1 (555) 123-4567" passes with
    // 11 digits, but a trailing letter makes the text fail.
    static const QRegularExpression rule(QRegularExpression::anchoredPattern(QStringLiteral("(\\D*\\d){10,15}")));
    return rule.match(text).hasMatch();
}

QString encodeUrlText(const QString &text)
{
    // Escape what may not stand in a URL; reserved characters keep their meaning.
    return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral("!*'();:@&=+$,/?#[]~")));
}

float floatValue(const QString &text)
{
    // Examples: "  3.5kg" gives 3.5, ".5" gives 0.5, "1e3x" gives 1000 and "abc" gives 0.
    static const QRegularExpression leadingNumber(
        QStringLiteral("^\\s*([+-]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][+-]?\\d+)?)"));
    const QRegularExpressionMatch m = leadingNumber.match(text);
    return m.hasMatch() ? m.captured(1).toFloat() : 0.0f;
}

QString subPathWithName(const QString &path, const QString &name)
{
    const QString sub = QDir(path).filePath(name);
    QDir().mkpath(sub);
    return sub;
}

QString dirPathReplace(const QString &path, const QString &part, const QString &replacement)
{
    const QString result = QString(path).replace(part, replacement);
    QDir().mkpath(QFileInfo(Paths::expandTilde(result)).path());
    return result;
}

quint64 fileSize(const QString &path)
{
    const QFileInfo info(path);
    // exists follows links, so a missing file or a dangling link gives 0.
    return info.exists() ? quint64(info.size()) : 0;
}

bool appendBlankWriteToFile(const QString &text, const QString &path)
{
    return writeAppendToFile(text + QStringLiteral("\n\n"), path);
}

bool writeAppendToFile(const QString &text, const QString &path)
{
    if (path.isEmpty())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    const QByteArray bytes = text.toUtf8();
    // True only when every byte was written and the flush succeeded.
    return file.write(bytes) == bytes.size() && file.flush();
}

} // namespace VRDAddition
