#pragma once

#include <QAtomicInt>
#include <QDateTime>
#include <QString>

struct VRDLogLine
{
    int flag = 0;
    QDateTime timestamp;
    QString message;
    QString file; // source file below src/
    QString function;
    int line = 0;
};

// Formats a log line as "<level letter> <local time> | <message>\n".
class VRDLogFormatter
{
public:
    QString formatLogMessage(const VRDLogLine &line) const;
    QString stringFromDate(const QDateTime &date) const;
    static QString levelLetter(int flag);

    void didAddToLogger() { m_atomicLoggerCount.ref(); }
    void willRemoveFromLogger() { m_atomicLoggerCount.deref(); }
    int loggerCount() const { return m_atomicLoggerCount.loadRelaxed(); }

private:
    QAtomicInt m_atomicLoggerCount;
};
