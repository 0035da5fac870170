/*
 * Connects the application object to the push kit. initAPNs wires the kit's token and notification
 * signals to the delegate methods and requests badge, sound and alert types. It hands over the
 * launch options, handles any notification the app was launched by, and only then calls
 * startWatching. Every remote payload, whether at launch or later, ends in handleAPNsMsg, which
 * passes only its "aps" value to the message manager.
 */
#include "AppDelegate.h"

#include "PushKit.h"
#include "VRDMessageManager.h"

void AppDelegate::initAPNs(const QVariantMap &launchOptions)
{
    PushKit &kit = PushKit::shared();
    // Qt::UniqueConnection keeps a repeated initAPNs from connecting these handlers twice, which
    // would process each token and notification twice.
    connect(&kit, &PushKit::deviceTokenIssued, this,
            &AppDelegate::didRegisterForRemoteNotificationsWithDeviceToken, Qt::UniqueConnection);
    connect(&kit, &PushKit::remoteNotificationReceived, this, &AppDelegate::didReceiveRemoteNotification,
            Qt::UniqueConnection);
    kit.registerForRemoteNotificationTypes(PushKit::Badge | PushKit::Sound | PushKit::Alert);
    kit.setupWithOption(launchOptions);
    // The launching payload may come as a variant map or as a value convertible to JSON; a missing
    // key gives an invalid variant and nothing is handled.
    const QVariant launchedBy = launchOptions.value(PushKit::launchOptionsRemoteNotificationKey);
    if (launchedBy.typeId() == QMetaType::QVariantMap)
        handleAPNsMsg(QJsonObject::fromVariantMap(launchedBy.toMap()));
    else if (launchedBy.isValid())
        handleAPNsMsg(launchedBy.toJsonObject());
    kit.startWatching();
}

void AppDelegate::didRegisterForRemoteNotificationsWithDeviceToken(const QByteArray &deviceToken)
{
    PushKit::shared().registerDeviceToken(deviceToken);
}

void AppDelegate::didFailToRegisterForRemoteNotificationsWithError(const QString &)
{
}

void AppDelegate::didReceiveRemoteNotification(const QJsonObject &payload)
{
    PushKit::shared().handleRemoteNotification(payload);
    handleAPNsMsg(payload);
}

void AppDelegate::didReceiveLocalNotification(const QVariantMap &notification)
{
    PushKit::shared().showLocalNotificationAtFront(notification, QString());
}

void AppDelegate::handleAPNsMsg(const QJsonObject &payload)
{
    VRDMessageManager::sharedManager().saveAps(payload.value(QStringLiteral("aps")));
}
