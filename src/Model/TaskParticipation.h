/*
 * Holds the user's standing in a task, read by VRDParser::parserImplementation from the
 * "implementation" object. Each number goes through rawInteger, so a numeric text is read by its
 * leading number and a fraction is cut toward zero.
 */
#pragma once

#include <QString>

// The user's participation in a task.
class TaskParticipation
{
public:
    qint64 personInProjectId() const { return m_personInProjectId; }
    void setPersonInProjectId(qint64 v) { m_personInProjectId = v; }
    qint64 status() const { return m_status; }
    void setStatus(qint64 v) { m_status = v; }
    qint64 complateCount() const { return m_complateCount; }
    void setComplateCount(qint64 v) { m_complateCount = v; }
    qint64 qualifiedRate() const { return m_qualifiedRate; }
    void setQualifiedRate(qint64 v) { m_qualifiedRate = v; }
    QString myInviteCode() const { return m_myInviteCode; }
    void setMyInviteCode(const QString &v) { m_myInviteCode = v; }

private:
    qint64 m_personInProjectId = 0;
    qint64 m_status = 0;
    qint64 m_complateCount = 0;
    qint64 m_qualifiedRate = 0;
    QString m_myInviteCode;
};
