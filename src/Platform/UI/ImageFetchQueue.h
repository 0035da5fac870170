#pragma once

#include "HttpTransfer.h"

#include <QHash>
#include <QList>
#include <QObject>

#include <functional>
#include <memory>

// Picture fetches a few at a time for each host, and a few more in all, as Qt's stack ran
// them: the rest wait their turn in the order asked. A fetch nobody wants any more (its row
// scrolled away) is dropped when its turn comes, and a running one is cancelled while others
// wait for its host. Runs on the thread that made it (the GUI thread).
class ImageFetchQueue : public QObject
{
    Q_OBJECT
public:
    // Asked on this thread whenever the fetch's turn comes and while others wait for its host.
    using Wanted = std::function<bool()>;
    // The ended transfer (a failure included); it is deleted after the call.
    using Finished = std::function<void(HttpTransfer &transfer)>;
    // The fetch was dropped or cancelled because nobody wanted it: nothing more comes.
    using Dropped = std::function<void()>;

    explicit ImageFetchQueue(int perHost = 6, int inAll = 12, QObject *parent = nullptr);
    ~ImageFetchQueue() override;

    void add(HttpTransfer::Request request, Wanted wanted, Finished finished, Dropped dropped);
    int running() const { return int(m_running.size()); }
    int waiting() const { return int(m_waiting.size()); }

private:
    struct Fetch
    {
        HttpTransfer::Request request;
        QString host;
        Wanted wanted;
        Finished finished;
        Dropped dropped;
        HttpTransfer *transfer = nullptr;
        bool cancelled = false;
    };
    using FetchPtr = std::shared_ptr<Fetch>;

    static QString hostOf(const QUrl &url);
    int runningFor(const QString &host) const;
    void startWaiting();
    void cancelUnwantedFor(const QString &host);
    void start(const FetchPtr &fetch);
    void ended(const FetchPtr &fetch);

    const int m_perHost;
    const int m_inAll;
    QList<FetchPtr> m_waiting; // oldest first
    QList<FetchPtr> m_running;
};
