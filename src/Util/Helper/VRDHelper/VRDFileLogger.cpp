/*
 * Writes log lines to a file obtained through the shared VRDLogFileManager. currentFile keeps the
 * chosen path while the file exists and is younger than the rolling frequency; otherwise
 * chooseFile continues the newest matching file of today or creates one and prunes. Path, creation
 * time and formatter all sit under m_mutex, while the identity is fetched with the lock released.
 */
#include "VRDFileLogger.h"

#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

VRDFileLogger::VRDFileLogger(std::shared_ptr<VRDLogFileManager> manager)
    : m_manager(std::move(manager))
{
}

VRDFileLogger::~VRDFileLogger()
{
    // Clearing the formatter here makes it receive willRemoveFromLogger before the logger goes
    // away.
    setLogFormatter(nullptr);
}

void VRDFileLogger::setLogFormatter(std::shared_ptr<VRDLogFormatter> formatter)
{
    QMutexLocker lock(&m_mutex);
    // Both notifications happen under the lock, and lines are formatted under it too, so no line
    // is formatted by a formatter halfway through being swapped.
    if (m_formatter)
        m_formatter->willRemoveFromLogger();
    m_formatter = std::move(formatter);
    if (m_formatter)
        m_formatter->didAddToLogger();
}

bool VRDFileLogger::hasCurrentFile(const QDateTime &now) const
{
    // With the default 86400 seconds, a file created at 10:00 UTC is reused until 09:59:59 the
    // next day; at 10:00 secsTo gives 86400, which is not below the limit.
    return !m_currentPath.isEmpty() && QFile::exists(m_currentPath)
        && m_currentCreated.secsTo(now) < m_rollingFrequency;
}

void VRDFileLogger::chooseFile(const VRDLogFileManager::Identity &id, const QDateTime &now)
{
    m_currentPath.clear();
    // A file of today that is younger than the rolling period is continued.
    const QStringList existing = m_manager->sortedLogFilePaths(id);
    if (!existing.isEmpty()) {
        // QDir::Time sorts newest first, so this is the most recently modified file the manager
        // accepts for this identity.
        const QFileInfo info(existing.first());
        QDateTime created = info.birthTime();
        // Some file systems record no birth time; the modification time stands in for it.
        if (!created.isValid())
            created = info.lastModified();
        if (created.secsTo(now) < m_rollingFrequency) {
            m_currentPath = info.absoluteFilePath();
            m_currentCreated = created.toUTC();
        }
    }
    if (m_currentPath.isEmpty()) {
        // An empty result (the file could not be opened) leaves hasCurrentFile false, so the next
        // call tries again.
        m_currentPath = m_manager->createNewLogFile(id);
        m_currentCreated = now;
        // Pruning runs after the new file exists, so that file counts towards the maximum.
        m_manager->deleteOldLogFiles(id);
    }
}

QString VRDFileLogger::currentFile()
{
    {
        QMutexLocker lock(&m_mutex);
        if (hasCurrentFile(QDateTime::currentDateTimeUtc()))
            return m_currentPath;
    }
    // The name comes from the account store, which logs its own failures: asking it under the
    // lock would have the logger wait on itself.
    const VRDLogFileManager::Identity id = m_manager->identity();
    QMutexLocker lock(&m_mutex);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Checked again because another thread may have chosen a file while the lock was released.
    if (!hasCurrentFile(now))
        chooseFile(id, now);
    return m_currentPath;
}

QString VRDFileLogger::currentLogFilePath()
{
    return currentFile();
}

void VRDFileLogger::logMessage(const VRDLogLine &line)
{
    const QString path = currentFile();
    // With no file the line is dropped.
    if (path.isEmpty())
        return;
    QMutexLocker lock(&m_mutex);
    const QString text = m_formatter ? m_formatter->formatLogMessage(line) : line.message + QLatin1Char('\n');
    QFile file(path);
    // The file is opened for every line; an open failure silently loses that line.
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(text.toUtf8());
}
