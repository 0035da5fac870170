#pragma once

#include "VRDLogFileManager.h"
#include "VRDLogFormatter.h"

#include <QDateTime>
#include <QMutex>

#include <memory>

// Appends formatted lines to the current log file, rolling to a new file once the current one
// is a day old.
class VRDFileLogger
{
public:
    explicit VRDFileLogger(std::shared_ptr<VRDLogFileManager> manager);
    ~VRDFileLogger();

    void setLogFormatter(std::shared_ptr<VRDLogFormatter> formatter);
    void setRollingFrequency(qint64 seconds) { m_rollingFrequency = seconds; }
    void logMessage(const VRDLogLine &line);
    QString currentLogFilePath();
    VRDLogFileManager &logFileManager() { return *m_manager; }

private:
    // The file to write now, named (when a new one is due) with no lock held.
    QString currentFile();
    bool hasCurrentFile(const QDateTime &now) const;
    void chooseFile(const VRDLogFileManager::Identity &id, const QDateTime &now);
    std::shared_ptr<VRDLogFileManager> m_manager;
    std::shared_ptr<VRDLogFormatter> m_formatter;
    qint64 m_rollingFrequency = 86400;
    QString m_currentPath;
    QDateTime m_currentCreated;
    QMutex m_mutex;
};
