#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

// One stored push message.
class VRDMessage
{
public:
    qint32 msgId() const { return m_msgId; }
    void setMsgId(qint32 id) { m_msgId = id; }
    QJsonObject aps() const { return m_aps; }
    void setAps(const QJsonObject &aps) { m_aps = aps; }
    QDateTime date() const { return m_date; }
    void setDate(const QDateTime &date) { m_date = date; }
    QString userId() const { return m_userId; }
    void setUserId(const QString &userId) { m_userId = userId; }

    // The text shown in the list: the value under "alert".
    QString alert() const;
    // The arrival time in local time.
    QString dateDescription() const;
    // The one pattern of stored and shown dates; the table holds it in UTC.
    static QString dateFormatter();

private:
    qint32 m_msgId = 0;
    QJsonObject m_aps;
    QDateTime m_date;
    QString m_userId;
};
