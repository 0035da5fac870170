#pragma once

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QUrl>

#include <functional>

class ImageFetchQueue;
class QLabel;
class QThreadPool;

// Downloads images and keeps them in memory and on disk (Library/Caches/ImageCache). Called on
// the GUI thread; the disk and the decoding are worked off it, and the fetches run a few at a
// time for each host. Requests for the same address and place are joined.
class ImageCache : public QObject
{
    Q_OBJECT
public:
    enum Option { NoOption = 0, RefreshCached = 1 };
    // A null image when the address gave none (the reason is logged).
    using Completion = std::function<void(const QImage &image)>;
    // Whether the picture is still wanted where it goes (its row still on screen). A fetch no
    // one wants is dropped, or cancelled while others wait for its host: then nothing is called.
    using Wanted = std::function<bool()>;

    static ImageCache &shared();

    // Memory, then disk, then the network. With RefreshCached a cached copy is handed out
    // first and the address is asked again; a changed image is handed out a second time.
    // `place`: the image comes scaled to that size (the aspect ignored), decoded at it; without
    // one at its own size, within a bound. Nothing is called once the context is gone.
    void loadImage(const QUrl &url, QObject *context, Completion done, int options = NoOption,
                   const QSize &place = QSize(), Wanted wanted = {});
    // Whether the address is being loaded now, for any place; a load of it joins that one.
    bool isLoading(const QUrl &url) const;

    QString diskCachePath() const;
    void clearMemory();
    void clearDisk(std::function<void()> completion = {});

    // The placeholder at once, the address's image when it arrives (unless the label has
    // been given another address meanwhile).
    static void setImageWithURL(QLabel *view, const QUrl &url, const QImage &placeholder, int options = NoOption);

private:
    struct Waiter
    {
        QPointer<QObject> context;
        bool hasContext;
        Completion done;
        Wanted wanted;
    };
    // One address for one place, from the disk or the network to the waiters.
    struct Load
    {
        QUrl url;
        QSize place;
        QList<Waiter> waiters;
        bool refresh = false;
        QImage copy; // the cached copy, once handed out
        QByteArray known; // its bytes: an unchanged reply hands out nothing more
    };

    ImageCache();
    QString diskFile(const QUrl &url) const;
    static QString keyOf(const QUrl &url, const QSize &place);
    bool wanted(const QString &key) const;
    void readDisk(const QString &key);
    void diskRead(const QString &key, const QByteArray &bytes, const QImage &image);
    void fetch(const QString &key);
    void fetched(const QString &key, const QByteArray &bytes, const QString &failure);
    void decoded(const QString &key, const QImage &image, const QString &writeError);
    // Ends the load and hands the image to its waiters that still want it.
    void finish(const QString &key, const QImage &image, bool keepsLoading = false);

    // Parent of the fetches under way: it goes with the application object, ending them
    // before main() returns.
    QPointer<ImageFetchQueue> m_fetches;
    QThreadPool *m_work; // the disk and the decoding, one at a time
    QCache<QString, QImage> m_memory;
    QHash<QString, Load> m_loads;
};
