#include "ReplyLimit.h"

#include "PlatformTexts.h"

#include <QLocale>
#include <QRegularExpression>

QString ReplyLimit::failure(Breach breach, const Bounds &bounds)
{
    switch (breach) {
    case TooLarge:
        return QStringLiteral("服务器的回复超过%1")
            .arg(QLocale().formattedDataSize(bounds.maxBytes, 0, QLocale::DataSizeTraditionalFormat));
    case TooSlow:
        return PlatformTexts::timedOut();
    case HeadTooLarge:
        return QStringLiteral("服务器回复的头部超过%1")
            .arg(QLocale().formattedDataSize(kMaxHeadBytes, 0, QLocale::DataSizeTraditionalFormat));
    case NoBreach:
        break;
    }
    return QString();
}

QString ReplyLimit::excerpt(const QString &text, int maxChars)
{
    // One line of plain text: the peer's line breaks cannot start log lines of their own.
    const bool cut = text.size() > maxChars;
    QString line = cut ? text.left(maxChars) : text;
    if (cut && line.back().isHighSurrogate())
        line.chop(1);
    for (QChar &c : line) {
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    }
    // A token or password the peer echoed, in a form or in JSON, stays out of the log.
    static const QRegularExpression secret(
        QStringLiteral("\\b((?:access_|refresh_)?token|passw(?:or)?d|secret|authorization)(\"?\\s*[:=]\\s*\"?)"
                       "((?:(?:bearer|basic)\\s+)?[^\\s\"&,;<>]+)"),
        QRegularExpression::CaseInsensitiveOption);
    line.replace(secret, QStringLiteral("\\1\\2***"));
    if (cut)
        line += QStringLiteral("…(%1 characters)").arg(text.size());
    return line;
}
