#include "ImageCache.h"

#include "SafeFile.h"

#include "Dispatch.h"
#include "HttpTransfer.h"
#include "Paths.h"
#include "ReplyLimit.h"
#include "VRDHelper.h"
#include "VRDLog.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QCoreApplication>

namespace {
QImage decode(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return reader.read();
}

int costOf(const QImage &image)
{
    return int(qMin<qsizetype>(image.sizeInBytes() / 1024 + 1, INT_MAX));
}
} // namespace

ImageCache &ImageCache::shared()
{
    static ImageCache *cache = new ImageCache;
    return *cache;
}

ImageCache::ImageCache()
    : m_fetches(new QObject(QCoreApplication::instance()))
    , m_memory(64 * 1024) // kB
{
}

QString ImageCache::diskCachePath() const
{
    return Paths::caches() + QStringLiteral("/ImageCache");
}

QString ImageCache::diskFile(const QUrl &url) const
{
    const QByteArray digest = QCryptographicHash::hash(url.toEncoded(), QCryptographicHash::Md5).toHex();
    return diskCachePath() + QLatin1Char('/') + QString::fromLatin1(digest);
}

QImage ImageCache::cachedImage(const QUrl &url)
{
    const QString key = url.toString();
    if (QImage *image = m_memory.object(key))
        return *image;
    QFile file(diskFile(url));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QImage image = decode(file.readAll());
    if (!image.isNull())
        m_memory.insert(key, new QImage(image), costOf(image));
    return image;
}

void ImageCache::loadImage(const QUrl &url, QObject *context, Completion done, int options)
{
    // Addresses come from the service: pictures from the web only, never local files.
    if (!url.isEmpty() && !VRDHelper::isWebURL(url))
        VRDLogError(QStringLiteral("image address refused: scheme \"%1\"").arg(url.scheme()));
    if (!VRDHelper::isWebURL(url)) {
        if (done)
            done({});
        return;
    }
    const QImage cached = cachedImage(url);
    if (!cached.isNull()) {
        if (done)
            done(cached);
        if (!(options & RefreshCached))
            return;
    }
    const QString key = url.toString();
    const bool running = m_waiting.contains(key);
    m_waiting[key].append({context, context != nullptr, std::move(done)});
    if (!running) {
        QByteArray known;
        if (!cached.isNull()) {
            QFile file(diskFile(url));
            if (file.open(QIODevice::ReadOnly))
                known = file.readAll();
        }
        fetch(url, known);
    }
}

bool ImageCache::isLoading(const QUrl &url) const
{
    return m_waiting.contains(url.toString());
}

void ImageCache::fetch(const QUrl &url, const QByteArray &known)
{
    HttpTransfer::Request request;
    request.url = url;
    // The idle time-out alone lets a peer that keeps sending fill the memory.
    request.bounds = ReplyLimit::image();
    request.idleTimeoutMs = 30000;
    request.followRedirects = true;
    auto *transfer = new HttpTransfer(std::move(request), m_fetches ? m_fetches.data() : nullptr);
    connect(transfer, &HttpTransfer::finished, this, [this, transfer, url, known] {
        transfer->deleteLater();
        const QString key = url.toString();
        const QList<Waiter> waiters = m_waiting.take(key);
        QImage image;
        const int status = transfer->statusCode();
        const QByteArray bytes = transfer->error() == QNetworkReply::NoError ? transfer->takeBody() : QByteArray();
        if (transfer->error() != QNetworkReply::NoError) {
            VRDLogError(QStringLiteral("image %1: %2").arg(url.toDisplayString(QUrl::RemoveQuery), transfer->errorString()));
        } else if (status < 200 || status > 299) {
            VRDLogError(QStringLiteral("image %1: status %2").arg(url.toDisplayString(QUrl::RemoveQuery)).arg(status));
        } else if (!known.isEmpty() && bytes == known) {
            return; // the cached copy is still right
        } else {
            image = decode(bytes);
            if (image.isNull()) {
                VRDLogError(QStringLiteral("image %1: not an image").arg(url.toDisplayString(QUrl::RemoveQuery)));
            } else {
                m_memory.insert(key, new QImage(image), costOf(image));
                QDir().mkpath(diskCachePath());
                QString error;
                if (!SafeFile::write(diskFile(url), bytes, &error))
                    VRDLogError(QStringLiteral("image cache: cannot write %1: %2")
                                    .arg(Paths::abbreviateWithTilde(diskFile(url)), error));
            }
        }
        if (image.isNull() && !known.isEmpty())
            return; // keep showing the cached copy
        for (const Waiter &w : waiters) {
            if (w.done && (!w.hasContext || w.context))
                w.done(image);
        }
    });
    transfer->start();
}

void ImageCache::clearMemory()
{
    m_memory.clear();
}

void ImageCache::clearDisk(std::function<void()> completion)
{
    QDir(diskCachePath()).removeRecursively();
    if (completion)
        Dispatch::async_main(std::move(completion));
}

void ImageCache::setImageWithURL(QLabel *view, const QUrl &url, const QImage &placeholder, int options)
{
    view->setProperty("imageURL", url);
    view->setPixmap(QPixmap::fromImage(placeholder));
    QPointer<QLabel> guard(view);
    shared().loadImage(url, view, [guard, url](const QImage &image) {
        if (guard && !image.isNull() && guard->property("imageURL").toUrl() == url)
            guard->setPixmap(QPixmap::fromImage(image));
    }, options);
}
