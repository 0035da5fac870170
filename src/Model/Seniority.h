/*
 * Holds one score history record as text only, the score included, so a score must be converted
 * before it is added up. Every field starts empty.
 */
#pragma once

#include <QString>

// One record of the score history.
class Seniority
{
public:
    QString score() const { return m_score; }
    void setScore(const QString &v) { m_score = v; }
    QString name() const { return m_name; }
    void setName(const QString &v) { m_name = v; }
    QString time() const { return m_time; }
    void setTime(const QString &v) { m_time = v; }
    QString taskId() const { return m_taskId; }
    void setTaskId(const QString &v) { m_taskId = v; }
    QString reason() const { return m_reason; }
    void setReason(const QString &v) { m_reason = v; }

private:
    QString m_score;
    QString m_name;
    QString m_time;
    QString m_taskId;
    QString m_reason;
};
