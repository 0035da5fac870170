/*
 * Gives the task form page its session, task and device data as a JSON string, and passes the
 * page's posted answers back to the form screen on the main thread. Posts do nothing until notify
 * has set a target and an action. formAnswers builds the answer object from a posted string.
 */
#include "VDRWebBridge.h"

#include "Dispatch.h"
#include "HVJSONKit.h"
#include "VRDHelper.h"
#include "VRDUserManager.h"

VDRWebBridge::VDRWebBridge(QObject *parent)
    : QObject(parent)
{
}

QString VDRWebBridge::getInfo() const
{
    QJsonObject info{{"taskId", m_taskId},
                     {"deviceInfo", QJsonObject{{"deviceId", VRDHelper::deviceUUID()},
                                                {"deviceSoftwareVersion", VRDHelper::osVersion()},
                                                {"phoneType", VRDHelper::deviceType()}}}};
    // With no user logged in, only taskId and deviceInfo are sent.
    if (const auto user = VRDUserManager::sharedManager().currentUser()) {
        info.insert(QStringLiteral("userName"), user->username);
        info.insert(QStringLiteral("token"), user->accessToken);
        // Seconds since the epoch, with the milliseconds kept as a fraction.
        info.insert(QStringLiteral("loginTime"), user->loginDate.toMSecsSinceEpoch() / 1000.0);
        info.insert(QStringLiteral("userId"), user->userId);
    }
    return HVJSONKit::hv_JSONString(info);
}

void VDRWebBridge::post(const QString &text)
{
    // Both are copied now, so a later notify does not change where this post goes.
    QPointer<QObject> target = m_target;
    const Action action = m_sel;
    Dispatch::async_main([target, action, text] {
        if (target && action)
            action(text);
    });
}

void VDRWebBridge::notify(QObject *target, Action action)
{
    m_target = target;
    m_sel = std::move(action);
}

QJsonObject VDRWebBridge::formAnswers(const QString &postedText, const QGeoCoordinate &coordinate)
{
    QJsonObject answers = HVJSONKit::hv_objectFromJSONString(postedText).toObject();
    answers.insert(QStringLiteral("MobileType"), VRDHelper::deviceType());
    if (coordinate.isValid())
        answers.insert(QStringLiteral("gps"), QString::asprintf("%.5f,%.5f", coordinate.longitude(), coordinate.latitude()));
    return answers;
}
