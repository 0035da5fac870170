#include "VRDLogFormatter.h"

#include <QRegularExpression>

#include <algorithm>

static const QString kTimestampFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss:zzz");

QString VRDLogFormatter::levelLetter(int flag)
{
    switch (flag) {
    case 1:
        return QStringLiteral("E");
    case 2:
        return QStringLiteral("W");
    case 4:
        return QStringLiteral("I");
    case 8:
        return QStringLiteral("D");
    default:
        return QStringLiteral("V");
    }
}

QString VRDLogFormatter::stringFromDate(const QDateTime &date) const
{
    // QDateTime formatting keeps no shared state, so one formatter serves every thread.
    return date.toLocalTime().toString(kTimestampFormat);
}

void VRDLogFormatter::setHomePaths(const QStringList &homes)
{
    m_homes.clear();
    for (const QString &home : homes) {
        if (home.size() > 1 && !m_homes.contains(home))
            m_homes << home;
    }
    // "/a/b" before "/a": the longer one is the more exact.
    std::sort(m_homes.begin(), m_homes.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    // Made once here, not for every line: the home itself or a path in it; "/home/a" leaves
    // "/home/ab" alone.
    m_homePatterns.clear();
    for (const QString &home : std::as_const(m_homes))
        m_homePatterns << QRegularExpression(QRegularExpression::escape(home) + QStringLiteral("(?![\\w.~-])"));
}

QString VRDLogFormatter::loggable(const QString &message) const
{
    QString text = message;
    for (qsizetype i = 0; i < m_homes.size(); ++i) {
        if (text.contains(m_homes.at(i)))
            text.replace(m_homePatterns.at(i), QStringLiteral("~"));
    }
    if (text.contains(QLatin1String("://"))) {
        static const QRegularExpression address(
            QStringLiteral("\\b([A-Za-z][A-Za-z0-9+.-]*://)(?:[^\\s/?#@]*@)?([^\\s?#]*)(?:[?#]\\S*)?"));
        text.replace(address, QStringLiteral("\\1\\2"));
    }
    return text;
}

QString VRDLogFormatter::formatLogMessage(const VRDLogLine &line) const
{
    return QStringLiteral("%1 %2 | %3\n").arg(levelLetter(line.flag), stringFromDate(line.timestamp),
                                              loggable(line.message));
}
