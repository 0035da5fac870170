#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class QFileSystemWatcher;

// Stand-in for the push service's client kit. Registration issues a device token; alias and
// tags are recorded for whoever asks. Remote notifications arrive from payload files (JSON
// objects named *.json, written elsewhere and renamed in) dropped into the "PushInbox" folder
// of the app home, or from deliver(); local notifications are recorded and announced so the
// UI can show them on the desktop.
class PushKit : public QObject
{
    Q_OBJECT
public:
    enum NotificationType { Badge = 1, Sound = 2, Alert = 4 };
    // The launch options' key under which a remote notification that started the app lies.
    static inline const QString launchOptionsRemoteNotificationKey = QStringLiteral("remoteNotification");

    static PushKit &shared();

    void registerForRemoteNotificationTypes(int types, const QStringList &categories = {});
    void setupWithOption(const QVariantMap &launchOptions);
    void registerDeviceToken(const QByteArray &token);
    void handleRemoteNotification(const QJsonObject &payload);
    void setTags(const QSet<QString> &tags, const QString &alias);
    // The application's icon badge and its scheduled local notifications.
    void setApplicationIconBadgeNumber(int number);
    int applicationIconBadgeNumber() const;
    void cancelAllLocalNotifications();
    void showLocalNotificationAtFront(const QVariantMap &notification, const QString &identifierKey);

    // Delivery: the inbox is read at once and then whenever it changes (on the kit's thread).
    QString inboxPath() const;
    void startWatching();
    void stopWatching();
    void deliver(const QJsonObject &payload);

    // What the app handed to the kit.
    int registeredTypes() const;
    QVariantMap launchOptions() const;
    QByteArray deviceToken() const;
    QSet<QString> tags() const;
    QString alias() const;
    QList<QJsonObject> handledNotifications() const;
    QList<QVariantMap> localNotifications() const;
    // Forgets everything recorded (tests change the app home).
    void reset();

signals:
    void deviceTokenIssued(const QByteArray &token);
    void remoteNotificationReceived(const QJsonObject &payload);
    void localNotificationShown(const QVariantMap &notification);

private:
    PushKit() = default;
    void scanInbox();

    mutable QMutex m_mutex;
    int m_types = 0;
    int m_badge = 0;
    QVariantMap m_launchOptions;
    QByteArray m_deviceToken;
    QSet<QString> m_tags;
    QString m_alias;
    QList<QJsonObject> m_handled;
    QList<QVariantMap> m_local;
    QFileSystemWatcher *m_watcher = nullptr;
};
