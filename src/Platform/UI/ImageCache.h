#pragma once

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>

class QLabel;

// Downloads images and keeps them in memory and on disk (Library/Caches/ImageCache). Runs
// on the GUI thread; requests for the same address are joined.
class ImageCache : public QObject
{
    Q_OBJECT
public:
    enum Option { NoOption = 0, RefreshCached = 1 };
    // A null image when the address gave none (the reason is logged).
    using Completion = std::function<void(const QImage &image)>;

    static ImageCache &shared();

    // Memory, then disk, then the network. With RefreshCached a cached copy is handed out at
    // once and the address is asked again; a changed image is handed out a second time.
    // Nothing is called once the context is gone.
    void loadImage(const QUrl &url, QObject *context, Completion done, int options = NoOption);
    QImage cachedImage(const QUrl &url);
    // Whether the address is being fetched now; a load of it joins that fetch.
    bool isLoading(const QUrl &url) const;

    QString diskCachePath() const;
    void clearMemory();
    void clearDisk(std::function<void()> completion = {});

    // The placeholder at once, the address's image when it arrives (unless the label has
    // been given another address meanwhile).
    static void setImageWithURL(QLabel *view, const QUrl &url, const QImage &placeholder, int options = NoOption);

private:
    ImageCache();
    QString diskFile(const QUrl &url) const;
    void fetch(const QUrl &url, const QByteArray &known);

    struct Waiter
    {
        QPointer<QObject> context;
        bool hasContext;
        Completion done;
    };
    // Parent of the fetches under way: it goes with the application object, ending them
    // before main() returns.
    QPointer<QObject> m_fetches;
    QCache<QString, QImage> m_memory;
    QHash<QString, QList<Waiter>> m_waiting;
};
