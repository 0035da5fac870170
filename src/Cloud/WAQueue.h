/*
 * Name and address of one queue from a listing. The name is a public field that can be changed,
 * and the address is fixed when the object is made.
 */
#pragma once

#include <QString>
#include <QUrl>

#include <memory>

// One queue of a listing.
class WAQueue
{
public:
    using Ptr = std::shared_ptr<WAQueue>;

    // An empty address string gives an empty QUrl, which description shows as an empty url.
    WAQueue(const QString &queueName, const QString &URL)
        : queueName(queueName)
        , m_URL(URL.isEmpty() ? QUrl() : QUrl(URL))
    {
    }

    QUrl URL() const { return m_URL; }
    QString description() const
    {
        return QStringLiteral("Queue { name = %1, url = %2 }").arg(queueName, m_URL.toString());
    }

    QString queueName;

private:
    QUrl m_URL;
};
