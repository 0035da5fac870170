/*
 * Keeps a first-come list of waiting fetches and a list of running ones, capped per host key and
 * in total. Adding a fetch and the end of any transfer both call startWaiting. It starts each
 * waiting fetch whose host has room until the total cap is reached, and drops those whose wanted
 * callback now says no. When an added fetch finds its host full, running fetches there that are no
 * longer wanted are aborted. Their end then arrives through ended like any other.
 */
#include "ImageFetchQueue.h"

ImageFetchQueue::ImageFetchQueue(int perHost, int inAll, QObject *parent)
    : QObject(parent)
    , m_perHost(perHost)
    , m_inAll(inAll)
{
}

// The running transfers are children: they are cancelled as they go, and nothing is reported.
ImageFetchQueue::~ImageFetchQueue() = default;

QString ImageFetchQueue::hostOf(const QUrl &url)
{
    const int port = url.port(url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80);
    return url.scheme().toLower() + QLatin1String("://") + url.host() + QLatin1Char(':') + QString::number(port);
}

void ImageFetchQueue::add(HttpTransfer::Request request, Wanted wanted, Finished finished, Dropped dropped)
{
    auto fetch = std::make_shared<Fetch>();
    fetch->host = hostOf(request.url);
    fetch->request = std::move(request);
    fetch->wanted = std::move(wanted);
    fetch->finished = std::move(finished);
    fetch->dropped = std::move(dropped);
    m_waiting.append(fetch);
    if (runningFor(fetch->host) >= m_perHost)
        cancelUnwantedFor(fetch->host);
    startWaiting();
}

int ImageFetchQueue::runningFor(const QString &host) const
{
    return int(std::count_if(m_running.cbegin(), m_running.cend(),
                             [&host](const FetchPtr &f) { return f->host == host; }));
}

void ImageFetchQueue::startWaiting()
{
    // i advances only past a fetch whose host is full; removing a fetch shifts the next one into
    // i.
    for (qsizetype i = 0; i < m_waiting.size() && m_running.size() < m_inAll;) {
        const FetchPtr fetch = m_waiting.at(i);
        if (runningFor(fetch->host) >= m_perHost) {
            ++i;
            continue;
        }
        m_waiting.removeAt(i);
        // A fetch without a wanted callback is always started.
        if (fetch->wanted && !fetch->wanted()) {
            if (fetch->dropped)
                fetch->dropped();
            continue;
        }
        start(fetch);
    }
}

void ImageFetchQueue::cancelUnwantedFor(const QString &host)
{
    // The loop runs over a copy because ended removes entries from m_running.
    const QList<FetchPtr> running = m_running;
    for (const FetchPtr &fetch : running) {
        if (fetch->host == host && !fetch->cancelled && fetch->wanted && !fetch->wanted()) {
            fetch->cancelled = true;
            fetch->transfer->abort(); // its end comes as any other's
        }
    }
}

void ImageFetchQueue::start(const FetchPtr &fetch)
{
    fetch->transfer = new HttpTransfer(fetch->request, this);
    connect(fetch->transfer, &HttpTransfer::finished, this, [this, fetch] { ended(fetch); });
    m_running.append(fetch);
    fetch->transfer->start();
}

void ImageFetchQueue::ended(const FetchPtr &fetch)
{
    m_running.removeOne(fetch);
    HttpTransfer *transfer = fetch->transfer;
    if (fetch->cancelled) {
        if (fetch->dropped)
            fetch->dropped();
    } else if (fetch->finished) {
        fetch->finished(*transfer);
    }
    // deleteLater is used because this runs from the transfer's own finished signal.
    transfer->deleteLater();
    startWaiting();
}
