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
    setLogFormatter(nullptr);
}

void VRDFileLogger::setLogFormatter(std::shared_ptr<VRDLogFormatter> formatter)
{
    QMutexLocker lock(&m_mutex);
    if (m_formatter)
        m_formatter->willRemoveFromLogger();
    m_formatter = std::move(formatter);
    if (m_formatter)
        m_formatter->didAddToLogger();
}

void VRDFileLogger::ensureCurrentFile()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (!m_currentPath.isEmpty() && QFile::exists(m_currentPath)
        && m_currentCreated.secsTo(now) < m_rollingFrequency)
        return;
    m_currentPath.clear();
    // A file of today that is younger than the rolling period is continued.
    const QStringList existing = m_manager->sortedLogFilePaths();
    if (!existing.isEmpty()) {
        const QFileInfo info(existing.first());
        QDateTime created = info.birthTime();
        if (!created.isValid())
            created = info.lastModified();
        if (created.secsTo(now) < m_rollingFrequency) {
            m_currentPath = info.absoluteFilePath();
            m_currentCreated = created.toUTC();
        }
    }
    if (m_currentPath.isEmpty()) {
        m_currentPath = m_manager->createNewLogFile();
        m_currentCreated = now;
        m_manager->deleteOldLogFiles();
    }
}

QString VRDFileLogger::currentLogFilePath()
{
    QMutexLocker lock(&m_mutex);
    ensureCurrentFile();
    return m_currentPath;
}

void VRDFileLogger::logMessage(const VRDLogLine &line)
{
    QMutexLocker lock(&m_mutex);
    ensureCurrentFile();
    if (m_currentPath.isEmpty())
        return;
    const QString text = m_formatter ? m_formatter->formatLogMessage(line) : line.message + QLatin1Char('\n');
    QFile file(m_currentPath);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(text.toUtf8());
}
