/*
 * Holds a task's progress statistics with every value as text, the counts and the percentage
 * included. They show as they were set and must be converted before any arithmetic; VRDErrorInfo
 * supplies the error fields.
 */
#pragma once

#include "VRDErrorInfo.h"

#include <QString>

// A task's progress statistics.
class ScheduleModel : public VRDErrorInfo
{
public:
    QString lastUploadTime() const { return m_lastUploadTime; }
    void setLastUploadTime(const QString &v) { m_lastUploadTime = v; }
    // Text, not a number, so an empty value means unset rather than zero.
    QString dataCount() const { return m_dataCount; }
    void setDataCount(const QString &v) { m_dataCount = v; }
    QString qualifiedCount() const { return m_qualifiedCount; }
    void setQualifiedCount(const QString &v) { m_qualifiedCount = v; }
    QString unqualifiedCount() const { return m_unqualifiedCount; }
    void setUnqualifiedCount(const QString &v) { m_unqualifiedCount = v; }
    QString createTime() const { return m_createTime; }
    void setCreateTime(const QString &v) { m_createTime = v; }
    QString qualifiedPercent() const { return m_qualifiedPercent; }
    void setQualifiedPercent(const QString &v) { m_qualifiedPercent = v; }

private:
    QString m_lastUploadTime;
    QString m_dataCount;
    QString m_qualifiedCount;
    QString m_unqualifiedCount;
    QString m_createTime;
    QString m_qualifiedPercent;
};
