/*
 * Holds one withdrawal record as plain values with getters and setters. Nothing is checked or
 * converted, so the amount, the status code and the times stay as they were set.
 */
#pragma once

#include <QString>

// One withdrawal record.
class ExtractItem
{
public:
    float money() const { return m_money; }
    void setMoney(float v) { m_money = v; }
    quint64 status() const { return m_status; }
    void setStatus(quint64 v) { m_status = v; }
    QString time() const { return m_time; }
    void setTime(const QString &v) { m_time = v; }
    QString createTime() const { return m_createTime; }
    void setCreateTime(const QString &v) { m_createTime = v; }
    QString recordId() const { return m_recordId; }
    void setRecordId(const QString &v) { m_recordId = v; }

private:
    // The amount starts at 0, so a record whose amount was never set reads as zero.
    float m_money = 0;
    quint64 m_status = 0;
    QString m_time;
    QString m_createTime;
    QString m_recordId;
};
