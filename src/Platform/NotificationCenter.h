#pragma once

#include <QMutex>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <vector>

struct Notification
{
    QString name;
    const void *object = nullptr; // the sender, if any
    QVariantMap userInfo;
};

// Process-wide named notifications. Observers run synchronously on the posting thread;
// removing an observer (even from inside a callback) is safe while a post is running.
class NotificationCenter
{
public:
    using Callback = std::function<void(const Notification &)>;

    static NotificationCenter &defaultCenter();

    // Returns a token for removeObserver(token). The owner lets one call remove all of an
    // object's observations.
    quint64 addObserver(const void *owner, const QString &name, Callback callback);
    void removeObserver(quint64 token);
    void removeObserver(const void *owner);
    void removeObserver(const void *owner, const QString &name);
    // Whether the owner observes the name now (a screen may start observing some time after
    // it appears).
    bool isObserving(const void *owner, const QString &name);

    void post(const QString &name, const QVariantMap &userInfo = {}, const void *object = nullptr);

private:
    struct Entry
    {
        quint64 token;
        const void *owner;
        QString name;
        Callback callback;
        std::shared_ptr<bool> alive;
    };
    QMutex m_mutex;
    std::vector<Entry> m_entries;
    quint64 m_next = 1;
};
