#pragma once

#include <QGeoCoordinate>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

// The page script's "vrd" object of the task form: getInfo gives the page the session, task and
// device data, post hands the worker's answers back to the form screen. It holds the screen
// weakly, so a post after the screen is gone does nothing.
class VDRWebBridge : public QObject
{
    Q_OBJECT
public:
    using Action = std::function<void(const QString &text)>;

    explicit VDRWebBridge(QObject *parent = nullptr);

    QString taskId() const { return m_taskId; }
    void setTaskId(const QString &taskId) { m_taskId = taskId; }

    // Compact JSON: userName, token, loginTime, taskId, userId and deviceInfo.
    // Not exported over the web channel: the page gets it only through the page script of a
    // service page.
    QString getInfo() const;
    // Runs the target's action with the text on the main thread while the target lives.
    Q_INVOKABLE void post(const QString &text);
    void notify(QObject *target, Action action);

    // The answers handed to the task: the posted object's entries, then "MobileType" and, with
    // a valid coordinate, "gps" as "longitude,latitude".
    static QJsonObject formAnswers(const QString &postedText, const QGeoCoordinate &coordinate);

private:
    QString m_taskId;
    QPointer<QObject> m_target;
    Action m_sel;
};
