#pragma once

#include <QAtomicInt>
#include <QDateTime>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

struct VRDLogLine
{
    int flag = 0;
    QDateTime timestamp;
    QString message;
    QString file; // source file below src/
    QString function;
    int line = 0;
};

// Formats a log line as "<level letter> <local time> | <message>\n". The log files are uploaded:
// a path under the app home shows in its tilde form, which holds no login name, and an address
// shows without its user information and query, where signatures and tokens travel.
class VRDLogFormatter
{
public:
    // Set before the formatter is in use: the home as given and as it really lies.
    void setHomePaths(const QStringList &homes);
    QString formatLogMessage(const VRDLogLine &line) const;
    QString loggable(const QString &message) const;
    QString stringFromDate(const QDateTime &date) const;
    static QString levelLetter(int flag);

    void didAddToLogger() { m_atomicLoggerCount.ref(); }
    void willRemoveFromLogger() { m_atomicLoggerCount.deref(); }
    int loggerCount() const { return m_atomicLoggerCount.loadRelaxed(); }

private:
    QAtomicInt m_atomicLoggerCount;
    QStringList m_homes;
    QList<QRegularExpression> m_homePatterns; // one per home, in the same order
};
