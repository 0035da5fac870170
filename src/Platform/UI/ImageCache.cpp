/*
 * Serves images through a chain that runs on the calling thread except for two steps handed to a
 * serial worker queue. loadImage checks memory, then joins or opens a Load keyed by address and
 * place. readDisk reads and decodes the cache file off-thread. diskRead either finishes or calls
 * fetch. fetched compares the reply with the known bytes. The worker then decodes it and writes
 * the file, and decoded stores the result before finish hands it to the waiters. m_loads is the
 * shared state: each step looks its key up again and stops if the load was removed meanwhile.
 */
#include "ImageCache.h"

#include "Dispatch.h"
#include "HttpTransfer.h"
#include "ImageFetchQueue.h"
#include "Paths.h"
#include "ReplyLimit.h"
#include "SafeFile.h"
#include "VRDHelper.h"
#include "VRDLog.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QThreadPool>
#include <QCoreApplication>

#include <algorithm>

namespace {

// A picture without a place of its own (a banner, an avatar) is kept at most this wide and high.
constexpr int kMaxSide = 2048;

// Decoded at the size it is shown at: a large picture is never held whole (a reader that can
// scales it as it reads).
QImage decode(const QByteArray &bytes, const QSize &place)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    QSize size = place;
    if (size.isEmpty()) {
        const QSize own = reader.size();
        // Without a place, only a picture over 2048 on a side is scaled, for example 4096x1024 is
        // read as 2048x512. An empty size leaves the reader at the picture's own size.
        size = own.width() > kMaxSide || own.height() > kMaxSide ? own.scaled(kMaxSide, kMaxSide, Qt::KeepAspectRatio)
                                                                 : QSize();
    }
    if (!size.isEmpty())
        reader.setScaledSize(size);
    return reader.read();
}

QByteArray readCached(const QString &path)
{
    QFile file(path);
    // A cache file larger than the reply limit is treated as missing, so the image is fetched
    // again.
    if (!file.open(QIODevice::ReadOnly) || file.size() > ReplyLimit::image().maxBytes)
        return {};
    return file.readAll();
}

int costOf(const QImage &image)
{
    // The cost is in kB plus one, against the 64 MB limit. A 1000x1000 ARGB image of 4,000,000
    // bytes costs 3907.
    return int(qMin<qsizetype>(image.sizeInBytes() / 1024 + 1, INT_MAX));
}

QString shown(const QUrl &url)
{
    return url.toDisplayString(QUrl::RemoveQuery);
}
} // namespace

ImageCache &ImageCache::shared()
{
    // The cache is created once and never deleted, so it outlives the application object. This is
    // why m_fetches is held by a QPointer.
    static ImageCache *cache = new ImageCache;
    return *cache;
}

ImageCache::ImageCache()
    : m_fetches(new ImageFetchQueue(6, 12, QCoreApplication::instance()))
    , m_work(Dispatch::newSerialQueue())
    , m_memory(64 * 1024) // kB
{
}

QString ImageCache::diskCachePath() const
{
    return Paths::caches() + QStringLiteral("/ImageCache");
}

QString ImageCache::diskFile(const QUrl &url) const
{
    // The file name is the hex MD5 of the encoded address. Every place of one address shares one
    // disk file, and only the decoded copies in memory differ by place.
    const QByteArray digest = QCryptographicHash::hash(url.toEncoded(), QCryptographicHash::Md5).toHex();
    return diskCachePath() + QLatin1Char('/') + QString::fromLatin1(digest);
}

QString ImageCache::keyOf(const QUrl &url, const QSize &place)
{
    const QString address = url.toString();
    // A place prefixes the key, as in "100x50 " followed by the address. Without a place the key
    // is the address alone, so one address in two places loads twice.
    return place.isEmpty() ? address : QStringLiteral("%1x%2 ").arg(place.width()).arg(place.height()) + address;
}

void ImageCache::loadImage(const QUrl &url, QObject *context, Completion done, int options, const QSize &place,
                           Wanted wanted)
{
    // Addresses come from the service: pictures from the web only, never local files.
    if (!url.isEmpty() && !VRDHelper::isWebURL(url))
        VRDLogError(QStringLiteral("image address refused: scheme \"%1\"").arg(url.scheme()));
    // A refused or empty address completes at once with a null image and opens no load.
    if (!VRDHelper::isWebURL(url)) {
        if (done)
            done({});
        return;
    }
    const QString key = keyOf(url, place);
    const bool refresh = options & RefreshCached;
    QImage handed;
    // A refresh under way keeps its copy in the Load even after memory has evicted it, so a new
    // waiter still gets something at once.
    if (const QImage *image = m_memory.object(key))
        handed = *image;
    else if (m_loads.contains(key))
        handed = m_loads.value(key).copy; // the cached copy of a refresh under way
    // Without RefreshCached a held image ends the call here. With it, the waiter is also
    // registered and may be called twice.
    if (!handed.isNull() && !refresh) {
        if (done)
            done(handed);
        return;
    }
    const bool running = m_loads.contains(key);
    Load &load = m_loads[key];
    // hasContext tells a null context, which never expires, apart from a context that has since
    // been destroyed.
    load.waiters.append({context, context != nullptr, done, std::move(wanted)});
    // One refreshing waiter makes the whole joined load refresh.
    load.refresh = load.refresh || refresh;
    if (!running) {
        load.url = url;
        load.place = place;
        load.copy = handed;
        // Only the first waiter starts the disk read. Later ones just join the waiter list.
        readDisk(key);
    }
    // The copy is handed out after the waiter joins, so a done that loads the same key again joins
    // this load instead of starting another.
    if (!handed.isNull() && done)
        done(handed);
}

bool ImageCache::isLoading(const QUrl &url) const
{
    return std::any_of(m_loads.cbegin(), m_loads.cend(), [&url](const Load &load) { return load.url == url; });
}

bool ImageCache::wanted(const QString &key) const
{
    const auto load = m_loads.constFind(key);
    if (load == m_loads.cend())
        return false;
    return std::any_of(load->waiters.cbegin(), load->waiters.cend(), [](const Waiter &w) {
        // A waiter counts while its context lives and its wanted callback, if it has one, says
        // yes. One such waiter keeps the fetch going.
        return (!w.hasContext || w.context) && (!w.wanted || w.wanted());
    });
}

void ImageCache::readDisk(const QString &key)
{
    const Load &load = m_loads[key];
    // When a copy was already handed out, the disk bytes are only read, not decoded, so they can
    // be compared with the reply.
    const bool decodes = load.copy.isNull();
    m_work->start([this, key, path = diskFile(load.url), place = load.place, decodes] {
        const QByteArray bytes = readCached(path);
        const QImage image = decodes && !bytes.isEmpty() ? decode(bytes, place) : QImage();
        Dispatch::async_main([this, key, bytes, image] { diskRead(key, bytes, image); });
    });
}

void ImageCache::diskRead(const QString &key, const QByteArray &bytes, const QImage &image)
{
    const auto load = m_loads.find(key);
    if (load == m_loads.end())
        return;
    if (!image.isNull()) {
        m_memory.insert(key, new QImage(image), costOf(image));
        load->copy = image;
        load->known = bytes;
        // A plain load ends with the disk copy. A refresh hands the copy out but keeps the load
        // and goes on to the network.
        if (!load->refresh) {
            finish(key, image);
            return;
        }
        finish(key, image, true);
    } else if (!load->copy.isNull()) {
        load->known = bytes; // handed out from memory: the disk holds its bytes
    }
    fetch(key);
}

void ImageCache::fetch(const QString &key)
{
    if (!m_fetches) { // the application is going
        m_loads.remove(key);
        return;
    }
    HttpTransfer::Request request;
    request.url = m_loads.value(key).url;
    // The idle time-out alone lets a peer that keeps sending fill the memory.
    request.bounds = ReplyLimit::image();
    request.idleTimeoutMs = 30000;
    request.followRedirects = true;
    // The queue asks wanted(key) whether to drop or cancel the fetch. When it does, the last
    // callback removes the load without calling any waiter.
    m_fetches->add(
        std::move(request), [this, key] { return wanted(key); },
        [this, key](HttpTransfer &transfer) {
            QString failure;
            if (transfer.error() != QNetworkReply::NoError)
                failure = transfer.errorString();
            else if (transfer.statusCode() < 200 || transfer.statusCode() > 299)
                failure = QStringLiteral("status %1").arg(transfer.statusCode());
            // Statuses outside 200 to 299 count as failures, and a failure passes on empty bytes
            // with its reason.
            fetched(key, failure.isEmpty() ? transfer.takeBody() : QByteArray(), failure);
        },
        [this, key] { m_loads.remove(key); });
}

void ImageCache::fetched(const QString &key, const QByteArray &bytes, const QString &failure)
{
    const auto load = m_loads.find(key);
    if (load == m_loads.end())
        return;
    if (!failure.isEmpty()) {
        VRDLogError(QStringLiteral("image %1: %2").arg(shown(load->url), failure));
        if (!load->copy.isNull())
            m_loads.erase(load); // the cached copy stays shown
        else
            finish(key, {});
        return;
    }
    // A refresh that returns identical bytes ends silently, since the waiters already have that
    // copy.
    if (!load->known.isEmpty() && bytes == load->known) {
        m_loads.erase(load); // the cached copy is still right
        return;
    }
    // The cache file is written whole or not at all, yet not synced: a copy lost with the
    // system is fetched again.
    m_work->start([this, key, bytes, place = load->place, path = diskFile(load->url), folder = diskCachePath()] {
        const QImage image = decode(bytes, place);
        QString error;
        // The file is written only for bytes that decode, so a reply that is not an image never
        // replaces the cached file.
        if (!image.isNull() && (!QDir().mkpath(folder) || !SafeFile::writeUnsynced(path, bytes, &error)))
            error = QStringLiteral("cannot write %1: %2").arg(Paths::abbreviateWithTilde(path), error);
        Dispatch::async_main([this, key, image, error] { decoded(key, image, error); });
    });
}

void ImageCache::decoded(const QString &key, const QImage &image, const QString &writeError)
{
    const auto load = m_loads.find(key);
    if (load == m_loads.end())
        return;
    if (!writeError.isEmpty())
        VRDLogError(QStringLiteral("image cache: %1").arg(writeError));
    // An undecodable reply with no copy still finishes, handing the waiters a null image.
    if (image.isNull()) {
        VRDLogError(QStringLiteral("image %1: not an image").arg(shown(load->url)));
        if (!load->copy.isNull()) {
            m_loads.erase(load); // keep showing the cached copy
            return;
        }
    } else {
        m_memory.insert(key, new QImage(image), costOf(image));
    }
    finish(key, image);
}

void ImageCache::finish(const QString &key, const QImage &image, bool keepsLoading)
{
    // The waiters may load again as they are told: the load is settled first.
    const QList<Waiter> waiters = keepsLoading ? m_loads.value(key).waiters : m_loads.take(key).waiters;
    for (const Waiter &w : waiters) {
        // A waiter whose context is gone is skipped. Its wanted callback is not consulted here.
        if (w.done && (!w.hasContext || w.context))
            w.done(image);
    }
}

void ImageCache::clearMemory()
{
    m_memory.clear();
}

void ImageCache::clearDisk(std::function<void()> completion)
{
    // Only the disk files are removed. The memory cache and any loads under way are left as they
    // are, and completion runs later through Dispatch rather than inside this call.
    QDir(diskCachePath()).removeRecursively();
    if (completion)
        Dispatch::async_main(std::move(completion));
}

void ImageCache::setImageWithURL(QLabel *view, const QUrl &url, const QImage &placeholder, int options)
{
    // The label remembers its latest address, so an earlier load that arrives after a newer
    // address was set is ignored.
    view->setProperty("imageURL", url);
    view->setPixmap(QPixmap::fromImage(placeholder));
    QPointer<QLabel> guard(view);
    // The label is the context, so the cache calls nothing once the label is destroyed. The
    // QPointer also guards the lambda itself.
    shared().loadImage(url, view, [guard, url](const QImage &image) {
        if (guard && !image.isNull() && guard->property("imageURL").toUrl() == url)
            guard->setPixmap(QPixmap::fromImage(image));
    }, options);
}
