/*
 * Holds one entry of a task list as plain values. taskListItem in VRDParser builds one from each
 * object in the reply's "list" array, and elements that are not objects produce no entry.
 */
#pragma once

#include <QString>

// One task of a task list reply.
class TaskListItem
{
public:
    QString task_name() const { return m_task_name; }
    void setTask_name(const QString &v) { m_task_name = v; }
    // The "id" as the text the numeric accessor gives.
    QString task_id() const { return m_task_id; }
    void setTask_id(const QString &v) { m_task_id = v; }
    // Read from "money" by its leading number at single precision.
    double task_money() const { return m_task_money; }
    void setTask_money(double v) { m_task_money = v; }
    qint64 task_integral() const { return m_task_integral; }
    void setTask_integral(qint64 v) { m_task_integral = v; }
    qint64 task_memberCount() const { return m_task_memberCount; }
    void setTask_memberCount(qint64 v) { m_task_memberCount = v; }
    QString task_img() const { return m_task_img; }
    void setTask_img(const QString &v) { m_task_img = v; }
    // Filled by an unsigned cast of a signed read, so a status of -1 arrives as
    // 18446744073709551615; projectStatus below works the same way.
    quint64 taskStatus() const { return m_taskStatus; }
    void setTaskStatus(quint64 v) { m_taskStatus = v; }
    quint64 projectStatus() const { return m_projectStatus; }
    void setProjectStatus(quint64 v) { m_projectStatus = v; }
    // taskListItem never sets this, so parsed entries keep a null text here.
    QString SingleCount() const { return m_SingleCount; }
    void setSingleCount(const QString &v) { m_SingleCount = v; }
    QString task_intro() const { return m_task_intro; }
    void setTask_intro(const QString &v) { m_task_intro = v; }
    qint64 task_participation() const { return m_task_participation; }
    void setTask_participation(qint64 v) { m_task_participation = v; }
    // Read through the string accessor, unlike the other texts, which go through rawText.
    QString participationTime() const { return m_participationTime; }
    void setParticipationTime(const QString &v) { m_participationTime = v; }

private:
    QString m_task_name;
    QString m_task_id;
    double m_task_money = 0;
    qint64 m_task_integral = 0;
    qint64 m_task_memberCount = 0;
    QString m_task_img;
    quint64 m_taskStatus = 0;
    quint64 m_projectStatus = 0;
    QString m_SingleCount;
    QString m_task_intro;
    qint64 m_task_participation = 0;
    QString m_participationTime;
};
