/*
 * Holds one earnings record as plain values. The amount is a float starting at 0, and the id, time
 * and project name are text that starts empty.
 */
#pragma once

#include <QString>

// One earnings record.
class ProjectProfitItem
{
public:
    float money() const { return m_money; }
    void setMoney(float v) { m_money = v; }
    QString personInProjectId() const { return m_personInProjectId; }
    void setPersonInProjectId(const QString &v) { m_personInProjectId = v; }
    QString time() const { return m_time; }
    void setTime(const QString &v) { m_time = v; }
    QString projectName() const { return m_projectName; }
    void setProjectName(const QString &v) { m_projectName = v; }

private:
    float m_money = 0;
    QString m_personInProjectId;
    QString m_time;
    QString m_projectName;
};
