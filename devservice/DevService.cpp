#include "DevService.h"

#include <httplib.h>

#include <QTemporaryDir>

#include <thread>

struct DevService::Private
{
    httplib::Server server;
    std::thread thread;
    int port = 0;
    QString dataDir;
    std::unique_ptr<QTemporaryDir> tempDir;
};

DevService::DevService(const QString &dataDir)
    : d(std::make_unique<Private>())
{
    if (dataDir.isEmpty()) {
        d->tempDir = std::make_unique<QTemporaryDir>();
        d->dataDir = d->tempDir->path();
    } else {
        d->dataDir = dataDir;
    }
}

DevService::~DevService()
{
    stop();
}

bool DevService::start(int port)
{
    if (port == 0)
        d->port = d->server.bind_to_any_port("127.0.0.1");
    else
        d->port = d->server.bind_to_port("127.0.0.1", port) ? port : -1;
    if (d->port <= 0)
        return false;
    d->thread = std::thread([this] { d->server.listen_after_bind(); });
    while (!d->server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return true;
}

void DevService::stop()
{
    if (d->thread.joinable()) {
        d->server.stop();
        d->thread.join();
    }
}

int DevService::port() const
{
    return d->port;
}

QString DevService::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1/").arg(d->port);
}
