/*
 * Holds one task from the detail reply as plain values behind getters and setters. VRDParser's
 * taskInfo() fills every field from the "taskInfo" object, and this class checks nothing itself.
 * Counts are 64-bit, and the kind starts as VRDTaskKindNone until a parsed value replaces it.
 */
#pragma once

#include "VRDTaskKind.h"

#include <QString>

// One task as the detail reply describes it.
class TaskInfo
{
public:
    bool tryEnable() const { return m_tryEnable; }
    void setTryEnable(bool v) { m_tryEnable = v; }
    bool isClaim() const { return m_claimed; }
    void setClaimed(bool v) { m_claimed = v; }
    // The "id" and, below, the "templateId" are kept as the texts the numeric accessor gives, not
    // as numbers.
    QString tid() const { return m_tid; }
    void setTid(const QString &v) { m_tid = v; }
    QString templateId() const { return m_templateId; }
    void setTemplateId(const QString &v) { m_templateId = v; }
    QString title() const { return m_title; }
    void setTitle(const QString &v) { m_title = v; }
    QString endTime() const { return m_endTime; }
    void setEndTime(const QString &v) { m_endTime = v; }
    QString image() const { return m_image; }
    void setImage(const QString &v) { m_image = v; }
    // Read from "price" by its leading number at single precision, so 0.1 arrives as about
    // 0.100000001.
    double price() const { return m_price; }
    void setPrice(double v) { m_price = v; }
    qint64 participants() const { return m_participants; }
    void setParticipants(qint64 v) { m_participants = v; }
    qint64 taskIntegral() const { return m_taskIntegral; }
    void setTaskIntegral(qint64 v) { m_taskIntegral = v; }
    qint64 type() const { return m_type; }
    void setType(qint64 v) { m_type = v; }
    quint64 taskKind() const { return m_taskKind; }
    void setTaskKind(quint64 v) { m_taskKind = v; }
    quint64 cycleType() const { return m_cycleType; }
    void setCycleType(quint64 v) { m_cycleType = v; }
    qint64 singleCount() const { return m_singleCount; }
    void setSingleCount(qint64 v) { m_singleCount = v; }
    quint64 taskStatus() const { return m_taskStatus; }
    void setTaskStatus(quint64 v) { m_taskStatus = v; }

private:
    bool m_tryEnable = false;
    bool m_claimed = false;
    QString m_tid;
    QString m_templateId;
    QString m_title;
    QString m_endTime;
    QString m_image;
    double m_price = 0;
    qint64 m_participants = 0;
    qint64 m_taskIntegral = 0;
    qint64 m_type = 0;
    // Stays VRDTaskKindNone unless the reply's "templateType" lies from VRDTaskKindSpeech to
    // VRDTaskKindHandwriting, bounds included.
    quint64 m_taskKind = VRDTaskKindNone;
    quint64 m_cycleType = 0;
    qint64 m_singleCount = 0;
    quint64 m_taskStatus = 0;
};
