// The GUI thread's longest turn while screen requests wait for a host that never answers: the
// GUI thread paints a large blended picture every frame (Qt's raster engine splits such fills
// over a thread pool and waits for them), first with nothing waiting, then with the given
// number of requests waiting through the screens' request runner. Goal: under 50 ms however
// many wait. Then the peak memory of loading a 5600x5600 picture into a task row's square
// through the image cache (goal: the peak near the memory in use before, not 120 MB above it as
// the whole picture would be).
// Usage (offscreen): ysj_guiturn_bench <requests> <seconds> <picture.png>
#include "BenchStats.h"
#include "ImageCache.h"
#include "StallingHost.h"
#include "VRDInterface.h"
#include "VRDRequestRunner.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>
#include <vector>

namespace {

// The memory in use now, from the kernel's account of the process.
long rssKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

long peakRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Paints a frame every 16 ms for the given time; the turns of the GUI thread it took.
std::vector<double> paintTurns(int seconds)
{
    QImage canvas(1500, 1500, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    QImage layer(canvas.size(), QImage::Format_ARGB32_Premultiplied);
    layer.fill(QColor(0, 0, 255, 128));
    std::vector<double> turns;
    QEventLoop loop;
    QTimer frame;
    frame.setInterval(16);
    QObject::connect(&frame, &QTimer::timeout, &loop, [&] {
        QElapsedTimer turn;
        turn.start();
        QPainter painter(&canvas);
        painter.fillRect(canvas.rect(), QColor(255, 0, 0, 100));
        painter.drawImage(0, 0, layer);
        painter.end();
        turns.push_back(turn.nsecsElapsed() / 1e6);
    });
    frame.start();
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    return turns;
}

// A host whose pictures come as the bytes given.
class PictureHost : public QTcpServer
{
public:
    explicit PictureHost(QByteArray body)
        : m_body(std::move(body))
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    socket->readAll();
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: "
                                  + QByteArray::number(m_body.size()) + "\r\nConnection: close\r\n\r\n" + m_body);
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        listen(QHostAddress::LocalHost);
    }

private:
    QByteArray m_body;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const int requests = argc > 1 ? QByteArray(argv[1]).toInt() : 40;
    const int seconds = argc > 2 ? QByteArray(argv[2]).toInt() : 10;
    QTemporaryDir home;
    qputenv("YSJ_HOME", home.path().toUtf8());

    const std::vector<double> idle = paintTurns(seconds);

    StallingHost host;
    VRDInterface::Request request;
    request.request = QNetworkRequest(QUrl(host.url(QStringLiteral("slow"))));
    request.request.setTransferTimeout(120000);
    request.method = "GET";
    QObject screen;
    for (int i = 0; i < requests; ++i) {
        VRDRequestRunner::onGlobalQueue(
            &screen, [request] { return VRDInterface().responseForRequest(request); }, [](const QString &) {});
    }
    QElapsedTimer settle;
    settle.start();
    // Until as many wait as Qt's pool has threads, and a moment more for the rest to come.
    while (host.open() < qMin(requests, 8) && settle.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    settle.restart();
    while (settle.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const int waiting = host.open();
    const std::vector<double> busy = paintTurns(seconds);
    host.stop();

    std::printf("frames_idle=%zu\nlongest_turn_idle_ms=%.1f\nmedian_turn_idle_ms=%.1f\n", idle.size(),
                quantile(idle, 1.0), median(idle));
    std::printf("requests=%d\nrequests_waiting=%d\nframes_busy=%zu\nlongest_turn_busy_ms=%.1f\n"
                "p99_turn_busy_ms=%.1f\nmedian_turn_busy_ms=%.1f\n",
                requests, waiting, busy.size(), quantile(busy, 1.0), quantile(busy, 0.99), median(busy));

    if (argc > 3) {
        QFile file(QString::fromLocal8Bit(argv[3]));
        if (!file.open(QIODevice::ReadOnly))
            return 1;
        PictureHost pictures(file.readAll());
        const long before = rssKb();
        QImage shown;
        QObject row;
        ImageCache::shared().loadImage(
            QUrl(QStringLiteral("http://127.0.0.1:%1/large.png").arg(pictures.serverPort())), &row,
            [&shown](const QImage &image) { shown = image; }, ImageCache::NoOption, QSize(90, 90));
        QElapsedTimer waited;
        waited.start();
        while (shown.isNull() && waited.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::printf("picture_shown=%dx%d\nrss_before_picture_kb=%ld\npeak_rss_after_picture_kb=%ld\n",
                    shown.width(), shown.height(), before, peakRssKb());
    }
    return 0;
}
