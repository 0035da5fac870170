// Uploads one file through the storage client in 4 MiB blocks and prints the time taken and
// the process's peak memory. Usage: ysj_upload_bench <file> <container> (storage.blob set).
#include "WACloudStorageClient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include <cstdio>

#include <sys/resource.h>

// CPU time of the whole process (every thread) so far.
static double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

static long statusKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <file> <container>\n", argv[0]);
        return 2;
    }
    auto credential = WAAuthenticationCredential::credentialWithAzureServiceAccount(
        qEnvironmentVariable("BENCH_ACCOUNT"), qEnvironmentVariable("BENCH_KEY"));
    auto client = WACloudStorageClient::storageClientWithCredential(credential);
    auto container = std::make_shared<WABlobContainer>(QString::fromLocal8Bit(argv[2]));
    auto blob = std::make_shared<WABlob>(QStringLiteral("bench/") + QFileInfo(QString::fromLocal8Bit(argv[1])).fileName());
    blob->setFilePath(QString::fromLocal8Bit(argv[1]));
    blob->setContentType(QStringLiteral("application/octet-stream"));

    const long baseline = statusKb("VmRSS:");
    int rc = 1;
    QElapsedTimer timer;
    double cpuAtStart = 0;
    client->addBlobContainer(container, [&](const WAError &) {
        // Created or already there; the upload runs on its own thread as the upload loop does.
        timer.start();
        cpuAtStart = cpuSeconds();
        QThread *thread = QThread::create([&] {
            client->addBlob(blob, container, [&](const WAError &error) {
                if (error)
                    std::fprintf(stderr, "upload failed: %s\n", qPrintable(error.toString()));
                rc = error ? 1 : 0;
            });
        });
        QObject::connect(thread, &QThread::finished, &app, [&, thread] {
            const double seconds = timer.nsecsElapsed() / 1e9;
            std::printf("client_seconds=%.3f\nclient_cpu_seconds=%.3f\nbaseline_rss_kb=%ld\npeak_rss_kb=%ld\n",
                        seconds, cpuSeconds() - cpuAtStart, baseline, statusKb("VmHWM:"));
            thread->deleteLater();
            app.exit(rc);
        });
        thread->start();
    });
    return app.exec();
}
